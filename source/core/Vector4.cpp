/*
 * Treats four floats as a 2x2 matrix stored by columns, (a11, a21, a12, a22), with its arithmetic,
 * inverse, exponential and logarithm, and derivatives of the inverse and logarithm. Exponential
 * and logarithm share one path: check symmetry, decompose, apply the scalar function to the
 * eigenvalues, and multiply back as V D V^-1. Matrices that fail a check end the run through
 * refuseInput, whereas division by a tiny scalar throws.
 */
#include "core/Vector4.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/Num_compute.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

constexpr const char* kNotInvertible = "Vector4 InvMat: 2x2 matrix NOT invertible\n";

// l1 is the eigenvalue of the vector (p1, q1), l2 that of (p2, q2).
struct Eigen2 {
  bool ok = false;
  double l1 = 0.0, l2 = 0.0;
  double p1 = 0.0, q1 = 0.0, p2 = 0.0, q2 = 0.0;
};

// Decomposition of the symmetric matrix with diagonal (a, d) and off-diagonal
// b (component 1).
Eigen2 decompose(float a, float b, float d) {
  Eigen2 e;
  Num_compute nc;
  e.ok = nc.eigen(a, b, d, e.l1, e.l2, e.p1, e.q1, e.p2, e.q2);
  return e;
}

void requireSymmetric(const Vector4& m, const char* message) {
  const float num = std::fabs(m[1] - m[2]);
  const double den =
      static_cast<double>(std::fabs(m[1])) + static_cast<double>(std::fabs(m[2])) + 1e-8;
  if (num / den > 1e-6) refuseInput("%s\n", message);
}

// Eigenvector matrix V = [u1 u2] and its inverse; ends the run when V is singular.
void eigenvectorBasis(const Eigen2& e, Vector4& V, Vector4& Vi) {
  V = Vector4(static_cast<float>(e.p1), static_cast<float>(e.q1), static_cast<float>(e.p2),
              static_cast<float>(e.q2));
  const float detV = V[0] * V[3] - V[2] * V[1];
  if (detV == 0.0f) refuseInput("%s", kNotInvertible);
  // A true inverse, not the transpose, so V D V^-1 holds even for eigenvectors that aren't of unit
  // length.
  Vi = V.InvMat();
}

// Checks shared by the logarithm and its derivatives: symmetric, decomposable,
// positive definite.
Eigen2 logDecomposition(const Vector4& m) {
  requireSymmetric(m, "Vector4 LogSymMat: 2x2 matrix NOT symmetric");
  // Only one off-diagonal entry is passed on, hence the symmetry check first.
  Eigen2 e = decompose(m[0], m[1], m[3]);
  if (!e.ok) refuseInput("Vector4 LogSymMat: 2x2 matrix NOT diagonalizeable\n");
  if (e.l1 < 0.0 || e.l2 < 0.0) refuseInput("Vector4 LogSymMat: matrix NOT positive definite\n");
  return e;
}

Vector4 logFromDecomposition(const Eigen2& e) {
  Vector4 V, Vi;
  eigenvectorBasis(e, V, Vi);
  const Vector4 D(static_cast<float>(std::log(e.l1)), 0.0f, 0.0f,
                  static_cast<float>(std::log(e.l2)));
  return V ^ (D ^ Vi);
}

// (log l1 - log l2) / (l1 - l2), with its limit 1 / l for equal eigenvalues.
double logDividedDifference(double l1, double l2) {
  const double diff = l1 - l2;
  if (diff == 0.0) return 1.0 / l1;
  // log1p keeps the digits that subtracting two nearly equal logarithms would lose. For l1 = 4 and
  // l2 = 1 it gives log1p(3) / 3, about 0.462.
  return std::log1p(diff / l2) / diff;
}

// Derivative of log M in the direction of the symmetric tensor P, by the
// divided differences of log over the orthonormal eigenbasis of M.
Vector4 logDerivative(const Eigen2& e, const Point& P) {
  const double u[2][2] = {{e.p1, e.q1}, {e.p2, e.q2}};
  const double Pm[2][2] = {{P.x, P.y}, {P.y, P.z}};
  const double F[2][2] = {{1.0 / e.l1, logDividedDifference(e.l1, e.l2)},
                          {logDividedDifference(e.l1, e.l2), 1.0 / e.l2}};
  double dL[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      // pij is u_i^T P u_j. Each eigenvector enters a term twice, so its sign cancels, but its
      // length doesn't. With M = diag(4, 1) and P = (0, 1, 0), dL is 0.462 off the diagonal and 0
      // on it.
      double pij = 0.0;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) pij += u[i][r] * Pm[r][c] * u[j][c];
      const double w = F[i][j] * pij;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) dL[r][c] += w * u[i][r] * u[j][c];
    }
  }
  return Vector4(static_cast<float>(dL[0][0]), static_cast<float>(dL[1][0]),
                 static_cast<float>(dL[0][1]), static_cast<float>(dL[1][1]));
}

}  // namespace

void Vector4::output() const { std::printf("Vector4: %g %g %g %g\n", v[0], v[1], v[2], v[3]); }

Vector4& Vector4::operator+=(const Vector4& o) {
  for (int i = 0; i < 4; ++i) v[i] += o.v[i];
  return *this;
}

Vector4& Vector4::operator-=(const Vector4& o) {
  for (int i = 0; i < 4; ++i) v[i] -= o.v[i];
  return *this;
}

Vector4& Vector4::operator*=(float s) {
  for (int i = 0; i < 4; ++i) v[i] *= s;
  return *this;
}

Vector4& Vector4::operator/=(float s) {
  // Tested before the loop, so a throw leaves the entries unchanged.
  if (std::fabs(static_cast<double>(s)) <= 1e-10) throw std::domain_error("divided by 0 error");
  for (int i = 0; i < 4; ++i) v[i] /= s;
  return *this;
}

Vector4 Vector4::operator+(const Vector4& o) const {
  Vector4 r(*this);
  r += o;
  return r;
}

Vector4 Vector4::operator-(const Vector4& o) const {
  Vector4 r(*this);
  r -= o;
  return r;
}

Vector4 Vector4::operator*(float s) const {
  Vector4 r(*this);
  r *= s;
  return r;
}

// Sum of the products of matching entries; the matrix product is operator^.
float Vector4::operator*(const Vector4& o) const {
  float s = v[0] * o.v[0] + v[1] * o.v[1];
  s += v[2] * o.v[2];
  s += v[3] * o.v[3];
  return s;
}

double Vector4::Det2x2() const {
  const float det = v[0] * v[3] - v[1] * v[2];
  return det;
}

double Vector4::Trace2x2() const {
  const float tr = v[0] + v[3];
  return tr;
}

Vector4 Vector4::Transpose2x2() const { return Vector4(v[0], v[2], v[1], v[3]); }

// Quadratic form, with no square root taken: diag(4, 9) and (1, 1) give 13.
double Vector4::induced_norm(double x, double y) const {
  const double a = v[0], b = v[1], c = v[2], d = v[3];
  return (a * x + c * y) * x + (b * x + d * y) * y;
}

// Matrix product, this on the left. In C++ ^ binds more loosely than +, so products within sums
// need parentheses.
Vector4 Vector4::operator^(const Vector4& o) const {
  const float a = v[0], b = v[1], c = v[2], d = v[3];
  const float e = o.v[0], f = o.v[1], g = o.v[2], h = o.v[3];
  return Vector4(a * e + c * f, b * e + d * f, a * g + c * h, b * g + d * h);
}

Vector4 Vector4::InvMat() const {
  const double det = Det2x2();
  if (det == 0.0) refuseInput("%s", kNotInvertible);
  return Vector4(static_cast<float>(v[3] / det), static_cast<float>(-v[1] / det),
                 static_cast<float>(-v[2] / det), static_cast<float>(v[0] / det));
}

// Derivative of the inverse in the direction P, by the quotient rule on adjugate / det; num is the
// change of the determinant. For M = 2I and P = I, det = 4, num = 4 and r = 0.25, so the diagonal
// is 1/4 - 2 * 0.25 = -0.25, the slope of 1/x at 2.
Vector4 Vector4::DInvSymMat(const Vector4& P) const {
  const double det = Det2x2();
  if (det == 0.0) refuseInput("%s", kNotInvertible);
  const float a = v[0], b = v[1], c = v[2], d = v[3];
  const float num = d * P.v[0] + a * P.v[3] - c * P.v[1] - b * P.v[2];
  const double r = num / (det * det);
  return Vector4(
      static_cast<float>(P.v[3] / det - d * r), static_cast<float>(-P.v[1] / det + b * r),
      static_cast<float>(-P.v[2] / det + c * r), static_cast<float>(P.v[0] / det - a * r));
}

Vector4 Vector4::ExpSymMat() const {
  requireSymmetric(*this, "Vector4 ExpSymMat: 2x2 matrix NOT symmetric");
  if (v[0] == 0.0f && v[1] == 0.0f && v[3] == 0.0f) return Vector4(1.0f, 0.0f, 0.0f, 1.0f);
  const Eigen2 e = decompose(v[0], v[1], v[3]);
  if (!e.ok) refuseInput("Vector4 ExpSymMat: 2x2 matrix NOT diagonalizeable\n");
  Vector4 V, Vi;
  eigenvectorBasis(e, V, Vi);
  const Vector4 D(static_cast<float>(std::exp(e.l1)), 0.0f, 0.0f,
                  static_cast<float>(std::exp(e.l2)));
  return V ^ (D ^ Vi);
}

Vector4 Vector4::LogSymMat() const { return logFromDecomposition(logDecomposition(*this)); }

Vector4 Vector4::LogSymMat(Point& e1, Point& e2) const {
  requireSymmetric(*this, "Vector4 LogSymMat: 2x2 matrix NOT symmetric");
  const Eigen2 e = decompose(v[0], v[1], v[3]);
  // Filled before the checks below, each as the eigenvalue followed by its vector.
  e1 = Point(e.l1, e.p1, e.q1);
  e2 = Point(e.l2, e.p2, e.q2);
  if (!e.ok) refuseInput("Vector4 LogSymMat: 2x2 matrix NOT diagonalizeable\n");
  if (e.l1 < 0.0 || e.l2 < 0.0) refuseInput("Vector4 LogSymMat: matrix NOT positive definite\n");
  return logFromDecomposition(e);
}

void Vector4::DLogSymMat(Point P, Vector4& L, Vector4& dL) const {
  const Eigen2 e = logDecomposition(*this);
  L = logFromDecomposition(e);
  dL = logDerivative(e, P);
}

Vector4 Vector4::DLogSymMat(Point P, Point /*e1*/, Point /*e2*/) const {
  Vector4 L, dL;
  DLogSymMat(P, L, dL);
  return dL;
}

Vector4 Vector4::DLogSymMat_num(Point P) const {
  // d log(M)[P] = integral over s in [0, 1] of B P B with B = (I + s (M - I))^-1,
  // taken as the mean of 50 left samples.
  constexpr int kSamples = 50;
  const Vector4 Pm(P);
  Vector4 S(0.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < kSamples; ++i) {
    const float s = static_cast<float>(static_cast<double>(i) / kSamples);
    const Vector4 A(1.0f + s * (v[0] - 1.0f), s * v[1], s * v[2], 1.0f + s * (v[3] - 1.0f));
    const Vector4 B = A.InvMat();
    S += (B ^ Pm) ^ B;
  }
  S /= static_cast<float>(kSamples);
  return S;
}

}  // namespace Tessary
