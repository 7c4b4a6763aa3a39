/*
 * For each position q, finds the smallest f[r] + step2 * (q - r)^2 over all r by stacking the
 * parabolas' lower envelope in v and z, then reading it off in one sweep.
 */
#include "volume/DistanceLine.h"

#include <algorithm>
#include <cmath>

namespace Tessary {

void distanceLine(const double* f, double* out, long count, double step2, std::vector<long>& v,
                  std::vector<double>& z, long* from) {
  v.assign(static_cast<std::size_t>(count), 0);
  z.assign(static_cast<std::size_t>(count) + 1, 0);
  long top = -1;
  for (long q = 0; q < count; ++q) {
    // An infinite parabola is never the lowest, and two of them would make cut a NaN.
    if (f[q] == HUGE_VAL) continue;
    const double fq = f[q] + step2 * static_cast<double>(q) * static_cast<double>(q);
    double cut = -HUGE_VAL;
    while (top >= 0) {
      const long r = v[top];
      const double fr = f[r] + step2 * static_cast<double>(r) * static_cast<double>(r);
      // Where the two parabolas cross: zeros at 0 and 4 with step2 = 1 give 16 / 8 = 2.
      cut = (fq - fr) / (2 * step2 * static_cast<double>(q - r));
      if (cut > z[top]) break;
      --top;
    }
    ++top;
    v[top] = q;
    z[top] = top == 0 ? -HUGE_VAL : cut;
    z[top + 1] = HUGE_VAL;
  }
  if (top < 0) {
    std::fill(out, out + count, HUGE_VAL);
    if (from != nullptr) std::fill(from, from + count, -1L);
    return;
  }
  long e = 0;
  for (long q = 0; q < count; ++q) {
    while (z[e + 1] < static_cast<double>(q)) ++e;
    const double d = static_cast<double>(q - v[e]);
    out[q] = f[v[e]] + step2 * d * d;
    if (from != nullptr) from[q] = v[e];
  }
}

}  // namespace Tessary
