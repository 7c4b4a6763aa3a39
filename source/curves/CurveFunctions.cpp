/*
 * Smooths sampled curves and applies time maps to them. A map holds one offset per evenly spaced
 * sample, as a fraction of the span 0 .. 1, and relates position u to time u - map(u).
 * reorder_array_fwd reads values at those shifted positions, while reorder_array solves the same
 * relation backwards for given times. smooth_1D and reorder_array_fwd write results while still
 * reading input, so source and destination must be separate arrays.
 */
#include "curves/CurveFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

void smooth_1D(double sigma, float* in, float* out, int n) {
  if (n <= 0) return;
  out[0] = in[0];
  out[n - 1] = in[n - 1];
  // Weights fall as exp(-(d / width)^2): n = 100 and sigma = 0.05 give width 5, so a sample 5 away
  // weighs about 0.37.
  const double width = n * sigma;
  const double width2 = width * width;
  const int half = n / 2;
  for (int i = 1; i < n - 1; ++i) {
    const int lo = std::max(0, i - half), hi = std::min(n - 1, i + half);
    double sum = 0.0, weights = 0.0;
    for (int j = lo; j <= hi; ++j) {
      const double d = i - j;
      // The centre weighs 1 whatever the width; a zero width leaves it alone.
      const double w = j == i ? 1.0 : std::exp(-(d * d) / width2);
      sum += in[j] * w;
      weights += w;
    }
    const double value = sum / weights;
    out[i] = std::isfinite(value) ? static_cast<float>(value) : in[i];
  }
}

bool reorder_array_fwd(float* src, float* map, float* dst, int n) {
  for (int i = 0; i < n; ++i) {
    // (i / (n - 1) - map[i]) (n - 1), without the division: a zero map
    // gives each sample its own index exactly.
    const double s = i - static_cast<double>(map[i]) * (n - 1);
    // A map value that is not a number moves nothing.
    if (std::isnan(s)) {
      dst[i] = src[i];
      continue;
    }
    const double top = n - 1;
    // Outside the array both indices clamp to the same end, whose value is repeated. With n = 5, i
    // = 2 and map[i] = 0.125, s is 1.5 and src[1] and src[2] weigh half each.
    const int lo = static_cast<int>(std::clamp(std::floor(s), 0.0, top));
    const int hi = static_cast<int>(std::clamp(std::ceil(s), 0.0, top));
    if (lo == hi)
      dst[i] = src[lo];
    else
      dst[i] = static_cast<float>(src[lo] * (hi - s) + src[hi] * (s - lo));
  }
  return true;
}

bool reorder_array(float* t_in, float* map, float* t_out, int n, int m) {
  bool all = true;
  std::vector<double> candidates;
  candidates.reserve(m > 0 ? static_cast<size_t>(m) : 0);
  for (int i = 0; i < n; ++i) {
    const float t = t_in[i];
    candidates.clear();
    for (int k = 0; k + 1 < m; ++k) {
      const float a = static_cast<float>(k) / static_cast<float>(m - 1) - map[k];
      const float b = static_cast<float>(k + 1) / static_cast<float>(m - 1) - map[k + 1];
      if (!((a <= t && t <= b) || (b <= t && t <= a))) continue;
      // Inverse linear interpolation: k = 1, m = 5, a = 0.2, b = 0.4 and t = 0.25 give 0.3125. A
      // nearly flat segment would divide by almost nothing, so its middle is taken.
      const double span = std::fabs(static_cast<double>(a) - b);
      if (span < 1e-8)
        candidates.push_back((k + 0.5) / (m - 1));
      else
        candidates.push_back((k * std::fabs(static_cast<double>(t) - b) +
                              (k + 1) * std::fabs(static_cast<double>(t) - a)) /
                             (span * (m - 1)));
    }
    // No segment spans t: it passes through unchanged and the function returns false.
    if (candidates.empty()) {
      t_out[i] = t;
      all = false;
      continue;
    }
    double chosen = candidates[0];
    if (candidates.size() > 1) {
      std::printf("n_t_star = %i at %f\n", static_cast<int>(candidates.size()),
                  static_cast<double>(t));
      // The map at t, its sample index held inside the map.
      const double u = static_cast<double>(t) * (m - 1);
      const double top = m - 1;
      const int lo = static_cast<int>(std::clamp(std::floor(u), 0.0, top));
      const int hi = static_cast<int>(std::clamp(std::ceil(u), 0.0, top));
      const double d =
          lo == hi ? map[lo] : map[lo] * std::fabs(u - hi) + map[hi] * std::fabs(u - lo);
      // A solution satisfies u = t + map(u); t + map(t) estimates it, and the nearest candidate
      // wins, the first on a tie.
      const double target = t + d;
      double best = std::fabs(chosen - target);
      for (size_t c = 1; c < candidates.size(); ++c) {
        const double gap = std::fabs(candidates[c] - target);
        if (gap < best) {
          best = gap;
          chosen = candidates[c];
        }
      }
    }
    t_out[i] = static_cast<float>(chosen);
  }
  return all;
}
