#ifndef GYRANT_CLI_SPHERESAMPLINGSUPPORT_H
#define GYRANT_CLI_SPHERESAMPLINGSUPPORT_H

// What the commands that locate points in a spherical mesh share: the
// located-point rules of spheremap/GridLocation.h, and the check of a
// per-vertex count against a regular-grid array of 4 bw^2 + 2 entries.

#include "spheremap/GridLocation.h"

namespace gyrant {

using Tessary::gridEntries;
using Tessary::locatedFaceId;
using Tessary::locateGridIn;
using Tessary::reportUnlocated;
using Tessary::smoothOnGrid;
using Tessary::unlocatedCount;

// Ends the run with "%s holds %d vertices, more than the %d entries of
// bandwidth %d\n" and status 1 when `count` exceeds 4 bw^2 + 2.
void checkGridEntries(int count, int bw, const char* path);

}  // namespace gyrant

#endif
