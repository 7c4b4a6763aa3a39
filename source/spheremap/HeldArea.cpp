// The share of a surface's area that a sampled mesh holds.

#include "spheremap/HeldArea.h"

#include <cmath>

namespace Tessary {

double closedGridArea(const Solid& grid, int bw) {
  if (grid.numVertices() != 4 * bw * bw) return grid.surfaceArea();
  Solid closed;
  grid.copy(closed);
  closed.close_std_shape(bw, 0, 0);
  return closed.surfaceArea();
}

double heldAreaShare(double sampledArea, double surfaceArea) {
  if (!(surfaceArea > 0.0) || !std::isfinite(surfaceArea) || !std::isfinite(sampledArea))
    return 1.0;
  return sampledArea / surfaceArea;
}

}  // namespace Tessary
