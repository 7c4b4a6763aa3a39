/*
 * Builds and combines 4x4 float matrices held as four row vectors. Constructors fill them with an
 * outer product, an axis rotation or its derivative by the angle, or the derivatives of a rotated
 * point. Compound operators, scale() and the plain transpose() change the matrix itself, while
 * transpose(A) and inverse(A) leave A alone. inverse() wraps invert(), turning its false into an
 * exception.
 */
#include "core/Matrix4x4.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/RunEnd.h"

namespace Tessary {

Matrix4x4::Matrix4x4(const Vector4& a, const Vector4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) row[i][j] = a[i] * b[j];
}

Matrix4x4::Matrix4x4(const char* axis, double angle) {
  const float s = static_cast<float>(std::sin(angle));
  const float c = static_cast<float>(std::cos(angle));
  // A null axis matches no name, so it ends in the refusal below.
  auto is = [axis](const char* name) { return axis && std::strcmp(axis, name) == 0; };
  const Vector4 homogeneous(0.0f, 0.0f, 0.0f, 1.0f);
  const Vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  // Each derivative differentiates its rotation's 3x3 block entry by entry: c becomes -s, s
  // becomes c, and the constant 1 on the axis becomes 0, hence the zero row.
  if (is("z")) {
    *this = Matrix4x4(Vector4(c, -s, 0, 0), Vector4(s, c, 0, 0), Vector4(0, 0, 1, 0), homogeneous);
  } else if (is("y")) {
    *this = Matrix4x4(Vector4(c, 0, -s, 0), Vector4(0, 1, 0, 0), Vector4(s, 0, c, 0), homogeneous);
  } else if (is("x")) {
    *this = Matrix4x4(Vector4(1, 0, 0, 0), Vector4(0, c, -s, 0), Vector4(0, s, c, 0), homogeneous);
  } else if (is("dz")) {
    *this = Matrix4x4(Vector4(-s, -c, 0, 0), Vector4(c, -s, 0, 0), zero, homogeneous);
  } else if (is("dy")) {
    *this = Matrix4x4(Vector4(-s, 0, -c, 0), zero, Vector4(c, 0, -s, 0), homogeneous);
  } else if (is("dx")) {
    *this = Matrix4x4(zero, Vector4(0, -s, -c, 0), Vector4(0, c, -s, 0), homogeneous);
  } else {
    refuseInput(
        "In Matrix4x4 construtor, only allowed rotation axes: 'x','y','z'\n"
        "And for derivatives: 'dx','dy','dz'\n");
  }
}

// Differentiates p turned by angle about w: rows 0 to 2 by w.x, w.y and w.z, row 3 by the angle. w
// needs no unit length but must not be zero, as its length divides. For w = (0, 0, 1), p = (1, 0,
// 0) and angle 0, row 3 is (0, 1, 0, 0) and the others are zero.
Matrix4x4::Matrix4x4(Point w, Point p, double angle) {
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double N = w * w;
  const double n = std::sqrt(N);
  const double wp = w * p;
  const Point S = p * (s / n);
  const Point e[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
  const double wi[3] = {w.x, w.y, w.z};
  const double pi[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    // u / n is the derivative of w / n by component i, and a / N that of w / N.
    const Point u = e[i] - w * (wi[i] / N);
    const Point a = e[i] - w * (2.0 * wi[i] / N);
    const Point J = (u ^ S) + (w * pi[i] + a * wp) * ((1.0 - c) / N);
    row[i] = Vector4(J, 0.0f);
  }
  const Point dAngle = w * (s * wp / N) + (w ^ p) * (c / n) - p * s;
  row[3] = Vector4(dAngle, 0.0f);
}

Matrix4x4& Matrix4x4::operator*=(Matrix4x4 B) {
  Matrix4x4 product;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += row[i][k] * B.row[k][j];
      product.row[i][j] = sum;
    }
  *this = product;
  return *this;
}

Matrix4x4& Matrix4x4::operator*=(float s) {
  for (Vector4& r : row) r *= s;
  return *this;
}

Matrix4x4& Matrix4x4::operator+=(const Matrix4x4& B) {
  for (int i = 0; i < 4; ++i) row[i] += B.row[i];
  return *this;
}

Matrix4x4 Matrix4x4::operator-(const Matrix4x4& B) const {
  Matrix4x4 r(*this);
  for (int i = 0; i < 4; ++i) r.row[i] -= B.row[i];
  return r;
}

Matrix4x4 Matrix4x4::operator/(float s) const {
  Matrix4x4 r(*this);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.row[i][j] /= s;
  return r;
}

Matrix4x4 Matrix4x4::scale(double s) {
  *this *= static_cast<float>(s);
  return *this;
}

Matrix4x4 Matrix4x4::transpose() {
  // Starting j past i swaps each pair once; a full loop would swap it back.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) swap(&row[i][j], &row[j][i]);
  return *this;
}

Matrix4x4 Matrix4x4::transpose(const Matrix4x4& A) {
  Matrix4x4 t(A);
  return t.transpose();
}

void Matrix4x4::reset() { *this = Matrix4x4(); }

void Matrix4x4::identity() {
  reset();
  for (int i = 0; i < 4; ++i) row[i][i] = 1.0f;
}

// Gauss-Jordan elimination on A beside the identity. out is written only on success and may be A
// itself, which is copied first.
bool Matrix4x4::invert(const Matrix4x4& A, Matrix4x4& out) {
  float a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = A.row[i][j];
      a[i][j + 4] = i == j ? 1.0f : 0.0f;
    }

  for (int i = 0; i < 4; ++i) {
    if (i < 3) {
      int best = i;
      for (int r = i + 1; r < 4; ++r)
        if (std::fabs(a[r][i]) > std::fabs(a[best][i])) best = r;
      if (best != i)
        for (int k = 0; k < 8; ++k) swap(&a[i][k], &a[best][k]);
    }
    if (a[i][i] == 0.0f) return false;
    const float reciprocal = 1.0f / a[i][i];
    for (int j = 0; j < 4; ++j) {
      if (j == i) {
        for (int k = 0; k < 8; ++k) a[i][k] *= reciprocal;
      } else {
        // Rows above are reduced before the pivot row is scaled, rows below after it, so f divides
        // by the pivot as it stands: for a pivot of 2, first by 2, then by 1.
        const float f = a[j][i] / a[i][i];
        for (int k = 0; k < 8; ++k) a[j][k] -= f * a[i][k];
      }
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.row[i][j] = a[i][j + 4];
  return true;
}

Matrix4x4 Matrix4x4::inverse(const Matrix4x4& A) {
  Matrix4x4 result;
  if (!invert(A, result)) throw std::domain_error("matrix operation error");
  return result;
}

void Matrix4x4::output() const {
  std::printf("Matrix4x4 {\n");
  for (const Vector4& r : row) r.output();
  std::printf("}\n");
}

void Matrix4x4::swap(float* a, float* b) {
  const float t = *a;
  *a = *b;
  *b = t;
}

}  // namespace Tessary
