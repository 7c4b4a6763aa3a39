// End-to-end tests of the skull curve matching commands. Both only translate
// the curve: what they write is the input curve moved by one vector, which
// the tests recover and check against the initial placement (largest x on
// the grid's upper x bound, smallest z on its lower z bound) and the limits
// of each command's search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "support/SmallMeshes.h"
#include "volume/Volume.h"

namespace skullCurveCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// A sphere of radius 10 about the origin; turned inside out its mean
// curvature is negative everywhere.
void writeSphereMesh(const TempDir& dir, const std::string& name, bool inward) {
  Tessary::Solid mesh;
  support::buildSphere(mesh, 3, 10.0);
  if (inward) mesh.reverse_vertex_order();
  writeMeshFile(dir, name, mesh);
}

// The grid the commands lay over the mesh file.
Tessary::Grid3D gridOf(const TempDir& dir, const std::string& name, double ratio) {
  Tessary::Solid mesh;
  EXPECT_TRUE(mesh.read(pathIn(dir, name).c_str()));
  const Tessary::Volume volume(&mesh, ratio);
  return volume.grid;
}

// The shift of the initial placement of `curve` on `grid`.
Point placement(const std::vector<Point>& curve, const Tessary::Grid3D& grid) {
  double xMax = curve.front().x, zMin = curve.front().z;
  for (const Point& p : curve) {
    xMax = std::max(xMax, static_cast<double>(static_cast<float>(p.x)));
    zMin = std::min(zMin, static_cast<double>(static_cast<float>(p.z)));
  }
  return {grid.xMax - xMax, 0.0, grid.zMin - zMin};
}

// The single vector that moves `from` onto `to` point by point.
Point translation(const std::vector<Point>& from, const std::vector<Point>& to) {
  EXPECT_EQ(from.size(), to.size());
  if (from.empty() || from.size() != to.size()) return {};
  const Point t = to.front() - from.front();
  for (std::size_t i = 0; i < from.size(); ++i) expectNear(to[i] - from[i], t, 1e-3);
  return t;
}

// A straight curve from inside the placed sphere out across its surface.
const std::vector<Point> kSphereCurve = {
    {-6, 0, 6}, {-4.5, 0, 4.5}, {-3, 0, 3}, {-1.5, 0, 1.5}, {0, 0, 0}};

TEST(SkullCurveMatch, CurvedFacesPullTheCurveByTranslationAtMostAStepAtATime) {
  TempDir dir;
  writeSphereMesh(dir, "skull.m", false);
  writeCurve(dir, "curve.ucf", kSphereCurve);
  const RunResult r = gyrant(dir, {"-skull_curve_match", "skull.m", "curve.ucf", "out.ucf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The placed curve is written before the first step, resampled to three
  // times the points, its largest x on the grid's upper x bound.
  const std::vector<Point> initial = curvePoints(dir, "initial.ucf");
  ASSERT_EQ(initial.size(), 3 * kSphereCurve.size());
  double xMax = initial[0].x;
  for (const Point& p : initial) xMax = std::max(xMax, p.x);
  EXPECT_NEAR(xMax, gridOf(dir, "skull.m", 1.0).xMax, 1e-4);
  EXPECT_EQ(countLinesStarting(r.out, "cost = "), 100);
  EXPECT_LT(countLinesStarting(r.out, "cost = 0.000000\t"), 100);
  const Point moved = translation(curvePoints(dir, "initial.ucf"), curvePoints(dir, "out.ucf"));
  EXPECT_GT(moved.norm(), 0.0);
  EXPECT_LE(moved.norm(), 100 * 0.3 + 1e-3);
}

TEST(SkullCurveMatch2, WritesThePlacedCurveMovedByTheFoundShiftAndItsMatrix) {
  TempDir dir;
  writeSphereMesh(dir, "skull.m", false);
  writeCurve(dir, "curve.ucf", kSphereCurve);
  const RunResult r =
      gyrant(dir, {"-skull_curve_match2", "skull.m", "curve.ucf", "1", "out.ucf", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("working grid:\n"), std::string::npos);
  EXPECT_NE(r.out.find("cross-cor done\n"), std::string::npos);

  // The curve at its input sampling, moved by one vector.
  const std::vector<Point> out = curvePoints(dir, "out.ucf");
  const Point total = translation(kSphereCurve, out);

  // That vector is the placement plus the printed translation, whose
  // components are whole steps of the shift found: x towards lower x, z
  // towards higher z.
  const Tessary::Grid3D grid = gridOf(dir, "skull.m", 1.0);
  const Point s = placement(kSphereCurve, grid);
  int i = 0, j = 0, k = 0;
  double value = 0, tx = 0, ty = 0, tz = 0;
  const std::size_t at = r.out.find("max_c = ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(
      std::sscanf(r.out.c_str() + at, "max_c = %lf, at %d %d %d\nreal translation: %lf %lf %lf",
                  &value, &i, &j, &k, &tx, &ty, &tz),
      7);
  EXPECT_GT(value, 0.0);
  EXPECT_LE(i, 0);
  EXPECT_GE(k, 0);
  EXPECT_NEAR(tx, static_cast<float>(i) * grid.dx, 1e-5);
  EXPECT_NEAR(tz, static_cast<float>(k) * grid.dz, 1e-5);
  expectNear(total, s + Point(tx, ty, tz), 1e-3);

  // Four rows of "%g " entries: the translation by the same vector.
  const std::string matrix = readText(dir, "t.txt");
  double m[4] = {};
  ASSERT_EQ(std::sscanf(matrix.c_str(), "1 0 0 %lf \n0 1 0 %lf \n0 0 1 %lf", &m[0], &m[1], &m[2]),
            3)
      << matrix;
  expectNear(Point(m[0], m[1], m[2]), total, 1e-3);
  EXPECT_EQ(matrix.substr(matrix.size() - 9), "0 0 0 1 \n");
  EXPECT_EQ(countLinesStarting(matrix, ""), 4);
}

TEST(SkullCurveMatch2, WithoutPositiveCurvatureTheShiftIsZero) {
  TempDir dir;
  writeSphereMesh(dir, "skull.m", true);
  writeCurve(dir, "curve.ucf", kSphereCurve);
  const RunResult r = gyrant(dir, {"-skull_curve_match2", "skull.m", "curve.ucf", "1", "out.ucf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("max_c = 0.000000, at 0 0 0\n"
                       "real translation: 0.000000 0.000000 0.000000\n"),
            std::string::npos)
      << r.out;
  const Point s = placement(kSphereCurve, gridOf(dir, "skull.m", 1.0));
  expectNear(translation(kSphereCurve, curvePoints(dir, "out.ucf")), s, 1e-4);
  // No transform file without its argument.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"curve.ucf", "out.ucf", "skull.m"}));
}

TEST(SkullCurveMatch2, VerticesOnTheGridsUpperBoundsAndASearchWiderThanTheGrid) {
  // The unit cube at a step of exactly 1/4: its far corner falls in the last
  // voxel of every axis, and the search reach of 15 units spans 60 steps on
  // a grid of 6.
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  Tessary::Solid cube;
  ASSERT_TRUE(cube.read(pathIn(dir, "cube.m").c_str()));
  const double ratio = 4.0 * cube.average_edge_length();
  const Tessary::Grid3D grid = gridOf(dir, "cube.m", ratio);
  ASSERT_EQ(grid.dx, 0.25f);
  ASSERT_EQ(grid.m, 6);
  ASSERT_EQ(static_cast<long>(std::floor((1.0 - grid.xMin) / grid.dx)), grid.m - 1);

  writeCurve(dir, "curve.ucf", {{0.2, 0.5, 0.5}, {0.5, 0.5, 0.8}, {0.8, 0.5, 0.5}});
  const RunResult r = gyrant(
      dir, {"-skull_curve_match2", "cube.m", "curve.ucf", number(ratio), "out.ucf", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  int i = 0, j = 0, k = 0;
  const std::size_t at = r.out.find("max_c = ");
  ASSERT_NE(at, std::string::npos);
  double value = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "max_c = %lf, at %d %d %d", &value, &i, &j, &k), 4);
  EXPECT_GT(i, -6);
  EXPECT_LE(i, 0);
  EXPECT_GE(k, 0);
  EXPECT_LT(k, 6);
  EXPECT_EQ(curvePoints(dir, "out.ucf").size(), 3u);
}

TEST(SkullCurveMatch2, ATransformFileThatCannotBeCreatedEndsWithStatus1AndNoCurve) {
  TempDir dir;
  writeSphereMesh(dir, "skull.m", false);
  writeCurve(dir, "curve.ucf", kSphereCurve);
  const RunResult r =
      gyrant(dir, {"-skull_curve_match2", "skull.m", "curve.ucf", "1", "out.ucf", "nodir/t.txt"});
  // Refused before any work, so the curve is not written either.
  expectOutputRefusedAtOnce(r, "nodir/t.txt");
  EXPECT_FALSE(exists(dir, "out.ucf"));
}

TEST(SkullCurveMatch2, AMeshThatLaysNoGridIsRefused) {
  for (const char* ratio : {"0", "-1"}) {
    expectRefusedWithLastLine(
        [](const TempDir& dir) {
          writeText(dir, "skull.m", cubeText());
          writeCurve(dir, "curve.ucf", kSphereCurve);
        },
        {"-skull_curve_match2", "skull.m", "curve.ucf", ratio, "out.ucf"},
        std::string("mesh skull.m gives no voxel grid at volume ratio ") +
            (ratio[0] == '0' ? "0" : "-1"));
  }
}

}  // namespace

}  // namespace skullCurveCommandsTest
