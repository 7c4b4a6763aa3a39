// End-to-end test of the orientation flag of the medial-curve words: 1, 2
// and 3 make the curve run towards higher x, y and z; any other whole number
// leaves the direction to the shape: the curve runs towards the side where
// the shape reaches further along its long axis, however it lies.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "support/SmallMeshes.h"

namespace medialOrientationFlagTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The long axis of the ellipsoids below.
const Point kAlong = Point(0.3, -1, 0.2) / Point(0.3, -1, 0.2).norm();

// An ellipsoid of semi-axes 40, 12 and 10 whose long axis points along
// kAlong, its half on the -kAlong side stretched by `stretch` (it reaches
// further there), turned by `angle` about x.
void writeTiltedTube(const TempDir& dir, double stretch, double angle) {
  Point across = kAlong ^ Point(0, 0, 1);
  across = across / across.norm();
  const Point third = kAlong ^ across;
  support::SphereData d = support::sphereData(2);
  for (Point& p : d.points) {
    const double x = p.x < 0 ? stretch * p.x : p.x;
    p = (kAlong * (40 * x) + across * (12 * p.y) + third * (10 * p.z))
            .rotate(angle, Point(1, 0, 0));
  }
  Tessary::Solid mesh;
  support::buildMesh(mesh, d.points, d.tris);
  writeMeshFile(dir, "tube.m", mesh);
}

// Going up y goes down x and z along kAlong: 1, 2 and 3 choose the axis.
TEST(MedialCurveOrientationFlag, OneTwoThreeChooseTheAxis) {
  for (int axis : {0, 1, 2}) {
    const std::string flag = std::to_string(axis + 1);
    SCOPED_TRACE(flag);
    TempDir dir;
    writeTiltedTube(dir, 1.0, 0.0);
    const RunResult r = gyrant(dir, {"-medial_curve", "tube.m", flag, "10", "o.ucf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Point> curve = curvePoints(dir, "o.ucf");
    ASSERT_GE(curve.size(), 2u);
    const Point d = curve.back() - curve.front();
    // From one end of the long axis to the other.
    EXPECT_GT(d.norm(), 60.0);
    EXPECT_GT(d[axis], 0.0);
  }
}

// Any other value: towards the end that reaches further (-kAlong), in
// either pose, so that the direction turns with the shape.
TEST(MedialCurveOrientationFlag, AnyOtherValueLeavesTheDirectionToTheShape) {
  for (const char* flag : {"0", "7", "-1"})
    for (double angle : {0.0, 2.0}) {
      SCOPED_TRACE(std::string(flag) + " turned by " + std::to_string(angle));
      TempDir dir;
      writeTiltedTube(dir, 1.3, angle);
      const RunResult r = gyrant(dir, {"-medial_curve", "tube.m", flag, "10", "o.ucf"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<Point> curve = curvePoints(dir, "o.ucf");
      ASSERT_GE(curve.size(), 2u);
      const Point d = curve.back() - curve.front();
      EXPECT_GT(d.norm(), 60.0);
      EXPECT_LT(d * kAlong.rotate(angle, Point(1, 0, 0)), 0.0);
    }
}

}  // namespace

}  // namespace medialOrientationFlagTest
