// End-to-end tests of the skull curve matching commands. Both only translate
// the curve, from where it lies: what they write is the input curve moved by
// one vector, which the tests recover and check against the limits of each
// command's search; a curve drawn on the surface ends on it.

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
  // The curve is written before the first step, resampled to three times the
  // points where it lies: the same first point, every point on the input's
  // line.
  const std::vector<Point> initial = curvePoints(dir, "initial.ucf");
  ASSERT_EQ(initial.size(), 3 * kSphereCurve.size());
  expectNear(initial.front(), kSphereCurve.front(), 1e-5);
  for (const Point& p : initial) {
    EXPECT_NEAR(p.x, -p.z, 1e-4);
    EXPECT_NEAR(p.y, 0.0, 1e-6);
    EXPECT_LE(p.z, 6 + 1e-4);
    EXPECT_GE(p.z, -1e-4);
  }
  EXPECT_EQ(countLinesStarting(r.out, "cost = "), 100);
  EXPECT_LT(countLinesStarting(r.out, "cost = 0.000000\t"), 100);
  const Point moved = translation(curvePoints(dir, "initial.ucf"), curvePoints(dir, "out.ucf"));
  EXPECT_GT(moved.norm(), 0.0);
  EXPECT_LE(moved.norm(), 100 * 0.3 + 1e-3);
}

// The box 60 x 40 x 30 about the origin in steps of 3, 4 and 2, whose edges
// along y (at x = +-30, z = +-15) are the most curved, and a curve on half
// of the one at x = -30, z = 15.
void writeBoxWithEdgeCurve(const TempDir& dir) {
  Tessary::Solid box;
  support::buildGriddedBox(box, Point(60, 40, 30), {20, 10, 15});
  writeMeshFile(dir, "box.m", box);
  std::vector<Point> edge;
  for (int i = 0; i < 8; ++i) edge.emplace_back(-30, -10 + 20 * i / 7.0, 15);
  writeCurve(dir, "edge.ucf", edge);
}

TEST(SkullCurveMatchWords, ACurveOnTheMostCurvedEdgeOfABoxStaysOnIt) {
  const std::vector<std::vector<std::string>> runs = {
      {"-skull_curve_match", "box.m", "edge.ucf", "o.ucf"},
      {"-skull_curve_match2", "box.m", "edge.ucf", "1", "o.ucf"},
      {"-skull_curve_match2", "box.m", "edge.ucf", "2", "o.ucf"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[3]);
    TempDir dir;
    writeBoxWithEdgeCurve(dir);
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Point> out = curvePoints(dir, "o.ucf");
    ASSERT_FALSE(out.empty());
    for (const Point& p : out) {
      EXPECT_NEAR(p.x, -30, 1e-4);
      EXPECT_NEAR(p.z, 15, 1e-4);
      EXPECT_LE(std::fabs(p.y), 20 + 1e-4);
    }
  }
}

TEST(SkullCurveMatchWords, ACurveOffTheFlatSideOfABoxEndsOnIt) {
  // Rings 0.5 and 2 above the top of the box (z = 15), away from its edges:
  // the rings end on it, within a quarter of the grid step.
  for (const double lift : {0.5, 2.0}) {
    SCOPED_TRACE(lift);
    TempDir dir;
    writeBoxWithEdgeCurve(dir);
    std::vector<Point> ring;
    for (int i = 0; i < 12; ++i) {
      const double t = 2 * M_PI * i / 12;
      ring.emplace_back(5 + 6 * std::cos(t), -2 + 4 * std::sin(t), 15 + lift);
    }
    writeCurve(dir, "q.ucf", ring);
    const RunResult r = gyrant(dir, {"-skull_curve_match", "box.m", "q.ucf", "qo.ucf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double quarter = 0.25 * gridOf(dir, "box.m", 1.0).dx;
    const std::vector<Point> out = curvePoints(dir, "qo.ucf");
    ASSERT_EQ(out.size(), 3 * ring.size());
    for (const Point& p : out) {
      EXPECT_NEAR(p.z, 15, quarter);
      EXPECT_LT(std::fabs(p.x), 30);
      EXPECT_LT(std::fabs(p.y), 20);
    }
  }
}

// A box of 32 x 20 x 20 with edges rounded to 2, its faces turned inward as
// marching cubes of a mask writes them, and a line of 25 points over the
// flat middle of its top (z = 10), lifted by 2 or sunk by 1: both words lay
// it on the top, the attraction straight down or up (the top leaves it free
// to slide, and it does not), the correlation then along the top at most.
// A surface wound inward read as having no positive curvature, and neither
// word moved the line at all.
TEST(SkullCurveMatchWords, ALineOffTheTopOfABoxWoundInwardIsLaidOnIt) {
  for (const double lift : {2.0, -1.0}) {
    SCOPED_TRACE(lift);
    TempDir dir;
    {
      Tessary::Solid box;
      support::buildRoundedBox(box, Point(32, 20, 20), 2.0, {16, 10, 10}, true);
      writeMeshFile(dir, "box.m", box);
    }
    std::vector<Point> line;
    for (int i = 0; i < 25; ++i) line.emplace_back(-8 + 16 * i / 24.0, 1.0, 10.0 + lift);
    writeCurve(dir, "q.ucf", line);
    const double quarter = 0.25 * gridOf(dir, "box.m", 1.0).dx;
    RunResult r = gyrant(dir, {"-skull_curve_match", "box.m", "q.ucf", "o.ucf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Point t = translation(curvePoints(dir, "initial.ucf"), curvePoints(dir, "o.ucf"));
    expectNear(t, Point(0, 0, -lift), 0.1);
    for (const Point& p : curvePoints(dir, "o.ucf")) EXPECT_NEAR(p.z, 10, quarter);
    if (lift < 0) continue;
    r = gyrant(dir, {"-skull_curve_match2", "box.m", "q.ucf", "1", "o2.ucf", "t.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Point> out = curvePoints(dir, "o2.ucf");
    for (const Point& p : out) {
      EXPECT_NEAR(p.z, 10, quarter);
      EXPECT_LE(std::fabs(p.x), 14 + 1e-4);
    }
    // The matrix holds the whole translation of the written curve.
    const Point total = translation(line, out);
    double m[3] = {};
    const std::string matrix = readText(dir, "t.txt");
    ASSERT_EQ(std::sscanf(matrix.c_str(), "1 0 0 %lf \n0 1 0 %lf \n0 0 1 %lf", &m[0], &m[1], &m[2]),
              3)
        << matrix;
    expectNear(Point(m[0], m[1], m[2]), total, 1e-3);
  }
}

// The ellipsoid of semi-axes 40, 20, 15 about the origin, its vertices on it.
void writeEllipsoid(const TempDir& dir) {
  support::SphereData d = support::sphereData(4);
  for (Point& p : d.points) p = Point(40 * p.x, 20 * p.y, 15 * p.z);
  Tessary::Solid mesh;
  support::buildMesh(mesh, d.points, d.tris);
  writeMeshFile(dir, "ell.m", mesh);
}

TEST(SkullCurveMatchWords, RingsOfAnEllipsoidStayOnItWhereverTheyStart) {
  // |g - 1|, g = sqrt((x/40)^2 + (y/20)^2 + (z/15)^2), is at most d / 15 for
  // a point within d of the ellipsoid; both words keep a point of the
  // surface within a quarter of the grid step (here about 0.8) of it.
  for (double f : {-0.6, 0.0, 0.6}) {
    SCOPED_TRACE(f);
    TempDir dir;
    writeEllipsoid(dir);
    std::vector<Point> ring;
    for (int i = 0; i < 24; ++i) {
      const double t = 2 * M_PI * i / 24, r = std::sqrt(1 - f * f);
      ring.emplace_back(40 * f, 20 * r * std::cos(t), 15 * r * std::sin(t));
    }
    writeCurve(dir, "ring.ucf", ring);
    for (const char* word : {"-skull_curve_match", "-skull_curve_match2"}) {
      SCOPED_TRACE(word);
      std::vector<std::string> args = {word, "ell.m", "ring.ucf", "o.ucf"};
      if (args[0] == "-skull_curve_match2") args.insert(args.begin() + 3, "1");
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<Point> out = curvePoints(dir, "o.ucf");
      ASSERT_FALSE(out.empty());
      for (const Point& p : out) {
        const double g =
            std::sqrt(std::pow(p.x / 40, 2) + std::pow(p.y / 20, 2) + std::pow(p.z / 15, 2));
        EXPECT_LE(std::fabs(g - 1), 0.06) << p.x << " " << p.y << " " << p.z;
      }
    }
  }
}

TEST(SkullCurveMatch2, WritesTheCurveMovedByTheFoundShiftAndItsMatrix) {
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

  // That vector is the printed translation, whose components are whole
  // steps of the shift found, either way, within the search box.
  const Tessary::Grid3D grid = gridOf(dir, "skull.m", 1.0);
  int i = 0, j = 0, k = 0;
  double value = 0, tx = 0, ty = 0, tz = 0;
  const std::size_t at = r.out.find("max_c = ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(
      std::sscanf(r.out.c_str() + at, "max_c = %lf, at %d %d %d\nreal translation: %lf %lf %lf",
                  &value, &i, &j, &k, &tx, &ty, &tz),
      7);
  EXPECT_GT(value, 0.0);
  EXPECT_LE(std::abs(i), static_cast<int>(15 / grid.dx));
  EXPECT_LE(std::abs(k), static_cast<int>(15 / grid.dx));
  EXPECT_NEAR(tx, static_cast<float>(i) * grid.dx, 1e-5);
  EXPECT_NEAR(ty, static_cast<float>(j) * grid.dy, 1e-5);
  EXPECT_NEAR(tz, static_cast<float>(k) * grid.dz, 1e-5);
  expectNear(total, Point(tx, ty, tz), 1e-3);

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

// The same sphere and curve in metres: the printed translation keeps six
// significant digits of its whole steps of the grid (here 0.0024 m), where
// six decimals kept four.
TEST(SkullCurveMatch2, PrintsTheTranslationWithItsDigitsInMetres) {
  TempDir dir;
  {
    Tessary::Solid mesh;
    support::buildSphere(mesh, 3, 0.01);
    writeMeshFile(dir, "skull.m", mesh);
  }
  std::vector<Point> curve;
  for (const Point& p : kSphereCurve) curve.push_back(p * 0.001);
  writeCurve(dir, "curve.ucf", curve);
  const RunResult r = gyrant(dir, {"-skull_curve_match2", "skull.m", "curve.ucf", "1", "out.ucf"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Tessary::Grid3D grid = gridOf(dir, "skull.m", 1.0);
  int i = 0, j = 0, k = 0;
  double value = 0, t[3] = {0, 0, 0};
  const std::size_t at = r.out.find("max_c = ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(
      std::sscanf(r.out.c_str() + at, "max_c = %lf, at %d %d %d\nreal translation: %lf %lf %lf",
                  &value, &i, &j, &k, &t[0], &t[1], &t[2]),
      7)
      << r.out;
  EXPECT_TRUE(i != 0 || j != 0 || k != 0) << r.out;
  const float expected[3] = {static_cast<float>(i) * grid.dx, static_cast<float>(j) * grid.dy,
                             static_cast<float>(k) * grid.dz};
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(t[c], expected[c], 5e-6 * std::fabs(expected[c])) << r.out;
}

TEST(SkullCurveMatch2, WithoutPositiveCurvatureTheCurveStaysWhereItLies) {
  // An open bowl whose faces turn towards its centre: negative mean
  // curvature everywhere.
  TempDir dir;
  {
    Tessary::Solid bowl;
    support::buildBowl(bowl, 3, 10.0);
    writeMeshFile(dir, "skull.m", bowl);
  }
  writeCurve(dir, "curve.ucf", kSphereCurve);
  const RunResult r = gyrant(dir, {"-skull_curve_match2", "skull.m", "curve.ucf", "1", "out.ucf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("max_c = 0.000000, at 0 0 0\n"
                       "real translation: 0.000000 0.000000 0.000000\n"),
            std::string::npos)
      << r.out;
  const std::vector<Point> out = curvePoints(dir, "out.ucf");
  ASSERT_EQ(out.size(), kSphereCurve.size());
  for (std::size_t i = 0; i < out.size(); ++i) expectNear(out[i], kSphereCurve[i], 1e-6);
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
  EXPECT_LT(i, 6);
  EXPECT_GT(k, -6);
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
        std::string("gyrant -skull_curve_match2: argument 3 (volume ratio) '") + ratio +
            "' must be above 0");
  }
}

}  // namespace

}  // namespace skullCurveCommandsTest
