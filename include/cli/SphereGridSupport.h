#ifndef GYRANT_CLI_SPHEREGRIDSUPPORT_H
#define GYRANT_CLI_SPHEREGRIDSUPPORT_H

// Pieces the command bodies that work on the regular sphere share: the
// bandwidth argument, the thinning of arrow glyphs, and the lookup of a
// vertex a file must hold.

#include "harmonics/SphereGridOrder.h"
#include "mesh/Solid.h"

namespace gyrant {

class Args;

// Largest bandwidth whose closed sphere numbers its vertices and faces in an int.
constexpr int kLargestBandwidth = 16383;

// atoi of argument i as a bandwidth; outside 2 .. kLargestBandwidth:
// "bandwidth %d is out of range\n" and status 1; one whose regular sphere
// would not fit in the machine's memory is refused too (core/MemoryBudget.h).
int bandwidthArgument(const Args& args, int i);

// A bandwidth whose regular sphere of 4 bw^2 vertices would not fit in the
// machine's memory is refused (core/MemoryBudget.h).
void requireBandwidthMemory(int bw);

// atoi of argument i as a bandwidth of the spherical-harmonic transform (4,
// 8, ..., 1024); any other: the transform's refusal and status 1.
int transformBandwidthArgument(const Args& args, int i);

using Tessary::gridSamples;
using Tessary::transformIndex;

// Grid index i is drawn when its column and its ring are multiples of the
// spacing (spacing >= 1).
inline bool passesArrowThinning(int i, int bw, int spacing) {
  return i % spacing == 0 && (i / (2 * bw)) % spacing == 0;
}

// The vertex of `mesh` (read from `path`) with the id, or "%s has no vertex
// %d\n" and status 1. Where a bandwidth argument implies the id (a grid
// vertex), it is given as `bw` and the message names it.
Tessary::Vertex* vertexWithId(const Tessary::Solid& mesh, int id, const char* path, int bw = 0);

}  // namespace gyrant

#endif
