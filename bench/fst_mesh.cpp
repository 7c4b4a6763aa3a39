// The FST object on shapes resampled on the regular sphere, at the bandwidths
// the sphere commands use: sampling a mesh (xyz, and xyz with the radius and
// conformal factor), the forward transform of the three coordinates, heat
// smoothing and the reconstruction into the object's own sphere; and a
// tangent field's round trip through vector spherical harmonics.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "harmonics/FST.h"
#include "mesh/Solid.h"

namespace {

using Tessary::FST;
using Tessary::Point;
using Tessary::Solid;

// A lumpy closed shape on the regular sphere of bandwidth bw.
std::unique_ptr<Solid> shape(int bw) {
  auto mesh = std::make_unique<Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  mesh->close_std_shape(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    const double r = 1.0 + 0.1 * std::sin(5.0 * p.x) * std::cos(3.0 * p.z) + 0.2 * p.y * p.y;
    p = Point(1.3 * p.x, p.y, 0.8 * p.z) * r;
  }
  return mesh;
}

// Progress lines of the object go nowhere while timing.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }

 private:
  int saved_;
};

void BM_SampleMesh(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  const bool vf = state.range(1) != 0;
  auto mesh = shape(bw);
  QuietStdout quiet;
  for (auto _ : state) {
    FST fst(mesh.get(), bw, vf, true);
    benchmark::DoNotOptimize(fst.samples1);
  }
}
BENCHMARK(BM_SampleMesh)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SmoothAndReconstruct(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  auto mesh = shape(bw);
  QuietStdout quiet;
  FST fst(mesh.get(), bw, false, true);
  fst.keep_tables = true;
  fst.Process_FST();  // builds the engine's tables for this bandwidth
  for (auto _ : state) {
    fst.Process_FST();
    fst.convolve_gaussian2(0.001);
    fst.reconstruct_mesh(bw);
  }
}
BENCHMARK(BM_SmoothAndReconstruct)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_VectorFieldRoundTrip(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  std::vector<Point> field(4 * bw * bw + 2);
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Point p = Solid::point_on_sphere(i, bw);
    field[i] = Point(1, 0.5, 0.2) ^ p;
  }
  FST fst(field.data(), bw, true);
  fst.Process_FST();
  for (auto _ : state) {
    fst.Process_FST();
    fst.convolve_gaussian2(0.001);
    fst.inverse_general(bw);
  }
}
BENCHMARK(BM_VectorFieldRoundTrip)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
