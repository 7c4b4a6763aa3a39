// Hot-cold colouring: the colour each value takes under the default range,
// given cutoffs, a mask and the full-range ramp, on an eight-vertex mesh
// whose vertex i carries value i.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "mesh/HotColdColours.h"
#include "support/SmallMeshes.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace hotColdColoursTest {

namespace {

using Tessary::HotColdSettings;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

// Six decimals, so Point(0.625, 0, 0) gives "rgb=(0.625000 0.000000 0.000000)". Comparing this
// text hides rounding below the sixth decimal, but the format has to match the vertex string
// character for character.
std::string rgb(const Point& c) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "rgb=(%lf %lf %lf)", c.x, c.y, c.z);
  return buffer;
}

// Follows the order of the vertex tree, which the expected lists must share.
std::vector<std::string> strings(const Solid& mesh) {
  std::vector<std::string> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->string);
  return out;
}

// Writes the bare bytes of the floats, without a header or separators. The explicit length
// matters: 0.0f consists of zero bytes, at which a C string would end.
void writeFloats(const std::string& path, const std::vector<float>& values) {
  support::writeFile(path, std::string(reinterpret_cast<const char*>(values.data()),
                                       values.size() * sizeof(float)));
}

// Extremes of different size, -2 and 4, show that each sign is scaled by its own end of the range.
const std::vector<float> kSigned = {4, 2, 0, -2, -1, -0.5f, 1, 3};

TEST(HotColdColours, WarmAndColdRampsBackgroundAndMask) {
  const std::string maskPath = support::tempPath("mask.raw");
  // Marks entries 1 and 2, whose values are 2 and 0: one vertex with a ramp colour and one with
  // the background.
  writeFloats(maskPath, {0, 1, 1, 0, 0, 0, 0, 0});
  const Point bg(0.5, 0.5, 0.5);
  const Point mask(1.0, 0.1, 0.6);
  const std::string ownRange =
      "min, max = -2.000000 4.000000\npos cutoff, neg cutoff:  0.400000 -0.200000\n";
  // Positive values over [0, max] on the hot ramp, negative ones over
  // [min, 0] on the cold one, 0 as background.
  const std::vector<Point> plain = {{1, 1, 1},      {0.625, 0, 0},    bg,
                                    {0, 1, 0},      {0, 0, 1},        {0, 0, 0.34375},
                                    {0.4375, 0, 0}, {0.8125, 0.75, 0}};
  std::vector<Point> masked = plain;
  masked[1] = mask;
  masked[2] = mask;
  std::vector<Point> blended = plain;
  // Blending takes the mean of ramp and mask colour: (0.625 + 1) / 2 = 0.8125, 0.1 / 2 = 0.05 and
  // 0.6 / 2 = 0.3. The vertex with value 0 has no ramp colour and takes the mask colour unmixed.
  blended[1] = Point(0.8125, 0.05, 0.3);
  blended[2] = mask;
  std::vector<Point> backgrounded = plain;
  backgrounded[2] = Point(0.1, 0.2, 0.3);
  std::vector<Point> otherMask = plain;
  otherMask[1] = Point(0, 0, 1);
  otherMask[2] = Point(0, 0, 1);

  HotColdSettings withMask;
  withMask.maskPath = maskPath.c_str();
  HotColdSettings blend = withMask;
  blend.blendMask = true;
  HotColdSettings maskColour = withMask;
  maskColour.maskColour = Point(0, 0, 1);
  HotColdSettings background;
  background.background = Point(0.1, 0.2, 0.3);
  HotColdSettings fullRange;
  fullRange.rangeGiven = true;
  fullRange.lo = -4;
  fullRange.hi = 4;
  fullRange.cutoffsGiven = true;
  fullRange.negativeCutoff = -1;
  fullRange.positiveCutoff = 1;
  // With this flag the ramps start at the cutoffs instead of at 0. Value 2 then lies (2 - 1) / (4
  // - 1) = 1/3 along the hot ramp and gives red 0.5; without it, 2 / 4 = 1/2 gives 0.625. Values 1
  // and -1 lie exactly on the cutoffs and count as background either way.
  fullRange.fullRange = true;
  HotColdSettings thresholds = fullRange;
  thresholds.fullRange = false;
  HotColdSettings range;
  // No cutoffs are given, so they come out as a tenth of each end: 0.8 and -0.4. Values 1 and -0.5
  // lie just outside them and are coloured, each 1/8 along its ramp.
  range.rangeGiven = true;
  range.lo = -4;
  range.hi = 8;

  struct Case {
    const char* name;
    HotColdSettings settings;
    std::string printed;
    std::vector<Point> colours;
  };
  const std::vector<Case> cases = {
      {"own range", HotColdSettings(), ownRange, plain},
      {"mask", withMask, ownRange, masked},
      {"blended mask", blend, ownRange, blended},
      {"mask colour", maskColour, ownRange, otherMask},
      {"background", background, ownRange, backgrounded},
      {"full range between thresholds and cutoffs",
       fullRange,
       "min, max = -4.000000 4.000000\npos cutoff, neg cutoff:  1.000000 -1.000000\n",
       {{1, 1, 1}, {0.5, 0, 0}, bg, {0, 0, 0.375}, bg, bg, bg, {0.75, 0.5, 0}}},
      // The ramps run from 0 to the cutoffs; the values from the negative
      // to the positive threshold take the background.
      {"thresholds without the full range",
       thresholds,
       "min, max = -4.000000 4.000000\npos cutoff, neg cutoff:  1.000000 -1.000000\n",
       {{1, 1, 1}, {0.625, 0, 0}, bg, {0, 0, 1}, bg, bg, bg, {0.8125, 0.75, 0}}},
      {"cutoffs without thresholds",
       range,
       "min, max = -4.000000 8.000000\npos cutoff, neg cutoff:  0.800000 -0.400000\n",
       {{0.625, 0, 0},
        {0.4375, 0, 0},
        bg,
        {0, 0, 1},
        {0, 0, 0.34375},
        {0, 0, 0.296875},
        {0.34375, 0, 0},
        {0.53125, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mesh for each case, so that no colour from the case before can pass for a result.
    Solid mesh;
    support::buildCube(mesh, Point(0, 0, 0));
    ASSERT_EQ(mesh.numVertices(), 8);
    const std::string printed =
        support::capturedStdout([&] { Tessary::colorHotCold(mesh, kSigned, c.settings); });
    EXPECT_EQ(printed, c.printed);
    std::vector<std::string> want;
    for (const Point& colour : c.colours) want.push_back(rgb(colour));
    EXPECT_EQ(strings(mesh), want);
  }
}

TEST(HotColdColours, UnusableValuesLeaveTheirVertexAndNeverBoundTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Solid mesh;
  support::buildCube(mesh, Point(0, 0, 0));
  // A string on every vertex makes both outcomes visible: a NaN leaves it as it was, a usable
  // value replaces it entirely.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) it.value()->string = "x=(1)";
  // The finite values run from -2 to 2, which gives cutoffs of 0.2 and -0.2. Had an infinity
  // entered the range, value 1 could not lie halfway along the hot ramp.
  const std::vector<float> values = {nan, 2, inf, -2, -inf, 0, nan, 1};
  const std::string printed =
      support::capturedStdout([&] { Tessary::colorHotCold(mesh, values, HotColdSettings()); });
  EXPECT_EQ(printed,
            "min, max = -2.000000 2.000000\npos cutoff, neg cutoff:  0.200000 -0.200000\n");
  const std::vector<std::string> got = strings(mesh);
  EXPECT_EQ(got[0], "x=(1)");
  EXPECT_EQ(got[6], "x=(1)");
  // The finite extremes take the ends of the ramps, the infinities lie past them.
  EXPECT_EQ(got[1], rgb(Point(1, 1, 1)));
  EXPECT_EQ(got[2], rgb(Point(1, 1, 1)));
  EXPECT_EQ(got[3], rgb(Point(0, 1, 0)));
  EXPECT_EQ(got[4], rgb(Point(0, 1, 0)));
  EXPECT_EQ(got[5], rgb(Point(0.5, 0.5, 0.5)));
  EXPECT_EQ(got[7], rgb(Point(0.625, 0, 0)));
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(HotColdColoursDeathTest, AMaskThatCannotBeReadEndsTheRunNamingIt) {
  const std::string missing = support::tempPath("no-mask.raw");
  HotColdSettings settings;
  settings.maskPath = missing.c_str();
  Solid mesh;
  support::buildCube(mesh, Point(0, 0, 0));
  EXPECT_EXIT_PRINTING(Tessary::colorHotCold(mesh, kSigned, settings), 1,
                       "can't open file " + missing + ": No such file or directory\n");
}

}  // namespace

}  // namespace hotColdColoursTest
