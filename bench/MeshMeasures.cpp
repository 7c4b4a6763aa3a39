// Whole-mesh measures, normals and attribute passes on a closed mesh of about
// 300k vertices (a torus grid), the sizes users run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TorusGrid.h"
#include "mesh/Solid.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

Solid& bigTorus() {
  static std::unique_ptr<Solid> mesh = TorusGrid{550, 550}.make();
  return *mesh;
}

void BM_AreaAndVolume(benchmark::State& state) {
  Solid& mesh = bigTorus();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mesh.surfaceArea());
    benchmark::DoNotOptimize(mesh.volume());
  }
  state.SetItemsProcessed(state.iterations() * mesh.numFaces());
}

void BM_UpdateNormals(benchmark::State& state) {
  Solid& mesh = bigTorus();
  for (auto _ : state) mesh.UpdateNormals();
  state.SetItemsProcessed(state.iterations() * mesh.numFaces());
}

void BM_ScalarAttributeRoundTrip(benchmark::State& state) {
  Solid& mesh = bigTorus();
  std::vector<float> values(mesh.numVertices()), back(mesh.numVertices());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.001f * i;
  for (auto _ : state) {
    mesh.set_scalar_attribute(values.data(), "thk");
    mesh.get_scalar_attribute(back.data(), "thk", 0);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(state.iterations() * mesh.numVertices());
}

void BM_ColourRamp(benchmark::State& state) {
  Solid& mesh = bigTorus();
  std::vector<float> values(mesh.numVertices());
  for (auto _ : state) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.001f * i;
    mesh.color_solid(values.data(), false);
  }
  state.SetItemsProcessed(state.iterations() * mesh.numVertices());
}

BENCHMARK(BM_AreaAndVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarAttributeRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourRamp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
