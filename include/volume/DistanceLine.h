#ifndef GYRANT_VOLUME_DISTANCELINE_H
#define GYRANT_VOLUME_DISTANCELINE_H

#include <vector>

namespace Tessary {

// One axis of the squared Euclidean distance transform: out[p] = min over q
// of f[q] + step2 (p - q)^2, the lower envelope of parabolas, exact; f holds
// HUGE_VAL where there is no source (out is HUGE_VAL throughout when no
// entry is a source). Run along each axis in turn, with the axis's squared
// voxel size as step2, it gives the squared distance to the nearest source.
// v and z are the caller's scratch, reused across lines; `from`, when
// given, receives the source each entry's value comes from (-1 for none).
void distanceLine(const double* f, double* out, long count, double step2, std::vector<long>& v,
                  std::vector<double>& z, long* from = nullptr);

}  // namespace Tessary

#endif
