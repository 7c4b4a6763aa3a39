/*
 * Walks the mesh's faces in tree order, spans each by two sides from one corner, and returns the
 * ids of those whose cross product crossIsFlat accepts as flat.
 */
#include "mesh/FacesOfNoArea.h"

#include "core/FlatCross.h"

namespace Tessary {

std::vector<int> facesOfNoArea(const Solid& mesh) {
  std::vector<int> ids;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    const Point& a = h->target()->point;
    const Point& b = h->next()->target()->point;
    const Point& c = h->prev()->target()->point;
    const Point u = b - a;
    const Point w = c - a;
    if (crossIsFlat(u, w, u ^ w)) ids.push_back(it.value()->id);
  }
  return ids;
}

}  // namespace Tessary
