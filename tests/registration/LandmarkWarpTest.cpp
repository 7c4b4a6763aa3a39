#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RegistrationFixtures.h"
#include "curves/ucfmesh.h"
#include "registration/SP_LM_warp.h"
#include "support/Snapshots.h"

namespace landmarkWarpTest {

using namespace Tessary;
using namespace registrationTest;

namespace {

Vertex* vertexWithId(Solid& s, int id) { return s.idVertex(id); }

}  // namespace

TEST(LandmarkWarp, ASinglePairMovesItsVertexOntoTheTargetUnderBothRules) {
  const int bw = 8;
  for (bool arcsin : {false, true}) {
    testing::internal::CaptureStdout();
    SP_LM_warp warp(bw);
    const int id = 3 * 2 * bw + 5;  // a grid vertex away from the poles
    Point s = vertexWithId(warp.sphere, id)->point;
    s = s / s.norm();
    const Point t = s.rotate(0.3, Point(0.2, -0.5, 0.8) / Point(0.2, -0.5, 0.8).norm());
    warp.warp_sphere(&s, const_cast<Point*>(&t), 1, false);
    if (arcsin) warp.convert_to_arcsin();
    warp.apply_warp();
    testing::internal::GetCapturedStdout();
    const Point moved = vertexWithId(warp.sphere, id)->point;
    EXPECT_NEAR((moved - t).norm(), 0.0, 1e-9) << (arcsin ? "arcsin" : "arclength");
  }
}

TEST(LandmarkWarp, APairWithoutDisplacementLeavesTheSphereAndAnAntipodeGetsNoWeight) {
  const int bw = 4;
  testing::internal::CaptureStdout();
  SP_LM_warp warp(bw);
  testing::internal::GetCapturedStdout();
  // Pair 0 stays put; pair 1 sits antipodal to the vertex tested below.
  const Point x = vertexWithId(warp.sphere, 10)->point;
  const Point far = x * -1.0;
  Point src[2] = {Point(0, 0, 1), far};
  Point tar[2] = {Point(0, 0, 1), far.rotate(0.2, Point(0, 0, 1))};
  warp.warp_sphere(src, tar, 2, false);
  // At x the antipodal pair has weight 0 and the still pair contributes 0.
  EXPECT_NEAR(vertexWithId(warp.field, 10)->point.norm(), 0.0, 1e-12);
}

// The field reads landmarks and vertices as directions: pairs given off the
// unit sphere (as points of the grid's polyhedron lie, inside it) give the
// field of their directions. Read as they lay, a pair 0.2 apart at radius
// 0.99 asked for a turn of 0.24, and a pair on one direction at two radii a
// turn of its own.
TEST(LandmarkWarp, TheFieldOfLandmarksOffTheUnitSphereIsThatOfTheirDirections) {
  const int bw = 8;
  testing::internal::CaptureStdout();
  SP_LM_warp unit(bw), scaled(bw);
  testing::internal::GetCapturedStdout();
  const Point axis = Point(0.3, -0.4, 0.85) / Point(0.3, -0.4, 0.85).norm();
  std::vector<Point> src = {Point(0.6, 0.0, 0.8), Point(0.0, -0.28, 0.96), Point(-0.8, 0.6, 0.0)};
  std::vector<Point> tar = {src[0].rotate(0.2, axis), src[1].rotate(0.1, Point(1, 0, 0)), src[2]};
  std::vector<Point> srcOff = src, tarOff = tar;
  const double radius[3][2] = {{0.99, 0.99}, {0.97, 1.5}, {0.995, 0.9}};
  for (int j = 0; j < 3; ++j) {
    srcOff[static_cast<std::size_t>(j)] = src[static_cast<std::size_t>(j)] * radius[j][0];
    tarOff[static_cast<std::size_t>(j)] = tar[static_cast<std::size_t>(j)] * radius[j][1];
  }
  unit.warp_sphere(src.data(), tar.data(), 3, false);
  scaled.warp_sphere(srcOff.data(), tarOff.data(), 3, false);
  double largest = 0.0;
  for (AVL::TreeIterator<Vertex> it(unit.field.vertices); !it.end(); ++it) {
    const Point& want = it.value()->point;
    largest = std::max(largest, want.norm());
    EXPECT_NEAR((scaled.field.idVertex(it.value()->id)->point - want).norm(), 0.0, 1e-12)
        << it.value()->id;
  }
  EXPECT_GT(largest, 0.05);
}

TEST(LandmarkWarp, ArcsinConversionKeepsDirectionsAndRefusesTurnsBeyondAQuarter) {
  const int bw = 4;
  testing::internal::CaptureStdout();
  SP_LM_warp warp(bw);
  testing::internal::GetCapturedStdout();
  Vertex* f = vertexWithId(warp.field, 7);
  f->point = Point(0, 1.5707963267948966, 0);  // exactly pi/2 passes
  testing::internal::CaptureStdout();
  warp.convert_to_arcsin();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(warp.arcsin);
  EXPECT_NEAR(f->point.y, 1.0, 1e-12);
  f->point = Point(0, 1.6, 0);
  EXPECT_EXIT_PRINTING(warp.convert_to_arcsin(), 1, "warp magnitude exceeds PI/2\n");
}

TEST(LandmarkWarp, CurveSetsOfDifferentSizesAreRefused) {
  Solid mesh;
  ucfmesh a, b;
  a.initialize_line(4, Point(0, 0, 0), Point(1, 0, 0));
  b.initialize_line(5, Point(0, 0, 0), Point(1, 0, 0));
  EXPECT_EXIT_PRINTING(SP_LM_warp(4, &mesh, &mesh, &a, &b), 1,
                       "Error in SP_LM_warp: target and source curve sets have different "
                       "numbers of points\ntar: 5, src: 4\n");
}

}  // namespace landmarkWarpTest
