#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ClosedShapes.h"
#include "volume/DeepestPoint.h"
#include "volume/Volume.h"

namespace signedDistanceTest {

using Tessary::Grid3D;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Volume;

namespace {

// A grid of `count` voxels per axis from `origin` with the given step.
Grid3D cubeGrid(Point origin, float step, long mx, long ny, long pz) {
  Grid3D g;
  g.dx = g.dy = g.dz = step;
  g.m = mx;
  g.n = ny;
  g.p = pz;
  g.xMin = static_cast<float>(origin.x);
  g.yMin = static_cast<float>(origin.y);
  g.zMin = static_cast<float>(origin.z);
  g.xMax = g.xMin + static_cast<float>(mx - 1) * step;
  g.yMax = g.yMin + static_cast<float>(ny - 1) * step;
  g.zMax = g.zMin + static_cast<float>(pz - 1) * step;
  return g;
}

void computeDistance(Volume& v) {
  v.SDalloc(v.grid);
  v.Signed_distance(v.SD, v.grid);
  v.SDrelease();
}

}  // namespace

TEST(VolumeGrid, CubeGetsOneVoxelPlaneBeyondEachSide) {
  Solid mesh;
  shapes::fill(mesh, shapes::box(Point(2, -3, 5), Point(12, 7, 15), 4));
  // A ratio equal to the mean edge gives a step of exactly 1.
  testing::internal::CaptureStdout();
  Volume v(&mesh, mesh.average_edge_length());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "in set grid\nconstructor done\n");
  EXPECT_EQ(v.grid.dx, 1.0f);
  EXPECT_EQ(v.grid.dy, 1.0f);
  EXPECT_EQ(v.grid.dz, 1.0f);
  EXPECT_EQ(v.grid.m, 12);
  EXPECT_EQ(v.grid.n, 12);
  EXPECT_EQ(v.grid.p, 12);
  EXPECT_EQ(v.grid.xMin, 1.0f);
  EXPECT_EQ(v.grid.xMax, 12.0f);
  EXPECT_EQ(v.grid.yMin, -4.0f);
  EXPECT_EQ(v.grid.zMax, 15.0f);
  EXPECT_EQ(v.SD.extent[0], 12);
  EXPECT_EQ(v.SD.extent[2], 12);
  // Recomputing gives the same grid; a second mesh widens it, the first keeps the step.
  v.set_grid();
  EXPECT_EQ(v.grid.m, 12);
  Solid far;
  shapes::fill(far, shapes::box(Point(2, -3, 5), Point(32, 7, 15), 1));
  testing::internal::CaptureStdout();
  Volume both(&mesh, &far, mesh.average_edge_length());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(both.grid.dx, 1.0f);
  EXPECT_EQ(both.grid.m, 32);
  EXPECT_EQ(both.grid.n, 12);
}

// Inside the box, and beside it along an axis, the in-slice distance is the
// distance to the nearest side (column 15 runs through a vertex column of the
// box, x = 5.9, up to the rounding of the grid position); slices that miss the
// box hold -10 steps.
TEST(SignedDistance, AxisAlignedBoxMatchesAnalyticDistance) {
  const Point lo(0.3, 0.45, 0.15), hi(8.7, 6.2, 5.6);
  Solid mesh;
  shapes::fill(mesh, shapes::box(lo, hi, 3));
  Grid3D g = cubeGrid(Point(-1.6, -1.7, -1.1), 0.5f, 24, 20, 16);
  testing::internal::CaptureStdout();
  Volume v(&mesh, 1.0, g);
  computeDistance(v);
  testing::internal::GetCapturedStdout();
  int checked = 0;
  for (long k = 0; k < g.p; ++k) {
    const double z = static_cast<float>(k) * g.dz + g.zMin;
    for (long i = 0; i < g.m; ++i)
      for (long j = 0; j < g.n; ++j) {
        const double x = static_cast<float>(i) * g.dx + g.xMin;
        const double y = static_cast<float>(j) * g.dy + g.yMin;
        const float got = v.SD(i, j, k);
        if (z < lo.z || z > hi.z) {
          EXPECT_EQ(got, -10.0f * g.dx) << i << " " << j << " " << k;
          continue;
        }
        const bool inX = x > lo.x && x<hi.x, inY = y> lo.y && y < hi.y;
        double want;
        if (inX && inY)
          want = std::min({x - lo.x, hi.x - x, y - lo.y, hi.y - y});
        else if (inY)
          want = -std::min(std::fabs(x - lo.x), std::fabs(x - hi.x));
        else if (inX)
          want = -std::min(std::fabs(y - lo.y), std::fabs(y - hi.y));
        else
          continue;  // diagonal from a corner: no scan line meets the box
        EXPECT_NEAR(got, want, 1e-5) << i << " " << j << " " << k;
        ++checked;
      }
  }
  EXPECT_GT(checked, 2000);
}

TEST(SignedDistance, SphereIsPositiveInsideAndDeepestAtItsCentre) {
  const Point centre(1.25, 2.5, -3.75);
  const double R = 10;
  Solid mesh;
  shapes::fill(mesh, shapes::sphere(centre, R, 3));
  testing::internal::CaptureStdout();
  Volume v(&mesh, mesh.average_edge_length() / 0.8);  // step 0.8
  const Point deepest = v.findMaxSD(false);
  testing::internal::GetCapturedStdout();
  const double h = v.grid.dx;
  EXPECT_LT((deepest - centre).norm(), 1.5 * h);
  // Signs: well inside positive, well outside negative; in-slice distance
  // never less than the 3-D distance to the (inscribed) polyhedron.
  int inside = 0, outside = 0;
  for (long i = 0; i < v.grid.m; ++i)
    for (long j = 0; j < v.grid.n; ++j)
      for (long k = 0; k < v.grid.p; ++k) {
        const Point q(v.grid.xMin + i * h, v.grid.yMin + j * h, v.grid.zMin + k * h);
        const double r = (q - centre).norm();
        const float sd = v.SD(i, j, k);
        if (r < R - 1.0) {
          EXPECT_GT(sd, 0.0f);
          ++inside;
        } else if (r > R + 0.5) {
          EXPECT_LT(sd, 0.0f);
          ++outside;
        }
      }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
  // The deepest value is about the radius.
  float best = 0;
  for (long s = 0; s < v.grid.m * v.grid.n * v.grid.p; ++s) best = std::max(best, v.SD.data[s]);
  EXPECT_NEAR(best, R, 1.0);
}

TEST(SignedDistance, ThreeDimensionalDistanceOfASphereAndABoxIsTheirClosedForm) {
  // Every voxel, near the poles and in the slices that miss the shape too:
  // a sphere's distance is R - |q - c| (up to the polyhedron's sag), a box's
  // the distance to its nearest side inside and to the box outside.
  const Point centre(1.25, 2.5, -3.75);
  const double R = 10;
  Solid sphere;
  shapes::fill(sphere, shapes::sphere(centre, R, 3));
  const double sag = R * (1 - std::cos(0.1));  // a level-3 face spans under 0.2 rad
  const Point lo(0.3, 0.45, 0.15), hi(8.7, 6.2, 5.6);
  Solid box;
  shapes::fill(box, shapes::box(lo, hi, 3));
  auto boxDistance = [&](const Point& q) {
    const double inside =
        std::min({q.x - lo.x, hi.x - q.x, q.y - lo.y, hi.y - q.y, q.z - lo.z, hi.z - q.z});
    if (inside > 0) return inside;
    const Point out(std::max({lo.x - q.x, 0.0, q.x - hi.x}),
                    std::max({lo.y - q.y, 0.0, q.y - hi.y}),
                    std::max({lo.z - q.z, 0.0, q.z - hi.z}));
    return -out.norm();
  };
  struct Case {
    const char* name;
    Solid* mesh;
    double step;
    std::function<double(const Point&)> want;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"sphere", &sphere, 0.8, [&](const Point& q) { return R - (q - centre).norm(); }, sag},
      {"box", &box, 0.5, boxDistance, 1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    Volume v(c.mesh, c.mesh->average_edge_length() / c.step);
    v.SDalloc(v.grid);
    v.Signed_distance(v.SD, v.grid);
    v.Signed_distance_3D(v.SD, v.grid);
    v.SDrelease();
    testing::internal::GetCapturedStdout();
    const Grid3D& g = v.grid;
    double worst = 0;
    for (long i = 0; i < g.m; ++i)
      for (long j = 0; j < g.n; ++j)
        for (long k = 0; k < g.p; ++k) {
          const Point q(g.xMin + static_cast<float>(i) * g.dx,
                        g.yMin + static_cast<float>(j) * g.dy,
                        g.zMin + static_cast<float>(k) * g.dz);
          const double want = c.want(q);
          const double got = v.SD(i, j, k);
          worst = std::max(worst, std::fabs(got - want));
          // A voxel on the surface may take either sign.
          if (std::fabs(want) > c.tolerance) {
            EXPECT_EQ(got > 0, want > 0) << i << " " << j << " " << k;
          }
        }
    EXPECT_LT(worst, c.tolerance + 1e-5);
  }
}

TEST(SignedDistance, SliceCrossingsDropNearDuplicatesAndAreFlagged) {
  // A unit-step grid whose rows pass through shared box vertices and edges:
  // each line still sees two crossings.
  Solid mesh;
  shapes::fill(mesh, shapes::box(Point(0, 0, 0), Point(4, 4, 4), 4));
  Grid3D g = cubeGrid(Point(-1.5, -1, -0.5), 1.0f, 8, 7, 6);
  testing::internal::CaptureStdout();
  Volume v(&mesh, 1.0, g);
  v.SDalloc(v.grid);
  v.set_ribbons_loc(v.grid, 2, 1);  // z = 1.5
  std::vector<double> xs;
  std::vector<int> flags;
  const int c = v.compute_x_intersection_points(2.0, 1.5, xs, flags);
  v.SDrelease();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(c, 2);
  EXPECT_DOUBLE_EQ(std::min(xs[0], xs[1]), 0.0);
  EXPECT_DOUBLE_EQ(std::max(xs[0], xs[1]), 4.0);
  EXPECT_EQ(flags[0], 0);
  EXPECT_NE(out.find("x flag = 0\n"), std::string::npos);
}

TEST(SignedDistance, TrianglePointsAndAreaTest) {
  testing::internal::CaptureStdout();
  Solid mesh;
  shapes::fill(mesh, shapes::box(Point(0, 0, 0), Point(1, 1, 1), 1));
  Volume v(&mesh, 1.0);
  testing::internal::GetCapturedStdout();
  // Triangle in the plane x + z = 1 over y in [0, 1]: along x at (y, z) the
  // crossing is x = 1 - z; inside while s, t >= 0 and s + t <= 1 + eps.
  const Point P(1, 0, 0), Q(0, 0, 1), R(1, 1, 0);
  EXPECT_DOUBLE_EQ(v.x_triangle_point(P, Q, R, 0.25, 0.5), 0.5);
  EXPECT_FALSE(v.in_plane);
  EXPECT_TRUE(v.hit);
  v.x_triangle_point(P, Q, R, 0.75, 0.5);  // beyond edge QR
  EXPECT_FALSE(v.hit);
  v.x_triangle_point(P, Q, R, 0.5, 0.5);  // on edge QR
  EXPECT_TRUE(v.hit);
  v.x_triangle_point(P, Q, R, -1e-9, 0.5);  // just outside edge PQ
  EXPECT_FALSE(v.hit);
  // A horizontal triangle in the slice is parallel to every scan line: the
  // crossing is the midpoint of the chord.
  const Point A(0, 0, 2), B(4, 0, 2), C(0, 4, 2);
  const double mid = v.x_triangle_point(A, B, C, 1.0, 2.0);
  EXPECT_TRUE(v.in_plane);
  EXPECT_DOUBLE_EQ(mid, 1.5);
  EXPECT_TRUE(v.equal_area(A, B, C, Point(1, 1, 2)));
  EXPECT_FALSE(v.equal_area(A, B, C, Point(3, 3, 2)));
  // The y twin of the first triangle: along y at (x, z) nothing varies in y.
  const Point P2(0, 1, 0), Q2(0, 0, 1), R2(1, 1, 0);
  EXPECT_DOUBLE_EQ(v.y_triangle_point(P2, Q2, R2, 0.25, 0.5), 0.5);
  EXPECT_TRUE(v.hit);
}

TEST(EnclosedVolume, SquareFractionsAndCubeEstimate) {
  testing::internal::CaptureStdout();
  Solid mesh;
  shapes::fill(mesh, shapes::box(Point(0, 0, 0), Point(1, 1, 1), 1));
  Volume v(&mesh, 1.0);
  testing::internal::GetCapturedStdout();
  struct Case {
    double a, b, c, d, want;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 1},        {-1, -1, -1, -1, 0},  {0, 0, 0, 0, 1},
      {1, 1, -1, -1, 0.5},    {1, -1, 1, -1, 0.25}, {-1, 1, 1, -1, 0.5},
      {1, -1, -1, -1, 0.125}, {-1, 1, 1, 1, 0.875}, {1, -3, -1, -1, 0.5 * 0.25 * 0.5},
      {NAN, 1, 1, 1, 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(v.square_area(c.a, c.b, c.c, c.d), c.want) << c.a << c.b << c.c << c.d;
    // Only the cyclic arrangement matters.
    EXPECT_DOUBLE_EQ(v.square_area(c.b, c.c, c.d, c.a), c.want);
    EXPECT_DOUBLE_EQ(v.square_area(c.d, c.c, c.b, c.a), c.want);
  }
  // One inside corner with -v on its three edges: h^3 / 16.
  Tessary::floatArray3D cube(2, 2, 2);
  for (long s = 0; s < 8; ++s) cube.data[s] = -1;
  cube(1, 1, 1) = 1;
  EXPECT_DOUBLE_EQ(v.cube_vol(cube, 1, 1, 1, 2.0), 8.0 / 16);
  EXPECT_TRUE(v.mixed_cube(cube, 1, 1, 1));
  EXPECT_FALSE(v.positive_cube(cube, 1, 1, 1));
  for (long s = 0; s < 8; ++s) cube.data[s] = 0;
  EXPECT_TRUE(v.positive_cube(cube, 1, 1, 1));
  EXPECT_FALSE(v.mixed_cube(cube, 1, 1, 1));
  double m1[] = {3, 1, 2}, m2[] = {4, 1, 3, 2}, m3[] = {2, 2, 2};
  EXPECT_EQ(v.median(3, m1), 2);
  EXPECT_EQ(v.median(4, m2), 2.5);
  EXPECT_EQ(v.median(3, m3), 2);
}

TEST(EnclosedVolume, BoxAndSphereMatchTheirVolumes) {
  {
    Solid mesh;
    const Point lo(0.3, 0.45, 0.15), hi(8.7, 6.2, 5.6);
    shapes::fill(mesh, shapes::box(lo, hi, 4));
    testing::internal::CaptureStdout();
    Volume v(&mesh, mesh.average_edge_length() / 0.25);
    const double got = v.findVolume();
    const std::string out = testing::internal::GetCapturedStdout();
    const double want = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    EXPECT_NEAR(got, want, 0.02 * want);
    EXPECT_NE(out.find("first signed distance computed\ndone "), std::string::npos);
  }
  {
    Solid mesh;
    shapes::fill(mesh, shapes::sphere(Point(0.5, -1, 2), 8, 3));
    testing::internal::CaptureStdout();
    Volume v(&mesh, mesh.average_edge_length() / 0.4);
    const double got = v.findVolume();
    testing::internal::GetCapturedStdout();
    const double want = mesh.volume();
    EXPECT_NEAR(got, want, 0.02 * want);
  }
}

TEST(EnclosedVolume, MedianFilterZeroesTheOuterFaces) {
  testing::internal::CaptureStdout();
  Solid mesh;
  shapes::fill(mesh, shapes::box(Point(0, 0, 0), Point(1, 1, 1), 1));
  Volume v(&mesh, 1.0);
  testing::internal::GetCapturedStdout();
  Tessary::floatArray3D vol(4, 4, 4);
  for (long s = 0; s < 64; ++s) vol.data[s] = 5;
  vol(1, 1, 1) = 100;  // a lone spike is removed
  v.medianFilter(vol);
  EXPECT_EQ(vol(1, 1, 1), 5);
  EXPECT_EQ(vol(2, 2, 2), 5);
  EXPECT_EQ(vol(0, 2, 2), 0);
  EXPECT_EQ(vol(2, 3, 2), 0);
}

namespace {

struct BoxCase {
  Point lo, hi;
  int k;
  double ratio;
};

// Boxes whose faces lie exactly on the grid planes next to the border (the
// fitted grid's first inner plane runs through the lowest vertices), where a
// slice only touches the mesh, and boxes off the planes.
const BoxCase kBoxCases[] = {
    {Point(0.3, -1.7, 2.1), Point(4.9, 1.3, 3.4), 3, 0.3},
    {Point(0.3, -1.7, 2.1), Point(4.9, 1.3, 3.4), 3, 1.0},
    {Point(-2, -2, -2), Point(2, 2, 1), 4, 0.5},
    {Point(0, 0, 0), Point(8, 3, 5), 2, 0.25},
    {Point(-1.25, 0.5, -3), Point(1.75, 6.5, 0), 6, 0.7},
};

double boxDepth(const BoxCase& c, const Point& q) {
  return std::min(
      {q.x - c.lo.x, c.hi.x - q.x, q.y - c.lo.y, c.hi.y - q.y, q.z - c.lo.z, c.hi.z - q.z});
}

}  // namespace

// The sign of every voxel says whether it lies inside the mesh, also in the
// slices and rows that only touch the mesh; the deepest point is inside and
// as deep as the deepest inside voxel (in 3-D), up to a voxel.
TEST(SignedDistanceTouchingPlanes, SignIsInsideAndDeepestPointIsDeep) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(::testing::Message() << "box from " << c.lo.x << " " << c.lo.y << " " << c.lo.z
                                      << " ratio " << c.ratio);
    Solid mesh;
    shapes::fill(mesh, shapes::box(c.lo, c.hi, c.k));
    Volume v(&mesh, c.ratio);
    computeDistance(v);
    const Grid3D& g = v.grid;
    double deepest = 0;
    long wrong = 0;
    for (long k = 0; k < g.p; ++k)
      for (long j = 0; j < g.n; ++j)
        for (long i = 0; i < g.m; ++i) {
          const Point q(g.xMin + static_cast<float>(i) * g.dx,
                        g.yMin + static_cast<float>(j) * g.dy,
                        g.zMin + static_cast<float>(k) * g.dz);
          const double depth = boxDepth(c, q);
          if (v.SD(i, j, k) > 0 && !(depth > 0)) ++wrong;
          if (depth > 0 && v.SD(i, j, k) < 0 && depth > 1e-6) ++wrong;
          if (i > 0 && j > 0 && k > 0) deepest = std::max(deepest, depth);
        }
    EXPECT_EQ(wrong, 0);
    Volume w(&mesh, c.ratio);
    const Point best = w.findMaxSD(false);
    // With no voxel inside there is no deepest point: (0, 0, 0).
    if (deepest == 0) continue;
    EXPECT_GT(boxDepth(c, best), 0) << best.x << " " << best.y << " " << best.z;
    EXPECT_GE(boxDepth(c, best), deepest - g.dx) << best.x << " " << best.y << " " << best.z;
  }
}

TEST(DeepestPoint, RefinesAStartToTheDepthOfTheLargestInsideBall) {
  // A box 10 x 6 x 4 is 2 deep at most (on a whole rectangle of points); a
  // turned prolate ellipsoid is deepest at its centre only, its depth falling
  // slowly along its axis, the ridge the refinement must follow from far out.
  Solid box;
  shapes::fill(box, shapes::box(Point(-5, -3, -2), Point(5, 3, 2), 4));
  const Point bestBox = Tessary::refineDeepestPoint(box, Point(-4.5, 2.5, 1.5), 3.0);
  const double boxDepth = std::min(
      {bestBox.x + 5, 5 - bestBox.x, bestBox.y + 3, 3 - bestBox.y, bestBox.z + 2, 2 - bestBox.z});
  EXPECT_NEAR(boxDepth, 2.0, 1e-4);

  const Point centre(3, -4, 5);
  const Point axis = Point(2, -1, 2) / 3.0;
  Solid ellipsoid;
  shapes::Triangles t = shapes::sphere(Point(0, 0, 0), 1, 4);
  for (Point& q : t.points) {
    q = Point(45 * q.x, 15 * q.y, 15 * q.z);
    // The x axis turned onto `axis` (a half turn about their bisector).
    const Point h = (Point(1, 0, 0) + axis) / (Point(1, 0, 0) + axis).norm();
    q = centre + h * (2 * (h * q)) - q;
  }
  shapes::fill(ellipsoid, t);
  const Point start = centre + axis * 28.8;
  const Point best = Tessary::refineDeepestPoint(ellipsoid, start, 25.0);
  EXPECT_LT((best - centre).norm(), 0.9) << best.x << " " << best.y << " " << best.z;
}

}  // namespace signedDistanceTest
