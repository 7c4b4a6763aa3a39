/*
 * Marks the mesh edges that join two landmark vertices: the constructor hangs a trait on the
 * vertices and fills it from their landmarkpos values, sharp() reads it, and the destructor
 * detaches it, so the mesh must outlive the object.
 */
#include "meshproc/sharplandmark.h"

#include "LandmarkSupport.h"
#include "mesh/VertexIterators.h"
#include "meshproc/AnchorLocating.h"

namespace Tessary {

sharplandmark::sharplandmark(Solid* m) : mesh(m) {
  landmarks::attachToEveryVertex<sharplandmarkVertexTrait>(mesh);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    double x[3];
    Point& pos = trait<sharplandmarkVertexTrait>(v).landmarkpos;
    // Without a full value the vertex is no landmark; its zeros must not
    // read as a landmark at the origin.
    if (landmarks::readFloats(v, "landmarkpos", x, 3))
      pos = Point(x[0], x[1], x[2]);
    else
      pos = Point(-9999.0, 0.0, 0.0);
  }
}

sharplandmark::~sharplandmark() {
  landmarks::detachFromEveryVertex<sharplandmarkVertexTrait>(mesh);
}

void sharplandmark::sharp() {
  AnchorLocating anchor(mesh);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (!trait<sharplandmarkVertexTrait>(v).isLandmark()) continue;
    // An edge between two landmarks is reached from both ends, so it is passed on twice, as (v, w)
    // and (w, v).
    for (VertexVertexIterator n(v); !n.end(); ++n) {
      Vertex* w = n.value();
      if (trait<sharplandmarkVertexTrait>(w).isLandmark())
        anchor.AddSharpEdgeTracking(v->id, w->id);
    }
  }
}

}  // namespace Tessary
