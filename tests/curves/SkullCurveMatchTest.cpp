// Fitting a curve to a surface by translation: the curve only ever moves as
// a whole, from the placement on the surface's voxel grid, by at most a
// step's length per step, and not at all without positively curved faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "curves/SkullCurveMatch.h"
#include "support/SmallMeshes.h"
#include "volume/Volume.h"

namespace skullCurveMatchTest {

namespace {

using curvetest::capturingStdout;
using curvetest::contourRows;
using curvetest::expectNear;
using curvetest::makeCurve;
using curvetest::Rows;
using curvetest::tempPath;
using Tessary::Grid3D;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

// A sphere of radius 10 about the origin; turned inside out its mean
// curvature is negative everywhere.
void buildSkull(Solid& mesh, bool inward) {
  support::buildSphere(mesh, 3, 10.0);
  if (inward) mesh.reverse_vertex_order();
}

Grid3D gridOf(Solid& mesh, double ratio) {
  Grid3D grid;
  capturingStdout(tempPath("grid.out"), [&] { grid = Tessary::Volume(&mesh, ratio).grid; });
  return grid;
}

// The shift that puts the curve's largest x on the grid's upper x bound and
// its smallest z on the grid's lower z bound.
Point placement(const Rows& curve, const Grid3D& grid) {
  double xMax = curve.front().x, zMin = curve.front().z;
  for (const Point& p : curve) {
    xMax = std::max(xMax, static_cast<double>(static_cast<float>(p.x)));
    zMin = std::min(zMin, static_cast<double>(static_cast<float>(p.z)));
  }
  return {grid.xMax - xMax, 0.0, grid.zMin - zMin};
}

// The single vector that moves `from` onto `to` point by point.
Point translation(const Rows& from, const Rows& to) {
  EXPECT_EQ(from.size(), to.size());
  if (from.empty() || from.size() != to.size()) return {};
  const Point t = to.front() - from.front();
  for (std::size_t i = 0; i < from.size(); ++i) expectNear(to[i] - from[i], t, 1e-3);
  return t;
}

int linesStarting(const std::string& text, const std::string& start) {
  int n = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++n;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// A straight curve from inside the placed sphere out across its surface.
const Rows kSphereCurve = {{-6, 0, 6}, {-4.5, 0, 4.5}, {-3, 0, 3}, {-1.5, 0, 1.5}, {0, 0, 0}};

struct Match {
  Rows placed, moved;
  std::string printed;
};

Match runMatch(Solid& mesh, const Rows& input, const Tessary::SkullCurveMatchSettings& given) {
  const Grid3D grid = gridOf(mesh, 1.0);
  ucfmesh curve;
  makeCurve(curve, input);
  Tessary::SkullCurveMatchSettings s = given;
  const std::string placedPath = tempPath("initial.ucf");
  s.startCurvePath = placedPath.c_str();
  Match m;
  m.printed = capturingStdout(tempPath("match.out"),
                              [&] { Tessary::skullCurveMatch(mesh, curve, s); });
  ucfmesh placed;
  curvetest::readQuietly(placed, placedPath, false);
  m.placed = contourRows(placed, 0, 0);
  m.moved = contourRows(curve, 0, 0);
  return m;
}

TEST(SkullCurveMatch, WithoutCurvedFacesNearbyTheCurveStaysWherePlaced) {
  struct Case {
    const char* name;
    void (*build)(Solid&);
    Rows curve;
  };
  const std::vector<Case> cases = {
      // Every face more than 4 away from every point.
      {"far curve",
       [](Solid& m) { support::buildCube(m, Point(0, 0, 0)); },
       {{0, 100, 0}, {3, 100, 1}, {6, 100, 0}, {3, 100, -1}}},
      // Faces nearby, all of negative mean curvature.
      {"inverted sphere", [](Solid& m) { buildSkull(m, true); }, kSphereCurve}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    c.build(mesh);
    const Match m = runMatch(mesh, c.curve, {});
    // Resampled to three times the points and placed on the grid's bounds.
    ASSERT_EQ(m.placed.size(), 3 * c.curve.size());
    const Grid3D grid = gridOf(mesh, 1.0);
    double xMax = m.placed[0].x, zMin = m.placed[0].z;
    for (const Point& p : m.placed) {
      xMax = std::max(xMax, p.x);
      zMin = std::min(zMin, p.z);
    }
    EXPECT_NEAR(xMax, grid.xMax, 1e-4);
    EXPECT_NEAR(zMin, grid.zMin, 1e-4);
    ASSERT_EQ(m.moved.size(), m.placed.size());
    for (std::size_t i = 0; i < m.moved.size(); ++i) expectNear(m.moved[i], m.placed[i], 1e-5);
    EXPECT_EQ(linesStarting(m.printed, "cost = 0.000000\tPoint: 0 0 0"), 100);
    EXPECT_EQ(linesStarting(m.printed, "cost = "), 100);
    EXPECT_EQ(linesStarting(m.printed, "neighbors "), static_cast<int>(m.placed.size()));
  }
  // The far curve has no neighbour faces at all.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  const Match m = runMatch(cube, {{0, 100, 0}, {3, 100, 1}}, {});
  EXPECT_EQ(linesStarting(m.printed, "neighbors "), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(m.printed.find("neighbors " + std::to_string(i) + " = 0\n"), std::string::npos);
}

TEST(SkullCurveMatch, CurvedFacesPullTheCurveByTranslationAtMostAStepAtATime) {
  struct Case {
    int steps;
    double longestMove;
  };
  for (const Case& c : {Case{100, 0.3}, Case{1, 0.3}, Case{10, 0.05}}) {
    SCOPED_TRACE(c.steps);
    Solid mesh;
    buildSkull(mesh, false);
    Tessary::SkullCurveMatchSettings s;
    s.steps = c.steps;
    s.longestMove = c.longestMove;
    const Match m = runMatch(mesh, kSphereCurve, s);
    EXPECT_EQ(linesStarting(m.printed, "cost = "), c.steps);
    EXPECT_LT(linesStarting(m.printed, "cost = 0.000000\t"), c.steps);
    const Point moved = translation(m.placed, m.moved);
    EXPECT_GT(moved.norm(), 0.0);
    EXPECT_LE(moved.norm(), c.steps * c.longestMove + 1e-3);
  }
}

struct Correlation {
  std::optional<Tessary::SkullCurveShift> found;
  std::string printed;
};

Correlation runCorrelation(Solid& mesh, const Rows& input, double ratio) {
  const Grid3D grid = gridOf(mesh, ratio);
  ucfmesh curve;
  makeCurve(curve, input);
  Correlation c;
  c.printed = capturingStdout(tempPath("cor.out"), [&] {
    c.found.emplace(Tessary::skullCurveCorrelation(mesh, grid, curve, {}));
  });
  return c;
}

TEST(SkullCurveCorrelation, MovesThePlacedCurveByWholeStepsTowardsLowerXAndHigherZ) {
  Solid mesh;
  buildSkull(mesh, false);
  const Correlation c = runCorrelation(mesh, kSphereCurve, 1.0);
  EXPECT_NE(c.printed.find("working grid:\n"), std::string::npos);
  EXPECT_NE(c.printed.find("cross-cor done\n"), std::string::npos);
  // The curve at its input sampling, moved by one vector: the reported total.
  const Rows out = contourRows(c.found->curve, 0, 0);
  expectNear(translation(kSphereCurve, out), c.found->total, 1e-3);

  // That vector is the placement plus the printed translation, whose
  // components are whole steps of the shift found.
  const Grid3D grid = gridOf(mesh, 1.0);
  const Point s = placement(kSphereCurve, grid);
  int i = 0, j = 0, k = 0;
  double value = 0, tx = 0, ty = 0, tz = 0;
  const std::size_t at = c.printed.find("max_c = ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(
      std::sscanf(c.printed.c_str() + at, "max_c = %lf, at %d %d %d\nreal translation: %lf %lf %lf",
                  &value, &i, &j, &k, &tx, &ty, &tz),
      7);
  EXPECT_GT(value, 0.0);
  EXPECT_LE(i, 0);
  EXPECT_GE(k, 0);
  EXPECT_NEAR(tx, static_cast<float>(i) * grid.dx, 1e-5);
  EXPECT_NEAR(tz, static_cast<float>(k) * grid.dz, 1e-5);
  expectNear(c.found->total, s + Point(tx, ty, tz), 1e-3);
}

TEST(SkullCurveCorrelation, WithoutPositiveCurvatureTheShiftIsZero) {
  Solid mesh;
  buildSkull(mesh, true);
  const Correlation c = runCorrelation(mesh, kSphereCurve, 1.0);
  EXPECT_NE(c.printed.find("max_c = 0.000000, at 0 0 0\n"
                           "real translation: 0.000000 0.000000 0.000000\n"),
            std::string::npos)
      << c.printed;
  const Point s = placement(kSphereCurve, gridOf(mesh, 1.0));
  expectNear(c.found->total, s, 1e-4);
  expectNear(translation(kSphereCurve, contourRows(c.found->curve, 0, 0)), s, 1e-4);
}

TEST(SkullCurveCorrelation, ASearchWiderThanTheGridStaysInsideIt) {
  // The cube of side 2 at a step of exactly 1/2: the search reach of 15
  // units spans 30 steps on a grid of 6.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  const double ratio = 2.0 * cube.average_edge_length();
  const Grid3D grid = gridOf(cube, ratio);
  ASSERT_EQ(grid.dx, 0.5f);
  const Correlation c = runCorrelation(cube, {{-0.6, 0, 0}, {0, 0, 0.6}, {0.6, 0, 0}}, ratio);
  int i = 0, j = 0, k = 0;
  double value = 0;
  const std::size_t at = c.printed.find("max_c = ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(c.printed.c_str() + at, "max_c = %lf, at %d %d %d", &value, &i, &j, &k), 4);
  EXPECT_GT(i, -grid.m);
  EXPECT_LE(i, 0);
  EXPECT_GE(k, 0);
  EXPECT_LT(k, grid.p);
  EXPECT_EQ(contourRows(c.found->curve, 0, 0).size(), 3u);
}

}  // namespace

}  // namespace skullCurveMatchTest
