/*
 * Checks the figures a Solid reports about itself (area, volume, centre of mass, bounds, mean edge
 * length, extent) and the two operations that move its vertices, resize_by_area and
 * align_main_axes. Each test makes its own meshes, from the geometry fixtures or from single
 * vertices, and compares them with values worked out by hand. The extent and alignment calls also
 * print, so those tests open a stdout capture just before the call and close it right after. The
 * printed text is part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "GeometryFixtures.h"
#include "mesh/Solid.h"

namespace solidMeasuresTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

TEST(SolidMeasures, CubeOfSideTwoInEitherOrientation) {
  const Point centres[] = {{0, 0, 0}, {3, -2, 5}, {-10.5, 7, 0.25}};
  for (const Point& centre : centres) {
    // Turning the faces inward reverses each normal, yet the expected volume stays +8, so the
    // result must not carry the sign of the orientation.
    for (bool inward : {false, true}) {
      SCOPED_TRACE(inward ? "inward" : "outward");
      Solid cube;
      geomtest::buildCube(cube, centre, inward);
      EXPECT_NEAR(cube.surfaceArea(), 24.0, 1e-12);
      EXPECT_NEAR(cube.volume(), 8.0, 1e-12);
      expectNear(cube.center_mass(), centre, 1e-12);
      expectNear(cube.Min_corner(), centre + Point(-1, -1, -1));
      expectNear(cube.Max_corner(), centre + Point(1, 1, 1));
      // 12 sides of length 2 and 6 face diagonals of length 2 sqrt 2.
      EXPECT_NEAR(cube.average_edge_length(), (24 + 12 * std::sqrt(2.0)) / 18, 1e-12);
    }
  }
}

// With sides 6, 4 and 2 the area is 2 * (24 + 12 + 8) = 88 and the volume 6 * 4 * 2 = 48. Three
// different sides expose a mix-up of axes that a cube would hide.
TEST(SolidMeasures, BoxMeasuresAndFlippedFaces) {
  Solid box, flipped;
  geomtest::buildBox(box, Point(6, 4, 2), Point(1, 2, 3));
  geomtest::buildBox(flipped, Point(6, 4, 2), Point(1, 2, 3), true);
  for (Solid* m : {&box, &flipped}) {
    EXPECT_NEAR(m->surfaceArea(), 88.0, 1e-12);
    EXPECT_NEAR(m->volume(), 48.0, 1e-12);
    expectNear(m->center_mass(), Point(1, 2, 3), 1e-12);
  }
}

TEST(SolidMeasures, CentreOfMassWeighsFacesByArea) {
  // Two triangles in the plane z = 0: area 2 with centroid (1, 2/3, 0), area
  // 0.5 with centroid (-1/3, 1/3, 0).
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {-1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 5, 4}});
  // Works out to (0.7333, 0.6, 0). An unweighted mean of the two centroids would give (0.3333,
  // 0.5, 0), so the two rules cannot be confused.
  const Point want = (Point(1, 2.0 / 3, 0) * 2 + Point(-1.0 / 3, 1.0 / 3, 0) * 0.5) / 2.5;
  expectNear(mesh.center_mass(), want, 1e-12);
}

TEST(SolidMeasures, EmptyAndDegenerateMeshes) {
  Solid empty;
  EXPECT_EQ(empty.surfaceArea(), 0.0);
  EXPECT_EQ(empty.volume(), 0.0);
  // A mean over no edges has to come out as exactly 0, not as the NaN of 0 / 0.
  EXPECT_EQ(empty.average_edge_length(), 0.0);
  expectNear(empty.center_mass(), Point(0, 0, 0));
  expectNear(empty.Min_corner(), Point(0, 0, 0));
  expectNear(empty.Max_corner(), Point(0, 0, 0));

  // Faces without area: the centroids count alike.
  Solid flat;
  buildMesh(flat, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {{1, 2, 3}});
  // The x value is (0 + 1 + 3) / 3. Dividing by the total area would be 0 / 0 here.
  expectNear(flat.center_mass(), Point(4.0 / 3, 0, 0), 1e-12);
  EXPECT_EQ(flat.volume(), 0.0);
}

TEST(SolidMeasures, OneVertexBoundsAndExtentOutput) {
  Solid mesh;
  // Bounds come from vertices, so no face is needed. Bounds that started from 0 would fail here:
  // the smallest x would be 0 instead of 1.5, and the largest y 0 instead of -2.
  mesh.createVertex(4)->point = Point(1.5, -2, 7);
  expectNear(mesh.Min_corner(), Point(1.5, -2, 7));
  expectNear(mesh.Max_corner(), Point(1.5, -2, 7));
  testing::internal::CaptureStdout();
  const double extent = mesh.max_eucledian_extent();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "about to do extent loop\nnum verts = 1\nthru extent loop\nPoint: 0 0 0\n");
  EXPECT_EQ(extent, 0.0);
}

// A coordinate that is not a number takes no part in the bounds, whether its
// vertex comes first in id order or later.
TEST(SolidMeasures, BoundsLeaveOutCoordinatesThatAreNotNumbers) {
  for (int nanId : {1, 2, 3}) {
    SCOPED_TRACE(nanId);
    Solid mesh;
    const Point at[3] = {{0, 5, -1}, {2, -3, 4}, {-1, 1, 9}};
    for (int id = 1; id <= 3; ++id) mesh.createVertex(id)->point = at[id - 1];
    // Spoils y alone. The x and z of the same vertex still count, which is why the expected x and
    // z bounds below are the same for each nanId.
    mesh.idVertex(nanId)->point.y = NAN;
    // The y range over the other two vertices: [-3, 1] without vertex 1, [1, 5] without vertex 2,
    // [-3, 5] without vertex 3.
    double lowY = 1e300, highY = -1e300;
    for (int id = 1; id <= 3; ++id) {
      if (id == nanId) continue;
      lowY = std::min(lowY, at[id - 1].y);
      highY = std::max(highY, at[id - 1].y);
    }
    expectNear(mesh.Min_corner(), Point(-1, lowY, -1));
    expectNear(mesh.Max_corner(), Point(2, highY, 9));
  }
}

TEST(SolidMeasures, ExtentIsTheLargestSide) {
  struct Case {
    Point size;
    double want;
  };
  // The longest side falls on x, y and z in turn, then all three sides tie.
  const Case cases[] = {{{6, 4, 2}, 6}, {{2, 6, 4}, 6}, {{2, 4, 6}, 6}, {{3, 3, 3}, 3}};
  for (const Case& c : cases) {
    Solid box;
    geomtest::buildBox(box, c.size, Point(-5, 1, 2));
    testing::internal::CaptureStdout();
    EXPECT_NEAR(box.max_eucledian_extent(), c.want, 1e-12);
    const std::string out = testing::internal::GetCapturedStdout();
    char line[64];
    // The printed point is the size of the bounding box, not a position: the centre (-5, 1, 2)
    // must not show in it.
    std::snprintf(line, sizeof line, "Point: %g %g %g\n", c.size.x, c.size.y, c.size.z);
    EXPECT_EQ(out,
              "about to do extent loop\nnum verts = 14\nthru extent loop\n" + std::string(line));
  }
}

TEST(SolidMeasures, ResizeByAreaScalesAboutTheOrigin) {
  Solid cube;
  geomtest::buildCube(cube, Point(1, 2, 3));
  cube.idVertex(1)->string = "rgb=(1 0 0)";
  const double area = cube.surfaceArea();
  // The argument is the wanted area and the return value the length factor: sqrt(4 * area / area)
  // = 2.
  EXPECT_NEAR(cube.resize_by_area(4 * area), 2.0, 1e-12);
  expectNear(cube.center_mass(), Point(2, 4, 6), 1e-12);
  // Corner 1 starts at (0, 1, 2). Scaling about the cube's own centre would leave the centre at
  // (1, 2, 3) instead of doubling it.
  expectNear(cube.idVertex(1)->point, Point(0, 2, 4), 1e-12);
  EXPECT_NEAR(cube.surfaceArea(), 4 * area, 1e-9);
  EXPECT_EQ(cube.idVertex(1)->string, "rgb=(1 0 0)");
  // The area already matches, so a second call gives the factor 1.
  EXPECT_NEAR(cube.resize_by_area(4 * area), 1.0, 1e-12);
}

TEST(SolidMeasures, ResizeWithoutAUsableFactorLeavesTheMesh) {
  Solid flat;
  buildMesh(flat, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {{1, 2, 3}});
  // The area is 0, so the factor is not finite; applying it would ruin the coordinates, hence the
  // check that vertex 3 has not moved.
  EXPECT_FALSE(std::isfinite(flat.resize_by_area(10)));
  expectNear(flat.idVertex(3)->point, Point(3, 0, 0));

  Solid cube;
  geomtest::buildCube(cube, Point(0, 0, 0));
  // A negative area leads to the root of a negative number, which is NaN.
  EXPECT_TRUE(std::isnan(cube.resize_by_area(-1)));
  expectNear(cube.idVertex(8)->point, Point(1, 1, 1));
}

// A 6 x 4 x 2 box turned about a tilted axis and moved: after the alignment
// every face normal lies along a coordinate axis and the side lengths appear
// along the axes in some order.
TEST(SolidMeasures, AlignMainAxesTurnsABoxOntoTheCoordinateAxes) {
  Solid box;
  geomtest::buildBox(box, Point(6, 4, 2), Point(0, 0, 0));
  const Point axis(1, 2, 0.5);
  // Keeps the centre of mass off the origin, so that turning about the origin and turning about
  // the centre give different results below.
  const Point shift(3, -1, 2);
  for (AVL::TreeIterator<Vertex> it(box.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point.rotate(0.7, axis) + shift;
  box.idVertex(1)->string = "conformal=(0 0 1)";
  // Taken before the call, because the alignment moves the vertices.
  const Point before = box.center_mass();

  testing::internal::CaptureStdout();
  const Point angles = box.align_main_axes();
  const std::string out = testing::internal::GetCapturedStdout();

  // The solver's header line and three lines of three "%12.4f" numbers.
  const std::string header = "No. of rows: 24, no. of columns: 3.\n";
  // Must hold before substr, which throws if the output is shorter than the header.
  ASSERT_EQ(out.compare(0, header.size(), header), 0) << out;
  const std::string table = out.substr(header.size());
  // Each line has 3 * 12 characters and a newline, 37 in all. The assertion also keeps the
  // indexing in the next loop, up to 110, inside the string.
  ASSERT_EQ(table.size(), 3u * 37u) << out;
  for (int j = 0; j < 3; ++j) EXPECT_EQ(table[37 * j + 36], '\n');

  for (AVL::TreeIterator<Face> it(box.faces); !it.end(); ++it) {
    const Point n = it.value()->norm();
    // If one component of a unit normal has size 1, the other two must be 0.
    const double largest = std::fmax(std::fabs(n.x), std::fmax(std::fabs(n.y), std::fabs(n.z)));
    EXPECT_NEAR(largest, 1.0, 1e-9) << "face " << it.value()->id;
  }
  const Point extent = box.Max_corner() - box.Min_corner();
  double sides[3] = {extent.x, extent.y, extent.z};
  std::sort(sides, sides + 3);
  EXPECT_NEAR(sides[0], 2, 1e-9);
  EXPECT_NEAR(sides[1], 4, 1e-9);
  EXPECT_NEAR(sides[2], 6, 1e-9);

  // The rotation is about the origin, by the angles returned; "conformal" turns too.
  Point c = before;
  c.EulerRotate(angles.x, angles.y, angles.z);
  expectNear(box.center_mass(), c, 1e-9);
  Point conformal(0, 0, 1);
  conformal.EulerRotate(angles.x, angles.y, angles.z);
  float got[3];
  ASSERT_EQ(std::sscanf(Trait::getTraitValue(box.idVertex(1)->string, "conformal").c_str(),
                        "%g %g %g", &got[0], &got[1], &got[2]),
            3);
  // The trait went through text and is read into floats, so the tolerance is wider than the 1e-9
  // used for the points.
  EXPECT_NEAR(got[0], conformal.x, 1e-5);
  EXPECT_NEAR(got[1], conformal.y, 1e-5);
  EXPECT_NEAR(got[2], conformal.z, 1e-5);
}

// Without faces there are no normals to align, so the call returns zero angles, prints nothing and
// leaves the vertex in place.
TEST(SolidMeasures, AlignMainAxesLeavesAFacelessMeshAlone) {
  Solid mesh;
  mesh.createVertex(1)->point = Point(1, 2, 3);
  testing::internal::CaptureStdout();
  expectNear(mesh.align_main_axes(), Point(0, 0, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  expectNear(mesh.idVertex(1)->point, Point(1, 2, 3));
}

}  // namespace

}  // namespace solidMeasuresTest
