/*
 * Fills the two pole entries behind a 2bw by 2bw grid with the means of its first and last rings,
 * and clamps arrays to a range.
 */
#include "spheremap/RegularAttribute.h"

namespace {

// Ring 0 is summed upwards, the last ring from its highest index down.
template <class T, class Sum>
void resetPoles(T* a, int bw, Sum zero) {
  const long long ring = 2LL * bw;
  const long long grid = ring * ring;
  Sum low = zero;
  for (long long i = 0; i < ring; ++i) low += a[i];
  Sum high = zero;
  for (long long i = grid - 1; i >= grid - ring; --i) high += a[i];
  // The array needs two places past the grid: for bw = 2 the ring is 4, the grid 16, and the poles
  // are entries 16 and 17.
  a[grid] = static_cast<T>(low / static_cast<double>(ring));
  a[grid + 1] = static_cast<T>(high / static_cast<double>(ring));
}

}  // namespace

void reset_pole_vals(float* a, int bw) { resetPoles<float, double>(a, bw, 0.0); }

void reset_pole_vals(double* a, int bw) { resetPoles<double, double>(a, bw, 0.0); }

void reset_pole_vals(Tessary::Point* a, int bw) {
  resetPoles<Tessary::Point, Tessary::Point>(a, bw, Tessary::Point());
}

void trim_attribute(float* a, double lo, double hi, int n) {
  for (int i = 0; i < n; ++i) {
    // A NaN fails both comparisons and stays.
    if (a[i] < lo) a[i] = static_cast<float>(lo);
    if (a[i] > hi) a[i] = static_cast<float>(hi);
  }
}
