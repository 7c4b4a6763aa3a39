// Building the regular sphere and the whole-mesh repairs at the sizes users
// run: bandwidths up to 256 (262,146 vertices, 524,288 faces closed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "mesh/Solid.h"

namespace {

using Tessary::Edge;
using Tessary::Solid;

// The repairs print progress lines; keep them out of the report.
class QuietStdout {
 public:
  // Flushing first sends text already buffered to the real stdout; after dup2 it would land in
  // /dev/null. If /dev/null cannot be opened, output simply stays visible.
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      // Descriptor 1 keeps its own reference to /dev/null after dup2, so the stream can be closed
      // here.
      std::fclose(null);
    }
  }
  // Flushes while descriptor 1 still points at /dev/null, so that progress lines left in the
  // buffer are dropped and not printed after the restore.
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

void BM_RegularSphere(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    mesh.close_std_shape(bw, 0, 0);
    benchmark::DoNotOptimize(mesh.numFaces());
  }
}
BENCHMARK(BM_RegularSphere)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_CloseBoundaries(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  QuietStdout quiet;
  for (auto _ : state) {
    state.PauseTiming();
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    state.ResumeTiming();
    // The mesh is destroyed at the end of the loop body with the clock running, so its teardown is
    // part of the time.
    mesh.close_boundaries(false);
    benchmark::DoNotOptimize(mesh.numFaces());
  }
}
BENCHMARK(BM_CloseBoundaries)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_KeepLargestConnectedPiece(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  QuietStdout quiet;
  for (auto _ : state) {
    state.PauseTiming();
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    mesh.close_std_shape(bw, 0, 0);
    // A second, small piece.
    mesh.generate_regular_sphere(4, 4 * bw * bw + 2, 8 * bw * bw);
    state.ResumeTiming();
    mesh.keep_largest_connected_piece(false);
    benchmark::DoNotOptimize(mesh.numFaces());
  }
}
BENCHMARK(BM_KeepLargestConnectedPiece)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_ReverseVertexOrder(benchmark::State& state) {
  Solid mesh;
  mesh.generate_regular_sphere(static_cast<int>(state.range(0)), 0, 0);
  // One mesh serves the whole run, so each pass reverses the result of the pass before.
  for (auto _ : state) {
    mesh.reverse_vertex_order();
    benchmark::DoNotOptimize(mesh.numFaces());
  }
}
BENCHMARK(BM_ReverseVertexOrder)->Arg(256)->Unit(benchmark::kMillisecond);

// 10,000 edge splits and then 10,000 approved collapses on a closed sphere.
void BM_SplitsAndCollapses(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Solid mesh;
    mesh.generate_regular_sphere(128, 0, 0);
    mesh.close_std_shape(128, 0, 0);
    std::vector<Edge*> edges;
    // Pointers are gathered before the first split, so edges created by splitting are not among
    // the candidates.
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) edges.push_back(it.value());
    std::mt19937 rng(3);
    std::vector<Edge*> chosen;
    for (int i = 0; i < 10000; ++i) chosen.push_back(edges[rng() % edges.size()]);
    // Random draws can repeat. Sorting and removing duplicates splits each chosen edge once, so
    // the number of splits can fall a little below 10,000.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    state.ResumeTiming();
    for (Edge* e : chosen) mesh.edgeSplit(e);
    int collapsed = 0;
    // Tries ids 1, 4, 7 up to 64,999, at most 21,667 of them, so the loop ends even if fewer than
    // 10,000 collapses are approved.
    for (int id = 1; collapsed < 10000 && id < 65000; id += 3) {
      Tessary::Vertex* v = mesh.idVertex(id);
      if (!v || !v->halfedge()) continue;
      Tessary::HalfEdge* h = v->halfedge();
      // Asked right before each collapse, because earlier collapses may have changed the
      // surroundings of this edge.
      if (!mesh.collapsable(h)) continue;
      mesh.collapseEdge(h->edge());
      ++collapsed;
    }
    benchmark::DoNotOptimize(collapsed);
  }
}
BENCHMARK(BM_SplitsAndCollapses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
