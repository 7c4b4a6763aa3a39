/*
 * Checks numeric routines on small matrices: eigenvalues and unit eigenvectors of a symmetric 2x2
 * matrix, their derivatives, the inverse of a symmetric 3x3 matrix, and least-squares solutions.
 * Hand-worked cases fix the order and signs of the results; wider cases test a property instead,
 * such as rebuilding the matrix or agreeing with finite differences. A 2x2 matrix is passed as a,
 * b, c, for the rows (a, b) and (b, c). The random inputs have fixed seeds, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "core/Num_compute.h"

namespace numComputeTest {

namespace {

using Tessary::Num_compute;

struct Decomposition {
  bool ok;
  double l1, l2, u1x, u1y, u2x, u2y;
};

Decomposition decompose(double a, double b, double c) {
  // Zeroed so that l2 can be read before ok is looked at, even if eigen() fails without setting
  // it.
  Decomposition d{};
  Num_compute nc;
  d.ok = nc.eigen(a, b, c, d.l1, d.l2, d.u1x, d.u1y, d.u2x, d.u2y);
  return d;
}

TEST(NumComputeTest, EigenKnownCases) {
  struct Case {
    double a, b, c;
    double l1, l2, u1x, u1y, u2x, u2y;
  };
  const double h = std::sqrt(0.5);
  // Signs count here. With distinct eigenvalues u2 is (u1y, -u1x), so 2, 0, 1 gives (1, 0) and (0,
  // -1); the double root of 5, 0, 5 gives the plain axes. For 2, 1, 2 the trace is 4 and the
  // determinant 3, hence 3 and 1.
  const Case cases[] = {
      {2, 0, 1, 2, 1, 1, 0, 0, -1},
      {2, 1, 2, 3, 1, h, h, h, -h},
      {5, 0, 5, 5, 5, 1, 0, 0, 1},
      {1, 0, 3, 3, 1, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const Decomposition d = decompose(c.a, c.b, c.c);
    ASSERT_TRUE(d.ok) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(d.l1, c.l1, 1e-12);
    EXPECT_NEAR(d.l2, c.l2, 1e-12);
    EXPECT_NEAR(d.u1x, c.u1x, 1e-12);
    EXPECT_NEAR(d.u1y, c.u1y, 1e-12);
    EXPECT_NEAR(d.u2x, c.u2x, 1e-12);
    EXPECT_NEAR(d.u2y, c.u2y, 1e-12);
  }
}

TEST(NumComputeTest, EigenFailsOnSingularMatrices) {
  // The determinant a c - b^2 is 0 in each, as 1 * 4 - 2^2 in the last: one zero eigenvalue is
  // enough to fail.
  for (auto m : {std::array<double, 3>{0, 0, 0}, {1, 0, 0}, {1, 2, 4}}) {
    EXPECT_FALSE(decompose(m[0], m[1], m[2]).ok) << m[0] << " " << m[1] << " " << m[2];
  }
  EXPECT_FALSE(decompose(NAN, 0, 1).ok);
}

// l1 u1 u1^T + l2 u2 u2^T gives the matrix back, u1 and u2 orthonormal; also
// for diagonals a rounding step apart, where tr^2 - 4 det can round below 0.
TEST(NumComputeTest, EigenReconstructs) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int k = 0; k < 200; ++k) {
    double a = u(gen), b = u(gen), c = u(gen);
    if (k % 4 == 0) {
      a = std::fabs(a) + 0.1;
      b = 0.0;
      c = std::nextafter(a, 10.0);
    }
    const Decomposition d = decompose(a, b, c);
    // Singular matrices are refused, so those with l2 this near 0 are passed over before ok is
    // asserted.
    if (std::fabs(d.l2) <= 1e-8) continue;
    ASSERT_TRUE(d.ok) << a << " " << b << " " << c;
    EXPECT_GE(d.l1, d.l2);
    EXPECT_NEAR(d.u1x * d.u1x + d.u1y * d.u1y, 1.0, 1e-12);
    EXPECT_NEAR(d.u1x * d.u2x + d.u1y * d.u2y, 0.0, 1e-12);
    EXPECT_NEAR(d.l1 * d.u1x * d.u1x + d.l2 * d.u2x * d.u2x, a, 1e-10);
    EXPECT_NEAR(d.l1 * d.u1x * d.u1y + d.l2 * d.u2x * d.u2y, b, 1e-10);
    EXPECT_NEAR(d.l1 * d.u1y * d.u1y + d.l2 * d.u2y * d.u2y, c, 1e-10);
  }
}

TEST(NumComputeTest, NearlyIsotropicMatricesDecomposeWhereBothPivotsAreTiny) {
  // Eigenvalues 1e-8 to 2e-8 apart: l1 - a and l1 - c, which add up to
  // l1 - l2, are then both at most 1e-8. The rounding of a single-precision
  // identity lands there. The decomposition must still rebuild the matrix.
  struct Case {
    double a, b, c;
  };
  // In the first case the eigenvalues are 1 + 0.6e-8 and 1 - 0.6e-8, so l1 - a and l1 - c are both
  // 0.6e-8. Answering with the plain axes would lose b, an error the 1e-14 bounds below catch.
  const Case cases[] = {{1.0, 0.6e-8, 1.0},
                        {1.0 + 0.9e-8, 0.3e-8, 1.0},
                        {2.0, -0.7e-8, 2.0 + 0.2e-8},
                        {1.0, 0.0, 1.0 + 1.5e-8}};
  for (const Case& c : cases) {
    const Decomposition d = decompose(c.a, c.b, c.c);
    ASSERT_TRUE(d.ok) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(d.u1x * d.u1x + d.u1y * d.u1y, 1.0, 1e-12);
    EXPECT_NEAR(d.u1x * d.u2x + d.u1y * d.u2y, 0.0, 1e-12);
    EXPECT_NEAR(d.l1 * d.u1x * d.u1x + d.l2 * d.u2x * d.u2x, c.a, 1e-14);
    EXPECT_NEAR(d.l1 * d.u1x * d.u1y + d.l2 * d.u2x * d.u2y, c.b, 1e-14);
    EXPECT_NEAR(d.l1 * d.u1y * d.u1y + d.l2 * d.u2y * d.u2y, c.c, 1e-14);
    // The eigenvector of l1 satisfies the matrix's rows.
    EXPECT_NEAR(c.a * d.u1x + c.b * d.u1y, d.l1 * d.u1x, 1e-14);
    EXPECT_NEAR(c.b * d.u1x + c.c * d.u1y, d.l1 * d.u1y, 1e-14);
    double l1, l2, u1x, u1y, u2x, u2y, dl1, dl2, du1x, du1y, du2x, du2y;
    EXPECT_TRUE(Num_compute().D_eigen2(c.a, c.b, c.c, 1, 0, 0, l1, l2, u1x, u1y, u2x, u2y, dl1, dl2,
                                       du1x, du1y, du2x, du2y));
  }
}

TEST(NumComputeTest, DerivativeKnownCases) {
  Num_compute nc;
  double dl1, dl2, du1x, du1y, du2x, du2y;
  // With b and db both 0, l1 is a itself: it moves at the rate of a, and neither vector turns.
  ASSERT_TRUE(nc.D_eigen(3, 0, 1, 1, 0, 0, dl1, dl2, du1x, du1y, du2x, du2y));
  EXPECT_DOUBLE_EQ(dl1, 1.0);
  EXPECT_DOUBLE_EQ(dl2, 0.0);
  EXPECT_EQ(du1x, 0.0);
  EXPECT_EQ(du1y, 0.0);
  EXPECT_EQ(du2x, 0.0);
  EXPECT_EQ(du2y, 0.0);

  // At a double root, moving b by t splits the eigenvalues into 2 + |t| and 2 - |t|, which have no
  // derivative at t = 0; the call still succeeds and gives 0 for both.
  ASSERT_TRUE(nc.D_eigen(2, 0, 2, 0, 1, 0, dl1, dl2, du1x, du1y, du2x, du2y));
  EXPECT_EQ(dl1, 0.0);
  EXPECT_EQ(dl2, 0.0);
  EXPECT_EQ(du1x, 0.0);
  EXPECT_EQ(du2y, 0.0);

  EXPECT_FALSE(nc.D_eigen(1, 0, 0, 0, 1, 0, dl1, dl2, du1x, du1y, du2x, du2y));
}

// Derivatives against central differences of eigen(); D_eigen2's
// decomposition matches eigen().
TEST(NumComputeTest, DerivativesMatchFiniteDifferences) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Num_compute nc;
  // Rounding adds about 1e-16 / step = 1e-10 to a difference quotient; a far smaller step would
  // push that past the bounds.
  const double step = 1e-6;
  int checked = 0;
  for (int k = 0; k < 100; ++k) {
    const double a = u(gen), b = u(gen), c = u(gen);
    const double da = u(gen), db = u(gen), dc = u(gen);
    const Decomposition plus = decompose(a + step * da, b + step * db, c + step * dc);
    const Decomposition minus = decompose(a - step * da, b - step * db, c - step * dc);
    const Decomposition at = decompose(a, b, c);
    // Eigenvectors turn at a rate that grows as 1 / (l1 - l2), so close eigenvalues would spoil
    // the quotients.
    if (!plus.ok || !minus.ok || !at.ok || std::fabs(at.l1 - at.l2) < 0.1) continue;
    // Both sides must take the same branch for the eigenvector formula.
    if (std::fabs(at.l1 - a) < 0.05) continue;
    double l1, l2, u1x, u1y, u2x, u2y, dl1, dl2, du1x, du1y, du2x, du2y;
    ASSERT_TRUE(nc.D_eigen2(a, b, c, da, db, dc, l1, l2, u1x, u1y, u2x, u2y, dl1, dl2, du1x, du1y,
                            du2x, du2y));
    EXPECT_NEAR(l1, at.l1, 1e-12);
    EXPECT_NEAR(u1x, at.u1x, 1e-12);
    EXPECT_NEAR(u2y, at.u2y, 1e-12);
    auto fd = [&](double p, double m) { return (p - m) / (2 * step); };
    EXPECT_NEAR(dl1, fd(plus.l1, minus.l1), 1e-6);
    EXPECT_NEAR(dl2, fd(plus.l2, minus.l2), 1e-6);
    EXPECT_NEAR(du1x, fd(plus.u1x, minus.u1x), 1e-5);
    EXPECT_NEAR(du1y, fd(plus.u1y, minus.u1y), 1e-5);
    EXPECT_NEAR(du2x, fd(plus.u2x, minus.u2x), 1e-5);
    EXPECT_NEAR(du2y, fd(plus.u2y, minus.u2y), 1e-5);
    double e1, e2, e3, e4, e5, e6;
    ASSERT_TRUE(nc.D_eigen(a, b, c, da, db, dc, e1, e2, e3, e4, e5, e6));
    // No tolerance: D_eigen must give the very numbers of D_eigen2.
    EXPECT_EQ(e1, dl1);
    EXPECT_EQ(e3, du1x);
    ++checked;
  }
  // Keeps the test from passing because the skips above left nearly nothing to compare.
  EXPECT_GT(checked, 30);
}

TEST(NumComputeTest, SymmetricInverseTimesMatrixIsIdentity) {
  Num_compute nc;
  double i00, i01, i02, i11, i12, i22;
  // The diagonal goes in first, then 01, 02, 12, but the results come out by rows: 00, 01, 02, 11,
  // 12, 22. All are doubles, so a mixed-up order still compiles.
  nc.inverse(2, 2, 2, 0, 0, 0, i00, i01, i02, i11, i12, i22);
  EXPECT_DOUBLE_EQ(i00, 0.5);
  EXPECT_DOUBLE_EQ(i11, 0.5);
  EXPECT_DOUBLE_EQ(i22, 0.5);
  EXPECT_EQ(i01, 0.0);
  EXPECT_EQ(i02, 0.0);
  EXPECT_EQ(i12, 0.0);

  const double m00 = 4, m11 = 5, m22 = 6, m01 = 1, m02 = -2, m12 = 0.5;
  nc.inverse(m00, m11, m22, m01, m02, m12, i00, i01, i02, i11, i12, i22);
  const double M[3][3] = {{m00, m01, m02}, {m01, m11, m12}, {m02, m12, m22}};
  const double I[3][3] = {{i00, i01, i02}, {i01, i11, i12}, {i02, i12, i22}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += M[r][k] * I[k][c];
      EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
    }
}

TEST(NumComputeTest, LeastSquares) {
  Num_compute nc;
  double x0, x1, x2;
  nc.least_square(1, 0, 0, 0, 1, 0, 0, 0, 1, 3, -4, 5, x0, x1, x2);
  EXPECT_NEAR(x0, 3, 1e-12);
  EXPECT_NEAR(x1, -4, 1e-12);
  EXPECT_NEAR(x2, 5, 1e-12);

  // An invertible A: the least-squares solution solves A x = y exactly.
  nc.least_square(2, 1, 0, 1, 3, 1, 0, 1, 4, 1, 2, 3, x0, x1, x2);
  EXPECT_NEAR(2 * x0 + x1, 1, 1e-12);
  EXPECT_NEAR(x0 + 3 * x1 + x2, 2, 1e-12);
  EXPECT_NEAR(x1 + 4 * x2, 3, 1e-12);

  double u, v, w;
  // The numbers fit a symmetric matrix with rows (u, v) and (v, w) that takes (1, 0) to (1, 2),
  // (0, 1) to (2, 3) and (1, 1) to (3, 5): six equations in three unknowns, all met exactly by 1,
  // 2, 3.
  nc.leastsquare_sixrow(1, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 5, u, v, w);
  EXPECT_NEAR(u, 1, 1e-12);
  EXPECT_NEAR(v, 2, 1e-12);
  EXPECT_NEAR(w, 3, 1e-12);
}

}  // namespace

}  // namespace numComputeTest
