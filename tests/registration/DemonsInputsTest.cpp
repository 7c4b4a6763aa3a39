// What a single-map demons run takes before it starts: the previous warp a
// grid of its bandwidth can start from, and the formulation the metric term
// brings with it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registration/SingleMapDemons.h"

namespace demonsInputsTest {

using namespace Tessary;

namespace {

// A mesh holding vertices of the given ids and nothing else: the test reads
// ids and counts only.
void addIds(Solid& mesh, int from, int to) {
  for (int id = from; id <= to; ++id) mesh.createVertex(id);
}

TEST(WarpFitsGrid, NeedsEveryGridIdAndNoMoreThanTheClosedGrid) {
  // Bandwidth 4: the open grid has ids 1..64, the closed one adds 65 and 66.
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> ranges;  // inclusive id ranges
    int bw;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"open grid", {{1, 64}}, 4, true},
      {"closed grid", {{1, 66}}, 4, true},
      {"grid and one pole", {{1, 65}}, 4, true},
      {"one vertex past the closed grid", {{1, 67}}, 4, false},
      {"one grid id short", {{1, 63}}, 4, false},
      {"a grid id missing, the count made up past the grid", {{1, 9}, {11, 65}}, 4, false},
      {"the grid of bandwidth 8 at bandwidth 4", {{1, 258}}, 4, false},
      {"the grid of bandwidth 4 at bandwidth 8", {{1, 66}}, 8, false},
      {"ids from 0", {{0, 63}}, 4, false},
      {"empty", {}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid warp;
    for (const auto& range : c.ranges) addIds(warp, range.first, range.second);
    EXPECT_EQ(warpFitsGrid(warp, c.bw), c.fits);
  }
}

TEST(SingleMapDemonsSettings, MetricCostBringsTheSymmetricEulerianFormulation) {
  SingleMapDemonsSettings set;
  ASSERT_FALSE(set.metricCost || set.symm || set.eulerian || set.inEul || set.outEul);
  set.useMetricCost(0.25);
  EXPECT_TRUE(set.metricCost);
  EXPECT_TRUE(set.symm);
  EXPECT_TRUE(set.eulerian);
  EXPECT_TRUE(set.inEul);
  EXPECT_TRUE(set.outEul);
  EXPECT_EQ(set.wt, 0.25);
  // The rest of the settings are the caller's.
  const SingleMapDemonsSettings plain;
  EXPECT_EQ(set.vsh, plain.vsh);
  EXPECT_EQ(set.metricNormalize, plain.metricNormalize);
  EXPECT_EQ(set.maxDp, plain.maxDp);
}

}  // namespace

}  // namespace demonsInputsTest
