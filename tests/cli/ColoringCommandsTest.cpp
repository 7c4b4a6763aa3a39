// End-to-end tests of the colouring commands: the colour each ramp gives at
// hand-picked values, which way the colour reaches the trait string, and
// the options of -color_hot_cold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"

namespace coloringCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

std::string tetraWith(const std::vector<std::string>& strings) {
  return meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                  {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}, strings);
}

std::vector<std::string> colours(const std::vector<Point>& rgbs) {
  std::vector<std::string> out;
  for (const Point& c : rgbs) out.push_back(rgb(c.x, c.y, c.z));
  return out;
}

std::vector<std::string> stringsOf(const TempDir& dir, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& entry : vertexStrings(dir, name)) out.push_back(entry.second);
  return out;
}

TEST(ColorSolid, SetsTheRgbItemAndKeepsTheOthers) {
  TempDir dir;
  writeText(dir, "in.m", tetraWith({"mark=(1)", "", "rgb=(0 0 0) a=(2)", ""}));
  const RunResult r = gyrant(dir, {"-color_solid", "in.m", "0.1", "0.2", "0.3", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(stringsOf(dir, "out.m"),
            (std::vector<std::string>{"rgb=(0.1 0.2 0.3) mark=(1)", "rgb=(0.1 0.2 0.3)",
                                      "rgb=(0.1 0.2 0.3) a=(2)", "rgb=(0.1 0.2 0.3)"}));
}

struct RampCase {
  const char* name;
  const char* word;
  std::vector<float> values;      // one per tetrahedron vertex
  std::vector<std::string> cuts;  // optional cutoffs
  std::vector<Point> colours;
};

// The replacing ramps: each vertex string becomes its colour alone.
TEST(ColorRamps, EachValueGetsTheColourOfItsPlaceOnTheRamp) {
  const std::vector<RampCase> cases = {
      {"attribute, own range",
       "-color_attribute",
       {0, 1, 2, 0.5f},
       {},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0}}},
      {"attribute2 swaps red and blue",
       "-color_attribute2",
       {0, 1, 2, 0.5f},
       {},
       {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0.5, 0.5}}},
      {"attribute, cutoffs",
       "-color_attribute",
       {2, -1, 0.5f, 0.25f},
       {"0", "1"},
       {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0}}},
      {"attribute, without cutoffs the data's range",
       "-color_attribute",
       {0, 1, 2, 0.5f},
       {},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0}}},
      {"attribute, constant data is green",
       "-color_attribute",
       {3, 3, 3, 3},
       {},
       {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
      // Without cutoffs the bottom tenth of the range falls below the ramp.
      {"hot2, own range",
       "-color_hot2",
       {0, 10, 5, 0.5f},
       {},
       {{0.4, 0.4, 0.4}, {1, 1, 1}, {0.25 + 0.75 * 4 / 9, 0, 0}, {0.4, 0.4, 0.4}}},
      {"hot2, cutoffs",
       "-color_hot2",
       {0, 10, 5, 0.5f},
       {"0", "10"},
       {{0.25, 0, 0}, {1, 1, 1}, {0.625, 0, 0}, {0.2875, 0, 0}}},
      {"hot, own range",
       "-color_hot",
       {0, 1, 2, 4},
       {},
       {{0.5, 0.25, 0}, {1, 0, 0}, {1, 0.5, 0}, {1, 1, 1}}},
      {"hot, below and above the cutoffs",
       "-color_hot",
       {-1, 5, 1.999f, 3.5f},
       {"0", "4"},
       {{0.4, 0.4, 0.4}, {1, 1, 1}, {1, 0.5 * 0.999f, 0}, {1, 1, 0.5}}},
      // Green goes on rising through the third quarter (to yellow), then
      // blue through the last (to white).
      {"hot, the third quarter continues the second, the last runs to white",
       "-color_hot",
       {2.5f, 3.5f, 4, 1.5f},
       {"0", "4"},
       {{1, 0.75, 0}, {1, 1, 0.5}, {1, 1, 1}, {1, 0.25, 0}}},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "in.m", tetraWith({"a=(1)", "rgb=(1 1 1) b=(2)", "", "c=(3)"}));
    writeFloats(dir, "data.raw", c.values);
    std::vector<std::string> args = {c.word, "in.m", "data.raw", "out.m"};
    args.insert(args.end(), c.cuts.begin(), c.cuts.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "count = 4\n");
    EXPECT_EQ(stringsOf(dir, "out.m"), colours(c.colours));
  }
}

// Every ramp gives each value of its range a colour of its own: along a
// linear ramp of values in steps of 1/256 of the range (so that values a
// quarter or a half of the range apart are among them), any two values'
// colours lie apart by at least a tenth of the values' distance over the
// range. The hot-cold ramps are given thresholds of 0, so that no value but
// 0 falls in the background band between them.
TEST(ColorRamps, EveryValueOfTheRangeHasAColourOfItsOwn) {
  struct Case {
    const char* word;
    double lo, hi;
    std::vector<std::string> thresholds;
  };
  const Case cases[] = {{"-color_hot", 0, 1, {}},
                        {"-color_hot2", 0, 1, {}},
                        {"-color_hot_cold", -1, 1, {"0", "0"}},
                        {"-color_attribute", 0, 1, {}},
                        {"-color_attribute2", 0, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeSphere(dir, "in.m", 8, true);  // 258 vertices
    const int n = 258;
    std::vector<float> values(n);
    for (int i = 0; i < n; ++i)
      values[i] = static_cast<float>(c.lo + (c.hi - c.lo) * std::min(i, 256) / 256);
    writeFloats(dir, "data.raw", values);
    std::vector<std::string> args = {c.word,  "in.m",       "data.raw",
                                     "out.m", number(c.lo), number(c.hi)};
    args.insert(args.end(), c.thresholds.begin(), c.thresholds.end());
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Point> rgbs;
    for (const auto& entry : vertexStrings(dir, "out.m")) {
      Point p;
      ASSERT_EQ(std::sscanf(entry.second.c_str(), "rgb=(%lf %lf %lf)", &p.x, &p.y, &p.z), 3)
          << entry.second;
      rgbs.push_back(p);
    }
    ASSERT_EQ(rgbs.size(), values.size());
    int close = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const double apart = std::fabs(values[i] - values[j]) / (c.hi - c.lo);
        const Point d = rgbs[i] - rgbs[j];
        if (apart > 0 && std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) < 0.1 * apart &&
            close++ < 3)
          ADD_FAILURE() << values[i] << " and " << values[j] << " get (" << rgbs[i].x << ", "
                        << rgbs[i].y << ", " << rgbs[i].z << ") and (" << rgbs[j].x << ", "
                        << rgbs[j].y << ", " << rgbs[j].z << ")";
      }
    EXPECT_EQ(close, 0);
  }
}

TEST(ColorRamps, ConstantDataWithoutCutoffsLeavesTheHotRampsUncoloured) {
  for (const char* word : {"-color_hot", "-color_hot2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeText(dir, "in.m", tetraWith({"a=(1)", "", "", ""}));
    writeFloats(dir, "data.raw", {2, 2, 2, 2});
    ASSERT_EQ(gyrant(dir, {word, "in.m", "data.raw", "out.m"}).status, 0);
    EXPECT_EQ(stringsOf(dir, "out.m"), (std::vector<std::string>{"a=(1)", "", "", ""}));
  }
}

TEST(ColorRamps, UsageOnlyWithoutArgumentsElseTheMissingInputIsReported) {
  for (const char* word : {"-color_attribute", "-color_attribute2", "-color_hot2", "-color_hot"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeText(dir, "in.m", kTetra);
    const RunResult r = gyrant(dir, {word, "in.m", "data.raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("count"), std::string::npos);
    EXPECT_NE(r.out.find("[reference mesh].m [input data].raw [output mesh].m"), std::string::npos)
        << r.out;
  }
}

// The cube's vertices carry data spread over [-2, 4].
const std::vector<float> kSigned = {4, 2, 0, -2, -1, -0.5f, 1, 3};

struct HotColdCase {
  const char* name;
  std::vector<std::string> extra;
  std::string printed;
  std::vector<Point> colours;
};

// The colours themselves are tested on the colouring routine
// (tests/mesh/HotColdColoursTest.cpp); these runs check that each option
// and the positional range reach it.
TEST(ColorHotCold, OptionsAndPositionalRangeReachTheColouring) {
  const Point bg(0.5, 0.5, 0.5);
  const Point mask(1.0, 0.1, 0.6);
  const std::string ownRange =
      "count = 8\nmin, max = -2.000000 4.000000\npos cutoff, neg cutoff:  0.400000 -0.200000\n";
  const std::vector<Point> plain = {{1, 1, 1},      {0.625, 0, 0},    bg,
                                    {0, 1, 0},      {0, 0, 1},        {0, 0, 0.34375},
                                    {0.4375, 0, 0}, {0.8125, 0.75, 0}};
  std::vector<Point> blended = plain;
  blended[1] = Point(0.8125, 0.05, 0.3);
  blended[2] = mask;
  std::vector<Point> otherMaskOnBackground = plain;
  otherMaskOnBackground[1] = Point(0, 0, 1);
  otherMaskOnBackground[2] = Point(0, 0, 1);
  std::vector<Point> backgrounded = plain;
  backgrounded[2] = Point(0.1, 0.2, 0.3);
  const std::string fullRange =
      "count = 8\nmin, max = -4.000000 4.000000\npos cutoff, neg cutoff:  1.000000 -1.000000\n";
  const std::vector<Point> fullRangeColours = {{1, 1, 1}, {0.5, 0, 0}, bg, {0, 0, 0.375},
                                               bg,        bg,          bg, {0.75, 0.5, 0}};
  const std::vector<HotColdCase> cases = {
      {"own range", {}, ownRange, plain},
      {"blended mask", {"-mask", "mask.raw", "-blend_mask"}, ownRange, blended},
      {"mask colour",
       {"-mask_rgb", "0", "0", "1", "-mask", "mask.raw"},
       ownRange,
       otherMaskOnBackground},
      {"background", {"-backgrnd_rgb", "0.1", "0.2", "0.3"}, ownRange, backgrounded},
      {"full range between thresholds and cutoffs",
       {"-4", "4", "-1", "1", "-full_range"},
       fullRange,
       fullRangeColours},
      // Between the thresholds the background, whichever its colour.
      {"background between the thresholds",
       {"-4", "4", "-1", "1", "-backgrnd_rgb", "0.1", "0.2", "0.3"},
       fullRange,
       {{1, 1, 1},
        {0.625, 0, 0},
        {0.1, 0.2, 0.3},
        {0, 0, 1},
        {0.1, 0.2, 0.3},
        {0.1, 0.2, 0.3},
        {0.1, 0.2, 0.3},
        {0.8125, 0.75, 0}}},
      // Each place an option stands counts its words out of the positional
      // ones, and the last value given counts.
      {"repeated options",
       {"-4", "4", "-1", "1", "-full_range", "-full_range"},
       fullRange,
       fullRangeColours},
      {"last background",
       {"-backgrnd_rgb", "0.9", "0.9", "0.9", "-backgrnd_rgb", "0.1", "0.2", "0.3"},
       ownRange,
       backgrounded},
  };
  for (const HotColdCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "in.m", cubeText());
    writeFloats(dir, "data.raw", kSigned);
    writeFloats(dir, "mask.raw", {0, 1, 1, 0, 0, 0, 0, 0});
    std::vector<std::string> args = {"-color_hot_cold", "in.m", "data.raw", "out.m"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed);
    EXPECT_EQ(stringsOf(dir, "out.m"), colours(c.colours));
  }
}

TEST(ColorHotCold, UnopenableMaskOrMissingOptionValueEndsTheRun) {
  TempDir dir;
  writeText(dir, "in.m", cubeText());
  writeFloats(dir, "data.raw", kSigned);
  RunResult r = gyrant(dir, {"-color_hot_cold", "in.m", "data.raw", "out.m", "-mask", "no.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("can't open file no.raw: No such file or directory\n"), std::string::npos)
      << r.out;
  r = gyrant(dir, {"-color_hot_cold", "in.m", "data.raw", "out.m", "-mask_rgb", "1", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-color_hot_cold [reference mesh].m"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(ColorLabelsRandom, TruncatedLabelsPickPaletteEntriesFromTheSmallest) {
  struct Case {
    std::vector<float> labels;
    std::vector<std::string> strings;
  };
  const std::vector<Case> cases = {
      {{2.9f, 2.1f, 3.5f, -0.5f},
       {"rgb=(0.54 0.86 0.94) mark=(1)", "rgb=(0.54 0.86 0.94)", "rgb=(0.71 1.09 1.06)",
        "rgb=(0.2 0.4 0.7)"}},
      // Components wrap at 2.
      {{-7, 4, -6, -7},
       {"rgb=(0.2 0.4 0.7) mark=(1)", "rgb=(0.07 0.93 0.02)", "rgb=(0.37 0.63 0.82)",
        "rgb=(0.2 0.4 0.7)"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeText(dir, "in.m", tetraWith({"mark=(1)", "", "", ""}));
    writeFloats(dir, "labels.raw", c.labels);
    const RunResult r = gyrant(dir, {"-color_labels_random", "in.m", "labels.raw", "out.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(stringsOf(dir, "out.m"), c.strings);
  }
}

TEST(ColorLabelsRandom, ALabelOutsideTheIntegersEndsTheRun) {
  TempDir dir;
  writeText(dir, "in.m", kTetra);
  writeFloats(dir, "labels.raw", {1, 3e9f, 0, 0});
  const RunResult r = gyrant(dir, {"-color_labels_random", "in.m", "labels.raw", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -color_labels_random: labels.raw: label 2 is not an integer in range\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(ColorPvals, RedGreenBlueOverZeroToTheLargestPvalue) {
  struct Case {
    std::vector<std::string> extra;
    std::vector<Point> colours;
  };
  const std::vector<Case> cases = {
      {{}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}}},
      {{"0.2"}, {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeText(dir, "in.m", tetraWith({"a=(1)", "", "", ""}));
    // The header is longer than any fixed line buffer and holds numbers.
    writeText(dir, "p.txt", "uncorrected p 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n0 0.05\n0.1\n0.2\n");
    std::vector<std::string> args = {"-color_pvals", "in.m", "p.txt", "out.m"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(stringsOf(dir, "out.m"), colours(c.colours));
  }
}

// Too few values is told with both files and both counts, and that the first
// line was taken as a header: a file of exactly one value a vertex but no
// header line is one short.
TEST(ColorPvals, FewerPvaluesThanVerticesWritesNothing) {
  struct Case {
    const char* text;
    int values;
  };
  for (const Case& c : {Case{"header\n0.01 0.02 0.03\n", 3}, Case{"0.01\n0.02\n0.03\n0.04\n", 3},
                        Case{"0.01 0.02 0.03 0.04\n", 0}}) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    writeText(dir, "in.m", kTetra);
    writeText(dir, "p.txt", c.text);
    const RunResult r = gyrant(dir, {"-color_pvals", "in.m", "p.txt", "out.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("number of atlas verts is greater than entries in the p-value file: "
                         "in.m has 4 vertices, p.txt " +
                         std::to_string(c.values) +
                         " values after its first line, which is a header and not read\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

TEST(ColorDisplacement, ColoursTheStandardByDisplacementOverTheLargest) {
  TempDir dir;
  writeText(dir, "std.m", cubeText(1.0, Point(0, 0, 0), std::vector<std::string>(8, "x=(1)")));
  std::string moved = cubeText();
  moved.replace(moved.find("Vertex 7 1 1 1"), 14, "Vertex 7 1 1 2");
  moved.replace(moved.find("Vertex 2 1 0 0"), 14, "Vertex 2 1.5 0 0");
  writeText(dir, "moved.m", moved);
  RunResult r = gyrant(dir, {"-color_displacement", "std.m", "moved.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "minmax: 0.000000 1.000000\n");
  std::vector<Point> want(8, Point(0, 1, 0));
  want[6] = Point(1, 0, 0);
  want[1] = Point(0.5, 0.5, 0);
  EXPECT_EQ(stringsOf(dir, "out.m"), colours(want));
  // The standard's own positions are written.
  auto points = vertexPoints(dir, "out.m");
  expectNear(points[7], Point(1, 1, 1), 0);

  r = gyrant(dir, {"-color_displacement", "std.m", "std.m", "self.m"});
  EXPECT_EQ(r.out, "minmax: 0.000000 0.000000\n");
  EXPECT_EQ(stringsOf(dir, "self.m"), colours(std::vector<Point>(8, Point(0, 1, 0))));

  writeText(dir, "tetra.m", kTetra);
  r = gyrant(dir, {"-color_displacement", "tetra.m", "std.m", "bad.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -color_displacement: argument 1 (standard mesh) 'tetra.m' has 4 vertices and "
            "argument 2 (displaced mesh) 'std.m' 8: meshes compared vertex by vertex must share "
            "their vertex ids and faces\n");
  EXPECT_FALSE(exists(dir, "bad.m"));
}

}  // namespace

}  // namespace coloringCommandsTest
