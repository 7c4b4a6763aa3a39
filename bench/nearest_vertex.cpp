// Nearest vertex of a 160k-vertex regular sphere (bandwidth 200): the grid
// index against the scan of every vertex, for points scattered in a shell
// around the sphere (as when one sphere mesh is projected onto another), and
// the cost of building the index.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mesh/NearestVertexIndex.h"
#include "mesh/Solid.h"

namespace {

using Tessary::NearestVertexIndex;
using Tessary::Point;
using Tessary::Solid;

constexpr int kBandwidth = 200;

Solid& sphere() {
  static Solid* mesh = [] {
    Solid* m = new Solid;
    m->generate_regular_sphere(kBandwidth, 0, 0);
    m->close_std_shape(kBandwidth, 0, 0);
    return m;
  }();
  return *mesh;
}

std::vector<Point> shellQueries(int n, double inner, double outer) {
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0.0, 1.0);
  std::uniform_real_distribution<double> r(inner, outer);
  std::vector<Point> out;
  while (static_cast<int>(out.size()) < n) {
    const Point p(g(rng), g(rng), g(rng));
    const double len = p.norm();
    if (len > 1e-9) out.push_back(p * (r(rng) / len));
  }
  return out;
}

void BM_BuildIndex(benchmark::State& state) {
  Solid& mesh = sphere();
  for (auto _ : state) {
    NearestVertexIndex index(mesh);
    benchmark::DoNotOptimize(&index);
  }
  state.counters["vertices"] = mesh.numVertices();
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// Arguments: query shell inner and outer radius, in thousandths.
void BM_IndexNearest(benchmark::State& state) {
  Solid& mesh = sphere();
  const NearestVertexIndex index(mesh);
  const auto queries = shellQueries(4096, state.range(0) * 1e-3, state.range(1) * 1e-3);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.nearest(queries[k]));
    k = (k + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexNearest)
    ->Args({999, 1001})
    ->Args({900, 1100})
    ->Args({0, 500})
    ->Args({2000, 3000});

void BM_ScanNearest(benchmark::State& state) {
  Solid& mesh = sphere();
  const auto queries = shellQueries(64, 0.999, 1.001);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mesh.closest_vert_to_point(queries[k]));
    k = (k + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanNearest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
