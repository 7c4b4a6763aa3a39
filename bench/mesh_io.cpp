// Reading and writing .m meshes at the sizes users run: a closed torus of
// 300,000 faces (150,000 vertices) written to a scratch file and read back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "TorusGrid.h"
#include "mesh/Solid.h"

namespace {

using Tessary::Solid;

constexpr int kRings = 500;
constexpr int kSegments = 300;
constexpr int kFaces = 2 * kRings * kSegments;

const TorusGrid kTorus{kRings, kSegments};

// The mesh and its file, made once for all benchmarks of the run.
struct Fixture {
  Solid mesh;
  std::string path;
  Fixture() : path("/tmp/gyrant_bench_mesh_io_" + std::to_string(getpid()) + ".m") {
    kTorus.build(mesh);
    mesh.write(path.c_str());
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void setRate(benchmark::State& state) {
  state.counters["faces/s"] =
      benchmark::Counter(kFaces, benchmark::Counter::kIsIterationInvariantRate);
}

// Meshes are destroyed outside the timed part (BM_DestroyMesh times that).
void BM_BuildTorus(benchmark::State& state) {
  for (auto _ : state) {
    auto mesh = std::make_unique<Solid>();
    kTorus.build(*mesh);
    benchmark::DoNotOptimize(mesh->numEdges());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  setRate(state);
}
BENCHMARK(BM_BuildTorus)->Unit(benchmark::kMillisecond);

void BM_ReadM(benchmark::State& state) {
  const std::string& path = fixture().path;
  const bool renumber = state.range(0) != 0;
  fixture();
  for (auto _ : state) {
    auto mesh = std::make_unique<Solid>();
    if (!mesh->read(path.c_str(), renumber, 0, 0) || mesh->numFaces() != kFaces)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mesh->numEdges());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  setRate(state);
}
BENCHMARK(BM_ReadM)->Arg(0)->Arg(1)->ArgName("renumber")->Unit(benchmark::kMillisecond);

void BM_WriteM(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = f.path + ".out.m";
  for (auto _ : state) f.mesh.write(out.c_str());
  std::remove(out.c_str());
  setRate(state);
}
BENCHMARK(BM_WriteM)->Unit(benchmark::kMillisecond);

void BM_DestroyMesh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = std::make_unique<Solid>();
    kTorus.build(*mesh);
    state.ResumeTiming();
    mesh.reset();
  }
  setRate(state);
}
BENCHMARK(BM_DestroyMesh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
