#ifndef GYRANT_HARMONICS_SPHEREGRIDORDER_H
#define GYRANT_HARMONICS_SPHEREGRIDORDER_H

// The two orders of the 4 bw^2 samples of a bandwidth-bw sphere grid: the
// transform grid runs its rows from z = +1, the regular sphere its rings
// from z = -1.

namespace Tessary {

// 4 bw^2, the number of grid samples.
inline int gridSamples(int bw) { return 4 * bw * bw; }

// Vertex-order entry i sits at transform sample transformIndex(i, bw); the
// map is its own inverse.
inline int transformIndex(int i, int bw) {
  return (2 * bw - 1 - i / (2 * bw)) * 2 * bw + i % (2 * bw);
}

}  // namespace Tessary

#endif
