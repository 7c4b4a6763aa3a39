#ifndef GYRANT_CORE_COLORMAP_H
#define GYRANT_CORE_COLORMAP_H

#include <vector>

#include "core/Point.h"

// Colour maps from a scalar to (r, g, b) in [0, 1], and two small numeric helpers.

// Black-red-yellow-white ramp over [0, 1]; grey below 0, white above 1.
Tessary::Point hot(double x);

// Signed ramp over [-1, 1]: hot above 1e-6, dark to bright blue and on to
// green below -1e-6, the background (bgR, bgG, bgB) in between. The second and
// third arguments take no part.
Tessary::Point hot_cold(double x, double, double, double bgR, double bgG, double bgB);

// Blue-green-red weights of v over [0, high - low] (v is not shifted by low)
// into out[0..2], reversed or not; prints "color done, returning".
void color_hot(double v, double low, double high, double* out, bool reversed);

// Smallest and largest finite value, in double precision (0 and 0 when there
// is none): a NaN or an infinity must not become a bound of a colour range.
void finiteValueRange(const std::vector<float>& values, double& lo, double& hi);

// Median of values[0..n-1], n >= 1; the input is left unchanged.
double median(int n, double* values);

// floor(x + 0.5) in double, clamped to the int range (NaN gives INT_MIN).
int round_to_int(float x);

#endif
