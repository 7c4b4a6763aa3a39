// The per-point attribute of a curve set passes through every word that
// reads a set and writes one; a word that cannot carry it says so; and the
// words that join rings into a mesh refuse rings of unequal length.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "support/SmallMeshes.h"

namespace curveAttributeCarryTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The attribute of the fixtures: linear in position, so that a value
// interpolated along a segment, between levels or averaged over sets is the
// value of the position it is made at.
double valueAt(const Point& p) { return 10.0 + p.x + 2.0 * p.y + 3.0 * p.z; }

std::vector<float> valuesOf(const std::vector<Point>& points) {
  std::vector<float> values;
  for (const Point& p : points) values.push_back(static_cast<float>(valueAt(p)));
  return values;
}

// Two rings (the second wider and higher) and a bent open line in a third
// level: every word below has its shape to work on.
std::vector<Level> fixtureLevels(Point shift = Point()) {
  const auto moved = [&](Contour c) {
    for (Point& p : c) p = p + shift;
    return c;
  };
  Contour bent = segment(4, Point(0, 0, 3), Point(3, 0, 3));
  bent.push_back(Point(3, 2, 3));
  return {{moved(circle(8, 2.0, 0.0))}, {moved(circle(8, 3.0, 1.0))}, {moved(bent)}};
}

void writeFixture(const TempDir& dir, const std::string& name, Point shift = Point()) {
  const std::vector<Level> levels = fixtureLevels(shift);
  writeText(dir, name, ucfText(levels, valuesOf(allPoints(levels))));
}

// How the values written must relate to the points written.
enum class Oracle {
  Linear,           // every value is the attribute of its own position
  LinearUpToShift,  // the set moved rigidly: value - attribute(position) is constant
  AsRead,           // the points moved one for one: the values as read, in order
};

TEST(CurveAttributes, EveryWordThatPassesASetOnCarriesItsAttribute) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
    Oracle oracle;
  };
  const std::vector<Case> cases = {
      {{"-reverse_ucf", "a.ucf", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-smooth_ucf", "a.ucf", "0.1", "5", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-smooth_ucf2", "a.ucf", "0.1", "5", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-reflect_x", "a.ucf", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-transform_ucf", "a.ucf", "m.txt", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-combine_curves", "a.ucf", "b.ucf", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-resample_ucf", "a.ucf", "45", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-resample_ucf2", "a.ucf", "t.ucf", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-select_individual_curve", "a.ucf", "2", "0", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-average_ucf", "a.ucf", "b.ucf", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-ucf_interp_levels", "r.ucf", "3", "0", "o.ucf"}, "o.ucf", Oracle::Linear},
      {{"-curve_stats", "a.ucf", "a.ucf", "b.ucf", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-project_landmarks", "a.ucf", "cube.m", "cube.m", "o.ucf"}, "o.ucf", Oracle::AsRead},
      {{"-skull_curve_match", "skull.m", "s.ucf", "o.ucf"}, "o.ucf", Oracle::LinearUpToShift},
      {{"-skull_curve_match", "skull.m", "s.ucf", "o.ucf"}, "initial.ucf", Oracle::LinearUpToShift},
      {{"-skull_curve_match2", "skull.m", "s.ucf", "1", "o.ucf"}, "o.ucf", Oracle::AsRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args) + " -> " + c.output);
    TempDir dir;
    writeFixture(dir, "a.ucf");
    writeFixture(dir, "b.ucf", Point(0.5, -1, 2));
    // Rings only, for the level interpolation.
    const std::vector<Level> rings = {fixtureLevels()[0], fixtureLevels()[1]};
    writeText(dir, "r.ucf", ucfText(rings, valuesOf(allPoints(rings))));
    writeText(dir, "t.ucf", ucfText({{circle(13, 1, 0)}, {circle(5, 1, 0)}, {circle(9, 1, 0)}}));
    writeText(dir, "m.txt", matrixText({2, 0, 0, 1, 0, 1, 0, -2, 0, 0, 3, 0.5, 0, 0, 0, 1}));
    writeText(dir, "cube.m", cubeText(4.0, Point(-1, -1, -1)));
    const Contour skullCurve = segment(5, Point(-6, 0, 6), Point(0, 0, 0));
    writeText(dir, "s.ucf", curveText(skullCurve, valuesOf(skullCurve)));
    Tessary::Solid sphere;
    support::buildSphere(sphere, 3, 10.0);
    sphere.write(pathIn(dir, "skull.m").c_str());

    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Curves out = readCurves(dir, c.output);
    const std::vector<Point> points = out.points();
    if (out.values.size() != points.size()) {
      ADD_FAILURE() << out.values.size() << " values for " << points.size() << " points";
      continue;
    }
    const std::string input = c.args[1] == "skull.m" ? "s.ucf" : c.args[1];
    const Curves in = readCurves(dir, input);
    switch (c.oracle) {
      case Oracle::Linear:
        for (std::size_t i = 0; i < points.size(); ++i)
          EXPECT_NEAR(out.values[i], valueAt(points[i]), 1e-4) << "point " << i;
        break;
      case Oracle::LinearUpToShift:
        for (std::size_t i = 0; i < points.size(); ++i)
          EXPECT_NEAR(out.values[i] - valueAt(points[i]), out.values[0] - valueAt(points[0]), 1e-3)
              << "point " << i;
        break;
      case Oracle::AsRead:
        EXPECT_GE(in.values.size(), out.values.size());
        if (in.values.size() < out.values.size()) break;
        for (std::size_t i = 0; i < out.values.size(); ++i)
          EXPECT_EQ(out.values[i], in.values[i]) << "point " << i;
        break;
    }
  }
}

TEST(CurveAttributes, AreWrittenToRawAndSaidWhenNotCarriedOrAbsent) {
  TempDir dir;
  writeFixture(dir, "a.ucf");
  const std::vector<Level> plain = fixtureLevels(Point(1, 1, 1));
  writeText(dir, "p.ucf", ucfText(plain));

  // A chain of words ends with the values it began with, in file order.
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "a.ucf", "b.ucf"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "b.ucf", "c.ucf"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-ucf2raw", "c.ucf", "c.raw"}).status, 0);
  const std::vector<float> raw = readFloats(dir, "c.raw");
  const std::vector<float> began = valuesOf(allPoints(fixtureLevels()));
  ASSERT_EQ(raw.size(), began.size());
  for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_NEAR(raw[i], began[i], 1e-5) << i;

  // A set without attributes is written as before, bytes and all.
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "p.ucf", "q.ucf"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "q.ucf", "p2.ucf"}).status, 0);
  EXPECT_EQ(readText(dir, "p2.ucf"), readText(dir, "p.ucf"));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> said = {
      {{"-combine_curves", "a.ucf", "p.ucf", "o.ucf"},
       "curve file p.ucf has no attributes: the attributes are not carried to o.ucf\n"},
      {{"-average_ucf", "a.ucf", "p.ucf", "o.ucf"},
       "curve file p.ucf has no attributes: the attributes are not carried to o.ucf\n"},
      {{"-ucf2raw", "p.ucf", "o.raw"},
       "curve file p.ucf holds no attributes: o.raw is all zeros\n"},
  };
  for (const Case& c : said) {
    SCOPED_TRACE(join(c.args));
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(readCurves(dir, "o.ucf").values.empty());
}

TEST(CurveRings, WordsThatJoinRingsRefuseLevelsOfOtherLengths) {
  struct Case {
    std::vector<std::string> args;
    std::string lastLine;
  };
  const std::string uneven =
      "curve file u.ucf is not a set of rings of equal length: level 1 holds 24 points where "
      "level 0 holds 8";
  const std::vector<Case> cases = {
      {{"-regular_ucf2mesh", "u.ucf", "o.m"}, uneven},
      {{"-regular_ucf2mesh", "two.ucf", "o.m"},
       "curve file two.ucf is not a set of rings of equal length: level 0 holds 2 contours "
       "where one is needed"},
      {{"-average_ucf", "e.ucf", "u.ucf", "o.ucf"},
       "curve file u.ucf differs from e.ucf at level 1: 24 points in 1 contours where e.ucf has "
       "24 in 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    expectRefusedWithLastLine(
        [](const TempDir& dir) {
          // Levels of 8, 24 and 8 points, as the level interpolation makes them.
          writeText(dir, "u.ucf",
                    ucfText({{circle(8, 2, 0)}, {circle(24, 2, 1)}, {circle(8, 2, 2)}}));
          writeText(dir, "e.ucf",
                    ucfText({{circle(8, 2, 0)},
                             {circle(8, 2, 1), circle(8, 3, 1), circle(8, 4, 1)},
                             {circle(8, 2, 2)}}));
          // Two levels, so that the run reaches the count of contours.
          writeText(dir, "two.ucf",
                    ucfText({{circle(8, 2, 0), circle(8, 3, 0)}, {circle(8, 2, 1)}}));
        },
        c.args, c.lastLine);
  }
}

TEST(CurveRings, RingsOfEqualLengthStillMakeTheirMesh) {
  TempDir dir;
  writeText(dir, "e.ucf", ucfText({{circle(8, 2, 0)}, {circle(8, 2, 1)}, {circle(8, 2, 2)}}));
  const RunResult r = gyrant(dir, {"-regular_ucf2mesh", "e.ucf", "o.m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(vertexPoints(dir, "o.m").size(), 24u);
}

}  // namespace

}  // namespace curveAttributeCarryTest
