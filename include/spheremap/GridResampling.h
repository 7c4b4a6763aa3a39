#ifndef GYRANT_SPHEREMAP_GRIDRESAMPLING_H
#define GYRANT_SPHEREMAP_GRIDRESAMPLING_H

// Carrying samples of the regular sphere of one bandwidth onto the grid of
// another. Ring j of bandwidth bw lies at colatitude pi (2j + 1) / (4 bw)
// from z = -1 and column k at longitude pi k / bw, so the rings of a coarser
// grid fall between the rings of a finer one unless the ratio of the
// bandwidths is odd: every value is interpolated at its own grid point.

#include <vector>

#include "core/Point.h"

namespace Tessary {

// The 4 bw2^2 values at the grid points of bandwidth bw2 from the 4 bw1^2
// values `fine` (vertex order: ring-major from z = -1). Each is the
// four-point Lagrange cubic in colatitude of four-point cubics in longitude
// (longitudes wrap; rings beyond a pole are the rings on the other side of
// it, half a turn round), so a point that coincides with a sample of `fine`
// takes that sample exactly, and a smooth surface is met to fourth order in
// the spacing. bw1, bw2 >= 1; fine must hold 4 bw1^2 values.
std::vector<Point> resampleRegularGrid(const std::vector<Point>& fine, int bw1, int bw2);

}  // namespace Tessary

#endif
