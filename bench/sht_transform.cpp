// Forward and inverse spherical-harmonic transform on the 2bw x 2bw grid at
// the bandwidths the sphere commands use. The per-bandwidth tables and plans
// are built before timing (once per process in real runs); the first-use cost
// is timed separately as BM_FirstUse.
//
// Besides the mean, each case reports the fastest single call (fastest_ms),
// the figure least disturbed by other load on the machine; bench/run_sht_peer.sh
// compares it with the same figure of a peer library on the same grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "harmonics/LegendreSweep.h"
#include "harmonics/SemiNaiveTransform.h"

namespace {

struct Signal {
  int bw;
  std::vector<double> re, im, samples;
  std::vector<double> re0, im0;  // the coefficients the samples were made from

  explicit Signal(int b) : bw(b), re(b * b), im(b * b), samples(4 * b * b) {
    std::mt19937 rng(42);
    std::normal_distribution<double> normal;
    for (int m = 0; m < bw; ++m)
      for (int l = m; l < bw; ++l) {
        re[tarnindex(m, l, bw)] = normal(rng);
        im[tarnindex(m, l, bw)] = m == 0 ? 0.0 : normal(rng);
      }
    for (int m = 1; m < bw; ++m)  // the coefficients of a real signal
      for (int l = m; l < bw; ++l) {
        const double sign = (m % 2) ? -1.0 : 1.0;
        re[tarnindex(-m, l, bw)] = sign * re[tarnindex(m, l, bw)];
        im[tarnindex(-m, l, bw)] = -sign * im[tarnindex(m, l, bw)];
      }
    re0 = re;
    im0 = im;
    InvFST_semi_fly(re.data(), im.data(), samples.data(), nullptr, 2 * bw, nullptr, nullptr, 1, bw);
  }

  // Largest difference between the current and the original coefficients.
  double error() const {
    double e = 0.0;
    for (std::size_t i = 0; i < re.size(); ++i)
      e = std::max({e, std::fabs(re[i] - re0[i]), std::fabs(im[i] - im0[i])});
    return e;
  }
};

template <class Call>
void timeCalls(benchmark::State& state, Call call) {
  double fastest = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    const auto t1 = std::chrono::steady_clock::now();
    fastest = std::min(fastest, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  state.counters["fastest_ms"] = fastest;
  state.SetLabel(Tessary::legendreSweepKind());
}

void BM_Forward(benchmark::State& state) {
  Signal s(static_cast<int>(state.range(0)));
  timeCalls(state, [&] {
    FST_semi_fly(s.samples.data(), nullptr, s.re.data(), s.im.data(), 2 * s.bw, nullptr, nullptr, 1,
                 s.bw);
    benchmark::DoNotOptimize(s.re.data());
  });
  state.counters["roundtrip_error"] = s.error();  // synthesis, then this analysis
}

void BM_Inverse(benchmark::State& state) {
  Signal s(static_cast<int>(state.range(0)));
  timeCalls(state, [&] {
    InvFST_semi_fly(s.re.data(), s.im.data(), s.samples.data(), nullptr, 2 * s.bw, nullptr, nullptr,
                    1, s.bw);
    benchmark::DoNotOptimize(s.samples.data());
  });
}

// Legendre tables of one bandwidth, built as the first transform builds them.
void BM_FirstUse(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Tessary::LegendreTables t(bw);
    benchmark::DoNotOptimize(t.startL(0));
  }
}

BENCHMARK(BM_Forward)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inverse)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstUse)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
