/*
 * Does arithmetic on quaternions whose scalar part is q[0], and multiplies them by 4x4 matrices.
 * The product with a matrix sends the conjugate through Matrix::operator*, then lets hamilton
 * multiply the original by that result. A matrix of another size yields a default Quaternion, not
 * an error.
 */
#include "core/Quaternion.h"

#include <cmath>

namespace Tessary {

Quaternion::Quaternion(Matrix* m) {
  // A matrix without columns has no first column to read.
  if (m && m->m_rows == 4 && m->m_cols >= 1)
    for (int i = 0; i < 4; ++i) q[i] = m->m_data[i][0];
}

double Quaternion::norm2() const { return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

double Quaternion::norm() const { return std::sqrt(norm2()); }

void Quaternion::normalize() {
  const double n = norm();
  // Too short to give a direction: the components stay as they are, so callers can't count on unit
  // length afterwards.
  if (n < 1e-20) return;
  for (double& c : q) c /= n;
}

int Quaternion::maxi() const {
  int best = 0;
  // The strict comparison keeps the lowest index on a tie: (2, 5, 5, 1) gives 1.
  for (int i = 1; i < 4; ++i)
    if (q[i] > q[best]) best = i;
  return best;
}

int Quaternion::absmax() const {
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (std::fabs(q[i]) > std::fabs(q[best])) best = i;
  return best;
}

void Quaternion::copy(Quaternion& o) { *this = o; }

Quaternion Quaternion::operator*(double s) const {
  return Quaternion(s * q[0], s * q[1], s * q[2], s * q[3]);
}

Quaternion Quaternion::operator*(Matrix& M) const {
  if (M.m_rows != 4 || M.m_cols != 4) return Quaternion();
  Quaternion conjugate(q[0], -q[1], -q[2], -q[3]);
  const Quaternion r = M * conjugate;
  return hamilton(*this, r);
}

Quaternion hamilton(const Quaternion& a, const Quaternion& b) {
  const double* x = a.q;
  const double* y = b.q;
  return Quaternion(x[0] * y[0] - x[1] * y[1] - x[2] * y[2] - x[3] * y[3],
                    x[0] * y[1] + x[1] * y[0] + x[2] * y[3] - x[3] * y[2],
                    x[0] * y[2] - x[1] * y[3] + x[2] * y[0] + x[3] * y[1],
                    x[0] * y[3] + x[1] * y[2] - x[2] * y[1] + x[3] * y[0]);
}

Quaternion Matrix::operator*(Quaternion& v) {
  Quaternion r;
  if (m_rows != 4 || m_cols != 4) return r;
  for (int i = 0; i < 4; ++i) {
    double s = 0.0;
    for (int j = 0; j < 4; ++j) s += m_data[i][j] * v.q[j];
    r.q[i] = s;
  }
  return r;
}

}  // namespace Tessary
