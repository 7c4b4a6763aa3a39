#ifndef GYRANT_CLI_SPHERESAMPLINGSUPPORT_H
#define GYRANT_CLI_SPHERESAMPLINGSUPPORT_H

// What the commands that locate points in a spherical mesh share: one rule
// for points that no face holds (they take no interpolated value: 0, or they
// keep the position they came with), one line counting them, and the check
// of a per-vertex count against a regular-grid array of 4 bw^2 + 2 entries.

#include <vector>

#include "mesh/Solid.h"

namespace gyrant {

// The located face id of v (its vertexPlaneTrait), or 0 when no face holds
// it (no record, or a record that was not located).
int locatedFaceId(Tessary::Vertex* v);

// The vertices of `query` that no face holds.
int unlocatedCount(const Tessary::Solid& query);

// "%i points lie in no face\n" when count > 0; nothing otherwise.
void reportUnlocated(int count);

// 4 bw^2 + 2, the entries of a regular-grid array with its pole values.
inline int gridEntries(int bw) { return 4 * bw * bw + 2; }

// Ends the run with "%s holds %d vertices, more than the %d entries of
// bandwidth %d\n" and status 1 when `count` exceeds 4 bw^2 + 2.
void checkGridEntries(int count, int bw, const char* path);

// Regular grid of bandwidth `bw` located in `sphere` (find_spherical_uv),
// with the count line for grid vertices no face holds.
void locateGridIn(int bw, Tessary::Solid& regular, Tessary::Solid& sphere);

// Per-vertex values of a spherical mesh, one per vertex in id order,
// sampled on the located regular grid, heat-kernel smoothed (sigma > 0) and
// returned as 4 bw^2 + 2 doubles, the last two the ring means.
std::vector<double> smoothOnGrid(std::vector<float>& values, int bw, Tessary::Solid& regular,
                                 Tessary::Solid& sphere, double sigma);

}  // namespace gyrant

#endif
