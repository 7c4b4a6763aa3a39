#ifndef GYRANT_SPHEREMAP_REGULARGRIDONSPHERE_H
#define GYRANT_SPHEREMAP_REGULARGRIDONSPHERE_H

// The regular sphere grid of a bandwidth located in a spherical mesh, and
// per-vertex values of that mesh carried onto the grid. Points that no face
// holds take no interpolated value; one line counts them.

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// 4 bw^2 + 2, the entries of a regular-grid array with its pole values.
inline int gridEntries(int bw) { return 4 * bw * bw + 2; }

// The located face id of v (its vertexPlaneTrait), or 0 when no face holds
// it (no record, or a record that was not located).
int locatedFaceId(Vertex* v);

// The vertices of `query` that no face holds.
int unlocatedCount(const Solid& query);

// "%i points lie in no face\n" when count > 0; nothing otherwise.
void reportUnlocated(int count);

// Regular grid of bandwidth `bw` located in `sphere` (find_spherical_uv),
// with the count line for grid vertices no face holds.
void locateGridIn(int bw, Solid& regular, Solid& sphere);

// Per-vertex values of a spherical mesh, one per vertex in id order,
// sampled on the located regular grid, heat-kernel smoothed (sigma > 0) and
// returned as 4 bw^2 + 2 doubles, the last two the ring means.
std::vector<double> smoothOnGrid(std::vector<float>& values, int bw, Solid& regular, Solid& sphere,
                                 double sigma);

}  // namespace Tessary

#endif
