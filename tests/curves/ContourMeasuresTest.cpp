// Length, centroid, corners and winding number of one contour; the per-axis
// transform of a set.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "CurveFixtures.h"
#include "curves/ucfmesh.h"

namespace contourMeasuresTest {

namespace {

using namespace curvetest;

const double kPi = 3.14159265358979323846;

// n points of a circle about `axis`-ish: counter-clockwise in the plane
// spanned by u and v, centred at c (so counter-clockwise about u x v).
Rows loop(int n, Point c, Point u, Point v, double radius) {
  Rows rows;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n;
    rows.push_back(c + u * (radius * std::cos(a)) + v * (radius * std::sin(a)));
  }
  return rows;
}

TEST(ContourMeasures, MeasuresTable) {
  struct Case {
    const char* name;
    Rows points;
    double length;
    Point centroid, lo, hi;
  };
  // Lengths 5 + 12 for the open path; as a closed wire its centroid weighs
  // its points 13 + 5, 5 + 12 and 12 + 13.
  const Case cases[] = {
      {"open path", {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, 17, {2.1, 2.8, 5}, {0, 0, 0}, {3, 4, 12}},
      {"square",
       {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}},
       6,
       {0, 0, 0},
       {-1, -1, 0},
       {1, 1, 0}},
      {"uneven wire", {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}}, 10, {5, 0, 0}, {0, 0, 0}, {10, 0, 0}},
      {"single point", {{2, -3, 4}}, 0, {2, -3, 4}, {2, -3, 4}, {2, -3, 4}},
      {"coincident points", {{1, 1, 1}, {1, 1, 1}}, 0, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ucfmesh set;
    makeCurve(set, c.points);
    EXPECT_NEAR(set.curve_length(0, 0), c.length, 1e-12);
    expectNear(set.centroid(0, 0), c.centroid, 1e-12);
    EXPECT_EQ(set.min_corner(0, 0), c.lo);
    EXPECT_EQ(set.max_corner(0, 0), c.hi);
  }
  // An empty contour measures nothing; a missing one is an index error.
  ucfmesh empty;
  addContour(empty, 0, {});
  EXPECT_EQ(empty.curve_length(0, 0), 0.0);
  EXPECT_EQ(empty.centroid(0, 0), Point(0, 0, 0));
  EXPECT_THROW(empty.centroid(0, 1), std::out_of_range);
  EXPECT_THROW(empty.curve_length(1, 0), std::out_of_range);
}

TEST(ContourMeasures, WindingNumberAboutADirection) {
  const Point x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const Point tilted = Point(1, 2, 2) / 3.0;
  const Point tiltedU = Point(2, -1, 0) / std::sqrt(5.0);
  const Point tiltedV = tilted ^ tiltedU;
  struct Case {
    const char* name;
    Rows points;
    Point direction;
    double turns;
  };
  const Case cases[] = {
      {"ccw about +z", loop(8, {0, 0, 0}, x, y, 1), z, 1},
      {"ccw about -z", loop(8, {0, 0, 0}, x, y, 1), Point(0, 0, -1), -1},
      {"cw about +z", loop(12, {5, 5, 5}, y, x, 2), z, -1},
      {"ccw about +x", loop(16, {1, -2, 3}, y, z, 0.5), x, 1},
      {"ccw about a tilted direction", loop(9, {3, 0, -1}, tiltedU, tiltedV, 4), tilted, 1},
      {"cw about a tilted direction", loop(10, {0, 1, 0}, tiltedV, tiltedU, 1), tilted, -1},
      {"off-centre, ccw", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0}, {0, 3, 0}}, z, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ucfmesh set;
    makeCurve(set, c.points);
    EXPECT_NEAR(set.winding_number(0, 0, c.direction), c.turns, 1e-9);
  }
  // A contour that never crosses its own mean's plane: no NaN.
  ucfmesh flat;
  makeCurve(flat, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  EXPECT_FALSE(std::isnan(flat.winding_number(0, 0, z)));
}

TEST(ContourMeasures, TransformScalesAndShiftsEveryPointButNotTheHeader) {
  ucfmesh set;
  makeCurve(set, {{1, 2, 3}, {-4, 5, 0.5}});
  addContour(set, 1, {{0, 0, 0}});
  const std::vector<float> range = set.xrange;
  set.transform_ucf(Point(1, 1, 1), Point(0, 0, 0));
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{1, 2, 3}, {-4, 5, 0.5}}));
  set.transform_ucf(Point(2, -1, 0.5), Point(1, 1, -1));
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{3, -1, 0.5}, {-7, -4, -0.75}}));
  EXPECT_EQ(contourRows(set, 1, 0), (Rows{{1, 1, -1}}));
  EXPECT_EQ(set.xrange, range);
}

}  // namespace

}  // namespace contourMeasuresTest
