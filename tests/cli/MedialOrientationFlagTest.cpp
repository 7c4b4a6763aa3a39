// End-to-end test of the orientation flag of the medial-curve words: 1, 2
// and 3 make the curve run towards higher x, y and z; any other whole number
// leaves the choice of that axis to the command, which takes it from the
// curve's end-to-end vector d (x when 2|d_x| exceeds |d_y| and |d_z|, else y
// when 2|d_y| exceeds |d_z|, else z).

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

// An ellipsoid of semi-axes 40, 12 and 10 whose long axis points along
// (0.3, -1, 0.2): going up y goes down x and z, and the command's own choice
// is y.
void writeTiltedTube(const TempDir& dir) {
  const Point along = Point(0.3, -1, 0.2) / Point(0.3, -1, 0.2).norm();
  Point across = along ^ Point(0, 0, 1);
  across = across / across.norm();
  const Point third = along ^ across;
  support::SphereData d = support::sphereData(2);
  for (Point& p : d.points) p = along * (40 * p.x) + across * (12 * p.y) + third * (10 * p.z);
  Tessary::Solid mesh;
  support::buildMesh(mesh, d.points, d.tris);
  writeMeshFile(dir, "tube.m", mesh);
}

TEST(MedialCurveOrientationFlag, OneTwoThreeChooseTheAxisAndAnyOtherValueLeavesItToTheCommand) {
  struct Case {
    const char* flag;
    int axis;
  };
  for (const Case& c :
       {Case{"1", 0}, Case{"2", 1}, Case{"3", 2}, Case{"0", 1}, Case{"7", 1}, Case{"-1", 1}}) {
    SCOPED_TRACE(c.flag);
    TempDir dir;
    writeTiltedTube(dir);
    const RunResult r = gyrant(dir, {"-medial_curve", "tube.m", c.flag, "10", "o.ucf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Point> curve = curvePoints(dir, "o.ucf");
    ASSERT_GE(curve.size(), 2u);
    const Point d = curve.back() - curve.front();
    // From one end of the long axis to the other.
    EXPECT_GT(d.norm(), 60.0);
    EXPECT_GT(d[c.axis], 0.0);
  }
}

}  // namespace

}  // namespace medialOrientationFlagTest
