// The correlation over turns about the polar axis alone: the line of the
// rotation grid it replaces, cell for cell, and a turn recovered between the
// grid's cells.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CorrelationFixtures.h"
#include "HarmonicsFixtures.h"
#include "harmonics/AlphaCorrelation.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"

namespace alphaCorrelationTest {

namespace {

using fixtures::bumpy;
using fixtures::Grid;
using fixtures::kPi;
using fixtures::quietEngine;
using Tessary::AlphaCorrelation;
using Tessary::DoubleArray3D;
using Tessary::FST;
using Tessary::Point;

// bumpy turned about the polar axis by `angle`.
std::vector<double> turnedAboutThePole(const Grid& grid, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return grid.sample(
      [&](const Point& p) { return bumpy(Point(c * p.x + s * p.y, -s * p.x + c * p.y, p.z)); });
}

TEST(AlphaCorrelation, EqualsTheRotationGridsLineOfTurnsAboutThePole) {
  const int bw = 8, N = 32;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  std::vector<double> fs = grid.sample(bumpy);
  std::vector<double> gs = grid.sample([](const Point& p) { return bumpy(Point(p.y, -p.z, p.x)); });
  FST f(fs.data(), bw, true), g(gs.data(), bw, true);
  const std::unique_ptr<DoubleArray3D> c = cc->general_correlate(&f, &g, false);
  FST f2(fs.data(), bw, true), g2(gs.data(), bw, true);
  const AlphaCorrelation line(*cc, &f2, &g2);
  double scale = 0;
  for (int i = 0; i < N; ++i) scale = std::fmax(scale, std::fabs((*c)(i, N / 2, N / 4)));
  for (int i = 0; i < N; ++i)
    EXPECT_NEAR(line.at(2 * kPi * i / N - kPi / 2), (*c)(i, N / 2, N / 4), 1e-12 * scale) << i;
  // The slope is the derivative of the values.
  const double h = 1e-6;
  for (double a : {0.1, 1.7, 4.0})
    EXPECT_NEAR(line.slope(a), (line.at(a + h) - line.at(a - h)) / (2 * h), 1e-6 * scale) << a;
}

// A signal turned about the pole by angles between the grid's cells (steps of
// pi / 16 here) is matched by the turn back by exactly that angle, where the
// grid alone would stop at its nearest cell.
TEST(AlphaCorrelation, TheBestTurnLiesBetweenTheCells) {
  const int bw = 8, N = 32;
  const Grid grid{bw};
  auto cc = quietEngine(bw, N);
  for (double angle : {0.05, 0.3, 1.0, 5.9}) {
    SCOPED_TRACE(angle);
    std::vector<double> fs = grid.sample(bumpy), gs = turnedAboutThePole(grid, angle);
    FST f(fs.data(), bw, true), g(gs.data(), bw, true);
    testing::internal::CaptureStdout();
    const double found = bestTurnAboutPole(*cc, &f, &g, 2 * kPi - angle + 0.1, 0.35);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(std::remainder(found + angle, 2 * kPi), 0.0, 1e-7);
    EXPECT_NE(out.find("max correlation, euler angles: "), std::string::npos) << out;
  }
}

}  // namespace

}  // namespace alphaCorrelationTest
