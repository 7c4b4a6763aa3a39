// End-to-end tests of the averaging commands: means of positions, colours and
// curve points over a few small inputs, distance statistics of curve sets
// and the corresponding point lists of two meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"

namespace averagingCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

TEST(Average, MeanPositionsFillMarksAndTheMeanCentre) {
  {
    SCOPED_TRACE("a mesh with itself");
    TempDir dir;
    writeText(dir, "a.m", cubeText(1.0, Point(0, 0, 0), {"rgb=(1 1 1)"}));
    EXPECT_EQ(gyrant(dir, {"-average", "a.m", "a.m", "o.m"}).status, 0);
    const std::map<int, Point> points = vertexPoints(dir, "o.m");
    // Vertex ids start at 1 and the corner table at 0, hence k + 1 here and in the later loops.
    for (int k = 0; k < 8; ++k) expectNear(points.at(k + 1), cubeCorners()[k]);
    // Without a centre the strings stay as read.
    EXPECT_EQ(vertexStrings(dir, "o.m").at(1), "rgb=(1 1 1)");
  }
  {
    SCOPED_TRACE("three cubes with centres and one fill mark");
    TempDir dir;
    // Each centre component has the mean 2 over the three files, for example (1 + 3 + 2) / 3 for
    // the first and (4 + 0 + 2) / 3 for the last. The x item is there to show that it does not
    // survive.
    writeText(dir, "a.m", cubeText(1.0, Point(0, 0, 0), {"center=(1 2 3 4) x=(1)"}));
    writeText(dir, "b.m", cubeText(2.0, Point(0, 0, 0), {"center=(3 2 1 0)", "", "fill()"}));
    writeText(dir, "c.m", cubeText(3.0, Point(3, 3, 3), {"center=(2 2 2 2)", "", "", "y fill"}));
    EXPECT_EQ(gyrant(dir, {"-average", "a.m", "b.m", "c.m", "o.m"}).status, 0);
    const std::map<int, Point> points = vertexPoints(dir, "o.m");
    // The cubes have sizes 1, 2 and 3, so the mean size is 2. Only the third is moved, by 3 along
    // each axis, which leaves a mean shift of 1.
    for (int k = 0; k < 8; ++k)
      expectNear(points.at(k + 1), cubeCorners()[k] * 2.0 + Point(1, 1, 1));
    const std::map<int, std::string> strings = vertexStrings(dir, "o.m");
    // Once centres are averaged the string is written anew: a leading space, six decimals, and no
    // x item.
    EXPECT_EQ(strings.at(1), " center=(2.000000 2.000000 2.000000 2.000000)");
    EXPECT_EQ(strings.at(2), "");
    // A fill mark in a single input is enough. Vertex 3 has it from b.m and vertex 4 from c.m,
    // where "y fill" comes out as plain "fill()".
    EXPECT_EQ(strings.at(3), "fill()");
    EXPECT_EQ(strings.at(4), "fill()");
    EXPECT_EQ(strings.at(5), "");
  }
  const auto larger = [](const TempDir& dir) {
    writeText(dir, "tetra.m", kTetra);
    writeText(dir, "cube.m", cubeText());
  };
  expectRefusedWithLastLine(larger, {"-average", "tetra.m", "cube.m", "o.m"},
                            "gyrant -average: argument 1 (input mesh) 'tetra.m' has 4 vertices "
                            "and argument 2 (input mesh) 'cube.m' 8: meshes compared vertex by "
                            "vertex must share their vertex ids and faces");
  expectUnreadableMeshRefused(larger, {"-average", "tetra.m", "missing.m", "o.m"});
}

TEST(AverageColor, MeanColoursOnTheShapesPositions) {
  TempDir dir;
  writeText(dir, "shape.m", cubeText(5.0));
  const std::vector<std::string> red(8, "rgb=(1 0 0.5)");
  std::vector<std::string> blue(8, "x=(2) rgb=(0 0 1)");
  // This replaces the whole string of vertex 8, so one vertex has a mean that differs from the
  // others.
  blue[7] = "rgb=(0 1 0)";
  writeText(dir, "red.m", cubeText(1.0, Point(0, 0, 0), red));
  writeText(dir, "blue.m", cubeText(1.0, Point(0, 0, 0), blue));
  EXPECT_EQ(gyrant(dir, {"-averagecolor", "shape.m", "red.m", "blue.m", "o.m"}).status, 0);
  const std::map<int, std::string> strings = vertexStrings(dir, "o.m");
  // Red (1 0 0.5) and blue (0 0 1) give (0.5 0 0.75). The x item of the blue mesh is not carried
  // over.
  EXPECT_EQ(strings.at(1), "rgb=(0.5 0 0.75)");
  EXPECT_EQ(strings.at(8), "rgb=(0.5 0.5 0.25)");
  // The corner lies at 5, as in shape.m. The coloured meshes have it at 1, so their positions play
  // no part in the result.
  expectNear(vertexPoints(dir, "o.m").at(7), Point(5, 5, 5));

  // Every vertex of cube.m has a colour, so in the last refusal plain.m is the only mesh that can
  // be at fault.
  const auto inputs = [](const TempDir& d) {
    writeText(d, "tetra.m", kTetra);
    writeText(d, "cube.m",
              cubeText(1.0, Point(0, 0, 0), std::vector<std::string>(8, "rgb=(1 1 1)")));
    writeText(d, "plain.m", cubeText());
  };
  expectRefusedWithLastErrorLine(inputs, {"-averagecolor", "tetra.m", "cube.m", "cube.m", "o.m"},
                                 "argument 1 (average shape) 'tetra.m' has 4 vertices and "
                                 "argument 2 (coloured mesh) 'cube.m' 8: meshes compared vertex "
                                 "by vertex must share their vertex ids and faces");
  // A vertex without a colour stops the command. It is not averaged as black.
  expectRefusedWithLastLine(inputs, {"-averagecolor", "cube.m", "cube.m", "plain.m", "o.m"},
                            "vertex 1 of plain.m has no rgb value");
}

// Level 0 has one contour of three points. Level 1 has a contour of a single point and one of two,
// which makes six points in all, the total the messages below refer to.
const std::vector<Level> kSet = {{segment(3, Point(0, 0, 0), Point(2, 0, 0))},
                                 {{{5, 5, 5}}, segment(2, Point(1, 1, 1), Point(1, 1, 3))}};

// The copy keeps the levels and contours of kSet and moves only the points, so it always matches
// kSet point for point.
std::vector<Level> shifted(Point by) {
  std::vector<Level> out = kSet;
  for (Level& l : out)
    for (Contour& c : l)
      for (Point& p : c) p = p + by;
  return out;
}

TEST(AverageUcf, MeanPointsInTheFirstSetsShape) {
  TempDir dir;
  writeText(dir, "a.ucf", ucfText(kSet, {}, 7, 8));
  // The mean of a point and the same point moved by (2, -4, 6) is the point moved by half of that,
  // (1, -2, 3).
  writeText(dir, "b.ucf", ucfText(shifted(Point(2, -4, 6))));
  const RunResult r = gyrant(dir, {"-average_ucf", "a.ucf", "b.ucf", "o.ucf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("curve set total points 6\ntotal curve sets: 2\n"), r.out.find("curve set"));
  const Curves out = readCurves(dir, "o.ucf");
  expectSamePoints(out.points(), allPoints(shifted(Point(1, -2, 3))));
  // The two contours of level 1 must stay apart. Comparing the flat list of points would not
  // notice if they were joined.
  EXPECT_EQ(out.levels[1].size(), 2u);
  // Only a.ucf was given the width 7, so the header is taken from the first set.
  EXPECT_EQ(out.width, 7);

  const auto inputs = [](const TempDir& d) {
    writeText(d, "a.ucf", ucfText(kSet));
    std::vector<Level> fewer = kSet;
    // Dropping the last contour of level 1 takes away its two points and leaves 4 of 6, with one
    // point in one contour on that level.
    fewer[1].pop_back();
    writeText(d, "fewer.ucf", ucfText(fewer));
    std::vector<Level> more = kSet;
    // The third level adds a seventh point. Too many points get another message than too few, so
    // both are tried.
    more.push_back({{{1, 1, 1}}});
    writeText(d, "more.ucf", ucfText(more));
  };
  expectRefusedWithLastErrorLine(inputs, {"-average_ucf", "a.ucf", "fewer.ucf", "o.ucf"},
                                 "curve set 3 has only 4 points, first entry: 6 points; "
                                 "fewer.ucf at level 1: 1 points in 1 contours where a.ucf has 3 "
                                 "in 2");
  expectRefusedWithLastErrorLine(inputs, {"-average_ucf", "a.ucf", "a.ucf", "more.ucf", "o.ucf"},
                                 "input curves have variable number of points, more.ucf: 7 "
                                 "points, first entry a.ucf: 6; at level 2: 1 points in 1 "
                                 "contours where a.ucf has 0 in 0");
}

TEST(CurveStats, MeanAndSampleDeviationOfTheDistancesPerPoint) {
  TempDir dir;
  writeText(dir, "ref.ucf", ucfText(kSet));
  // Distances 3, 5 and 10 from every reference point: mean 6, sample
  // deviation sqrt((9 + 1 + 16) / 2) = sqrt(13).
  writeText(dir, "a.ucf", ucfText(shifted(Point(3, 0, 0))));
  // The shifts (0, 3, 4) and (0, -6, 8) are sides of right triangles with whole hypotenuses, 5 and
  // 10, which keeps the mean exact.
  writeText(dir, "b.ucf", ucfText(shifted(Point(0, 3, 4))));
  writeText(dir, "c.ucf", ucfText(shifted(Point(0, -6, 8))));
  EXPECT_EQ(gyrant(dir, {"-curve_stats", "ref.ucf", "a.ucf", "b.ucf", "c.ucf", "o.ucf"}).status, 0);
  // The result has the shape of a curve set but holds statistics: for each reference point the
  // mean distance is in x, the deviation in y, and z is 0.
  expectSamePoints(readCurves(dir, "o.ucf").points(),
                   std::vector<Point>(6, Point(6, std::sqrt(13.0), 0)), 1e-5);

  // Two compared sets are the fewest allowed, as the sample deviation divides by their number less
  // one. All distances are 0 here, and so are both results.
  EXPECT_EQ(gyrant(dir, {"-curve_stats", "ref.ucf", "ref.ucf", "ref.ucf", "z.ucf"}).status, 0);
  expectSamePoints(readCurves(dir, "z.ucf").points(), std::vector<Point>(6, Point(0, 0, 0)));

  expectRefusedWithLastLine(
      [](const TempDir& d) {
        writeText(d, "ref.ucf", ucfText(kSet));
        // With only the first level written, level 1 is reported as having 0 points in 0 contours,
        // not as a missing level.
        writeText(d, "small.ucf", ucfText({kSet[0]}));
      },
      {"-curve_stats", "ref.ucf", "ref.ucf", "small.ucf", "o.ucf"},
      "curve file small.ucf differs from ref.ucf at level 1: 0 points in 0 contours where ref.ucf "
      "has 3 in 2");
}

// A line that holds everything but the second set of a word that compares
// or averages several says that, not that its output is missing: the one
// set given is not taken for the output.
TEST(CurveStats, ALineWithOneComparedSetSaysTwoAreNeeded) {
  struct Case {
    std::vector<std::string> args;
    std::string lacking;
  };
  const std::vector<Case> cases = {
      {{"-curve_stats", "ref.ucf", "one.ucf", "out.ucf"},
       "gyrant -curve_stats: at least two compared curve sets are needed, 1 given\n"},
      {{"-averagecolor", "shape.m", "one.m", "out.m"},
       "gyrant -averagecolor: at least two coloured meshes are needed, 1 given\n"},
      {{"-average_ucf", "one.ucf", "out.ucf"},
       "gyrant -average_ucf: at least two input curve sets are needed, 1 given\n"},
      // With nothing after the reference, the compared set is what is missing.
      {{"-curve_stats", "ref.ucf", "out.ucf"},
       "gyrant -curve_stats: argument 3 (compared curve set) is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeText(dir, "ref.ucf", ucfText(kSet));
    // The meshes named in the -averagecolor case are never written. Its exact error therefore also
    // shows that the arguments are counted before a file is opened.
    writeText(dir, "one.ucf", ucfText(kSet));
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    // The usage goes to standard output and the reason to standard error.
    EXPECT_TRUE(r.out.rfind("usage: ", 0) == 0) << r.out;
    EXPECT_EQ(r.err, c.lacking);
    EXPECT_FALSE(exists(dir, "out.ucf"));
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

TEST(PrintCommonLms, PairsOfPositionsWithoutFilledVertices) {
  TempDir dir;
  std::vector<std::string> strings(8, "");
  strings[2] = "fill()";
  writeText(dir, "a.m", cubeText(1.0, Point(0, 0, 0), strings));
  const Point shift(3, -1, 0.5);
  // The marks are on vertex 3 of a.m and vertex 5 of b.m, one written "fill()" and the other
  // "fill". A mark in either mesh takes the vertex out of both lists, so that equal lines still
  // form a pair.
  writeText(dir, "b.m", cubeText(2.0, shift, {"", "", "", "", "fill"}));
  // The text files follow the order of the meshes, so b.txt belongs to b.m although it is named
  // first.
  EXPECT_EQ(gyrant(dir, {"-print_common_lms", "b.m", "a.m", "b.txt", "a.txt"}).status, 0);
  // A pair for each vertex, the third and fifth left out.
  std::string want, wantB;
  // These are positions in the corner table, one less than the vertex ids: 2 and 4 are left out
  // for vertices 3 and 5.
  for (int k : {0, 1, 3, 5, 6, 7}) {
    const Point& p = cubeCorners()[k];
    want += fixed(p.x) + " " + fixed(p.y) + " " + fixed(p.z) + "\n";
    const Point q = p * 2.0 + shift;
    wantB += fixed(q.x) + " " + fixed(q.y) + " " + fixed(q.z) + "\n";
  }
  EXPECT_EQ(readText(dir, "a.txt"), want);
  EXPECT_EQ(readText(dir, "b.txt"), wantB);
}

}  // namespace

}  // namespace averagingCommandsTest
