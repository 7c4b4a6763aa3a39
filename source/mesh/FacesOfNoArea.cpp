#include "mesh/FacesOfNoArea.h"

namespace Tessary {

std::vector<int> facesOfNoArea(const Solid& mesh) {
  std::vector<int> ids;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    const Point& a = h->target()->point;
    const Point& b = h->next()->target()->point;
    const Point& c = h->prev()->target()->point;
    const Point n = (b - a) ^ (c - a);
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) ids.push_back(it.value()->id);
  }
  return ids;
}

}  // namespace Tessary
