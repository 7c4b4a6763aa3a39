// Connectivity kernels at the size the commands use (bw 64, 32,768 ids),
// one step per process so that each peak memory is that step's own:
//
//   bench_connectivity build DIR [FIBRES]
//       two regular spheres of bandwidth 64 (radius 50, centres 120 apart),
//       FIBRES synthetic fibres (default 200,000, seeded) from just inside
//       the right sphere to the mirrored point just inside the left one;
//       signed-distance volumes, face grids, fibre-end crossings, the
//       long-range part of every fibre (compute_kernel2), the
//       within-hemisphere part (auto_kernel2), written to DIR/kernel.bin
//   bench_connectivity cluster DIR
//       reads DIR/kernel.bin, binary and weighted clustering coefficients
//       (compute_nodal_measures, scale 1); the binary ones of both
//       hemispheres go to DIR/ours_cluster.raw (right then left)
//   bench_connectivity product DIR REPS
//       reads DIR/kernel.bin, a seeded vector of 32,768 values to DIR/x.raw,
//       REPS kernel-vector products; the last to DIR/ours_product.raw
//
// Each step prints "step wall_ms cpu_ms peak_MB" lines on stderr (CPU time
// is user + system of this process, since the machine may be shared);
// bench/run_connectivity_peer.sh runs them beside the peers.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "connectivity/CC.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"

namespace {

using Clock = std::chrono::steady_clock;
using Tessary::CC;
using Tessary::Point;

double peakMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1.0;
}

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = cpuMs();
  void report(const char* step) {
    const double w = std::chrono::duration<double, std::milli>(Clock::now() - wall).count();
    std::fprintf(stderr, "%s %.1f %.1f %.1f\n", step, w, cpuMs() - cpu, peakMB());
    wall = Clock::now();
    cpu = cpuMs();
  }
};

constexpr double kRadius = 50.0;
const Point kRightCentre(-60.0, 0.0, 0.0), kLeftCentre(60.0, 0.0, 0.0);

void makeHemisphere(Tessary::Solid& mesh, const Point& centre) {
  mesh.generate_regular_sphere(CC::kBw, 0, 0);
  mesh.close_boundaries(false);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    Tessary::Vertex* v = it.value();
    v->point = centre + v->point * (kRadius / v->point.norm());
  }
}

void makeFibres(Tessary::ucfmesh& fibres, int count) {
  std::mt19937 rng(2026);
  std::normal_distribution<double> normal;
  for (int f = 0; f < count; ++f) {
    Point d(normal(rng), normal(rng), normal(rng));
    d = d / d.norm();
    const Point m(-d.x, d.y, d.z);
    // End 0 points outward through the right surface, end 1 through the left.
    const Point pts[4] = {kRightCentre + d * (0.85 * kRadius), kRightCentre + d * (0.75 * kRadius),
                          kLeftCentre + m * (0.75 * kRadius), kLeftCentre + m * (0.85 * kRadius)};
    float x[4], y[4], z[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = static_cast<float>(pts[i].x);
      y[i] = static_cast<float>(pts[i].y);
      z[i] = static_cast<float>(pts[i].z);
    }
    fibres.add_contour(fibres.levels, 4, x, y, z);
  }
}

int build(const std::string& dir, int count) {
  Stopwatch sw;
  Tessary::Solid right, left;
  makeHemisphere(right, kRightCentre);
  makeHemisphere(left, kLeftCentre);
  Tessary::ucfmesh fibres;
  makeFibres(fibres, count);
  CC cc(&right, &left, &fibres);
  sw.report("inputs");
  cc.process_volume();
  sw.report("volumes");
  cc.alloc_facegrids();
  cc.compute_fiber_crossings();
  sw.report("crossings");
  cc.compute_kernel2();
  sw.report("compute_kernel2");
  cc.auto_kernel2();
  sw.report("auto_kernel2");
  const std::string path = dir + "/kernel.bin";
  cc.print_kernel_bin(path.c_str());
  sw.report("write_bin");
  std::fprintf(stderr, "entries %d\n", cc.entry_count());
  return 0;
}

void writeRaw(const std::string& path, const std::vector<float>& a, const std::vector<float>& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit(1);
  std::fwrite(a.data(), sizeof(float), a.size(), f);
  std::fwrite(b.data(), sizeof(float), b.size(), f);
  std::fclose(f);
}

int cluster(const std::string& dir) {
  Tessary::Solid sphere;
  Stopwatch sw;
  CC cc(&sphere, &sphere);
  const std::string path = dir + "/kernel.bin";
  cc.read_kernel_bin(path.c_str());
  sw.report("read_bin");
  std::vector<float> binR(CC::kHemi), binL(CC::kHemi), wR(CC::kHemi), wL(CC::kHemi), cR(CC::kHemi),
      cL(CC::kHemi);
  cc.compute_nodal_measures(binR.data(), binL.data(), wR.data(), wL.data(), cR.data(), cL.data(),
                            1.0);
  sw.report("clustering");
  writeRaw(dir + "/ours_cluster.raw", binR, binL);
  return 0;
}

int product(const std::string& dir, int reps) {
  Tessary::Solid sphere;
  Stopwatch sw;
  CC cc(&sphere, &sphere);
  const std::string path = dir + "/kernel.bin";
  cc.read_kernel_bin(path.c_str());
  sw.report("read_bin");
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(CC::kIds), y(CC::kIds);
  for (float& v : x) v = uniform(rng);
  writeRaw(dir + "/x.raw", x, {});
  // The first product builds the neighbour lists; the rest show the product alone.
  cc.vector_kernel_product(x.data(), y.data());
  sw.report("product_first");
  for (int r = 0; r < reps; ++r) cc.vector_kernel_product(x.data(), y.data());
  sw.report("product_reps");
  writeRaw(dir + "/ours_product.raw", y, {});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s build DIR [FIBRES] | cluster DIR | product DIR REPS\n",
                 argv[0]);
    return 1;
  }
  const std::string mode = argv[1], dir = argv[2];
  if (mode == "build") return build(dir, argc > 3 ? std::atoi(argv[3]) : 200000);
  if (mode == "cluster") return cluster(dir);
  if (mode == "product") return product(dir, argc > 3 ? std::atoi(argv[3]) : 20);
  return 1;
}
