#ifndef GYRANT_SPHEREMAP_HELDAREA_H
#define GYRANT_SPHEREMAP_HELDAREA_H

// What share of a surface's area a mesh sampled from it holds. Sampling
// through a map onto a grid keeps the surface only where the map gives each
// part room between the grid's points: where a map squeezes a part (the
// conformal map of an elongated structure squeezes its ends thousands of
// times in area), the grid passes over it and holds less of the surface.
//
//   double share = heldAreaShare(closedGridArea(grid, bw), surface.surfaceArea());
//   if (share < kHeldAreaWarning) ...   // the sampling words say so

#include "mesh/Solid.h"

namespace Tessary {

// Below this share a sampling word says on standard error what it holds.
constexpr double kHeldAreaWarning = 0.97;

// The area of an open regular grid of bandwidth bw once its two poles close
// it, as -close_spherical_shape closes it; a closed grid's own area.
double closedGridArea(const Solid& grid, int bw);

// sampled / surface; 1 when the surface has no area or either is not finite.
double heldAreaShare(double sampledArea, double surfaceArea);

}  // namespace Tessary

#endif
