#ifndef GYRANT_MESH_DSOLID_H
#define GYRANT_MESH_DSOLID_H

#include "mesh/Solid.h"

namespace Tessary {

// A Solid with two more edits: adding a triangle under a fresh id, and
// flipping the shared edge of two triangles.
class DSolid : public Solid {
 public:
  // The triangle (v[0], v[1], v[2]), as createFace builds it, with the id
  // above the largest face id (0 in a mesh without faces). TopologyException,
  // with the mesh unchanged, when a side already holds two halfedges.
  void generate_face(Vertex** v);

  // Replaces the interior edge e of the quadrilateral of its two faces by the
  // other diagonal; the two new faces take ids above every face id there was
  // before the flip. Returns 1 after a flip and 0, changing nothing, when e
  // is a boundary edge or the flip would not give a valid mesh (the two faces
  // run e the same way, share their apex, or the apexes are already joined).
  int EdgeSwap(Edge* e);

 private:
  Face* generateFace(Vertex* const* v, int id);
};

}  // namespace Tessary

#endif
