// Rotation and correlation on the sphere at the bandwidths the commands use.
// One case per process, so that the peak memory reported is that case's:
//
//   bench_crosscor rotate BW       fastest ms of one rotation of a full
//                                  coefficient set (every order of degrees
//                                  0..BW-1), and the engine's build time
//   bench_crosscor correlate BW N  one general_correlate on an N^3 grid
//   bench_crosscor align BW        the mesh constructor's full-order
//                                  alignment of two BW shapes (200^3 grid)
//   bench_crosscor command BW GYRANT
//                                  "GYRANT -crosscor BW a.m b.m out.m
//                                  angles.txt" end to end on two BW shapes
//                                  written as .m files: wall ms, the child's
//                                  CPU ms (user + system) and its peak memory
//   bench_crosscor inputs BW DIR   writes the inputs of the correlation
//                                  words into DIR: a.m and b.m, two BW
//                                  grids of one shape with a crease, b's
//                                  map turned by 40 degrees, and a.raw,
//                                  b.raw, their distances from the centre
//                                  on the closed grid
//
// Each of the others prints one line "case bw n ms peak_MB" (n is 0 where
// it does not apply; the command case adds its CPU ms at the end);
// bench/run_crosscor_peer.sh runs them beside a peer library,
// bench/run_crosscor_memory.sh runs every correlation word on the inputs.
#include "harmonics/CrossCor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Peak resident memory of this process so far, in megabytes.
double peakMB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1.0;
}

// A smooth random real signal on the transform grid.
std::vector<double> randomSignal(int bw, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  double c[10];
  for (double& v : c) v = normal(rng);
  std::vector<double> s(4 * bw * bw);
  const double pi = 3.141592653589793;
  for (int j = 0; j < 2 * bw; ++j)
    for (int k = 0; k < 2 * bw; ++k) {
      const double t = pi * (2 * j + 1) / (4.0 * bw), p = pi * k / bw;
      const double x = std::sin(t) * std::cos(p), y = std::sin(t) * std::sin(p), z = std::cos(t);
      s[2 * bw * j + k] = c[0] + c[1] * x + c[2] * y * z + c[3] * std::exp(3 * x * y) +
                          c[4] * std::cos(5 * z + 2 * x) + c[5] * std::sin(7 * y * x + z);
    }
  return s;
}

// stdout carries the library's progress lines; the figures go to stderr.
void report(const char* what, int bw, int n, double ms) {
  std::fprintf(stderr, "%s %d %d %.3f %.1f\n", what, bw, n, ms, peakMB());
}

int rotate(int bw) {
  const auto t0 = Clock::now();
  Tessary::CrossCor cc(bw, 32);
  const double build = msSince(t0);
  std::vector<double> samples = randomSignal(bw, 1);
  Tessary::FST f(samples.data(), bw, true);
  f.Process_FST();
  double best = 1e300;
  const int reps = bw <= 64 ? 40 : 15;
  for (int r = 0; r < reps; ++r) {
    const auto t = Clock::now();
    cc.Rotate_Signal_On_Sphere(&f, 0.3, 1.1, 2.4, false);
    best = std::fmin(best, msSince(t));
  }
  report("rotate", bw, 0, best);
  report("table", bw, 0, build);
  return 0;
}

int correlate(int bw, int n) {
  Tessary::CrossCor cc(bw, n);
  std::vector<double> a = randomSignal(bw, 2), b = randomSignal(bw, 3);
  Tessary::FST f(a.data(), bw, true), g(b.data(), bw, true);
  const auto t0 = Clock::now();
  std::unique_ptr<Tessary::DoubleArray3D> grid = cc.general_correlate(&f, &g, false);
  report("correlate", bw, n, msSince(t0));
  return grid ? 0 : 1;
}

// A regular-sphere mesh of bandwidth bw pushed out to an uneven shape.
std::unique_ptr<Tessary::Solid> benchShape(int bw, double sx, double sy) {
  auto mesh = std::make_unique<Tessary::Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    Tessary::Point& p = it.value()->point;
    p = Tessary::Point(p.x * sx, p.y * sy, p.z * (1.0 + 0.2 * p.x * p.y));
  }
  return mesh;
}

int align(int bw) {
  auto m1 = benchShape(bw, 1.3, 0.9), m2 = benchShape(bw, 0.9, 1.3);
  const std::string out = "bench_crosscor_align.m";
  const auto t0 = Clock::now();
  { Tessary::CrossCor cc(m1.get(), m2.get(), bw, out.c_str(), 0, 64); }
  report("align", bw, 200, msSince(t0));
  std::remove(out.c_str());
  return 0;
}

int command(int bw, const char* gyrant) {
  benchShape(bw, 1.3, 0.9)->write("bench_crosscor_a.m");
  benchShape(bw, 0.9, 1.3)->write("bench_crosscor_b.m");
  const std::string b = std::to_string(bw);
  const char* argv[] = {gyrant,
                        "-crosscor",
                        b.c_str(),
                        "bench_crosscor_a.m",
                        "bench_crosscor_b.m",
                        "bench_crosscor_out.m",
                        "bench_crosscor_angles.txt",
                        nullptr};
  // The command's own progress lines are not timed output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, gyrant, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", gyrant);
    return 1;
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double wall = msSince(t0);
  posix_spawn_file_actions_destroy(&actions);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  std::fprintf(stderr, "command %d 200 %.3f %.1f %.3f\n", bw, wall, usage.ru_maxrss / 1024.0,
               ms(usage.ru_utime) + ms(usage.ru_stime));
  for (const char* f : {"bench_crosscor_a.m", "bench_crosscor_b.m", "bench_crosscor_out.m",
                        "bench_crosscor_angles.txt"})
    std::remove(f);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// A shape with a crease (no band limit), with its map turned by R: the
// grid point u holds the shape at R^-1 u.
Tessary::Point creasedShape(Tessary::Point u) {
  const double a = 0.6 * u.x - 0.64 * u.y + 0.48 * u.z;
  const double r = 1.0 + 0.4 * std::fmax(0.0, a - 0.3) + 0.2 * u.y * u.z;
  return Tessary::Point(u.x * r * 20.0, u.y * r * 14.0, u.z * r * 10.0);
}

int inputs(int bw, const std::string& dir) {
  const double turn = 40.0 * 3.141592653589793 / 180.0;
  for (const bool turned : {false, true}) {
    Tessary::Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    std::vector<float> radius;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
      Tessary::Point u = it.value()->point;
      if (turned) u.EulerRotate(0.2, -turn, -0.3);
      it.value()->point = creasedShape(u);
      radius.push_back(static_cast<float>(it.value()->point.norm()));
    }
    // The closed grid's poles: the means of the rim rings.
    for (const int first : {0, 4 * bw * bw - 2 * bw}) {
      double sum = 0.0;
      for (int k = 0; k < 2 * bw; ++k) sum += radius[first + k];
      radius.push_back(static_cast<float>(sum / (2 * bw)));
    }
    const std::string name = dir + (turned ? "/b" : "/a");
    mesh.write((name + ".m").c_str());
    std::FILE* f = std::fopen((name + ".raw").c_str(), "wb");
    if (!f || std::fwrite(radius.data(), sizeof(float), radius.size(), f) != radius.size()) {
      std::fprintf(stderr, "cannot write %s.raw\n", name.c_str());
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s rotate BW | correlate BW N | align BW | command BW GYRANT | "
                 "inputs BW DIR\n",
                 argv[0]);
    return 1;
  }
  const std::string what = argv[1];
  const int bw = std::atoi(argv[2]);
  if (what == "rotate") return rotate(bw);
  if (what == "correlate" && argc > 3) return correlate(bw, std::atoi(argv[3]));
  if (what == "align") return align(bw);
  if (what == "command" && argc > 3) return command(bw, argv[3]);
  if (what == "inputs" && argc > 3) return inputs(bw, argv[3]);
  std::fprintf(stderr, "unknown case %s\n", what.c_str());
  return 1;
}
