// Whole-mesh measures, the principal frame and its risk of a half turn,
// normals and attribute passes on a closed mesh of about 300k vertices (a
// torus grid), the sizes users run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TorusGrid.h"
#include "mesh/HalfTurnRisk.h"
#include "mesh/PrincipalFrame.h"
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

// -align_principal's frame, and the bumps and dents it tries on the surface to
// say whether noise could turn the pose half round.
void BM_PrincipalFrame(benchmark::State& state) {
  Solid& mesh = bigTorus();
  for (auto _ : state) benchmark::DoNotOptimize(Tessary::principalFrame(mesh).margin[0]);
  state.SetItemsProcessed(state.iterations() * mesh.numFaces());
}

void BM_HalfTurnRisk(benchmark::State& state) {
  Solid& mesh = bigTorus();
  const Tessary::PrincipalFrame frame = Tessary::principalFrame(mesh);
  for (auto _ : state) benchmark::DoNotOptimize(Tessary::halfTurnRisk(mesh, frame).share);
  state.SetItemsProcessed(state.iterations() * mesh.numFaces());
}

BENCHMARK(BM_AreaAndVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrincipalFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfTurnRisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarAttributeRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourRamp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
