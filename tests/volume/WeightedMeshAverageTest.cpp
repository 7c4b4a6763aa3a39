// The weight steps shared by the image-weighted averages: the vote, soft
// weights (each vertex's weights summing to 1), and the weighted mean formed
// in the result mesh with its fallback for vertices without weight.

#include <gtest/gtest.h>

#include <vector>

#include "support/SmallMeshes.h"
#include "support/Snapshots.h"
#include "volume/WeightedMeshAverage.h"

namespace weightedMeshAverageTest {

namespace {

using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;
using Weights = std::vector<std::vector<float>>;

TEST(WeightedMeshAverage, TheVoteGivesOneToTheFirstLargestPositiveWeight) {
  struct Case {
    const char* name;
    Weights w, want;
  };
  const std::vector<Case> cases = {
      {"largest wins", {{0.2f, 3}, {0.5f, 1}, {0.1f, 2}}, {{0, 1}, {1, 0}, {0, 0}}},
      {"ties go to the first", {{2, 0.5f}, {2, 0.5f}}, {{1, 1}, {0, 0}}},
      {"nothing positive, nobody wins", {{0, -1}, {-2, -1}}, {{0, 0}, {0, 0}}},
      {"a single subject", {{0.3f, 0}}, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Weights w = c.w;
    Tessary::voteForLargest(w, w[0].size());
    EXPECT_EQ(w, c.want);
  }
}

TEST(WeightedMeshAverage, SoftWeightsSumToOneWhereThereIsAnyWeight) {
  Weights w = {{1, 0, 3}, {3, 0, 1}};
  const std::vector<double> totals = {4, 0, 4};
  const std::string printed = support::capturedStdout([&] { Tessary::divideByTotals(w, totals); });
  // The vertex without weight is named once, not once per subject.
  EXPECT_EQ(printed, "total_weight[1] = 0\n");
  EXPECT_EQ(w, (Weights{{0.25f, 0, 0.75f}, {0.75f, 0, 0.25f}}));
}

TEST(WeightedMeshAverage, SummedPositionsDividedByTotalsOrTheStartPosition) {
  Solid result;
  support::buildTetrahedron(result);
  const std::size_t n = static_cast<std::size_t>(result.numVertices());
  std::vector<Point> before;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it)
    before.push_back(it.value()->point);
  const std::vector<Point> start = Tessary::takePositions(result, n);
  EXPECT_EQ(start.size(), n);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
    EXPECT_EQ(start[i].x, before[i].x);
    EXPECT_EQ(it.value()->point.norm(), 0.0);
    // Weight 2 on before + (1, 1, 1) and weight 2 on before - (1, 1, 1):
    // the mean is `before`, except at vertex rank 1, which gets no weight.
    if (i != 1)
      it.value()->point = (before[i] + Point(1, 1, 1)) * 2.0 + (before[i] - Point(1, 1, 1)) * 2.0;
  }
  std::vector<double> totals(n, 4.0);
  totals[1] = 0.0;
  Tessary::divideSums(result, totals, start);
  i = 0;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i)
    EXPECT_NEAR((it.value()->point - before[i]).norm(), 0.0, 1e-12) << i;
}

}  // namespace

}  // namespace weightedMeshAverageTest
