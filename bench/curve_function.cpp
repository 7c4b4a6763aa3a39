// GOF and thickness maps and the average-thickness profile of the bent tube
// of the medial-curve benchmark, scaled to about 300,000 faces, along its
// true centreline (130 points, as a computed medial curve would have): the
// processor time of the work of -curve_function (surf_function2) and of
// -curve_av_thick with bandwidth 64 (surf_function2, then average_thickness),
// and how near the maps come to the tube's radius of 5.
//
// Usage: bench_curve_function <work dir>
// Writes tube.m and axis.ucf there (for timing the commands themselves, see
// bench/run_curve_function.sh), our progress lines to ours.log, and prints
// "key value" lines.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BentTube.h"
#include "curves/MedialCurve.h"
#include "mesh/Solid.h"

using Tessary::Point;

namespace {

constexpr int kAround = 240, kRings = 600, kCapRings = 12, kCurvePoints = 130, kBandwidth = 64;

double seconds(std::clock_t from, std::clock_t to) {
  return static_cast<double>(to - from) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <work dir>\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  Tessary::Solid tube;
  std::vector<Point> centreline;
  benttube::buildTube(tube, centreline, kAround, kRings, kCapRings);
  tube.write((dir + "/tube.m").c_str());

  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  if (!std::freopen((dir + "/ours.log").c_str(), "w", stdout)) return 1;
  Tessary::MedialCurve curve(&tube, &tube);
  curve.m_medial.initialize_curve(static_cast<int>(centreline.size()), centreline.data());
  curve.m_medial.resample(static_cast<float>(kCurvePoints) / centreline.size());
  curve.m_medial.print((dir + "/axis.ucf").c_str());
  const int points = curve.curvePointCount();

  const std::size_t V = static_cast<std::size_t>(tube.numVertices());
  std::vector<float> gof(V), thickness(V);
  const std::clock_t c0 = std::clock();
  curve.surf_function2(gof.data(), thickness.data());
  const std::clock_t c1 = std::clock();
  std::vector<float> profile(2 * kBandwidth, 0.0f);
  std::vector<Point> range(2 * kBandwidth);
  curve.average_thickness(kBandwidth, gof.data(), profile.data(), range.data(), false);
  const std::clock_t c2 = std::clock();
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);

  // Wall vertices lie 5 from the centreline; the caps' vertices nearer.
  double worst = 0.0;
  for (std::size_t i = 0; i < V; ++i)
    if (gof[i] > 0.2f && gof[i] < 0.8f) worst = std::max(worst, std::fabs(thickness[i] - 5.0));
  double profileWorst = 0.0;
  for (int j = 2 * kBandwidth / 5; j < 2 * kBandwidth * 4 / 5; ++j)
    profileWorst = std::max(profileWorst, std::fabs(profile[j] - 5.0));

  std::printf("faces %d\n", tube.numFaces());
  std::printf("vertices %zu\n", V);
  std::printf("curve_points %d\n", points);
  std::printf("curve_function_cpu_seconds %.3f\n", seconds(c0, c1));
  std::printf("av_thick_cpu_seconds %.3f\n", seconds(c0, c2));
  std::printf("av_thick_profile_only_cpu_seconds %.3f\n", seconds(c1, c2));
  std::printf("thickness_max_error_mid_tube %.5f\n", worst);
  std::printf("profile_max_error_mid_tube %.5f\n", profileWorst);
  return 0;
}
