#ifndef GYRANT_SPHEREMAP_OPTIMIZERFLAT_H
#define GYRANT_SPHEREMAP_OPTIMIZERFLAT_H

// What the optimizers sweep (private to source/spheremap): the mesh's flat
// view and the trait pointers of every element by rank.

#include <vector>

#include "mesh/FlatMesh.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"

namespace Tessary {

struct Optimizer::Flat {
  explicit Flat(Solid& solid) : mesh(solid) {
    vt.reserve(mesh.vertex.size());
    for (Vertex* v : mesh.vertex) vt.push_back(&trait<OPTIMIZERVertexTrait>(v));
    et.reserve(mesh.edge.size());
    boundary.reserve(mesh.edge.size());
    for (Edge* e : mesh.edge) {
      et.push_back(&trait<OPTIMIZEREdgeTrait>(e));
      boundary.push_back(solid.isBoundary(e) ? 1 : 0);
    }
    ft.reserve(mesh.face.size());
    for (Face* f : mesh.face) ft.push_back(&trait<OPTIMIZERFaceTrait>(f));
  }

  FlatMesh mesh;
  std::vector<OPTIMIZERVertexTrait*> vt;
  std::vector<OPTIMIZEREdgeTrait*> et;
  std::vector<char> boundary;
  std::vector<OPTIMIZERFaceTrait*> ft;
};

}  // namespace Tessary

#endif
