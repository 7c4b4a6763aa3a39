// End-to-end tests of the curve file commands on curve sets of a few points,
// whose displacements, resampled points and conversions are known by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"

namespace curveFileCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Two levels: a three-point and a two-point contour, then a one-point one.
const std::vector<Level> kInput = {{{{1, 2, 3}, {4, 6, 3}, {0, 0, 0}}, {{1, 1, 1}, {2, 2, 2}}},
                                   {{{-1, 0.5, 2}}}};

// Works on a copy, so the shared kInput stays as it is for the other tests. Levels, contours and
// point order are kept; only the positions shift.
std::vector<Level> moved(const std::vector<Level>& levels, Point by) {
  std::vector<Level> out = levels;
  for (Level& l : out)
    for (Contour& c : l)
      for (Point& p : c) p = p + by;
  return out;
}

// The pair made here has the same shape, 6 points in contours of 3, 2 and 1, so input and standard
// match point for point. For the first point, (1, 2, 3) minus (-2, 2, 7) gives (3, 0, -4). The
// coordinates are small whole or half numbers, so the tests can compare the results exactly
// instead of within a tolerance.
void writeInputs(const TempDir& dir) {
  writeText(dir, "in.ucf", ucfText(kInput));
  // The standard lies (-3, 0, 4) away from every input point: displacement
  // (3, 0, -4), length 5.
  writeText(dir, "std.ucf", ucfText(moved(kInput, Point(-3, 0, 4))));
}

TEST(StoreDispUcf, LengthsVectorsAndComponentsOfTheDisplacementFromTheStandard) {
  const std::vector<Point> inputPoints = allPoints(kInput);
  const std::size_t n = inputPoints.size();
  {
    SCOPED_TRACE("-store_disp_ucf without a curve output");
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, {"-store_disp_ucf", "in.ucf", "std.ucf", "d.raw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFloats(dir, "d.raw"), std::vector<float>(n, 5.0f));
    // The whole listing is compared, so a curve file written without being asked for would fail
    // here.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"d.raw", "in.ucf", "std.ucf"}));
  }
  {
    SCOPED_TRACE("-store_disp_ucf with the input points and the lengths");
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, {"-store_disp_ucf", "in.ucf", "std.ucf", "d.raw", "o.ucf"});
    EXPECT_EQ(r.status, 0);
    const Curves out = readCurves(dir, "o.ucf");
    // This word keeps the input positions and puts the length, 5, in the fourth value. The next
    // block differs only in what it stores as positions.
    expectSamePoints(out.points(), inputPoints);
    EXPECT_EQ(out.values, std::vector<float>(n, 5.0f));
  }
  {
    SCOPED_TRACE("-store_disp_ucf2 with the displacement vectors");
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, {"-store_disp_ucf2", "in.ucf", "std.ucf", "d.raw", "o.ucf"});
    EXPECT_EQ(r.status, 0);
    const Curves out = readCurves(dir, "o.ucf");
    // The points of the output are the displacement vectors themselves, so all 6 are equal,
    // whatever the input position was.
    expectSamePoints(out.points(), std::vector<Point>(n, Point(3, 0, -4)));
    EXPECT_EQ(out.values, std::vector<float>(n, 5.0f));
  }
  {
    SCOPED_TRACE("-store_disp_ucf3 with three component files and no curve file");
    TempDir dir;
    writeInputs(dir);
    const RunResult r =
        gyrant(dir, {"-store_disp_ucf3", "in.ucf", "std.ucf", "x.raw", "y.raw", "z.raw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFloats(dir, "x.raw"), std::vector<float>(n, 3.0f));
    // Equality on floats takes -0.0 for 0.0, so this component, the one expected to be zero, is
    // compared through bits on both sides.
    EXPECT_EQ(bits(readFloats(dir, "y.raw")), bits(std::vector<float>(n, 0.0f)));
    EXPECT_EQ(readFloats(dir, "z.raw"), std::vector<float>(n, -4.0f));
    // The two inputs and the three component files make five; a curve file would be a sixth.
    EXPECT_EQ(entries(dir).size(), 5u);
  }
  {
    SCOPED_TRACE("identical sets give zeros");
    TempDir dir;
    writeInputs(dir);
    // The input serves as its own standard here, so each difference is exactly zero; std.ucf is
    // not read.
    EXPECT_EQ(gyrant(dir, {"-store_disp_ucf", "in.ucf", "in.ucf", "d.raw"}).status, 0);
    EXPECT_EQ(readFloats(dir, "d.raw"), std::vector<float>(n, 0.0f));
  }
}

// The line lacks only the z output. The exact match on standard output lets no usage line of the
// sibling words through, and the count of two entries shows that x.raw and y.raw were not created
// before the refusal.
TEST(StoreDispUcf, ThirdVariantWithFourArgumentsPrintsOnlyItsOwnLine) {
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-store_disp_ucf3", "in.ucf", "std.ucf", "x.raw", "y.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw "
            "[disp_y].raw [disp_z].raw\n");
  EXPECT_EQ(entries(dir).size(), 2u);
}

TEST(StoreDispUcf, RefusesOutputsThatCannotBeCreatedAndSmallerStandards) {
  expectOutputRefusedBeforeAnyWork(
      writeInputs, {"-store_disp_ucf", "in.ucf", "std.ucf", "no/d.raw"}, "no/d.raw");
  // The middle output is the bad one, so checking just the first output path would not be enough
  // to pass.
  expectOutputRefusedBeforeAnyWork(
      writeInputs, {"-store_disp_ucf3", "in.ucf", "std.ucf", "x.raw", "no/y.raw", "z.raw"},
      "no/y.raw");
  const auto smallStandard = [](const TempDir& dir) {
    writeText(dir, "in.ucf", ucfText(kInput));
    // Keeps level 0 with its 5 points and drops level 1. The sets therefore agree until level 1,
    // where the message reports 0 points in 0 contours against the input's 1 in 1.
    writeText(dir, "std.ucf", ucfText({kInput[0]}));
  };
  expectRefusedWithLastLine(
      smallStandard, {"-store_disp_ucf", "in.ucf", "std.ucf", "d.raw"},
      "curve file std.ucf differs from in.ucf at level 1: 0 points in 0 contours where in.ucf "
      "has 1 in 1");
}

TEST(CurveFileReaders, UnreadableAndMalformedCurveFilesEndTheRunWithStatusOne) {
  const auto inputs = [](const TempDir& dir) {
    writeText(dir, "in.ucf", ucfText(kInput));
    // The header keys are well formed and only the levels key is absent, so the run must get past
    // opening the file and fail on its content.
    writeText(dir, "bad.ucf",
              "<width=>\n1\n<height=>\n1\n<xrange=>\n0 1\n<yrange=>\n0 1\n"
              "<zrange=>\n0 1\n");
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Both kinds of failure go through -reverse_ucf. The -combine_curves case puts the missing file
  // second, after a readable one, so each input has to be checked and not just the first.
  const std::vector<Case> cases = {
      {{"-reverse_ucf", "missing.ucf", "o.ucf"},
       "error opening ucf file missing.ucf: No such file or directory"},
      {{"-reverse_ucf", "bad.ucf", "o.ucf"}, "invalid ucf file bad.ucf: no '<levels>' key found"},
      {{"-ucf2raw", "missing.ucf", "o.raw"},
       "error opening ucf file missing.ucf: No such file or directory"},
      {{"-combine_curves", "in.ucf", "missing.ucf", "o.ucf"},
       "error opening ucf file missing.ucf: No such file or directory"},
  };
  for (const Case& c : cases) expectRefusedWithLastLine(inputs, c.args, c.message);
}

TEST(UcfSetAttribute, AttachesTheRawValuesWithOrWithoutResampling) {
  {
    TempDir dir;
    writeText(dir, "in.ucf", ucfText(kInput));
    // One value for each of the 6 points, in file order across contours and levels.
    writeFloats(dir, "a.raw", {1, 2, 3, 4, 5, 6});
    const RunResult r = gyrant(dir, {"-ucf_set_attribute", "in.ucf", "a.raw", "o.ucf"});
    EXPECT_EQ(r.status, 0);
    const Curves out = readCurves(dir, "o.ucf");
    expectSamePoints(out.points(), allPoints(kInput));
    EXPECT_EQ(out.values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  }
  {
    // Bandwidth 2: the first contour of 5 points gets 4, at uniform arc length.
    TempDir dir;
    writeText(dir, "in.ucf", curveText(segment(5, Point(0, 0, 0), Point(3, 0, 0))));
    // The raw file must match the resampled curve, not the input: four values for four points. The
    // input points lie 0.75 apart on x from 0 to 3, the resampled ones at 0, 1, 2 and 3.
    writeFloats(dir, "a.raw", {7, 8, 9, 10});
    const RunResult r = gyrant(dir, {"-ucf_set_attribute", "in.ucf", "a.raw", "o.ucf", "2"});
    EXPECT_EQ(r.status, 0);
    const Curves out = readCurves(dir, "o.ucf");
    expectSamePoints(out.points(), segment(4, Point(0, 0, 0), Point(3, 0, 0)), 1e-5);
    EXPECT_EQ(out.values, (std::vector<float>{7, 8, 9, 10}));
  }
  const auto shortRaw = [](const TempDir& dir) {
    writeText(dir, "in.ucf", ucfText(kInput));
    // Three values are too few for the 6 points of the set, and the message must give both counts.
    writeFloats(dir, "a.raw", {1, 2, 3});
  };
  expectRefusedWithLastLine(shortRaw, {"-ucf_set_attribute", "in.ucf", "a.raw", "o.ucf"},
                            "array file a.raw holds 3 values, 6 needed");
}

TEST(Ucf2Raw, WritesTheFourthValuesInFileOrder) {
  TempDir dir;
  // A negative, a fraction and a large value are among the six, and each has to come back exactly
  // after passing through the text file.
  writeText(dir, "in.ucf", ucfText(kInput, {0.5f, -1, 2, 3, 4, 1e6f}));
  const RunResult r = gyrant(dir, {"-ucf2raw", "in.ucf", "o.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "total_points = 6\n");
  EXPECT_EQ(readFloats(dir, "o.raw"), (std::vector<float>{0.5f, -1, 2, 3, 4, 1e6f}));
}

// The regular sphere of bandwidth 2 written by the library, for the commands
// that read one.
void writeRegularSphere(const TempDir& dir, const std::string& name) {
  Tessary::Solid sphere;
  // The tests below rely on bandwidth 2 giving 16 vertices, which they read as 4 rings of 4.
  sphere.generate_regular_sphere(2, 0, 0);
  sphere.write(pathIn(dir, name).c_str());
}

TEST(Regular2Ucf, RingsOfTheRegularSphereBecomeLevels) {
  TempDir dir;
  writeRegularSphere(dir, "sphere.m");
  // The expected positions are read back from the written mesh, so they carry the same rounding to
  // text as the points the command reads.
  const std::map<int, Point> vertices = vertexPoints(dir, "sphere.m");
  std::vector<float> values;
  // Quarters from 0 to 3.75 are exact in a float, which allows the exact comparison of the values
  // at the end.
  for (int k = 0; k < 16; ++k) values.push_back(static_cast<float>(k) / 4);
  writeFloats(dir, "a.raw", values);
  const RunResult r = gyrant(dir, {"-regular2ucf", "2", "sphere.m", "o.ucf", "a.raw"});
  EXPECT_EQ(r.status, 0);
  // Pins just the first 21 characters of the progress output; what follows them is free to change.
  EXPECT_EQ(r.out.substr(0, 21), "bandwidth = 2\nread\nst");
  const Curves out = readCurves(dir, "o.ucf");
  ASSERT_EQ(out.levels.size(), 4u);
  for (int l = 0; l < 4; ++l) {
    ASSERT_EQ(out.levels[l].size(), 1u);
    ASSERT_EQ(out.levels[l][0].size(), 4u);
    // Vertex ids start at 1 and run along each ring, then on to the next. Point 3 of level 2 is
    // therefore vertex 4 * 2 + 3 + 1 = 12.
    for (int j = 0; j < 4; ++j) expectNear(out.levels[l][0][j], vertices.at(4 * l + j + 1));
  }
  EXPECT_EQ(out.values, values);
  // Width and height are both twice the bandwidth, the number of points in a ring and the number
  // of rings.
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 4);
}

TEST(RegularUcf2Mesh, StackedRingsBecomeATubeAndTheValuesARawFile) {
  std::vector<Level> rings;
  for (int l = 0; l < 3; ++l) rings.push_back({circle(4, 1.0, l)});
  {
    TempDir dir;
    writeText(dir, "rings.ucf", ucfText(rings));
    const RunResult r = gyrant(dir, {"-regular_ucf2mesh", "rings.ucf", "tube.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("I get thru vertices\nI get thru faces\nI get creating faces\n"),
              std::string::npos);
    const std::map<int, Point> points = vertexPoints(dir, "tube.m");
    ASSERT_EQ(points.size(), 12u);
    const std::vector<Point> want = allPoints(rings);
    // Vertices are numbered from 1 in the file order of the points, so point k of the stack is
    // vertex k + 1.
    for (int k = 0; k < 12; ++k) expectNear(points.at(k + 1), want[k]);
    // Three rings leave 2 gaps, each with 4 quads of 2 triangles: 2 * 4 * 2 = 16. Faces closing
    // the ends of the tube would raise the count.
    EXPECT_EQ(loadMesh(dir, "tube.m")->numFaces(), 16);
    // No raw file was named on this line, so none may appear; the next block names one.
    EXPECT_FALSE(exists(dir, "a.raw"));
  }
  {
    TempDir dir;
    std::vector<float> values;
    for (int k = 0; k < 12; ++k) values.push_back(k + 0.25f);
    writeText(dir, "rings.ucf", ucfText(rings, values));
    const RunResult r = gyrant(dir, {"-regular_ucf2mesh", "rings.ucf", "tube.m", "a.raw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFloats(dir, "a.raw"), values);
    EXPECT_EQ(vertexPoints(dir, "tube.m").size(), 12u);
  }
}

TEST(GeneralUcf2Mesh, VerticesTakeThePointsOfTheFirstContour) {
  Contour points;
  // Scaled and lifted corners differ from every corner of the cube, so a vertex left at its old
  // place would be noticed.
  for (const Point& p : cubeCorners()) points.push_back(p * 2.0 + Point(0, 0, 5));
  {
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    // The level holds a second contour of one point, (9, 9, 9), and there are nine values. The
    // eight vertices must ignore that point, while the raw file must still hold its value, the
    // ninth.
    writeText(dir, "c.ucf", ucfText({{points, {{9, 9, 9}}}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const RunResult r = gyrant(dir, {"-general_ucf2mesh", "c.ucf", "cube.m", "o.m", "a.raw"});
    EXPECT_EQ(r.status, 0);
    const std::map<int, Point> moved = vertexPoints(dir, "o.m");
    for (int k = 0; k < 8; ++k) expectNear(moved.at(k + 1), points[k]);
    EXPECT_EQ(readFloats(dir, "a.raw"), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  const auto shortCurve = [](const TempDir& dir) {
    writeText(dir, "cube.m", cubeText());
    // Seven points, one fewer than the cube has vertices, the nearest miss on the short side.
    writeText(dir, "c.ucf", curveText(segment(7, Point(0, 0, 0), Point(1, 1, 1))));
  };
  expectRefusedWithLastLine(shortCurve, {"-general_ucf2mesh", "c.ucf", "cube.m", "o.m", "a.raw"},
                            "the first contour of c.ucf has 7 points for the 8 vertices of cube.m");
}

TEST(General2Ucf, AllVerticesOrARangeBecomeOneCurve) {
  const std::vector<Point>& corners = cubeCorners();
  struct Case {
    std::vector<std::string> args;
    std::vector<Point> points;
  };
  // Vertex numbers count from 1 and both ends of the range are included, so 3 to 5 gives
  // corners[2] to corners[4]. A range of 4 to 4 is one point, and 7 to 8 reaches the last vertex.
  const std::vector<Case> cases = {
      {{"-general2ucf", "cube.m", "o.ucf"}, corners},
      {{"-general2ucf2", "cube.m", "o.ucf", "3", "5"}, {corners[2], corners[3], corners[4]}},
      {{"-general2ucf2", "cube.m", "o.ucf", "4", "4"}, {corners[3]}},
      {{"-general2ucf2", "cube.m", "o.ucf", "7", "8"}, {corners[6], corners[7]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 0);
    const Curves out = readCurves(dir, "o.ucf");
    ASSERT_EQ(out.levels.size(), 1u);
    expectSamePoints(out.points(), c.points);
  }
  {
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeFloats(dir, "a.raw", {8, 7, 6, 5, 4, 3, 2, 1});
    const RunResult r = gyrant(dir, {"-general2ucf", "cube.m", "o.ucf", "a.raw"});
    EXPECT_EQ(r.status, 0);
    // The first 32 characters cover the first vertex with its position and the start of the
    // second, enough to fix the format and the numbering from 1.
    EXPECT_EQ(r.out.substr(0, 32), "vert 1\nPoint: 0 0 0\nvert 2\nPoint");
    EXPECT_EQ(readCurves(dir, "o.ucf").values, (std::vector<float>{8, 7, 6, 5, 4, 3, 2, 1}));
  }
  // A range out of order, or with vertices the mesh lacks, is no curve of it.
  struct Refused {
    std::vector<std::string> args;
    std::string err;
  };
  // The first two refusals follow from the numbers alone. The third depends on the mesh: 7 exists
  // among the 8 vertices, so only the last vertex, 10, is at fault.
  const std::vector<Refused> refused = {
      {{"5", "4"},
       "gyrant -general2ucf2: argument 4 (last vertex) '4' must be at least first "
       "vertex, 5\n"},
      {{"-1", "4"}, "gyrant -general2ucf2: argument 3 (first vertex) '-1' must be at least 1\n"},
      {{"7", "10"}, "gyrant -general2ucf2: last vertex 10 is not among the 8 vertices of cube.m\n"},
  };
  for (const Refused& c : refused) {
    std::vector<std::string> args = {"-general2ucf2", "cube.m", "o.ucf"};
    // The bounds come after the word, the mesh and the output, which makes them arguments 3 and 4,
    // as the messages count them.
    args.insert(args.end(), c.args.begin(), c.args.end());
    expectRefusedBeforeAnyWork([](const TempDir& dir) { writeText(dir, "cube.m", cubeText()); },
                               args, c.err);
  }
}

TEST(CombineCurves, LevelsOfTheInputsFollowEachOtherUnderTheFirstHeader) {
  const std::vector<Level> a = {{segment(2, Point(0, 0, 0), Point(1, 0, 0))}};
  const std::vector<Level> b = {{segment(3, Point(0, 1, 0), Point(0, 2, 0))},
                                {segment(2, Point(5, 5, 5), Point(6, 6, 6)), {{7, 7, 7}}}};
  TempDir dir;
  // The width, height and ranges given here do not fit the two points of the curve. A header
  // worked out anew from the points would therefore fail the checks below.
  writeText(dir, "a.ucf", ucfText(a, {}, 3, 4, {-1, 2, -3, 4, -5, 6}));
  writeText(dir, "b.ucf", ucfText(b));
  // The same file is named twice, and its level must appear twice: 1 + 2 + 1 = 4 levels.
  const RunResult r = gyrant(dir, {"-combine_curves", "a.ucf", "b.ucf", "a.ucf", "o.ucf"});
  EXPECT_EQ(r.status, 0);
  const Curves out = readCurves(dir, "o.ucf");
  ASSERT_EQ(out.levels.size(), 4u);
  // Level 0 comes from a.ucf and levels 1 and 2 from b.ucf, so index 2 is the level with two
  // contours, which must stay together.
  EXPECT_EQ(out.levels[2].size(), 2u);
  std::vector<Level> want = a;
  want.insert(want.end(), b.begin(), b.end());
  want.insert(want.end(), a.begin(), a.end());
  expectSamePoints(out.points(), allPoints(want));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 4);
  EXPECT_EQ(out.range[2][1], 6.0f);
}

TEST(SelectIndividualCurve, ExtractsOneContourWithAHeaderOfItsOwnPoints) {
  TempDir dir;
  writeText(dir, "in.ucf", ucfText(kInput));
  const RunResult r = gyrant(dir, {"-select_individual_curve", "in.ucf", "0", "1", "o.ucf"});
  EXPECT_EQ(r.status, 0);
  const Curves out = readCurves(dir, "o.ucf");
  ASSERT_EQ(out.levels.size(), 1u);
  expectSamePoints(out.points(), kInput[0][1]);
  // The chosen contour runs from (1, 1, 1) to (2, 2, 2). The x range of the whole input is -1 to
  // 4, so a header copied from the input would fail here.
  EXPECT_EQ(out.range[0][0], 1.0f);
  EXPECT_EQ(out.range[0][1], 2.0f);
  EXPECT_EQ(out.range[2][1], 2.0f);

  // Level 1 has a single contour, number 0, so contour 1 is the first number past its end. The
  // same number is valid in level 0, which shows that the check is made for the level asked for.
  expectRefusedWithLastLine([](const TempDir& d) { writeText(d, "in.ucf", ucfText(kInput)); },
                            {"-select_individual_curve", "in.ucf", "1", "1", "o.ucf"},
                            "curve file in.ucf has no contour 1 in level 1");
}

Contour lineOfFive() { return segment(5, Point(0, 0, 0), Point(4, 0, 0)); }

TEST(ResampleUcf, WantedCountOrTheTargetsCountsAtUniformArcLength) {
  const Contour line = lineOfFive();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int points;
  };
  // The line is 4 long, so 5, 9, 3 and 7 points lie 1, 0.5, 2 and 2/3 apart. Each case has the
  // same two end points.
  const std::vector<Case> cases = {
      {"same count", {"-resample_ucf", "in.ucf", "5", "o.ucf"}, 5},
      {"more", {"-resample_ucf", "in.ucf", "9", "o.ucf"}, 9},
      {"fewer", {"-resample_ucf", "in.ucf", "3", "o.ucf"}, 3},
      {"target", {"-resample_ucf2", "in.ucf", "target.ucf", "o.ucf"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "in.ucf", curveText(line));
    // Only the number of points may be taken from the target. Its positions lie far from the input
    // line, so any use of them would show in the result.
    writeText(dir, "target.ucf", curveText(segment(7, Point(9, 9, 9), Point(1, 2, 3))));
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 0);
    expectSamePoints(readCurves(dir, "o.ucf").points(),
                     segment(c.points, Point(0, 0, 0), Point(4, 0, 0)), 1e-5);
  }
  // A target of another shape.
  expectRefusedWithLastErrorLine(
      [](const TempDir& dir) {
        writeText(dir, "in.ucf", curveText(lineOfFive()));
        writeText(dir, "target.ucf", ucfText(kInput));
      },
      {"-resample_ucf2", "in.ucf", "target.ucf", "o.ucf"},
      "error in resample: target ucf and resampled ucf have unequal level numbers: target.ucf "
      "has 2, in.ucf 1");
}

TEST(SmoothUcf, EndsStayWithTheFirstWordAndMoveWithTheSecond) {
  // A zigzag: smoothing moves its interior points, and with free ends its
  // ends too.
  Contour zigzag;
  // The heights alternate between -1 at even and 1 at odd indices. Both ends and the middle point,
  // index 4, start at -1.
  for (int i = 0; i < 9; ++i) zigzag.emplace_back(i, (i % 2) ? 1.0 : -1.0, 0);
  for (const char* word : {"-smooth_ucf", "-smooth_ucf2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeText(dir, "in.ucf", curveText(zigzag));
    const RunResult r = gyrant(dir, {word, "in.ucf", "0.1", "5", "o.ucf"});
    EXPECT_EQ(r.status, 0);
    const std::vector<Point> out = readCurves(dir, "o.ucf").points();
    ASSERT_EQ(out.size(), zigzag.size());
    const bool fixedEnds = std::string(word) == "-smooth_ucf";
    // The test works both ways: the first word must leave the end exactly in place, and the second
    // must move it. The ends have whole coordinates, so the text files add no rounding.
    EXPECT_EQ((out.front() - zigzag.front()).norm() == 0.0, fixedEnds);
    EXPECT_EQ((out.back() - zigzag.back()).norm() == 0.0, fixedEnds);
    // The middle point started at height -1, so any value strictly inside -1 to 1 shows that it
    // was drawn towards its neighbours.
    EXPECT_LT(std::fabs(out[4].y), 1.0);
  }
}

// Sum of the angles between consecutive segments of a contour.
double totalTurning(const Contour& p) {
  // A straight line sums to 0 and a single right angle to pi / 2. The loop needs a point on both
  // sides, so contours of fewer than three points give 0, and the join from last point to first is
  // not counted.
  double sum = 0;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    const Point a = p[i] - p[i - 1], b = p[i + 1] - p[i];
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN, hence the clamp. The
    // order of the arguments matters too: a zero-length segment makes the quotient NaN, std::min
    // then returns its first argument, 1.0, and the point adds no angle.
    sum += std::acos(std::max(-1.0, std::min(1.0, (a * b) / (a.norm() * b.norm()))));
  }
  return sum;
}

// Measures the open curve, without a closing segment; an empty or one-point contour has length 0.
double length(const Contour& p) {
  double sum = 0;
  for (std::size_t i = 1; i < p.size(); ++i) sum += (p[i] - p[i - 1]).norm();
  return sum;
}

TEST(SmoothUcf, AHalfCircleStaysOnItsCircleWithinTheKnownShrinkageAndTurnsLess) {
  // A half circle of radius 10 in 30 points and a noisy ellipse arc: the
  // smoothed curve turns no more and is no longer than the input; the half
  // circle's points lie between radius 10 and 10 c^steps, c = 1 - step (1 -
  // cos t) / 2 for points t apart; -smooth_ucf keeps the ends where they
  // are, -smooth_ucf2 moves them, inside the circle.
  const int n = 30;
  // Thirty points leave 29 gaps over the half circle, so neighbours are pi / 29 apart, about 0.108
  // radians.
  const double t = M_PI / (n - 1);
  Contour arc, ellipse;
  for (int i = 0; i < n; ++i) {
    arc.emplace_back(10 * std::cos(i * t), 10 * std::sin(i * t), 0);
    const double a = 2 * M_PI * 0.97 * i / (n - 1);
    // The offset in x cycles through -0.2, 0 and 0.2, so the noise is the same on every run. The
    // arc covers 0.97 of a full turn and stays open, with two distinct ends.
    ellipse.emplace_back(12 * std::cos(a) + 0.2 * ((i * 7) % 3 - 1), 5 * std::sin(a), 0);
  }
  struct Case {
    const char* word;
    const char* step;
    const char* steps;
  };
  const std::vector<Case> cases = {{"-smooth_ucf", "0.5", "1"},
                                   {"-smooth_ucf", "1", "5"},
                                   {"-smooth_ucf2", "0.5", "1"},
                                   {"-smooth_ucf2", "0.3", "40"}};
  for (const Case& c : cases) {
    for (const Contour* curve : {&arc, &ellipse}) {
      SCOPED_TRACE(std::string(c.word) + " " + c.step + " " + c.steps);
      TempDir dir;
      writeText(dir, "in.ucf", curveText(*curve));
      ASSERT_EQ(gyrant(dir, {c.word, "in.ucf", c.step, c.steps, "o.ucf"}).status, 0);
      // The input is read back from its file so that both curves have been through text; the exact
      // comparison of the ends below depends on it.
      const Contour in = readCurves(dir, "in.ucf").points();
      const Contour out = readCurves(dir, "o.ucf").points();
      ASSERT_EQ(out.size(), in.size());
      EXPECT_LE(totalTurning(out), totalTurning(in) + 1e-4);
      EXPECT_LE(length(out), length(in) + 1e-4);
      const bool fixedEnds = std::string(c.word) == "-smooth_ucf";
      EXPECT_EQ((out.front() - in.front()).norm() == 0.0, fixedEnds);
      EXPECT_EQ((out.back() - in.back()).norm() == 0.0, fixedEnds);
      // The ellipse has no single radius, so only the checks on turning and length apply to it.
      if (curve != &arc) continue;
      // The mean of two neighbours on the circle lies at cos t times the radius, and a step moves
      // the point step / 2 of the way there. With step 0.5 the factor is about 0.99853, a radius
      // of 9.985 after one step; with step 0.3 and 40 steps the lower bound is about 9.654.
      const double shrink =
          std::pow(1 - std::stod(c.step) * (1 - std::cos(t)) / 2, std::stoi(c.steps));
      for (const Point& p : out) {
        EXPECT_GE(p.norm(), 10 * shrink - 1e-4);
        EXPECT_LE(p.norm(), 10 + 1e-4);
      }
      // One step moves every interior point in by exactly that factor.
      if (fixedEnds && std::string(c.steps) == "1") {
        // This holds for one step alone: each interior point still has both neighbours on the
        // circle. After that the fixed ends stay at radius 10 and the shrinkage is no longer the
        // same for all points.
        for (std::size_t i = 1; i + 1 < out.size(); ++i)
          EXPECT_NEAR(out[i].norm(), 10 * shrink, 1e-4) << i;
      }
    }
  }
}

// Covers both sides of the allowed range, with 0 itself refused. The upper end, 1, is accepted, as
// the half circle test runs with it.
TEST(SmoothUcf, AStepAboveOneIsRefused) {
  for (const char* word : {"-smooth_ucf", "-smooth_ucf2"})
    for (const char* step : {"1.5", "0", "-0.5"})
      expectRefusedBeforeAnyWork(
          [](const TempDir& dir) { writeText(dir, "c.ucf", curveText(lineOfFive())); },
          {word, "c.ucf", step, "100", "o.ucf"},
          std::string("argument 2 (step size) '") + step + "' must be above 0 and at most 1\n");
}

TEST(UcfInterpLevels, SmoothingStepsTurnTheContoursLessAndShortenThem) {
  // Two ellipses at heights 0 and 9: each contour interpolated between them
  // turns no more, and is no longer, after its smoothing steps than before.
  Contour low, high;
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * M_PI * i / 24;
    low.emplace_back(8 * std::cos(a), 4 * std::sin(a), 0);
    high.emplace_back(6 * std::cos(a) + 1, 5 * std::sin(a), 9);
  }
  TempDir dir;
  writeText(dir, "two.ucf", ucfText({{low}, {high}}));
  // Zero smoothing steps give the plain interpolation, the baseline for both smoothed runs.
  ASSERT_EQ(gyrant(dir, {"-ucf_interp_levels", "two.ucf", "3", "0", "raw.ucf"}).status, 0);
  for (const char* steps : {"5", "1000"}) {
    SCOPED_TRACE(steps);
    ASSERT_EQ(gyrant(dir, {"-ucf_interp_levels", "two.ucf", "3", steps, "o.ucf"}).status, 0);
    const Curves before = readCurves(dir, "raw.ucf"), after = readCurves(dir, "o.ucf");
    ASSERT_EQ(after.levels.size(), 4u);
    // Three intervals give four levels; 0 and 3 are the input ellipses, so only the two between
    // them are compared.
    for (std::size_t l : {1u, 2u}) {
      const Contour& a = before.levels[l][0];
      const Contour& b = after.levels[l][0];
      ASSERT_EQ(a.size(), b.size());
      EXPECT_LE(totalTurning(b), totalTurning(a) + 1e-4);
      EXPECT_LE(length(b), length(a) + 1e-4);
      // The levels lie at heights 3 and 6, a third and two thirds of 9. Smoothing within a contour
      // whose points share one height must not change that height.
      for (const Point& p : b) EXPECT_NEAR(p.z, 3.0 * l, 1e-4);
    }
  }
}

TEST(ReverseUcf, ReversesEveryContourAndTwiceIsTheIdentity) {
  TempDir dir;
  writeText(dir, "in.ucf", ucfText(kInput));
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "in.ucf", "r.ucf"}).status, 0);
  std::vector<Level> want = kInput;
  // Only the order of points inside a contour turns round; contours and levels keep their places.
  // The first contour becomes (0, 0, 0), (4, 6, 3), (1, 2, 3), and the one-point contour is
  // unchanged.
  for (Level& l : want)
    for (Contour& c : l) std::reverse(c.begin(), c.end());
  expectSamePoints(readCurves(dir, "r.ucf").points(), allPoints(want));
  ASSERT_EQ(gyrant(dir, {"-reverse_ucf", "r.ucf", "rr.ucf"}).status, 0);
  // The files are compared as text, so the header and the way numbers are written must survive
  // both runs as well as the points.
  EXPECT_EQ(readText(dir, "rr.ucf"), readText(dir, "in.ucf"));
}

TEST(UcfInterpLevels, ContoursBetweenLevelsLieBetweenThem) {
  // Two circles of radius 1 and 3, at heights 0 and 2: the contour halfway
  // lies at height 1 with radius 2.
  TempDir dir;
  writeText(dir, "in.ucf", ucfText({{circle(16, 1.0, 0.0)}, {circle(16, 3.0, 2.0)}}));
  const RunResult r = gyrant(dir, {"-ucf_interp_levels", "in.ucf", "2", "0", "o.ucf"});
  EXPECT_EQ(r.status, 0);
  const Curves out = readCurves(dir, "o.ucf");
  // Two intervals between two input levels add one contour, giving three levels with the new one
  // at index 1.
  ASSERT_EQ(out.levels.size(), 3u);
  ASSERT_FALSE(out.levels[1].empty());
  for (const Point& p : out.levels[1][0]) {
    EXPECT_NEAR(p.z, 1.0, 1e-5);
    EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 0.1);
  }
}

}  // namespace

}  // namespace curveFileCommandsTest
