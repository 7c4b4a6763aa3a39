#ifndef GYRANT_SPHEREMAP_GRIDLOCATION_H
#define GYRANT_SPHEREMAP_GRIDLOCATION_H

// Points located in the faces of a spherical mesh (FastSampling,
// BrumeRoutines::find_spherical_uv): one rule for points that no face holds
// (they take no interpolated value: 0, or they keep the position they came
// with), one line counting them, and the regular grid located in a sphere
// and carrying per-vertex values.

#include <string>
#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// The located face id of v (its vertexPlaneTrait), or 0 when no face holds
// it (no record, or a record that was not located).
int locatedFaceId(Vertex* v);

// The vertices of `query` that no face holds.
int unlocatedCount(const Solid& query);

// "%i points lie in no face\n" when count > 0; nothing otherwise.
void reportUnlocated(int count);

// Why a sampling word refuses `count` points that no face of the map read
// from `path` holds: "%s: %i points lie in no face\n" and a line of the
// likely causes.
std::string unlocatedRefusal(const std::string& path, int count);

// The regular grid of bandwidth `bw` located in the map `sphere` read from
// `path`; a grid point that no face holds ends the run with
// unlocatedRefusal and status 1.
void locateGridOrRefuse(int bw, Solid& regular, Solid& sphere, const std::string& path);

// 4 bw^2 + 2, the entries of a regular-grid array with its pole values.
inline int gridEntries(int bw) { return 4 * bw * bw + 2; }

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
