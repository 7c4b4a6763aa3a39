/*
 * Maps scalar values to colour triples with piecewise linear ramps, and holds small numeric
 * helpers for median, rounding and finite range. The functions share no state; hot_cold hands its
 * positive values to hot.
 */
#include "core/ColorMap.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Contract.h"

using Tessary::Point;

Point hot(double x) {
  if (x < 0.0) return Point(0.4, 0.4, 0.4);
  if (x > 1.0) return Point(1.0, 1.0, 1.0);
  if (x <= 0.5) return Point(0.25 + 0.75 * x, 0.0, 0.0);
  if (x <= 0.75) return Point(0.25 + 0.75 * x, 3.0 * (x - 0.5), 0.0);
  return Point(0.25 + 0.75 * x, 0.25 + 0.75 * x, 4.0 * (x - 0.75));
}

Point hot_cold(double x, double, double, double bgR, double bgG, double bgB) {
  if (x >= -1e-6 && x <= 1e-6) return Point(bgR, bgG, bgB);
  if (x > 1.0) return Point(1.0, 1.0, 1.0);
  if (x < -1.0) return Point(0.0, 1.0, 0.0);
  if (x > 1e-6) return hot(x);
  // The cold side mirrors x: -0.75 gives y = 0.75, so green and blue are both 0.5. At y = 1 the
  // ramp reaches the pure green used below -1.
  const double y = -x;
  if (y < 0.5) return Point(0.0, 0.0, 0.25 + 0.375 * y);
  return Point(0.0, 2.0 * (y - 0.5), 1.0 - 2.0 * (y - 0.5));
}

// The ramp runs over v from 0 to high - low. With a range of 10 and v = 2.5, h is 5 and b and c
// are 0.5, so out is (0.5, 0.5, 0), or (0, 0.5, 0.5) when reversed.
void color_hot(double v, double low, double high, double* out, bool reversed) {
  const double range = high - low;
  const double h = range / 2.0;
  double a, b, c;
  if (v > range) {
    a = 1.0, b = 0.0, c = 0.0;
  } else if (v < 0.0) {
    a = 0.0, b = 0.0, c = 1.0;
  } else if (v <= h) {
    a = 0.0, b = v / h, c = 1.0 - v / h;
  } else {
    const double t = (v - h) / h;
    a = t, b = 1.0 - t, c = 0.0;
  }
  std::printf("color done, returning\n");
  if (reversed) {
    out[0] = a, out[1] = b, out[2] = c;
  } else {
    out[0] = c, out[1] = b, out[2] = a;
  }
}

double median(int n, double* values) {
  GYRANT_CHECK(n >= 1);
  // Counting sort: a value with g greater values and t equal ones before it
  // goes to n - 1 - g - t.
  std::vector<int> greater(n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (values[j] > values[i]) ++greater[i];
  std::vector<double> sorted(n, 0.0);
  for (int i = 0; i < n; ++i) {
    int earlier = 0;
    for (int j = 0; j < i; ++j)
      if (greater[j] == greater[i]) ++earlier;
    const int pos = n - 1 - greater[i] - earlier;
    if (pos >= 0) sorted[pos] = values[i];
  }
  if (n % 2 == 1) return sorted[(n - 1) / 2];
  return (sorted[n / 2] + sorted[n / 2 - 1]) * 0.5;
}

int round_to_int(float x) {
  // Halves round upward: 2.5 gives 3 and -2.5 gives -2. The limits are tested before the cast,
  // which is undefined for values an int cannot hold.
  const double r = std::floor(static_cast<double>(x) + 0.5);
  if (std::isnan(r) || r < static_cast<double>(INT_MIN)) return INT_MIN;
  if (r > static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

void finiteValueRange(const std::vector<float>& values, double& lo, double& hi) {
  // Without a finite value both ends stay 0; found lets the first finite value replace that 0.
  bool found = false;
  lo = hi = 0.0;
  for (float value : values) {
    if (!std::isfinite(value)) continue;
    if (!found || value < lo) lo = value;
    if (!found || value > hi) hi = value;
    found = true;
  }
}
