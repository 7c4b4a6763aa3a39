#ifndef GYRANT_MESHPROC_GIMDISTANCE_H
#define GYRANT_MESHPROC_GIMDISTANCE_H

// Mean distance between the vertices of equal id of two meshes (two
// samplings of one vertex set). The first mesh carries face and vertex area
// traits while the object lives.

#include "mesh/Solid.h"

namespace Tessary {

class GIMDISTANCEVertexTrait : public Trait {
 public:
  // A third of the areas of the faces around the vertex.
  double vertex_area = 0.0;
};

class GIMDISTANCEFaceTrait : public Trait {
 public:
  double face_area = 0.0;
};

class GimDistance {
 public:
  GimDistance(Solid* a, Solid* b);
  ~GimDistance();
  GimDistance(const GimDistance&) = delete;
  GimDistance& operator=(const GimDistance&) = delete;

  // Mean over the vertices of mesh_a of the distance to mesh_b's vertex of
  // the same id; std::out_of_range when mesh_b lacks one of the ids, 0 for
  // an empty mesh_a.
  double Distance();

  Solid* mesh_a;
  Solid* mesh_b;
  double total_area = 0.0;
};

}  // namespace Tessary

#endif
