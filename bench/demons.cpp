// Registers a rotated and warped copy of a bandwidth-64 map (16,386 regular
// sphere vertices) to the original with the multi-map spherical demons, set
// up as -Demons_VSH2 sets it up with the arguments printed below, and prints
// the processor time (user + system) of the whole registration, per iteration,
// and the fidelity term (the weighted squared map difference) before and
// after.
//
// Usage: bench_demons [export-dir|-] [sigma_u stepsize iters toler]
// With a directory, the two maps are also written there as tar.raw and
// tmp.raw (float32, vertex order) for timing the gyrant command itself
// (bench/run_demons.sh).
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "registration/spdemons.h"

namespace {

using Tessary::Point;
using Tessary::Solid;
using Tessary::spdemons;

constexpr int kBandwidth = 64;
// -Demons_VSH2 64 [sigma_u] tar.raw tmp.raw [stepsize] [iters] [toler] ...;
// a tolerance of -1 lets every iteration run.
double kSigmaU = 0.001;
double kStep = 0.1;
int kIters = 20;
double kToler = -1.0;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// A smooth map with structure at several scales: a few broad bumps and a
// gentle gradient over the whole sphere.
double original(const Point& p) {
  static const Point centres[] = {{0.8, 0.2, 0.56},    {-0.3, 0.9, 0.3},  {0.1, -0.7, 0.7},
                                  {-0.6, -0.4, -0.69}, {0.5, 0.5, -0.71}, {-0.9, 0.1, 0.42},
                                  {0.2, 0.1, -0.97},   {0.0, 0.6, 0.8}};
  double value = 0.3 * p.x + 0.2 * p.z;
  for (const Point& c : centres) {
    const Point d = p - c / c.norm();
    value += std::exp(-(d * d) / (2 * 0.35 * 0.35));
  }
  return value;
}

// Where the template takes its value from: a turn of 0.12 radians about an
// oblique axis after a smooth tangential warp of up to about 0.05 radians.
Point source(const Point& p) {
  const Point axis = Point(1, 2, 3) / std::sqrt(14.0);
  const double a = 0.12;
  const Point turned =
      p * std::cos(a) + (axis ^ p) * std::sin(a) + axis * ((axis * p) * (1 - std::cos(a)));
  const Point push(0.05 * std::sin(3 * turned.y), 0.05 * std::cos(2 * turned.z),
                   0.04 * std::sin(2 * turned.x));
  const Point tangent = push - turned * (push * turned);
  const Point q = turned + tangent;
  return q / q.norm();
}

// The vertex position of id i + 1 on the closed sphere the demons use.
std::vector<Point> gridPoints(int bw) {
  Solid s;
  s.generate_regular_sphere(bw, 0, 0);
  s.close_std_shape(bw, 0, 0);
  std::vector<Point> out(static_cast<size_t>(4 * bw * bw + 2));
  for (size_t i = 0; i < out.size(); ++i) {
    Point p = s.idVertex(static_cast<int>(i) + 1)->point;
    out[i] = p / p.norm();
  }
  return out;
}

// The fidelity term of a warp: one force evaluation on a fresh object.
double fidelity(std::vector<float>& tar, std::vector<float>& tmp, const std::vector<Point>& field) {
  spdemons d(tar.data(), tmp.data(), kBandwidth);
  Solid warp;
  warp.generate_regular_sphere(kBandwidth, 0, 0);
  warp.close_std_shape(kBandwidth, 0, 0);
  for (size_t i = 0; i < field.size(); ++i)
    warp.idVertex(static_cast<int>(i) + 1)->point = field[i];
  d.set_existing_warp(&warp);
  const double f = d.compute_update();
  d.release_all();
  return f;
}

void writeRaw(const std::string& path, const std::vector<float>& v) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()),
             static_cast<std::streamsize>(v.size() * sizeof(float)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Point> grid = gridPoints(kBandwidth);
  std::vector<float> tar(grid.size()), tmp(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    tar[i] = static_cast<float>(original(grid[i]));
    tmp[i] = static_cast<float>(original(source(grid[i])));
  }
  if (argc > 5) {
    kSigmaU = std::atof(argv[2]);
    kStep = std::atof(argv[3]);
    kIters = std::atoi(argv[4]);
    kToler = std::atof(argv[5]);
  }
  if (argc > 1 && std::string(argv[1]) != "-") {
    writeRaw(std::string(argv[1]) + "/tar.raw", tar);
    writeRaw(std::string(argv[1]) + "/tmp.raw", tmp);
  }
  std::printf("bandwidth %d: %zu vertices; -Demons_VSH2 %d %g tar.raw tmp.raw %g %d %g\n",
              kBandwidth, grid.size(), kBandwidth, kSigmaU, kStep, kIters, kToler);

  const double before = fidelity(tar, tmp, std::vector<Point>(grid.size()));

  // As the command: one channel of weight 1, no field smoothing.
  const double start = cpuSeconds();
  std::vector<float*> tarMaps{tar.data()}, tmpMaps{tmp.data()};
  std::vector<double> weights{1.0};
  std::vector<Point> field;
  double setup = 0.0;
  {
    spdemons demons(tarMaps.data(), tmpMaps.data(), kBandwidth, 1, weights.data());
    demons.diffeo = false;
    demons.step = kStep;
    demons.sigma_u = kSigmaU;
    demons.smooth_update = kSigmaU > 0;
    demons.sigma_v = 0.0;
    demons.smooth_field = false;
    setup = cpuSeconds() - start;
    field = demons.iterate_demons(kIters, kToler);
    demons.release_all();
  }
  const double total = cpuSeconds() - start;
  std::fflush(stdout);

  const double after = fidelity(tar, tmp, field);
  std::printf(
      "construction %.2f s, %d iterations %.2f s (%.3f s per iteration), whole %.2f s "
      "(processor time, user + system)\n",
      setup, kIters, total - setup, (total - setup) / kIters, total);
  std::printf("fidelity before %.6g, after %.6g (ratio %.3f)\n", before, after, after / before);
  return after * 3 <= before ? 0 : 1;
}
