#ifndef GYRANT_SPHEREMAP_FLATADJACENCY_H
#define GYRANT_SPHEREMAP_FLATADJACENCY_H

// The conjugate-gradient map's view of the mesh: the one flat view
// (mesh/FlatMesh.h) with the edges and faces at each vertex and no face
// list. New code takes a FlatMesh with the parts it needs.

#include "mesh/FlatMesh.h"

namespace Tessary {

class FlatAdjacency : public FlatMesh {
 public:
  explicit FlatAdjacency(Solid& mesh) : FlatMesh(mesh, FlatMesh::kConnectivity) {}
};

}  // namespace Tessary

#endif
