#ifndef GYRANT_MESH_MESHCHECK_H
#define GYRANT_MESH_MESHCHECK_H

#include <string>
#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Structural checks of a half-edge mesh, for tests and debugging:
// - each tree is balanced with correct node heights, and its count equals
//   the elements it holds, walked in key order;
// - each face has a ring of three halfedges (next/prev agree, face set),
//   whose targets are vertices of the mesh;
// - each halfedge sits in one slot of its edge, whose key is the ids of the
//   halfedge's source and target; each edge holds one or two halfedges;
// - with `consistentTwins`, twins run opposite ways in different faces and
//   slot 0 of a shared edge runs from the smaller id to the larger. createFace
//   accepts faces that break this (a face flipped against its neighbour, a
//   face with a repeated corner), so meshes read from arbitrary files may;
// - each vertex's halfedge, when set, ends at the vertex and lies in a face
//   of the mesh;
// - with `boundaryFlags`, both ends of every boundary edge are flagged (as
//   labelBoundaryEdges leaves them).
struct MeshCheckOptions {
  bool boundaryFlags = true;
  bool consistentTwins = true;
  // At most this many problems are listed (then a count of the rest).
  int maxReported = 50;
};

// One line per problem found; empty for a sound mesh.
std::vector<std::string> meshProblems(const Solid& mesh, const MeshCheckOptions& options = {});

// True for a sound mesh; otherwise false, with the problems (one per line)
// in `report` when given.
bool meshIsSound(const Solid& mesh, std::string* report = nullptr,
                 const MeshCheckOptions& options = {});

}  // namespace Tessary

#endif
