#ifndef GYRANT_MESH_PARTNERVERTEX_H
#define GYRANT_MESH_PARTNERVERTEX_H

// Corresponding meshes pair their vertices by id.

#include "mesh/Solid.h"

namespace Tessary {

// The vertex of `other` with the id of v (read from `path`); when `other`,
// read from `otherPath`, has none: "vertex %d of %s has no partner in %s\n"
// and status 1.
Vertex* partnerVertex(const Solid& other, const Vertex& v, const char* path, const char* otherPath);

}  // namespace Tessary

#endif
