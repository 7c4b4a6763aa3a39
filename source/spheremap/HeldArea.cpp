// The share of a surface's area that a sampled mesh holds.

#include "spheremap/HeldArea.h"

#include <cmath>
#include <vector>

namespace Tessary {

double closedGridArea(const Solid& grid, int bw) {
  const int n = 2 * bw;
  if (bw < 1 || grid.numVertices() != n * n) return grid.surfaceArea();
  // The two pole fans -close_spherical_shape adds, each pole at the mean of
  // the ring next to it, without a copy of the grid.
  double area = grid.surfaceArea();
  for (const int first : {1, n * (n - 1) + 1}) {
    std::vector<Point> ring;
    Point pole;
    for (int k = 0; k < n; ++k) {
      const Vertex* v = grid.idVertex(first + k);
      if (!v) return grid.surfaceArea();
      ring.push_back(v->point);
      pole += v->point;
    }
    pole = pole / static_cast<double>(n);
    for (int k = 0; k < n; ++k)
      area += 0.5 * ((ring[k] - pole) ^ (ring[(k + 1) % n] - pole)).norm();
  }
  return area;
}

double heldAreaShare(double sampledArea, double surfaceArea) {
  if (!(surfaceArea > 0.0) || !std::isfinite(surfaceArea) || !std::isfinite(sampledArea))
    return 1.0;
  return sampledArea / surfaceArea;
}

}  // namespace Tessary
