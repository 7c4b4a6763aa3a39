#ifndef GYRANT_CLI_SPHERESAMPLINGSUPPORT_H
#define GYRANT_CLI_SPHERESAMPLINGSUPPORT_H

// What the commands that locate points in a spherical mesh share: the
// located-point rules of spheremap/GridLocation.h, the rule for a mesh given
// as a map onto the unit sphere (spheremap/MapChecks.h), the refusal of
// points that no face holds, and the checks of per-vertex counts against the
// regular grid's arrays.

#include <cstddef>
#include <string>

#include "mesh/Solid.h"
#include "spheremap/GridLocation.h"
#include "spheremap/MapChecks.h"

namespace gyrant {

using Tessary::gridEntries;
using Tessary::locatedFaceId;
using Tessary::locateGridIn;
using Tessary::reportUnlocated;
using Tessary::smoothOnGrid;
using Tessary::SphereMapUse;
using Tessary::unlocatedCount;

// Ends the run with "%s holds %d vertices, more than the %d entries of
// bandwidth %d\n" and status 1 when `count` exceeds 4 bw^2 + 2.
void checkGridEntries(int count, int bw, const char* path);

// The sphere-map rule applied to `map`, read from `path`, before any work: a
// sphere of another radius about the origin is read at radius 1; a map the
// rule refuses ends the run with its line and status 1.
void requireSphereMap(Tessary::Solid& map, const char* path, SphereMapUse use);

// A surface that a word maps onto the sphere itself (star or cylinder map)
// must face outward, or no face of its map holds a point: refused before any
// work, naming it.
void requireOutwardSurface(Tessary::Solid& surface, const char* path);

// Points that no face of a map holds have no value to take: when `count` is
// positive the run ends with "%s: %i points lie in no face\n" and a line of
// the likely causes, status 1.
void refuseUnlocated(int count, const char* path);

// What share of the surface's area (`surfaceArea`, of the file at
// `surfacePath`) the sampled mesh holds, said on standard error when less
// than 97 % (spheremap/HeldArea.h), `holder` naming the sampled mesh:
//   "gyrant -regularsample: the grid holds 84.9 % of the area of s.m: its map
//   squeezes parts of the surface between the grid's points (sample shape
//   measures through -spheremap)\n"
// Nothing is said otherwise; the run goes on.
void tellHeldArea(double sampledArea, double surfaceArea, const char* surfacePath,
                  const std::string& holder);

// A per-vertex array of the closed regular sphere of bandwidth bw,
// `perVertex` values to a vertex, is checked before any work: a file holding
// any other number of values ends the run naming both counts, status 1
// ("a.raw holds 4,096 values, 4,098 needed at bandwidth 32"), with the step
// that closes the grid when it holds the open grid's values, and the word on
// 64-bit floats when it holds twice the bytes (core/ArrayFiles.h); an empty
// file: "a.raw is empty".
void requireClosedGridArray(const char* path, int bw, int perVertex = 1);

// The same for an array of the open grid (4 bw^2 values), which may carry
// the two pole values after the grid; returns the count the file holds
// (4 bw^2 or 4 bw^2 + 2) for the reader to read whole.
std::size_t requireOpenGridArray(const char* path, int bw);

}  // namespace gyrant

#endif
