// Largest sampled value and weighted line integral of a volume along a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "CurveFixtures.h"
#include "core/DenseArrays.h"
#include "curves/ucfmesh.h"
#include "support/Snapshots.h"
#include "volume/Grid3D.h"
#include "volume/INIT_img3D.h"

namespace volumeMeasuresTest {

namespace {

using namespace curvetest;
using Tessary::floatArray3D;
using Tessary::Grid3D;

// A grid of m x n x p voxels from `origin` with steps (dx, dy, dz).
Grid3D makeGrid(long m, long n, long p, Point origin, Point step) {
  Grid3D g;
  g.m = m;
  g.n = n;
  g.p = p;
  g.dx = static_cast<float>(step.x);
  g.dy = static_cast<float>(step.y);
  g.dz = static_cast<float>(step.z);
  g.xMin = static_cast<float>(origin.x);
  g.yMin = static_cast<float>(origin.y);
  g.zMin = static_cast<float>(origin.z);
  g.xMax = g.xMin + (m - 1) * g.dx;
  g.yMax = g.yMin + (n - 1) * g.dy;
  g.zMax = g.zMin + (p - 1) * g.dz;
  return g;
}

// The volume holding f at every voxel position of the grid.
floatArray3D sampled(const Grid3D& g, const std::function<double(const Point&)>& f) {
  floatArray3D v(g.m, g.n, g.p);
  for (long i = 0; i < g.m; ++i)
    for (long j = 0; j < g.n; ++j)
      for (long k = 0; k < g.p; ++k)
        v(i, j, k) =
            static_cast<float>(f(Point(g.xMin + i * g.dx, g.yMin + j * g.dy, g.zMin + k * g.dz)));
  return v;
}

double affine(const Point& q) { return 2.0 + 0.5 * q.x - 0.25 * q.y + 0.125 * q.z; }

// n points evenly spaced from p0 to p1, as floats.
Rows straight(int n, Point p0, Point p1) {
  Rows rows;
  for (int i = 0; i < n; ++i) {
    const Point q = p0 + (p1 - p0) * (static_cast<double>(i) / (n - 1));
    rows.push_back(
        Point(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)));
  }
  return rows;
}

TEST(CurveVolumeMeasures, LineIntegralOfAnAffineVolumeAlongAStraightContour) {
  // Trilinear sampling reproduces an affine function, so every weighting of
  // the samples has its exact value from the function itself.
  const Grid3D g = makeGrid(12, 10, 8, Point(-3, 1.5, 2), Point(0.5, 0.75, 1.25));
  const floatArray3D volume = sampled(g, affine);
  const Rows rows = straight(9, Point(-2.2, 2.1, 3.3), Point(1.7, 7.4, 9.9));
  ucfmesh set;
  makeCurve(set, rows);

  struct Case {
    double a, power;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {-0.5, 2}, {2, 0.5}, {0.3, -1.5}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a = " << c.a << ", power = " << c.power);
    const int n = static_cast<int>(rows.size());
    double exact = 0.0;
    for (int i = 0; i < n; ++i)
      exact += affine(rows[i]) * std::pow(1.0 + c.a * i / (n - 1), c.power) / (n - 1);
    EXPECT_NEAR(set.line_integral(volume, g, c.a, c.power), exact, 1e-5 * std::fabs(exact));
  }
  // Unweighted, the mean of an affine function over evenly spaced points is
  // its value at the midpoint: n / (n - 1) f(mid).
  const double mid = affine((rows.front() + rows.back()) / 2.0);
  EXPECT_NEAR(set.line_integral(volume, g, 0, 1), 9.0 / 8.0 * mid, 1e-5 * mid);
}

TEST(CurveVolumeMeasures, LineIntegralOfAUnitVolumeIsTheSampleCountOverTheGaps) {
  const Grid3D g = makeGrid(6, 6, 6, Point(0, 0, 0), Point(1, 1, 1));
  const floatArray3D ones = sampled(g, [](const Point&) { return 1.0; });
  for (int n : {2, 5, 17}) {
    ucfmesh set;
    makeCurve(set, straight(n, Point(0.5, 1, 1), Point(4.5, 4, 3)));
    EXPECT_DOUBLE_EQ(set.line_integral(ones, g, 0, 1), static_cast<double>(n) / (n - 1));
  }
}

TEST(CurveVolumeMeasures, FindVolMaxFindsTheKnownPeak) {
  // One bright voxel in a dim volume: a curve through its centre finds its
  // value, one half a voxel off in x finds the mean of the two voxels, one
  // that misses it the background.
  const Grid3D g = makeGrid(8, 8, 8, Point(10, 20, 30), Point(2, 2, 2));
  floatArray3D volume = sampled(g, [](const Point&) { return 1.0; });
  volume(3, 4, 5) = 7.0f;
  const Point peak(16, 28, 40);
  struct Case {
    const char* name;
    Rows points;
    double max;
  };
  const Case cases[] = {
      {"through the peak", straight(5, peak - Point(0, 0, 4), peak + Point(0, 0, 4)), 7.0},
      {"peak at the start", straight(3, peak, peak + Point(4, 4, 4)), 7.0},
      {"half a voxel off", straight(5, peak + Point(1, -4, 0), peak + Point(1, 4, 0)), 4.0},
      {"missing it", straight(4, Point(10, 20, 30), Point(12, 22, 32)), 1.0},
      {"single point", {peak}, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ucfmesh set;
    makeCurve(set, c.points);
    EXPECT_DOUBLE_EQ(set.find_vol_max(volume, g), c.max);
  }
  // On an affine volume the largest value along a straight curve is at an end.
  const floatArray3D ramp = sampled(g, affine);
  ucfmesh set;
  makeCurve(set, straight(7, Point(11, 33, 31), Point(23, 21, 43)));
  EXPECT_NEAR(set.find_vol_max(ramp, g), affine(Point(23, 21, 43)), 1e-5);
}

TEST(CurveVolumeMeasures, PointsOutsideTheGridSampleTheOutsideValue) {
  const Grid3D g = makeGrid(4, 4, 4, Point(0, 0, 0), Point(1, 1, 1));
  const floatArray3D ones = sampled(g, [](const Point&) { return 1.0; });
  ucfmesh set;
  makeCurve(set, {{1, 1, 1}, {2, 2, 2}, {3.5, 1, 1}});
  const double outside = static_cast<double>(Tessary::kOutsideValue);
  EXPECT_EQ(set.find_vol_max(ones, g), outside);
  EXPECT_DOUBLE_EQ(set.line_integral(ones, g, 0, 1), (2.0 + outside) / 2.0);
}

TEST(CurveVolumeMeasures, DegenerateCasesGiveNumbersNotNaN) {
  const Grid3D g = makeGrid(4, 4, 4, Point(0, 0, 0), Point(1, 1, 1));
  floatArray3D volume = sampled(g, [](const Point&) { return 3.0; });

  // No curve, or one point: nothing to divide the sum by.
  ucfmesh none;
  EXPECT_EQ(none.find_vol_max(volume, g), 0.0);
  EXPECT_EQ(none.line_integral(volume, g, 1, 1), 0.0);
  ucfmesh emptyContour;
  addContour(emptyContour, 0, {});
  EXPECT_EQ(emptyContour.find_vol_max(volume, g), 0.0);
  EXPECT_EQ(emptyContour.line_integral(volume, g, 0, 1), 0.0);
  ucfmesh single;
  makeCurve(single, {{1, 1, 1}});
  EXPECT_EQ(single.line_integral(volume, g, 0, 1), 0.0);

  // A negative base under a fractional power: with a = -2 over 5 points the
  // weights are 1, sqrt(1/2), 0 and then roots of negatives, which add nothing.
  ucfmesh line;
  makeCurve(line, straight(5, Point(0, 1, 1), Point(3, 1, 1)));
  const double half = std::sqrt(0.5);
  EXPECT_DOUBLE_EQ(line.line_integral(volume, g, -2, 0.5), 3.0 * (1.0 + half) / 4.0);

  // A NaN voxel: its samples are skipped, the others still count.
  volume(0, 1, 1) = std::numeric_limits<float>::quiet_NaN();
  volume(2, 1, 1) = 5.0f;
  ucfmesh steps;
  makeCurve(steps, {{0, 1, 1}, {2, 1, 1}, {3, 1, 1}});
  EXPECT_EQ(steps.find_vol_max(volume, g), 5.0);
  EXPECT_DOUBLE_EQ(steps.line_integral(volume, g, 0, 1), (5.0 + 3.0) / 2.0);
  ucfmesh nanFirst;
  makeCurve(nanFirst, {{0, 1, 1}, {3, 1, 1}});
  EXPECT_EQ(nanFirst.find_vol_max(volume, g), 3.0);
}

using CurveVolumeMeasuresDeathTest = ::testing::Test;

TEST_F(CurveVolumeMeasuresDeathTest, AVolumeSmallerThanItsGridEndsTheRun) {
  const Grid3D g = makeGrid(4, 4, 4, Point(0, 0, 0), Point(1, 1, 1));
  const floatArray3D small(4, 3, 4);
  EXPECT_EXIT_PRINTING(
      {
        ucfmesh set;
        makeCurve(set, {{1, 1, 1}, {3, 3, 3}});
        set.find_vol_max(small, g);
      },
      1, "find_vol_max: the volume (4 x 3 x 4) does not cover its grid (4 x 4 x 4)\n");
  EXPECT_EXIT_PRINTING(
      {
        ucfmesh set;
        makeCurve(set, {{1, 1, 1}, {3, 3, 3}});
        set.line_integral(floatArray3D(), g, 0, 1);
      },
      1, "line_integral: the volume (0 x 0 x 0) does not cover its grid (4 x 4 x 4)\n");
}

}  // namespace

}  // namespace volumeMeasuresTest
