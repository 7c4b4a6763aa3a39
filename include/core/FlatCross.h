#ifndef GYRANT_CORE_FLATCROSS_H
#define GYRANT_CORE_FLATCROSS_H

// Whether two sides span a direction, free of units: a triangle in metres
// and the same triangle in millimetres get the same answer.

#include "core/Point.h"

namespace Tessary {

// Whether cross = a ^ b is too short against |a| |b| to point anywhere: a
// side of no length, parallel sides, or a sine below what rounding leaves.
inline bool crossIsFlat(const Point& a, const Point& b, const Point& cross) {
  constexpr double kFlatSine = 1e-12;
  return !(cross * cross > kFlatSine * kFlatSine * (a * a) * (b * b));
}

}  // namespace Tessary

#endif
