// Curve sets at the sizes users run: a UCF file of 1,000 contours of 1,000
// points read, resampled by 2 and written; contour measures; and the
// polynomial fit of -poly_curve on a 10,000-point curve. The Range variants
// show how each step grows with the number of points.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Point.h"
#include "curves/PolyCurve.h"
#include "curves/ucfmesh.h"

namespace {

using Tessary::Point;
using Tessary::PolyCurve;
using Tessary::ucfmesh;

constexpr double kPi = 3.14159265358979323846;

// The reader and writer print progress lines; keep them off the report.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(fileno(stdout));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, fileno(stdout));
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
  }

 private:
  int saved_;
};

// `contours` slices (one contour per level) of `points` points each: wobbly
// rings stacked along z, like traced outlines of a structure.
void fillSlices(ucfmesh& set, int contours, int points) {
  std::vector<float> x(points), y(points), z(points);
  for (int l = 0; l < contours; ++l) {
    for (int i = 0; i < points; ++i) {
      const double a = 2 * kPi * i / points;
      const double r = 20 + 3 * std::sin(5 * a + 0.01 * l) + 0.5 * std::cos(17 * a);
      x[i] = static_cast<float>(r * std::cos(a));
      y[i] = static_cast<float>(r * std::sin(a) * (1 + 0.001 * l));
      z[i] = static_cast<float>(0.1 * l);
    }
    set.add_contour(l, points, x.data(), y.data(), z.data());
  }
  set.set_header_from_points();
}

std::string scratch(const char* name) {
  return "/tmp/gyrant_bench_curves_" + std::to_string(getpid()) + "_" + name;
}

struct UcfFile {
  std::string path = scratch("slices.ucf");
  std::string out = scratch("resampled.ucf");
  UcfFile() {
    ucfmesh set;
    fillSlices(set, 1000, 1000);
    QuietStdout quiet;
    set.print(path.c_str());
  }
  ~UcfFile() {
    std::remove(path.c_str());
    std::remove(out.c_str());
  }
};

UcfFile& ucfFile() {
  static UcfFile file;
  return file;
}

void pointRate(benchmark::State& state, double points) {
  state.counters["points/s"] =
      benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole of -resample_ucf's work on 1,000 x 1,000 points.
void BM_ReadResampleWrite(benchmark::State& state) {
  const UcfFile& file = ucfFile();
  for (auto _ : state) {
    QuietStdout quiet;
    ucfmesh set;
    set.Read_contours(file.path.c_str(), false);
    set.resample(2.0f);
    set.print(file.out.c_str());
  }
  pointRate(state, 1e6);
}
BENCHMARK(BM_ReadResampleWrite)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const UcfFile& file = ucfFile();
  for (auto _ : state) {
    QuietStdout quiet;
    ucfmesh set;
    set.Read_contours(file.path.c_str(), false);
    benchmark::DoNotOptimize(set.total_points);
  }
  pointRate(state, 1e6);
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  const UcfFile& file = ucfFile();
  ucfmesh set;
  {
    QuietStdout quiet;
    set.Read_contours(file.path.c_str(), false);
  }
  for (auto _ : state) {
    QuietStdout quiet;
    set.print(file.out.c_str());
  }
  pointRate(state, 1e6);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// Resampling by 2 of 1,000 contours of n points.
void BM_ResampleByTwo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ucfmesh source;
  fillSlices(source, 1000, n);
  for (auto _ : state) {
    state.PauseTiming();
    ucfmesh set;
    fillSlices(set, 1000, n);
    state.ResumeTiming();
    set.resample(2.0f);
    benchmark::DoNotOptimize(set.total_points);
  }
  state.SetComplexityN(1000LL * n);
  pointRate(state, 1000.0 * n);
}
BENCHMARK(BM_ResampleByTwo)
    ->RangeMultiplier(2)
    ->Range(250, 4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Length, centroid, corners and winding number of 1,000 contours of n points.
void BM_Measures(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ucfmesh set;
  fillSlices(set, 1000, n);
  for (auto _ : state) {
    double sum = 0;
    for (int l = 0; l < 1000; ++l) {
      sum += set.curve_length(l, 0);
      sum += set.centroid(l, 0).x;
      sum += set.max_corner(l, 0).y - set.min_corner(l, 0).y;
      sum += set.winding_number(l, 0, Point(0, 0, 1));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(1000LL * n);
  pointRate(state, 1000.0 * n);
}
BENCHMARK(BM_Measures)
    ->RangeMultiplier(2)
    ->Range(250, 4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// -poly_curve's fit: normal equations, conjugate gradients (5000 iterations,
// tolerance 1e-30) and 1,000 points of the fitted curve, for K terms on a
// curve of N points.
void BM_PolyFit(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const int K = static_cast<int>(state.range(1));
  ucfmesh curve;
  std::vector<Point> points(N);
  for (int i = 0; i < N; ++i) {
    const double t = static_cast<double>(i) / (N - 1);
    points[i] = Point(30 * t, 10 * std::sin(3 * t), 5 * t * t - 2 * std::cos(5 * t));
  }
  curve.initialize_curve(N, points.data());
  for (auto _ : state) {
    QuietStdout quiet;
    PolyCurve poly;
    poly.m_curve = &curve;
    poly.m_nterms = K;
    poly.m_t0 = 0.0;
    poly.initialize();
    poly.m_ATA->cg(5000, 1e-30, poly.m_coeffs.data(), poly.m_ATb.data());
    ucfmesh fitted = poly.approx_curve(1000, 0.0, 1.0);
    benchmark::DoNotOptimize(fitted.total_points);
  }
  state.SetComplexityN(N);
  pointRate(state, N);
}
BENCHMARK(BM_PolyFit)
    ->Args({10000, 5})
    ->Args({10000, 10})
    ->Args({10000, 20})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyFit)
    ->ArgsProduct({{2500, 5000, 10000, 20000, 40000}, {10}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
