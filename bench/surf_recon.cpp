// Reconstructs an ellipsoid (14 x 10 x 8) from its metric and mean curvature
// on the closed regular sphere of bandwidth 16, 32 and 64 (1,026, 4,098 and
// 16,386 samples), from a sphere of radius 10, as -surf_recon does, and
// prints the processor time (user + system) of each reconstruction, the
// median distance error up to a rigid motion (all distances between grid
// samples, two by two, at bandwidth 16; a sample of 200,000 pairs above) and
// the grid's mean edge. Two maps of the sphere onto the ellipsoid: the
// linear one, and a twisted one (a turn about z growing with z and a slide
// of the latitudes), through which the samples must slide along the surface.
//
// Usage: bench_surf_recon [export-dir|-]
// With a directory, each case's inputs are also written there
// (s<bw>.m, metric_<map><bw>.raw, curv_<map><bw>.raw) for timing the gyrant
// command itself, today's and another build's (bench/run_surf_recon.sh).
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "registration/FundForm.h"
#include "registration/SurfRecon.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

const Point kAxes(14, 10, 8);

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

Point sphereMap(Point u, bool twisted) {
  u = u / u.norm();
  if (!twisted) return u;
  double theta = std::acos(std::max(-1.0, std::min(1.0, u.z)));
  double phi = std::atan2(u.y, u.x);
  theta += 0.25 * std::sin(theta);
  phi += 0.8 * u.z;
  return Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

Point onEllipsoid(Point u, bool twisted) {
  const Point w = sphereMap(u, twisted);
  return Point(kAxes.x * w.x, kAxes.y * w.y, kAxes.z * w.z);
}

double meanCurvature(const Point& x) {
  const double a2 = kAxes.x * kAxes.x, b2 = kAxes.y * kAxes.y, c2 = kAxes.z * kAxes.z;
  const double q = x.x * x.x / (a2 * a2) + x.y * x.y / (b2 * b2) + x.z * x.z / (c2 * c2);
  return (a2 + b2 + c2 - x * x) / (2 * a2 * b2 * c2 * q * std::sqrt(q));
}

void makeClosedSphere(Solid& s, int bw) {
  s.generate_regular_sphere(bw, 0, 0);
  s.close_std_shape(bw, 0, 0);
}

void writeFloats(const std::string& path, const std::vector<float>& values) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(values.data(), sizeof(float), values.size(), f);
  std::fclose(f);
}

void run(int bw, bool twisted, const std::string& exportDir) {
  Solid sphere, surface;
  makeClosedSphere(sphere, bw);
  makeClosedSphere(surface, bw);
  const int n = sphere.numVertices();
  // The metric in each sample's frame (FundForm::tangentFrame, as
  // -sample_metric_tensors measures it), by central differences of the map.
  std::vector<Point> metrics(static_cast<size_t>(n)), want(static_cast<size_t>(n));
  std::vector<float> curvatures(static_cast<size_t>(n)), metricFloats;
  for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it) {
    const size_t k = static_cast<size_t>(it.value()->id - 1);
    const Point u = it.value()->point / it.value()->point.norm();
    Point e1, e2;
    Tessary::FundForm::tangentFrame(u, e1, e2);
    const double h = 1e-6;
    const Point a = (onEllipsoid(u + e1 * h, twisted) - onEllipsoid(u - e1 * h, twisted)) / (2 * h);
    const Point b = (onEllipsoid(u + e2 * h, twisted) - onEllipsoid(u - e2 * h, twisted)) / (2 * h);
    metrics[k] =
        Point(static_cast<float>(a * a), static_cast<float>(a * b), static_cast<float>(b * b));
    want[k] = onEllipsoid(u, twisted);
    curvatures[k] = static_cast<float>(meanCurvature(want[k]));
    metricFloats.insert(metricFloats.end(),
                        {static_cast<float>(metrics[k].x), static_cast<float>(metrics[k].y),
                         static_cast<float>(metrics[k].z)});
  }
  for (AVL::TreeIterator<Tessary::Vertex> it(surface.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point * (10.0 / it.value()->point.norm());
  const std::string map = twisted ? "twisted" : "linear";
  if (!exportDir.empty()) {
    surface.write((exportDir + "/s" + std::to_string(bw) + ".m").c_str());
    writeFloats(exportDir + "/metric_" + map + std::to_string(bw) + ".raw", metricFloats);
    writeFloats(exportDir + "/curv_" + map + std::to_string(bw) + ".raw", curvatures);
  }

  Tessary::SurfRecon recon(&sphere, metrics.data(), curvatures.data());
  recon.bw = bw;
  std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
  const double start = cpuSeconds();
  recon.Process(&surface);
  const double seconds = cpuSeconds() - start;
  if (quiet) std::fflush(stdout);

  const int ring = 4 * bw * bw;
  std::vector<Point> got(static_cast<size_t>(ring));
  for (AVL::TreeIterator<Tessary::Vertex> it(surface.vertices); !it.end(); ++it)
    if (it.value()->id <= ring) got[static_cast<size_t>(it.value()->id - 1)] = it.value()->point;
  std::vector<double> errors;
  std::mt19937 pick(7);
  std::uniform_int_distribution<int> any(0, ring - 1);
  const long pairs = static_cast<long>(ring) * (ring - 1) / 2;
  auto add = [&](int i, int j) {
    errors.push_back(
        std::fabs((got[static_cast<size_t>(i)] - got[static_cast<size_t>(j)]).norm() -
                  (want[static_cast<size_t>(i)] - want[static_cast<size_t>(j)]).norm()));
  };
  if (pairs <= 600000) {
    for (int i = 0; i < ring; ++i)
      for (int j = i + 1; j < ring; ++j) add(i, j);
  } else {
    for (int t = 0; t < 200000; ++t) add(any(pick), any(pick));
  }
  std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
  double edge = 0.0;
  for (int i = 0; i < ring; ++i)
    edge += (want[static_cast<size_t>(i)] -
             want[static_cast<size_t>(i / (2 * bw) * 2 * bw + (i + 1) % (2 * bw))])
                .norm();
  std::fprintf(stderr,
               "bw %2d %-7s samples %6d  %8.2f s  median error %.4f  edge %.3f  misfit %.5f\n", bw,
               map.c_str(), n, seconds, errors[errors.size() / 2], edge / ring, recon.misfit);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exportDir = argc > 1 && std::string(argv[1]) != "-" ? argv[1] : "";
  for (bool twisted : {false, true})
    for (int bw : {16, 32, 64}) run(bw, twisted, exportDir);
  return 0;
}
