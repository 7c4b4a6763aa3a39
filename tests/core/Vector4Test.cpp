/*
 * Checks Vector4 in its two roles, as four floats and as a 2x2 matrix stored column by column, so
 * that (a, b, c, d) is [[a, c], [b, d]]. Symmetric matrices also travel as a Point of three
 * entries, which the constructor and Sym2x2() convert. Exact results are compared with tolerance
 * 0, while inverses, logarithms, exponentials and their derivatives are checked against known
 * values, round trips or central differences. The death tests pin the message with which the run
 * ends on input that a matrix function refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/Vector4.h"
#include "support/Snapshots.h"

namespace vector4Test {

namespace {

using Tessary::Point;
using Tessary::Vector4;

// With tol 0 this demands equal values, so callers pass 0 only where the float result is exact.
void expectVec(const Vector4& v, float a, float b, float c, float d, float tol) {
  EXPECT_NEAR(v[0], a, tol);
  EXPECT_NEAR(v[1], b, tol);
  EXPECT_NEAR(v[2], c, tol);
  EXPECT_NEAR(v[3], d, tol);
}

void expectVec(const Vector4& v, const Vector4& w, float tol) {
  expectVec(v, w[0], w[1], w[2], w[3], tol);
}

// R diag(l1, l2) R^T with R the rotation by `angle`.
Vector4 symmetric(double l1, double l2, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double a = l1 * c * c + l2 * s * s;
  const double b = (l1 - l2) * c * s;
  const double d = l1 * s * s + l2 * c * c;
  // The one double b fills both off-diagonal places, so the matrix is exactly symmetric after
  // rounding, as LogSymMat and ExpSymMat require.
  return Vector4(static_cast<float>(a), static_cast<float>(b), static_cast<float>(b),
                 static_cast<float>(d));
}

TEST(Vector4Test, RolesAndConversions) {
  // The middle entry of the Point is the off-diagonal one and is stored twice: (1, 2, 3) becomes
  // (1, 2, 2, 3).
  expectVec(Vector4(Point(1, 2, 3)), 1, 2, 2, 3, 0);
  const Point t = Vector4(Point(1, 2, 3)).Sym2x2();
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.y, 2);
  EXPECT_EQ(t.z, 3);
  const Point p = Vector4(Point(1, 2, 3), 1).point();
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  // point() drops w instead of dividing by it.
  EXPECT_EQ(Vector4(2, 4, 6, 2).point().x, 2);
  expectVec(Vector4(), 0, 0, 0, 0, 0);

  testing::internal::CaptureStdout();
  Vector4(1.5f, -2, 0, 1e6f).output();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vector4: 1.5 -2 0 1e+06\n");
}

TEST(Vector4Test, ComponentwiseArithmetic) {
  Vector4 a(1, 2, 3, 4);
  const Vector4 b(0.5f, -1, 2, 8);
  expectVec(a + b, 1.5f, 1, 5, 12, 0);
  expectVec(a - b, 0.5f, 3, 1, -4, 0);
  expectVec(a * 2.0f, 2, 4, 6, 8, 0);
  // Between two vectors * is the dot product, here 36.5; with a float it scales.
  EXPECT_EQ(a * b, 0.5f - 2 + 6 + 32);
  a += b;
  a -= b;
  a *= 3;
  expectVec(a, 3, 6, 9, 12, 0);
}

TEST(Vector4Test, DivisionRejectsOnlyTinyDivisors) {
  Vector4 v(2, 4, -6, 8);
  v /= 2;
  expectVec(v, 1, 2, -3, 4, 0);
  // A negative divisor divides.
  v /= -2;
  expectVec(v, -0.5f, -1, 1.5f, -2, 0);
  for (float bad : {0.0f, 1e-11f, -1e-11f, 9.9e-11f, -0.0f}) {
    Vector4 w(1, 2, 3, 4);
    // Caught by hand because the message is checked as well as the type. The check after the
    // handler shows that a refused division leaves all four entries as they were.
    try {
      w /= bad;
      ADD_FAILURE() << "no throw for " << bad;
    } catch (const std::domain_error& e) {
      EXPECT_STREQ(e.what(), "divided by 0 error");
    }
    expectVec(w, 1, 2, 3, 4, 0);
  }
}

TEST(Vector4Test, TwoByTwoBasics) {
  const Vector4 m(1, 2, 3, 4);  // [[1, 3], [2, 4]]
  EXPECT_EQ(m.Det2x2(), -2.0);
  EXPECT_EQ(m.Trace2x2(), 5.0);
  expectVec(m.Transpose2x2(), 1, 3, 2, 4, 0);
  // This is the quadratic form x^T M x without a square root: (0, 1) gives 4, not 2, and (1, 1)
  // gives 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(m.induced_norm(1, 0), 1.0);
  EXPECT_EQ(m.induced_norm(0, 1), 4.0);
  EXPECT_EQ(m.induced_norm(1, 1), 10.0);
  // ^ is the matrix product in written order: [[1, 3], [2, 4]] times [[5, 7], [6, 8]] is [[23,
  // 31], [34, 46]], listed by columns. The next line swaps the factors and gets another result.
  expectVec(m ^ Vector4(5, 6, 7, 8), 23, 34, 31, 46, 0);
  expectVec(Vector4(5, 6, 7, 8) ^ m, 19, 22, 43, 50, 0);
}

TEST(Vector4Test, InverseAndItsDerivative) {
  expectVec(Vector4(2, 0, 0, 4).InvMat(), 0.5f, 0, 0, 0.25f, 0);
  const Vector4 m(3, -1, 2, 5);
  expectVec(m ^ m.InvMat(), 1, 0, 0, 1, 1e-6f);
  expectVec(m.InvMat() ^ m, 1, 0, 0, 1, 1e-6f);

  // Against central differences of the inverse.
  const Vector4 dir(0.3f, -0.7f, 0.2f, 1.1f);
  const float h = 1e-2f;
  // 0.5f / h is 1 / (2h), here 50. Neither m nor dir is symmetric, so a derivative -M^-1 D M^-1
  // with its factors transposed or swapped would not match.
  const Vector4 fd = ((m + dir * h).InvMat() - (m - dir * h).InvMat()) * (0.5f / h);
  expectVec(m.DInvSymMat(dir), fd, 1e-4f);
}

TEST(Vector4DeathTest, SingularInverseEndsTheRun) {
  const char* msg = "Vector4 InvMat: 2x2 matrix NOT invertible\n";
  EXPECT_EXIT_PRINTING(Vector4(1, 2, 2, 4).InvMat(), 1, msg);
  EXPECT_EXIT_PRINTING(Vector4(0, 0, 0, 0).DInvSymMat(Vector4(1, 0, 0, 1)), 1, msg);
  // I + s (M - I) is singular at s = 1/2.
  EXPECT_EXIT_PRINTING(Vector4(-1, 0, 0, -1).DLogSymMat_num(Point(1, 0, 0)), 1, msg);
}

TEST(Vector4Test, LogarithmKnownValues) {
  expectVec(Vector4(1, 0, 0, 1).LogSymMat(), 0, 0, 0, 0, 0);
  const float e = static_cast<float>(std::exp(1.0));
  expectVec(Vector4(e, 0, 0, e * e).LogSymMat(), 1, 0, 0, 2, 1e-6f);
  expectVec(Vector4(0, 0, 0, 0).ExpSymMat(), 1, 0, 0, 1, 0);
  expectVec(Vector4(1, 0, 0, 2).ExpSymMat(), e, 0, 0, e * e, 1e-5f);

  Point e1, e2;
  // [[2, 1], [1, 2]] has eigenvalues 3 and 1. Each Point carries an eigenvalue in x and its unit
  // eigenvector in y and z, the larger eigenvalue first. The signs are pinned too, although the
  // opposite vector would be an eigenvector just as well.
  Vector4(2, 1, 1, 2).LogSymMat(e1, e2);
  EXPECT_NEAR(e1.x, 3, 1e-6);
  EXPECT_NEAR(e1.y, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(e1.z, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(e2.x, 1, 1e-6);
  EXPECT_NEAR(e2.y, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(e2.z, -std::sqrt(0.5), 1e-6);
}

// The float product of the spectral composition is symmetric only to rounding;
// callers pass results on as tensors (E, F, G), which makes them exactly so.
Vector4 asTensor(const Vector4& m) { return Vector4(m.Sym2x2()); }

// exp(log M) = M for SPD M and log(exp S) = S for symmetric S, including a
// nearly isotropic M whose eigenvalues differ by one float step.
TEST(Vector4Test, ExpAndLogAreInverse) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0.2, 3.0), ang(0.0, 3.2);
  for (int k = 0; k < 50; ++k) {
    const Vector4 m = symmetric(u(gen), u(gen), ang(gen));
    const Vector4 back = asTensor(m.LogSymMat()).ExpSymMat();
    expectVec(back, m, 2e-5f * (1 + std::fabs(m[0]) + std::fabs(m[3])));
    // The shift puts the eigenvalues between -1.4 and 1.4, so S may be indefinite, which the
    // exponential allows.
    const Vector4 s = symmetric(u(gen) - 1.6, u(gen) - 1.6, ang(gen));
    // ExpSymMat ends the run on a singular matrix such as diag(1, 0), so draws close to that are
    // skipped.
    if (std::fabs(s.Det2x2()) < 1e-3) continue;
    expectVec(asTensor(s.ExpSymMat()).LogSymMat(), s, 1e-4f);
  }
  const float a = 0.7f;
  const Vector4 iso(a, 0, 0, std::nextafter(a, 1.0f));
  expectVec(asTensor(iso.LogSymMat()).ExpSymMat(), iso, 1e-6f);
}

TEST(Vector4DeathTest, LogAndExpFailures) {
  EXPECT_EXIT_PRINTING(Vector4(1, 0.5f, 0.7f, 1).LogSymMat(), 1,
                       "Vector4 LogSymMat: 2x2 matrix NOT symmetric\n");
  EXPECT_EXIT_PRINTING(Vector4(1, 0, 0, -1).LogSymMat(), 1,
                       "Vector4 LogSymMat: matrix NOT positive definite\n");
  EXPECT_EXIT_PRINTING(Vector4(1, 0, 0, 0).LogSymMat(), 1,
                       "Vector4 LogSymMat: 2x2 matrix NOT diagonalizeable\n");
  Point e1, e2;
  // Both eigenvalues are negative but the determinant is +2, so a test of the determinant's sign
  // alone would let this matrix through.
  EXPECT_EXIT_PRINTING(Vector4(-2, 0, 0, -1).LogSymMat(e1, e2), 1,
                       "Vector4 LogSymMat: matrix NOT positive definite\n");
  Vector4 L, dL;
  EXPECT_EXIT_PRINTING(Vector4(1, 0, 0, -1).DLogSymMat(Point(1, 0, 0), L, dL), 1,
                       "Vector4 LogSymMat: matrix NOT positive definite\n");
  EXPECT_EXIT_PRINTING(Vector4(1, 0.5f, 0.7f, 1).ExpSymMat(), 1,
                       "Vector4 ExpSymMat: 2x2 matrix NOT symmetric\n");
  EXPECT_EXIT_PRINTING(Vector4(1, 0, 0, 0).ExpSymMat(), 1,
                       "Vector4 ExpSymMat: 2x2 matrix NOT diagonalizeable\n");
}

TEST(Vector4Test, NumericalLogDerivative) {
  // At the identity every sample is P itself: the mean is P.
  expectVec(Vector4(1, 0, 0, 1).DLogSymMat_num(Point(1, 0, 0)), 1, 0, 0, 0, 1e-6f);
  expectVec(Vector4(1, 0, 0, 1).DLogSymMat_num(Point(0.5, -2, 3)), 0.5f, -2, -2, 3, 1e-5f);

  // Elsewhere it is a 50-sample quadrature of the exact derivative.
  const Vector4 m(1.3f, 0.2f, 0.2f, 0.8f);
  const Point P(0.4, -0.3, 0.9);
  Vector4 L, dL;
  m.DLogSymMat(P, L, dL);
  expectVec(m.DLogSymMat_num(P), dL, 0.02f);
}

// The analytic derivative against central differences of the logarithm,
// for distinct, close and equal eigenvalues.
TEST(Vector4Test, AnalyticLogDerivativeMatchesFiniteDifferences) {
  // The exact derivative contains (log l1 - log l2) / (l1 - l2), which becomes 0/0 for equal
  // eigenvalues and loses digits for close ones; its limit is 1 / l. At Vector4(2, 0, 0, 2) the
  // derivative along P is therefore P / 2.
  const Vector4 cases[] = {symmetric(4, 1, 0.3), symmetric(2, 0.5, 1.2),
                           symmetric(1.5, 1.5001, 0.7), Vector4(2, 0, 0, 2), Vector4(1, 0, 0, 4)};
  const Point dirs[] = {Point(1, 0, 0), Point(0, 1, 0), Point(0.3, -0.5, 0.8)};
  const float h = 1e-2f;
  for (const Vector4& m : cases) {
    for (const Point& P : dirs) {
      const Vector4 Pm(P);
      // The step must leave both matrices positive definite, or LogSymMat would end the run. The
      // smallest eigenvalue among the cases is 0.5, far above what h = 0.01 can shift it.
      const Vector4 fd = ((m + Pm * h).LogSymMat() - (m - Pm * h).LogSymMat()) * (0.5f / h);
      Vector4 L, dL;
      m.DLogSymMat(P, L, dL);
      expectVec(dL, fd, 2e-3f);
      expectVec(L, m.LogSymMat(), 1e-6f);
      // The overload that returns the derivative must agree with the one that fills dL to the last
      // bit.
      expectVec(m.DLogSymMat(P, Point(), Point()), dL, 0);
    }
  }
}

}  // namespace

}  // namespace vector4Test
