#ifndef GYRANT_CLI_SPHEREGRIDSUPPORT_H
#define GYRANT_CLI_SPHEREGRIDSUPPORT_H

// Pieces the command bodies that work on the regular sphere share: the
// bandwidth argument, the thinning of arrow glyphs, and the lookup of a
// vertex a file must hold.

#include <string>

#include "cli/ArgumentDecl.h"
#include "harmonics/SphereGridOrder.h"
#include "mesh/Solid.h"

namespace gyrant {

class Args;

// Largest bandwidth whose closed sphere numbers its vertices and faces in an int.
constexpr int kLargestBandwidth = 16383;

// The declarations of the two bandwidths the checks below read: a grid's
// (2 .. kLargestBandwidth) and the spherical-harmonic transform's (the
// powers of two from 4 to 1024), each refused by the scan as they refuse it.
inline Param gridBandwidth(const char* name) { return integer(name).between(2, kLargestBandwidth); }
inline Param transformBandwidth(const char* name) {
  return integer(name).powersOfTwo(4, 1024, "a bandwidth of the spherical-harmonic transform");
}

// atoi of argument i as a bandwidth; outside 2 .. kLargestBandwidth the
// argument is refused (Args::refuseValue), status 1; one whose regular sphere
// would not fit in the machine's memory is refused too (core/MemoryBudget.h).
int bandwidthArgument(const Args& args, int i);

// A bandwidth whose regular sphere of 4 bw^2 vertices would not fit in the
// machine's memory is refused (core/MemoryBudget.h).
void requireBandwidthMemory(int bw);

// atoi of argument i as a bandwidth of the spherical-harmonic transform (4,
// 8, ..., 1024); any other is refused as the argument it is, status 1.
int transformBandwidthArgument(const Args& args, int i);

using Tessary::gridSamples;
using Tessary::transformIndex;

// Grid index i is drawn when its column and its ring are multiples of the
// spacing (spacing >= 1).
inline bool passesArrowThinning(int i, int bw, int spacing) {
  return i % spacing == 0 && (i / (2 * bw)) % spacing == 0;
}

// The forms of the regular sphere of bandwidth bw a word takes as its mesh:
// closed (4 bw^2 + 2 vertices, 8 bw^2 faces), open (4 bw^2 vertices,
// 8 bw^2 - 4 bw faces: no pole fans) or either.
enum class RegularSphereForm { Closed, Open, Either };

// Ends the run with status 1, before any work, unless `mesh` (read from
// `path`) has the vertex and face counts of the regular sphere of bandwidth
// bw in a form the word takes. A word that reads such a mesh by vertex or
// face id would otherwise read another mesh's elements as grid samples:
//   "%s has %s vertices: %s on the regular sphere of bandwidth %d, which has %s\n"
// and the same with "faces"; counts are written with thousands separators,
// `user` says who needs the sphere ("the connectivity words work", or
// wordWorks(context)), an open form is named "the open regular sphere" and
// either form gives both counts ("4,096 (4,098 closed)").
void requireRegularSphereMesh(const Tessary::Solid& mesh, const char* path, int bw,
                              RegularSphereForm form, const std::string& user);

// Whether the mesh file at `path` is the regular sphere of bandwidth bw
// itself, open or closed: its vertices, ids 1 on in grid order, lie in the
// directions of the grid's samples (and the closed form's two poles on the
// z axis), at any radius. A map that is the grid holds one vertex per
// sample: an array of one value per vertex of it is a grid array. A file
// that cannot be read is none (its reader says why).
bool isRegularSphereMap(const char* path, int bw);

// "<command word> works": the `user` of requireRegularSphereMesh for one word.
std::string wordWorks(const Args& args);

// The vertex of `mesh` (read from `path`) with the id, or "%s has no vertex
// %d\n" and status 1. Where a bandwidth argument implies the id (a grid
// vertex), it is given as `bw` and the message names it.
Tessary::Vertex* vertexWithId(const Tessary::Solid& mesh, int id, const char* path, int bw = 0);

}  // namespace gyrant

#endif
