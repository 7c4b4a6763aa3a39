#ifndef GYRANT_MESH_EDITVERTEXTRAIT_H
#define GYRANT_MESH_EDITVERTEXTRAIT_H

#include <vector>

#include "mesh/Elements.h"
#include "mesh/Trait.h"

namespace Tessary {

// The halfedges that enter a vertex, kept by an editing caller so that
// SolidDelegate::removeFace2 can re-point the vertex's halfedge without
// searching the mesh. The caller fills the list; removeFace2 drops from it
// each halfedge it frees.
class EditVertexTrait : public Trait {
 public:
  std::vector<HalfEdge*> incoming;
};

}  // namespace Tessary

#endif
