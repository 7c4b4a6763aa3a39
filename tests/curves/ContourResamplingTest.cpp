// Arc-length resampling, long-axis cutting, bending-energy and averaging
// smoothing and the interpolation of contours between levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "curves/ucfmesh.h"
#include "support/Snapshots.h"

namespace contourResamplingTest {

namespace {

using namespace curvetest;
using Tessary::CurveEnds;

const double kPi = 3.14159265358979323846;

// The first point is at angle 0, (radius, 0, z), and the rest follow counter-clockwise seen from
// +z. The first point is not repeated at the end, so as an open path the circle lacks its last
// side.
Rows circle(int n, double radius, double z) {
  Rows rows;
  for (int k = 0; k < n; ++k)
    rows.push_back(
        Point(radius * std::cos(2 * kPi * k / n), radius * std::sin(2 * kPi * k / n), z));
  return rows;
}

// Sums the segments of an open polyline; the side from the last point back to the first is not
// counted. Empty and one-point rows give 0.
double pathLength(const Rows& rows) {
  double length = 0;
  for (size_t i = 1; i < rows.size(); ++i) length += (rows[i] - rows[i - 1]).norm();
  return length;
}

// Sum of the squared second differences at the interior points. For (0,0), (1,1), (2,-1) the
// difference is (0,-3), so the energy is 9. Writing the bound as i + 1 < size keeps the unsigned
// arithmetic from wrapping on empty rows, and fewer than three points give 0.
double bendingEnergy(const Rows& p) {
  double e = 0;
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const Point lap = p[i - 1] - p[i] * 2.0 + p[i + 1];
    e += lap * lap;
  }
  return e;
}

TEST(ContourResampling, UniformArcLengthExamples) {
  struct Case {
    const char* name;
    Rows before;
    float factor;
    Rows after;
  };
  // The new count is the old one times the factor, cut down to a whole number: 3 x 0.4 = 1.2 gives
  // one point, but 2 x 0.4 = 0.8 gives none. In the second case 3 points become 5 over a length of
  // 4, so they lie 1 apart.
  const Case cases[] = {
      {"even line unchanged",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
       1.0f,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"segments 1 and 3",
       {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}},
       5.0f / 3.0f,
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}}},
      {"one point keeps the last", {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, 0.4f, {{5, 0, 0}}},
      {"no point", {{0, 0, 0}, {1, 0, 0}}, 0.4f, {}},
      {"negative factor", {{0, 0, 0}, {1, 0, 0}}, -3.0f, {}},
      {"zero length keeps its points",
       {{2, 2, 2}, {2, 2, 2}},
       2.0f,
       {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
      {"single point", {{1, 2, 3}}, 3.0f, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ucfmesh set;
    makeCurve(set, c.before);
    set.resample(c.factor);
    const Rows got = contourRows(set, 0, 0);
    ASSERT_EQ(got.size(), c.after.size());
    // The set keeps a running total beside the counts per contour, and resizing a contour has to
    // update both.
    EXPECT_EQ(set.total_points, static_cast<int>(c.after.size()));
    for (size_t i = 0; i < got.size(); ++i) expectNear(got[i], c.after[i], 1e-6);
  }
}

TEST(ContourResampling, DoublingKeepsTheEndsAndSpacesEvenly) {
  ucfmesh set;
  const Rows rows = {{0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {3, 4, 1}, {-2, 4, 1}};
  makeCurve(set, rows);
  // A second level with another count shows that the factor applies to each contour's own number
  // of points: 5 becomes 10 and 7 becomes 14.
  addContour(set, 1, circle(7, 2.0, 3.0));
  set.resample(2.0f);
  EXPECT_EQ(set.point_num[0][0], 10);
  EXPECT_EQ(set.point_num[1][0], 14);
  EXPECT_EQ(set.total_points, 24);
  const Rows got = contourRows(set, 0, 0);
  // The ends are compared exactly, not within a tolerance: they must be carried over, not
  // recomputed by interpolation.
  EXPECT_EQ(got.front(), rows.front());
  EXPECT_EQ(got.back(), rows.back());
  // Consecutive new points lie on the old polyline a ninth of its length apart
  // (a chord is shorter only where it cuts a corner).
  const double step = pathLength(rows) / 9;
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE((got[i] - got[i - 1]).norm(), step + 1e-5);
  // Chords between points of a polyline cannot add up to more than the polyline. The lower bound
  // of 0.9 then rules out points that bunch up or skip a stretch.
  EXPECT_LE(pathLength(got), pathLength(rows) + 1e-5);
  EXPECT_GT(pathLength(got), 0.9 * pathLength(rows));
}

TEST(ContourResampling, ToATargetAndWithACompanion) {
  ucfmesh set, target;
  makeCurve(set, {{0, 0, 0}, {4, 0, 0}});
  addContour(set, 0, {{0, 1, 0}, {0, 1, 2}, {0, 1, 4}});
  makeCurve(target, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
  addContour(target, 0, {{9, 9, 9}, {9, 9, 9}});
  // Only the target's point counts matter. Its points all sit at (9, 9, 9), so any coordinate
  // taken from it would show in the results. The first contour grows from 2 to 5 points and the
  // second shrinks from 3 to 2, 7 in all.
  set.resample(target);
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
  EXPECT_EQ(contourRows(set, 0, 1), (Rows{{0, 1, 0}, {0, 1, 4}}));
  EXPECT_EQ(set.total_points, 7);

  // The companion is carried at the same curve parameters.
  ucfmesh curve, companion;
  // The segments are 2 and 6 long, so 9 points over a length of 8 lie exactly 1 apart. The
  // companion's segments are 1 and 3 long, which tells its own arc length apart from the curve's
  // parameters.
  makeCurve(curve, {{0, 0, 0}, {2, 0, 0}, {2, 6, 0}});
  makeCurve(companion, {{10, 0, 0}, {10, 1, 0}, {10, 1, 3}});
  std::vector<Point> out;
  curve.resample(3.0f, companion, out);
  ASSERT_EQ(curve.point_num[0][0], 9);
  // The companion output holds interior points only, 9 - 2 = 7, so out[k] belongs to point k + 1
  // of the resampled curve.
  ASSERT_EQ(out.size(), 7u);
  // Interior point j sits at arc length j, so on the first segment for j < 2.
  expectNear(out[0], Point(10, 0.5, 0), 1e-6);
  expectNear(out[1], Point(10, 1, 0), 1e-6);
  // out[4] is point 5, at arc length 5: 3 of the 6 units along the second segment, hence halfway
  // along the companion's second segment, at z = 1.5. The next check reads the same point on the
  // curve itself.
  expectNear(out[4], Point(10, 1, 1.5), 1e-6);
  expectNear(contourRows(curve, 0, 0)[5], Point(2, 3, 0), 1e-6);

  ucfmesh shorter;
  makeCurve(shorter, {{0, 0, 0}, {1, 1, 1}});
  // The curve has 9 points by now and the companion only 2, so there is no matching companion
  // segment to read.
  EXPECT_THROW(curve.resample(2.0f, shorter, out), std::out_of_range);
}

using ContourResamplingDeathTest = ::testing::Test;

TEST_F(ContourResamplingDeathTest, TargetOfAnotherShapeEndsTheRun) {
  ucfmesh set, target;
  // The contours differ in point count, 2 against 3, which is allowed: the target is there to set
  // the counts. Only the numbers of levels and of contours per level have to agree.
  for (int l = 0; l < 3; ++l) {
    addContour(set, l, {{0, 0, 0}, {1, 0, 0}});
    addContour(target, l, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  }
  addContour(target, 1, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_EXIT_PRINTING(set.resample(target), 1,
                       "error in resample: target ucf and resampled ucf have unequal curve nmber "
                       "at level 1: 2 in the target, 1 resampled\n");
  // The mismatch at level 1 is still present, so getting the message about levels also shows that
  // the level count is checked before the contours.
  addContour(target, 3, {{0, 0, 0}});
  EXPECT_EXIT_PRINTING(
      set.resample(target), 1,
      "error in resample: target ucf and resampled ucf have unequal level numbers: 4 in the "
      "target, 3 resampled\n");
}

TEST(ContourResampling, LongAxisCutOfASquare) {
  ucfmesh square, out;
  makeCurve(square, {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}});
  // The axis through the centre meets the square at (1, 0) and (-1, 0). These two crossings join
  // the four corners, and the cut curve ends at the second crossing without returning to its
  // start.
  square.resample_level_by_long_axis(Point(1, 0, 0), 6, 0, 0, out);
  // The cut curve (-1,-1) (1,-1) (1,0) (1,1) (-1,1) (-1,0), 7 long, at 6
  // points 1.4 apart.
  const Rows expected = {{-1, -1, 0}, {0.4, -1, 0}, {1, -0.2, 0},
                         {0.8, 1, 0}, {-0.6, 1, 0}, {-1, 0, 0}};
  const Rows got = contourRows(out, 0, 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) expectNear(got[i], expected[i], 1e-6);
  EXPECT_EQ(out.levels, 1);
  EXPECT_EQ(out.total_points, 6);
}

TEST(ContourResampling, LongAxisCutHasExactlyThePointsAsked) {
  // For a pentagon, (n + 1.19e-5) / 7 as a float times 7 rounds to 1794 for
  // n = 1795: the cut must still give 1795 points.
  ucfmesh pentagon, out;
  makeCurve(pentagon, circle(5, 1.0, 0.0));
  for (int n : {6, 100, 1795, 3000}) {
    // The same output set is used for every n, so its total equals n only if each call replaces
    // what the previous one left.
    pentagon.resample_level_by_long_axis(Point(1, 0.1, 0), n, 0, 0, out);
    EXPECT_EQ(out.point_num[0][0], n);
    EXPECT_EQ(out.total_points, n);
  }
  ucfmesh flat;
  makeCurve(flat, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // All the points lie on the axis itself, so the contour has no two sides to be cut between.
  EXPECT_THROW(flat.resample_level_by_long_axis(Point(1, 0, 0), 6, 0, 0, out), std::domain_error);
}

TEST(ContourResampling, BendingGradientMatchesTheEnergy) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
  Rows rows;
  // The order in which the three draws fill x, y and z is unspecified in C++, but the check holds
  // for any curve.
  for (int i = 0; i < 9; ++i)
    rows.push_back(Point(uniform(random), uniform(random), uniform(random)));
  ucfmesh set, D;
  makeCurve(set, rows);
  D.initialize_line(9, Point(), Point());
  set.smoothing_derivs(D);
  const Rows p = contourRows(set, 0, 0);
  // E is quadratic: a central difference is exact up to rounding.
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 3; ++k) {
      // The two shifts of 0.5 lie 1 apart, so the plain difference of the energies is already the
      // derivative and needs no division.
      Rows plus = p, minus = p;
      plus[i][k] += 0.5;
      minus[i][k] -= 0.5;
      EXPECT_NEAR(D.point(0, 0, i)[k], bendingEnergy(plus) - bendingEnergy(minus), 1e-4)
          << i << " " << k;
    }

  ucfmesh line;
  makeCurve(line, {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {4, 8, 12}, {5, 10, 15}});
  // The buffer starts with nonzero values, so the exact zeros below show that the old contents are
  // overwritten and not added to.
  D.initialize_line(6, Point(1, 1, 1), Point(2, 2, 2));
  line.smoothing_derivs(D);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(D.point(0, 0, i), Point(0, 0, 0));
}

TEST(ContourResampling, SmoothingMovesTheLargestStepAndRespectsFixedEnds) {
  const Rows zigzag = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 1, 0}, {4, -1, 0}, {5, 0, 0}};
  for (CurveEnds ends : {CurveEnds::Fixed, CurveEnds::Free}) {
    ucfmesh set;
    makeCurve(set, zigzag);
    set.smoothing_iters(1, 0.1, ends);
    const Rows after = contourRows(set, 0, 0);
    const bool fixed = ends == CurveEnds::Fixed;
    EXPECT_EQ(after.front() == zigzag.front(), fixed);
    EXPECT_EQ(after.back() == zigzag.back(), fixed);
    // The point that moves most moves step x the mean segment length of the
    // moved range.
    const size_t s = fixed ? 1 : 0, e = fixed ? zigzag.size() - 1 : zigzag.size();
    double mean = 0, largest = 0;
    // Only segments between two movable points count. With fixed ends these are three of length
    // sqrt(5), so the largest move is about 0.2236; with free ends the two outer segments of
    // sqrt(2) join in and it is about 0.1907.
    for (size_t i = s; i + 1 < e; ++i) mean += (zigzag[i + 1] - zigzag[i]).norm();
    mean /= static_cast<double>(e - s - 1);
    for (size_t i = 0; i < after.size(); ++i)
      largest = std::max(largest, (after[i] - zigzag[i]).norm());
    EXPECT_NEAR(largest, 0.1 * mean, 1e-6);
    EXPECT_LT(bendingEnergy(after), bendingEnergy(zigzag));
  }

  // A straight, evenly spaced curve has no gradient: nothing moves, no NaN.
  ucfmesh line;
  const Rows straight = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  makeCurve(line, straight);
  line.smoothing_iters(5, 0.5, CurveEnds::Free);
  // Exact comparison also catches a NaN, which is equal to nothing, not even itself.
  EXPECT_EQ(contourRows(line, 0, 0), straight);
}

// Sum of the angles between consecutive segments.
double totalTurning(const Rows& p) {
  double sum = 0;
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const Point a = p[i] - p[i - 1], b = p[i + 1] - p[i];
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN, hence the clamp. The
    // argument order matters too: for a repeated point the quotient is 0/0, and std::min with 1.0
    // first returns 1.0, which counts as no turning.
    sum += std::acos(std::max(-1.0, std::min(1.0, (a * b) / (a.norm() * b.norm()))));
  }
  return sum;
}

TEST(ContourResampling, AveragingNeverAddsTurningOrLengthAndShrinksACircleByItsKnownFactor) {
  // A half circle of radius 10 in 30 points, a noisy helix and a zigzag.
  const int n = 30;
  // The 30 points of the half circle have 29 gaps between them, so the first and last points lie
  // exactly half a turn apart.
  const double theta = kPi / (n - 1);
  Rows arc, helix, zigzag;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.3, 0.3);
  for (int i = 0; i < n; ++i) {
    arc.push_back(Point(10 * std::cos(i * theta), 10 * std::sin(i * theta), 0));
    helix.push_back(Point(5 * std::cos(0.4 * i) + noise(random),
                          5 * std::sin(0.4 * i) + noise(random), 0.5 * i + noise(random)));
    zigzag.push_back(Point(i, (i % 2) ? 1.0 : -1.0, 0));
  }
  for (const Rows* curve : {&arc, &helix, &zigzag})
    for (const double step : {0.2, 0.5, 1.0})
      for (const int steps : {1, 5, 200})
        for (const CurveEnds ends : {CurveEnds::Fixed, CurveEnds::Free}) {
          SCOPED_TRACE(testing::Message() << (curve - &arc) << " " << step << " " << steps << " "
                                          << (ends == CurveEnds::Fixed));
          ucfmesh set;
          makeCurve(set, *curve);
          // The input is read back from the set because points are stored as floats; the double
          // values in the curve could differ from an unmoved end.
          const Rows in = contourRows(set, 0, 0);
          set.smooth_all_contours(steps, step, ends);
          const Rows out = contourRows(set, 0, 0);
          ASSERT_EQ(out.size(), in.size());
          EXPECT_LE(totalTurning(out), totalTurning(in) + 1e-4);
          EXPECT_LE(pathLength(out), pathLength(in) + 1e-4);
          if (ends == CurveEnds::Fixed) {
            EXPECT_EQ(out.front(), in.front());
            EXPECT_EQ(out.back(), in.back());
          } else {
            EXPECT_FALSE(out.front() == in.front());
          }
          // The radius bounds below hold for the arc alone; the helix and the zigzag have no known
          // shrink factor.
          if (curve != &arc) continue;
          // Points sampled theta apart on a circle move in by the factor
          // 1 - step (1 - cos theta) / 2 a step, those near an end less.
          const double shrink = std::pow(1 - step * (1 - std::cos(theta)) / 2, steps);
          for (const Point& p : out) {
            EXPECT_GE(p.norm(), 10 * shrink - 1e-4);
            EXPECT_LE(p.norm(), 10 + 1e-4);
          }
          // After one step the second point still had both neighbours on the circle, so it moves
          // in by the full factor: about 9.9707 for step 1. In later steps the fixed end stays at
          // radius 10 and holds its neighbour back, so only the bounds apply.
          if (steps == 1 && ends == CurveEnds::Fixed) {
            EXPECT_NEAR(out[1].norm(), 10 * shrink, 1e-5);
          }
        }

  // Each contour is smoothed on its own; a straight, evenly spaced one stays.
  const Rows straight = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  ucfmesh all, alone;
  makeCurve(all, straight);
  // The zigzag goes to level 2 and level 1 gets no contour, so smoothing also has to pass over an
  // empty level.
  addContour(all, 2, zigzag);
  makeCurve(alone, zigzag);
  all.smooth_all_contours(4, 0.2, CurveEnds::Fixed);
  alone.smooth_all_contours(4, 0.2, CurveEnds::Fixed);
  EXPECT_EQ(contourRows(all, 2, 0), contourRows(alone, 0, 0));
  EXPECT_EQ(contourRows(all, 0, 0), straight);
}

TEST(ContourResampling, InterpolationBetweenLevels) {
  ucfmesh set;
  makeCurve(set, circle(8, 1.0, 0.0));
  addContour(set, 1, circle(8, 3.0, 2.0));
  addContour(set, 1, circle(4, 9.0, 9.0));  // not the first contour: unused
  addContour(set, 2, circle(6, 1.0, 4.0));
  ucfmesh out;
  // Each of the two gaps is divided into 4, which adds 3 levels per gap: 2 x 4 + 1 = 9 levels,
  // with the originals unchanged at 0, 4 and 8.
  set.interp_between_levels(out, 4, 0);
  ASSERT_EQ(out.levels, 9);
  for (int l = 0; l < 9; ++l) ASSERT_EQ(out.contour_num[l], 1) << l;
  EXPECT_EQ(contourRows(out, 0, 0), contourRows(set, 0, 0));
  EXPECT_EQ(contourRows(out, 4, 0), contourRows(set, 1, 0));
  EXPECT_EQ(contourRows(out, 8, 0), contourRows(set, 2, 0));
  EXPECT_EQ(out.point_num[1][0], 24);
  EXPECT_EQ(out.point_num[5][0], 24);
  // The originals keep their 8, 8 and 6 points and the six levels between them have 24 each, 166
  // in all.
  EXPECT_EQ(out.total_points, 8 + 8 + 6 + 6 * 24);
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.xrange, (std::vector<float>{0, 0}));
  // Halfway between the octagons of radius 1 and 3: z = 1, on the octagon of
  // radius 2 (between its inner radius 2 cos(pi / 8) and 2).
  for (const Point& p : contourRows(out, 2, 0)) {
    EXPECT_NEAR(p.z, 1.0, 1e-6);
    EXPECT_GE(std::hypot(p.x, p.y), 2.0 * std::cos(kPi / 8) - 1e-5);
    EXPECT_LE(std::hypot(p.x, p.y), 2.0 + 1e-5);
  }

  ucfmesh copy;
  // A division into 1 adds no levels, so the three originals come back as they are; a division
  // into 0 is refused below.
  set.interp_between_levels(copy, 1, 3);
  ASSERT_EQ(copy.levels, 3);
  EXPECT_EQ(contourRows(copy, 1, 0), contourRows(set, 1, 0));
  EXPECT_THROW(set.interp_between_levels(copy, 0, 0), std::out_of_range);
}

}  // namespace

}  // namespace contourResamplingTest
