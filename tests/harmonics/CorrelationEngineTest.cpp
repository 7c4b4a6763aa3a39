// The SO(3) correlation: grid values are inner products with the rotated
// signal, rotations are recovered, the searches keep their rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CorrelationFixtures.h"
#include "HarmonicsFixtures.h"
#include "RotationFixtures.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"

namespace correlationEngineTest {

namespace {

using fixtures::bumpy;
using fixtures::Grid;
using fixtures::kPi;
using fixtures::quietEngine;
using Tessary::CrossCor;
using Tessary::DoubleArray1D;
using Tessary::DoubleArray3D;
using Tessary::FST;
using Tessary::Point;

double innerProduct(const FST& a, const FST& b) {
  double s = 0.0;
  for (int l = 0; l < a.bw; ++l)
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, a.bw);
      s += a.re1[i] * b.re1[i] + a.im1[i] * b.im1[i];
    }
  return s;
}

TEST(CorrelationEngine, EveryCellIsTheInnerProductWithTheRotatedSignal) {
  const int bw = 8, N = 32;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  std::vector<double> fs = grid.sample(bumpy);
  std::vector<double> gs = grid.sample([](const Point& p) { return bumpy(Point(p.y, -p.z, p.x)); });
  FST f(fs.data(), bw, true), g(gs.data(), bw, true);
  std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, false);
  ASSERT_EQ(c->extent[0], N);

  const int cells[][3] = {{8, 16, 8}, {0, 0, 0}, {3, 21, 30}, {17, 5, 9}, {31, 31, 31}};
  for (const auto& cell : cells) {
    std::vector<double> copy(4 * bw * bw, 0.0);
    FST turned(copy.data(), bw, true);
    turned.re1 = g.re1;
    turned.im1 = g.im1;
    testing::internal::CaptureStdout();
    cc->Rotate_Signal_On_Sphere(&turned, cc->Alpha(cell[0], cell[1], cell[2], N),
                                cc->Beta(cell[0], cell[1], cell[2], N),
                                cc->Gamma(cell[0], cell[1], cell[2], N), false);
    testing::internal::GetCapturedStdout();
    const double want = innerProduct(f, turned);
    EXPECT_NEAR((*c)(cell[0], cell[1], cell[2]), want, 1e-11 * std::fabs(innerProduct(f, f)))
        << cell[0] << " " << cell[1] << " " << cell[2];
  }
}

// A shifted beta axis: cell j stands for beta 2 pi j / N - pi + offset, in
// the values and in the angles the searches report. With the offset
// pi / (4 bw) every ring colatitude of the grid is a beta of the grid, so a
// turn by one is found exactly; the plain grid misses it by pi / (4 bw).
TEST(CorrelationEngine, AShiftedBetaAxisMovesEveryCellAndItsAngles) {
  const int bw = 8, N = 32;
  const double offset = kPi / (4 * bw);
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  cc->beta_offset = offset;
  std::vector<double> fs = grid.sample(bumpy);
  std::vector<double> gs = grid.sample([](const Point& p) { return bumpy(Point(p.y, -p.z, p.x)); });
  FST f(fs.data(), bw, true), g(gs.data(), bw, true);
  std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, false);
  const int cells[][3] = {{8, 16, 8}, {0, 0, 0}, {3, 21, 30}, {17, 5, 9}, {31, 31, 31}};
  for (const auto& cell : cells) {
    std::vector<double> copy(4 * bw * bw, 0.0);
    FST turned(copy.data(), bw, true);
    turned.re1 = g.re1;
    turned.im1 = g.im1;
    testing::internal::CaptureStdout();
    cc->Rotate_Signal_On_Sphere(&turned, 2 * kPi * cell[0] / N - kPi / 2,
                                2 * kPi * cell[1] / N - kPi + offset,
                                2 * kPi * cell[2] / N - kPi / 2, false);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR((*c)(cell[0], cell[1], cell[2]), innerProduct(f, turned),
                1e-11 * std::fabs(innerProduct(f, f)))
        << cell[0] << " " << cell[1] << " " << cell[2];
  }

  // g = f turned by R, beta the colatitude of ring 2 (5 pi / 32) or ring 5
  // (11 pi / 32): the search finds R^-1 on the shifted grid only.
  for (const double beta : {5 * kPi / 32, 11 * kPi / 32}) {
    SCOPED_TRACE(beta);
    const fixtures::Matrix3 R = fixtures::eulerMatrix(kPi / 2, beta, kPi);
    const fixtures::Matrix3 Rinv = fixtures::transpose(R);
    std::vector<double> turnedSamples =
        grid.sample([&](const Point& u) { return bumpy(fixtures::apply(Rinv, u)); });
    FST h(turnedSamples.data(), bw, true);
    for (const double shift : {offset, 0.0}) {
      cc->beta_offset = shift;
      std::unique_ptr<DoubleArray3D> grid3 = cc->general_correlate(&f, &h, false);
      const double d =
          fixtures::rotationDistance(fixtures::eulerMatrix(cc->alpha, cc->beta, cc->gamma), Rinv);
      testing::internal::CaptureStdout();
      const Tessary::Vector4 best = cc->FindMax2(*grid3);
      testing::internal::GetCapturedStdout();
      const double dMax =
          fixtures::rotationDistance(fixtures::eulerMatrix(best[0], best[1], best[2]), Rinv);
      if (shift != 0.0) {
        EXPECT_LT(d, 1e-9);
        EXPECT_LT(dMax, 1e-6);
      } else {
        EXPECT_GT(d, offset / 2);
      }
    }
  }
}

// Where a degree has more orders than the grid has cells (2l + 1 > N), its
// order sequence is cut at N entries and orders share grid indices: every
// cell is still the real part of the written-out sum.
TEST(CorrelationEngine, OrdersBeyondTheGridSideFoldOntoItAsTheSumSays) {
  const int bw = 32, N = 32;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  std::vector<double> fs = grid.sample([](const Point& p) { return bumpy(p) * std::exp(p.x); });
  std::vector<double> gs = grid.sample([](const Point& p) { return bumpy(Point(p.y, -p.z, p.x)); });
  FST f(fs.data(), bw, true), g(gs.data(), bw, true);
  std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, true);
  const auto order = [](int l, int e) { return e <= l ? e : e - (2 * l + 1); };
  const auto index = [](int m) { return m >= 0 ? m : N + m; };
  const int cells[][3] = {{8, 16, 8}, {0, 0, 0}, {3, 21, 30}, {17, 5, 9}, {31, 31, 31}};
  for (const auto& cell : cells) {
    double sum = 0.0, scale = 0.0;
    for (int l = 0; l < bw; ++l) {
      const int cnt = std::min(N, 2 * l + 1);
      for (int ep = 0; ep < cnt; ++ep)
        for (int eh = 0; eh < cnt; ++eh)
          for (int eq = 0; eq < cnt; ++eq) {
            const int p = order(l, ep), h = order(l, eh), q = order(l, eq);
            const int ip = tarnindex(p, l, bw), iq = tarnindex(q, l, bw);
            const double re = f.re1[ip] * g.re1[iq] + f.im1[ip] * g.im1[iq];
            const double im = f.im1[ip] * g.re1[iq] - f.re1[ip] * g.im1[iq];
            const double t =
                l * (l + 1) * static_cast<double>(cc->dlmn(l, p, h) * cc->dlmn(l, h, q));
            const double angle =
                2 * kPi * (index(p) * cell[0] + index(h) * cell[1] + index(q) * cell[2]) / N;
            sum += t * (re * std::cos(angle) - im * std::sin(angle));
            scale += std::fabs(t) * std::hypot(re, im);
          }
    }
    EXPECT_NEAR((*c)(cell[0], cell[1], cell[2]), sum, 1e-12 * scale)
        << cell[0] << " " << cell[1] << " " << cell[2];
  }
}

TEST(CorrelationEngine, SelfCorrelationPeaksAtTheIdentity) {
  const int bw = 16, N = 64;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  std::vector<double> s = grid.sample(bumpy), t = s;
  FST f(s.data(), bw, true), g(t.data(), bw, true);
  std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, false);
  EXPECT_NEAR((*c)(16, 32, 16), innerProduct(f, f), 1e-10);
  testing::internal::CaptureStdout();
  const Tessary::Vector4 best = cc->FindMax2(*c);
  const std::string out = testing::internal::GetCapturedStdout();
  // Cells with beta = 0 and alpha + gamma = 2 pi are the identity too and tie
  // with it up to rounding: compare rotations, not angle triples.
  const fixtures::Matrix3 I = fixtures::eulerMatrix(0, 0, 0);
  EXPECT_LT(fixtures::rotationDistance(fixtures::eulerMatrix(best[0], best[1], best[2]), I), 1e-6);
  EXPECT_NEAR(best[3], innerProduct(f, f), 1e-5 * innerProduct(f, f));
  EXPECT_NE(out.find("INTS: m = "), std::string::npos) << out;
  EXPECT_NE(out.find(", size = 64\n"), std::string::npos) << out;
}

TEST(CorrelationEngine, RecoversTheRotationOfABandLimitedSignal) {
  const int N = 64;
  struct Case {
    int bw;
    double a, b, g;
    double tolerance;  // rotation distance allowed
  };
  // A rotation on a grid cell comes back exactly; one between cells within
  // the grid's angular step. Turns about the pole alone (beta = 0, where only
  // alpha + gamma counts) of either sense come back too.
  const double step = 2 * kPi / N;
  auto onGrid = quietEngine(16, N);
  const Case cases[] = {
      {16, onGrid->Alpha(21, 40, 3, N), onGrid->Beta(21, 40, 3, N), onGrid->Gamma(21, 40, 3, N),
       1e-9},
      {16, 0.9, 1.234, 4.0, step},
      {16, 5.5, 2.9, 0.3, step},
      {16, 0.0, 0.0, 0.5, step},
      {16, 0.0, 0.0, -0.5, step},
      {8, 0.0, 0.0, 0.5, step},
      {8, 0.0, 0.0, -0.5, step},
      {8, 0.0, 0.0, 1.0, step},
  };
  for (const Case& c : cases) {
    const Grid grid{c.bw};
    auto cc = quietEngine(c.bw, N);
    const fixtures::Matrix3 R = fixtures::eulerMatrix(c.a, c.b, c.g);
    const fixtures::Matrix3 Rinv = fixtures::transpose(R);
    std::vector<double> fs = grid.sample(bumpy);
    // g = f turned by R: g(u) = f(R^-1 u); turning g by R^-1 aligns it with f.
    std::vector<double> gs =
        grid.sample([&](const Point& u) { return bumpy(fixtures::apply(Rinv, u)); });
    FST f(fs.data(), c.bw, true), g(gs.data(), c.bw, true);
    cc->general_correlate(&f, &g, false);
    const double d =
        fixtures::rotationDistance(fixtures::eulerMatrix(cc->alpha, cc->beta, cc->gamma), Rinv);
    EXPECT_LT(d, c.tolerance) << "bw " << c.bw << ": " << c.a << " " << c.b << " " << c.g;
  }
}

TEST(CorrelationEngine, ConstantSignalsGiveAFlatGridAndTheStartCell) {
  const int bw = 8, N = 32;
  auto cc = quietEngine(bw, N);
  std::vector<double> a(4 * bw * bw, 1.5), b(4 * bw * bw, -0.5);
  FST f(a.data(), bw, true), g(b.data(), bw, true);
  std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, false);
  const double first = c->data[0];
  for (long i = 0; i < N * N * N; ++i) ASSERT_NEAR(c->data[i], first, 1e-12);
  testing::internal::CaptureStdout();
  const Tessary::Vector4 best = cc->FindMax2(*c);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(best[0], 0.0f);
  EXPECT_EQ(best[1], 0.0f);
  EXPECT_EQ(best[2], 0.0f);
}

TEST(CorrelationEngine, LocalSearchKeepsNearTheIdentityAndFindMax2DoesNot) {
  const int bw = 8, N = 32;
  auto cc = quietEngine(bw, N);
  DoubleArray3D grid(N, N, N);
  grid(8, 24, 8) = 5.0;  // beta = pi/2: outside the local bounds
  grid(8, 18, 8) = 2.0;  // beta = pi/8, alpha = gamma = 0
  grid(0, 20, 0) = 3.0;  // alpha + gamma = 3 pi: too far round the pole
  // The engine's search runs inside general_correlate; drive it through a
  // real correlation with local set, then check the pure search on the grid.
  const Grid g{bw};
  std::vector<double> fs = g.sample(bumpy);
  std::vector<double> gs = g.sample([](const Point& u) {
    Point v = u;
    v.EulerRotate(0.0, -kPi / 2, 0.0);
    return bumpy(v);
  });
  FST f(fs.data(), bw, true), h(gs.data(), bw, true);
  cc->local = true;
  testing::internal::CaptureStdout();
  cc->general_correlate(&f, &h, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "local flag on\n max long = 0.500000PI\n max beta = 0.300000PI\n");
  EXPECT_LE(cc->beta, 0.3 * kPi + 1e-12);
  const double turn = std::fmod(cc->alpha + cc->gamma, 2 * kPi);
  EXPECT_LE(std::fmin(turn, 2 * kPi - turn), kPi / 2 + 1e-12);

  testing::internal::CaptureStdout();
  const Tessary::Vector4 best = cc->FindMax2(grid);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(cc->local);
  EXPECT_FLOAT_EQ(best[1], static_cast<float>(kPi / 2));
  EXPECT_EQ(best[3], 5.0f);
}

TEST(CorrelationEngine, FoldedCellsAreReportedAsSuch) {
  const int N = 32;
  auto cc = quietEngine(8, N);
  DoubleArray3D grid(N, N, N);
  // Rows j below N/2 have a raw beta of pi + 2 pi j / N: folded.
  grid(4, 4, 12) = 1.0;
  testing::internal::CaptureStdout();
  cc->FindMax2(grid);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("beta > PI\n"), std::string::npos);
  EXPECT_NEAR(cc->beta, 3 * kPi / 4, 1e-12);
  EXPECT_NEAR(cc->alpha, 3 * kPi / 4, 1e-12);
  EXPECT_NEAR(cc->gamma, 5 * kPi / 4, 1e-12);
  // The same rotation as the raw angles.
  const double raw[3] = {2 * kPi * 4 / N - kPi / 2, 2 * kPi * 4 / N - kPi,
                         2 * kPi * 12 / N - kPi / 2};
  EXPECT_LT(fixtures::rotationDistance(fixtures::eulerMatrix(raw[0], raw[1], raw[2]),
                                       fixtures::eulerMatrix(cc->alpha, cc->beta, cc->gamma)),
            1e-12);
}

TEST(CorrelationEngine, AlphaOnlySearchWrapsRoundTheCircle) {
  const int N = 32;
  auto cc = quietEngine(8, N);
  DoubleArray3D grid(N, N, N);
  grid(7, 16, 8) = 5.0;   // alpha = 31 pi / 16, just below 2 pi
  grid(12, 16, 8) = 9.0;  // alpha = pi / 4 + pi / 8 ...: out of reach
  testing::internal::CaptureStdout();
  const float a = cc->FindMax_alpha_only(grid, 0.05, 0.3);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(a, 31 * kPi / 16, 1e-6);
  EXPECT_NEAR(cc->beta, 0.0, 1e-12);
  EXPECT_NEAR(cc->gamma, 0.0, 1e-12);

  // Nothing above 0 in reach: the start cell, alpha 0.
  DoubleArray3D low(N, N, N);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cc->FindMax_alpha_only(low, 1.0, 0.5), 0.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find("max correlation, euler angles: 0.000000,  0.000000PI 0.000000PI 0.000000PI\n"),
      std::string::npos)
      << out;

  DoubleArray3D wrongSize(16, 16, 16);
  EXPECT_THROW(cc->FindMax2(wrongSize), std::invalid_argument);
}

TEST(CorrelationEngine, FourierTransformOfADeltaIsFlat) {
  auto cc = quietEngine(4, 32);
  DoubleArray3D re(4, 5, 6), im(4, 5, 6), out(4, 5, 6);
  re(0, 0, 0) = 1.0;
  cc->fourier_transform(out, re, im);
  for (long i = 0; i < 4 * 5 * 6; ++i) EXPECT_NEAR(out.data[i], 1.0, 1e-15);
  // exp(+2 pi i a x / S0) at a = 1: the real part is cos(2 pi x / 4).
  DoubleArray3D one(4, 5, 6);
  re(0, 0, 0) = 0.0;
  re(1, 0, 0) = 1.0;
  cc->fourier_transform(one, re, im);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(one(x, 2, 3), std::cos(2 * kPi * x / 4), 1e-15);
  // Imaginary input: Re(i exp(i t)) = -sin t; the sign shows the direction.
  DoubleArray3D sine(4, 5, 6), zero(4, 5, 6);
  im(1, 0, 0) = 1.0;
  cc->fourier_transform(sine, zero, im);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(sine(x, 0, 0), -std::sin(2 * kPi * x / 4), 1e-15);
}

TEST(CorrelationEngine, AutoCorrelationIsTheMatchWithItsOwnTurnsAboutThePole) {
  const int bw = 8, N = 32;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  std::vector<double> s = grid.sample(bumpy);
  DoubleArray1D out(N);
  cc->Auto_Correlate(s.data(), out);
  std::vector<double> copy = s;
  FST f(copy.data(), bw, false);
  f.Process_FST();
  for (int i : {0, 1, 5, 16, 31}) {
    std::vector<double> scratch(4 * bw * bw, 0.0);
    FST turned(scratch.data(), bw, true);
    turned.re1 = f.re1;
    turned.im1 = f.im1;
    testing::internal::CaptureStdout();
    cc->Rotate_Signal_On_Sphere(&turned, 2 * kPi * i / N, 0, 0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(out(i), innerProduct(f, turned), 1e-11) << i;
  }
}

}  // namespace

}  // namespace correlationEngineTest
