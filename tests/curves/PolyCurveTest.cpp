// Polynomial curves: normal equations, fits, evaluation and the bending
// gradient, checked against the polynomials they should reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "core/Matrix.h"
#include "curves/PolyCurve.h"

namespace polyCurveTest {

namespace {

using namespace curvetest;
using Tessary::Matrix;
using Tessary::PolyCurve;

// n points of the polynomial with coefficients a (x block, y, z; K each) at
// t_i = t0 + i / (n - 1).
Rows sample(const std::vector<double>& a, int K, int n, double t0) {
  Rows rows;
  for (int i = 0; i < n; ++i) {
    const double t = t0 + static_cast<double>(i) / (n - 1);
    Point p;
    for (int k = 0; k < K; ++k) {
      p.x += a[k] * std::pow(t, k);
      p.y += a[K + k] * std::pow(t, k);
      p.z += a[2 * K + k] * std::pow(t, k);
    }
    rows.push_back(p);
  }
  return rows;
}

TEST(PolyCurve, ChordStartIsTheExactLine) {
  ucfmesh curve;
  makeCurve(curve, sample({1, 4, 2, -2, 3, 6}, 2, 5, 0.0));
  PolyCurve poly;
  poly.m_curve = &curve;
  poly.m_nterms = 2;
  poly.initialize();
  EXPECT_EQ(poly.m_coeffs, (std::vector<double>{1, 4, 2, -2, 3, 6}));
  // Already solved: the fit stops at once and changes nothing.
  const std::string out = capturingStdout(tempPath("out.txt"), [&] { poly.fit_poly_cg(); });
  EXPECT_EQ(out, "normed residual = 0, iters = 0\n");
  EXPECT_EQ(poly.m_coeffs, (std::vector<double>{1, 4, 2, -2, 3, 6}));

  // With t0 the chord runs from the first point at t0 to the last at t0 + 1.
  poly.m_t0 = 2.0;
  poly.initialize();
  expectNear(poly.C_of_t(2.0), Point(1, 2, 3), 1e-12);
  expectNear(poly.C_of_t(3.0), Point(5, 0, 9), 1e-12);
}

TEST(PolyCurve, NormalEquationsEqualTheDenseProducts) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-3.0f, 3.0f);
  Rows rows;
  for (int i = 0; i < 23; ++i)
    rows.push_back(Point(uniform(random), uniform(random), uniform(random)));
  ucfmesh curve;
  makeCurve(curve, rows);
  const int N = 23, K = 4;
  PolyCurve poly;
  poly.m_curve = &curve;
  poly.m_nterms = K;
  poly.m_t0 = -0.3;
  poly.initialize();

  Matrix A(3 * N, 3 * K);
  std::vector<double> b(3 * N);
  for (int i = 0; i < N; ++i) {
    const double t = static_cast<double>(i) / (N - 1) + poly.m_t0;
    for (int k = 0; k < K; ++k)
      A.m_data[i][k] = A.m_data[N + i][K + k] = A.m_data[2 * N + i][2 * K + k] = std::pow(t, k);
    b[i] = curve.x_data[0][0][i];
    b[N + i] = curve.y_data[0][0][i];
    b[2 * N + i] = curve.z_data[0][0][i];
  }
  Matrix* At = A.transpose();
  Matrix AtA(3 * K, 3 * K);
  At->multiply_matrix(A, &AtA);
  std::vector<double> Atb(3 * K);
  At->multiply_double(b.data(), Atb.data());
  delete At;
  for (int i = 0; i < 3 * K; ++i) {
    EXPECT_EQ(poly.m_ATb[i], Atb[i]) << i;
    for (int j = 0; j < 3 * K; ++j) EXPECT_EQ(poly.m_ATA->m_data[i][j], AtA.m_data[i][j]) << i << j;
  }

  // A second initialize rebuilds the same arrays and restarts at the chord.
  const std::vector<double> first = poly.m_coeffs;
  poly.fit_poly_cg();
  poly.initialize();
  EXPECT_EQ(poly.m_coeffs, first);
  EXPECT_EQ(poly.m_ATb, Atb);
}

TEST(PolyCurve, ParabolaIsReproducedByEveryFit) {
  // x = t, y = 1 - 2t + 3t^2, z = -t^2 at 50 points.
  const std::vector<double> truth = {0, 1, 0, 1, -2, 3, 0, 0, -1};
  ucfmesh curve;
  makeCurve(curve, sample(truth, 3, 50, 0.0));
  for (int fit = 0; fit < 3; ++fit) {
    SCOPED_TRACE(fit);
    PolyCurve poly;
    poly.m_curve = &curve;
    poly.m_nterms = 3;
    poly.initialize();
    const std::string out = capturingStdout(tempPath("out.txt"), [&] {
      if (fit == 0) poly.fit_poly_cg();
      if (fit == 1) poly.fit_poly();
      if (fit == 2) poly.m_ATA->cg(5000, 1e-30, poly.m_coeffs.data(), poly.m_ATb.data());
    });
    // Coordinates are floats: the fit is as good as their rounding; steepest
    // descent stops at a normed residual of 1e-11.
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(poly.m_coeffs[i], truth[i], fit == 1 ? 1e-2 : 1e-5) << i;
    if (fit == 0) {
      double residual = -1;
      int iters = -1;
      ASSERT_EQ(std::sscanf(out.c_str(), "normed residual = %lf, iters = %d\n", &residual, &iters),
                2);
      EXPECT_LT(residual, 1e-20);
      EXPECT_GT(iters, 0);
      // Conjugate gradients drive the residual of this small system to exactly
      // 0 well before 100 steps, and stop there rather than divide 0 by 0.
      EXPECT_LE(iters, 100);
    }
    if (fit == 1) {
      EXPECT_EQ(out.rfind("normed residual = ", 0), 0u);
    }
  }
}

TEST(PolyCurve, EvaluationAndResampledCurve) {
  ucfmesh curve;
  makeCurve(curve, sample({0, 1, 0, 1, -2, 3, 0, 0, -1}, 3, 10, 0.0));
  PolyCurve poly;
  poly.m_curve = &curve;
  poly.m_nterms = 3;
  poly.initialize();
  poly.m_coeffs = {0, 1, 0, 1, -2, 3, 0, 0, -1};
  expectNear(poly.C_of_t(0.5), Point(0.5, 0.75, -0.25), 1e-15);
  expectNear(poly.DC_Dt(0.5), Point(1, 1, -1), 1e-15);
  expectNear(poly.DC_Dt(2.0), Point(1, 10, -4), 1e-15);

  const ucfmesh three = poly.approx_curve(3, 0, 1);
  EXPECT_EQ(contourRows(three, 0, 0), (Rows{poly.C_of_t(0), poly.C_of_t(0.5), poly.C_of_t(1)}));
  EXPECT_EQ(three.xrange, (std::vector<float>{0, 1}));
  EXPECT_EQ(three.width, 1);
  const ucfmesh many = poly.approx_curve(1000, -1, 2);
  EXPECT_EQ(many.total_points, 1000);
  expectNear(many.point(0, 0, 999), poly.C_of_t(2), 1e-5);
}

// E(a) = integral over [t0, t0 + 1] of |C''|^2, by Simpson's rule, which is
// exact for the polynomials of degree 2 that K = 4 gives.
double bendingIntegral(const std::vector<double>& a, int K, double t0) {
  const auto second = [&](double t) {
    Point p;
    for (int k = 2; k < K; ++k) {
      const double w = k * (k - 1) * std::pow(t, k - 2);
      p += Point(a[k], a[K + k], a[2 * K + k]) * w;
    }
    return p * p;
  };
  return (second(t0) + 4 * second(t0 + 0.5) + second(t0 + 1)) / 6;
}

TEST(PolyCurve, BendingGradientIsHalfTheEnergyDerivative) {
  ucfmesh curve;
  curve.initialize_line(7, Point(), Point(1, 1, 1));
  PolyCurve poly;
  poly.m_curve = &curve;
  poly.m_nterms = 3;
  poly.initialize();
  poly.m_coeffs = {0, 0, 1, 0, 0, 0, 0, 0, 0};
  // B_2 = 2 * 2 * 1 / 1 = (4, 0, 0): point i is 4 s_i^2 on x.
  const ucfmesh gradient = poly.PolySmoothingDerivs();
  ASSERT_EQ(gradient.point_num[0][0], 7);
  for (int i = 0; i < 7; ++i) {
    const double s = i / 6.0;
    EXPECT_FLOAT_EQ(gradient.x_data[0][0][i], static_cast<float>(4 * s * s));
    EXPECT_EQ(gradient.y_data[0][0][i], 0.0f);
  }

  // K = 4 and t0 = 0.5: B_m = (dE/da_m) / 2, checked by central differences
  // (E is quadratic in a), then mapped onto the points as sum_m s^m B_m.
  poly.m_nterms = 4;
  poly.m_t0 = 0.5;
  poly.initialize();
  poly.m_coeffs = {0.3, -1, 2, 0.5, 1, 1, -3, 2, 0, 0.25, 4, -1};
  std::vector<Point> B(4);
  for (int m = 2; m < 4; ++m)
    for (int c = 0; c < 3; ++c) {
      std::vector<double> plus = poly.m_coeffs, minus = poly.m_coeffs;
      plus[c * 4 + m] += 0.5;
      minus[c * 4 + m] -= 0.5;
      B[m][c] = (bendingIntegral(plus, 4, 0.5) - bendingIntegral(minus, 4, 0.5)) / 2;
    }
  const ucfmesh g4 = poly.PolySmoothingDerivs();
  for (int i = 0; i < 7; ++i) {
    const double s = i / 6.0 + 0.5;
    expectNear(g4.point(0, 0, i), B[2] * (s * s) + B[3] * (s * s * s), 1e-4);
  }

  poly.m_nterms = 2;
  poly.initialize();
  const ucfmesh none = poly.PolySmoothingDerivs();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(none.point(0, 0, i), Point(0, 0, 0));
}

}  // namespace

}  // namespace polyCurveTest
