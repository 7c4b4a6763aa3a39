// Nearest-vertex scan and walk, Hausdorff matching and MetricDistortion on a
// closed mesh of about 300k vertices (a torus grid), the sizes users run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "TorusGrid.h"
#include "mesh/Solid.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

// Times surface searches and comparisons on two torus meshes of equal grid and slightly different
// size. Both meshes are function-local statics, built on first request and shared by the
// benchmarks that ask for them. A benchmark therefore fetches its meshes and sizes its result
// buffers before the timed loop, which keeps construction and allocation out of the figures.
Solid& bigTorus() {
  static std::unique_ptr<Solid> mesh = TorusGrid{550, 550}.make();
  return *mesh;
}

// The same torus, slightly larger: every vertex's match is itself.
Solid& grownTorus() {
  static std::unique_ptr<Solid> mesh = TorusGrid{550, 550, 1.001}.make();
  return *mesh;
}

void BM_ClosestVertexScan(benchmark::State& state) {
  Solid& mesh = bigTorus();
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-4, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(mesh.closest_vert_to_point(Point(u(rng), u(rng), u(rng))));
  // Counts vertices, not queries, so the reported rate can be compared across mesh sizes.
  state.SetItemsProcessed(state.iterations() * mesh.numVertices());
}
BENCHMARK(BM_ClosestVertexScan)->Unit(benchmark::kMillisecond);

void BM_ClosestVertexWalk(benchmark::State& state) {
  Solid& mesh = bigTorus();
  std::mt19937 rng(2);
  // Both ends of this distribution are included, which fits ids that start at 1.
  std::uniform_int_distribution<int> id(1, mesh.numVertices());
  for (auto _ : state) {
    const int a = id(rng), b = id(rng);
    // The query point is the position of vertex b itself, so an exact match exists at distance
    // zero from any start a.
    benchmark::DoNotOptimize(mesh.closest_vert_to_point(mesh.idVertex(b)->point, a, 50));
  }
}
BENCHMARK(BM_ClosestVertexWalk)->Unit(benchmark::kMicrosecond);

void BM_Hausdorff(benchmark::State& state) {
  Solid& mesh = bigTorus();
  Solid& other = grownTorus();
  std::vector<int> match(static_cast<std::size_t>(other.numVertices()));
  // Prints one short line per correction pass.
  for (auto _ : state) mesh.Hausdorff(&other, 10, 2, match.data());
  state.SetItemsProcessed(state.iterations() * other.numVertices());
}
BENCHMARK(BM_Hausdorff)->Unit(benchmark::kMillisecond);

void BM_MetricDistortion(benchmark::State& state) {
  Solid& mesh = bigTorus();
  Solid& other = grownTorus();
  // Three values per face, one for each corner; the other buffers hold one per edge or vertex.
  std::vector<float> corner(3 * static_cast<std::size_t>(mesh.numFaces()));
  std::vector<float> edge(static_cast<std::size_t>(mesh.numEdges()));
  std::vector<float> va(static_cast<std::size_t>(mesh.numVertices()));
  std::vector<float> vl(va.size());
  for (auto _ : state)
    mesh.MetricDistortion(other, corner.data(), edge.data(), va.data(), vl.data());
  state.SetItemsProcessed(state.iterations() * mesh.numVertices());
}
BENCHMARK(BM_MetricDistortion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
