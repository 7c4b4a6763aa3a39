/*
 * Steps of a per-vertex weighted average over corresponding meshes: weights are divided by their
 * totals or reduced to one winner per vertex, while positions are summed in the result mesh's own
 * points between takePositions and divideSums, which both index vertices in tree order.
 */
#include "volume/WeightedMeshAverage.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace Tessary {

std::unique_ptr<Solid> readCorrespondingMesh(const char* path, int count,
                                             const MeshIds* numbering) {
  auto mesh = std::make_unique<Solid>();
  if (!mesh->read(path)) endRun(1);
  if (mesh->numVertices() != count)
    Tessary::refuseInput("%s has %d vertices, not %d\n", path, mesh->numVertices(), count);
  if (numbering != nullptr) numberLike(*mesh, *numbering);
  return mesh;
}

void divideByTotals(std::vector<std::vector<float>>& w, const std::vector<double>& totals) {
  for (std::size_t s = 0; s < w.size(); ++s) {
    std::vector<float>& ws = w[s];
    for (std::size_t i = 0; i < totals.size(); ++i) {
      // A vertex with zero total keeps its weights undivided; testing s == 0 reports it once, not
      // once per set.
      if (totals[i] != 0.0)
        ws[i] = static_cast<float>(ws[i] / totals[i]);
      else if (s == 0)
        std::printf("total_weight[%i] = 0\n", static_cast<int>(i));
    }
  }
}

void voteForLargest(std::vector<std::vector<float>>& w, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t top = 0;
    for (std::size_t s = 1; s < w.size(); ++s)
      if (w[s][i] > w[top][i]) top = s;
    // The strict comparison above gives a tie to the lower index: 0.2, 0.5, 0.5 becomes 0, 1, 0.
    // Without a positive weight, all become 0.
    const bool positive = w[top][i] > 0.0f;
    for (std::size_t s = 0; s < w.size(); ++s) w[s][i] = (positive && s == top) ? 1.0f : 0.0f;
  }
}

std::vector<Point> takePositions(Solid& result, std::size_t count) {
  std::vector<Point> start(count);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
    start[i] = it.value()->point;
    it.value()->point = Point(0.0, 0.0, 0.0);
  }
  return start;
}

void divideSums(Solid& result, const std::vector<double>& totals, const std::vector<Point>& start) {
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
    Point& p = it.value()->point;
    // A zero total cannot be divided by, so the vertex goes back to its starting position.
    p = totals[i] != 0.0 ? p / totals[i] : start[i];
  }
}

}  // namespace Tessary
