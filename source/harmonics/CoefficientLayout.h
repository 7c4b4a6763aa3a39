#ifndef GYRANT_SOURCE_HARMONICS_COEFFICIENTLAYOUT_H
#define GYRANT_SOURCE_HARMONICS_COEFFICIENTLAYOUT_H

// Walks over the packed coefficient layout of tarnindex: each order m holds
// its degrees l = |m|..bw-1 in consecutive entries.

#include "harmonics/SemiNaiveTransform.h"

namespace Tessary {

// Index of (|m|, m) for order m: the first entry of the order's run.
inline int orderStart(int m, int bw) { return tarnindex(m, m < 0 ? -m : m, bw); }

// Calls fn(index, l, m) for every coefficient, one order's run at a time.
template <class Fn>
void forEachCoefficient(int bw, Fn&& fn) {
  for (int m = -(bw - 1); m < bw; ++m) {
    const int a = m < 0 ? -m : m;
    int index = orderStart(m, bw);
    for (int l = a; l < bw; ++l, ++index) fn(index, l, m);
  }
}

// Grid sample of regular-sphere vertex index e (rows reversed, columns kept).
inline int gridSampleOfVertex(int e, int bw) {
  const int n = 2 * bw;
  const int r = e / n;
  const int c = e % n;
  return (n - 1 - r) * n + c;
}

}  // namespace Tessary

#endif
