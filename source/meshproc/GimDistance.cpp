/*
 * Measures how far apart two meshes with matching vertex ids lie, and records areas on the first
 * one. The constructor hangs traits on the first mesh and fills in face, vertex and total area;
 * the destructor removes those traits, so that mesh must outlive the object. The second mesh is
 * only searched by id.
 */
#include "meshproc/GimDistance.h"

#include <stdexcept>
#include <string>

#include "mesh/VertexIterators.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

GimDistance::GimDistance(Solid* a, Solid* b) : mesh_a(a), mesh_b(b) {
  for (AVL::TreeIterator<Vertex> it(a->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new GIMDISTANCEVertexTrait());
  for (AVL::TreeIterator<Face> it(a->faces); !it.end(); ++it)
    attachTrait(it.value()->trait(), new GIMDISTANCEFaceTrait());
  for (AVL::TreeIterator<Face> it(a->faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    const Point& c0 = h->target()->point;
    const Point& c1 = h->next()->target()->point;
    const Point& c2 = h->next()->next()->target()->point;
    const double area = 0.5 * ((c2 - c0) ^ (c1 - c0)).norm();
    trait<GIMDISTANCEFaceTrait>(it.value()).face_area = area;
    total_area += area;
  }
  // Runs after the face loop because it sums finished face areas. A face gives a third to each
  // corner: six faces of area 0.5 around a vertex give it 1.
  for (AVL::TreeIterator<Vertex> it(a->vertices); !it.end(); ++it) {
    double sum = 0.0;
    for (VertexOutHalfedgeIterator h(a, it.value()); !h.end(); ++h)
      sum += trait<GIMDISTANCEFaceTrait>(h.value()->face()).face_area;
    trait<GIMDISTANCEVertexTrait>(it.value()).vertex_area = sum / 3.0;
  }
}

GimDistance::~GimDistance() {
  for (AVL::TreeIterator<Vertex> it(mesh_a->vertices); !it.end(); ++it) {
    if (auto* t = findTrait<GIMDISTANCEVertexTrait>(it.value()))
      detachTrait(it.value()->trait(), t);
  }
  for (AVL::TreeIterator<Face> it(mesh_a->faces); !it.end(); ++it) {
    if (auto* t = findTrait<GIMDISTANCEFaceTrait>(it.value())) detachTrait(it.value()->trait(), t);
  }
}

// The plain mean of the distances between vertices of equal id, not weighted by area: offsets of 1
// and 3 give 2. An id absent from the second mesh throws; extra vertices there go unnoticed.
double GimDistance::Distance() {
  const int count = mesh_a->numVertices();
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (AVL::TreeIterator<Vertex> it(mesh_a->vertices); !it.end(); ++it) {
    const Vertex* w = mesh_b->idVertex(it.value()->id);
    if (!w)
      throw std::out_of_range("no vertex " + std::to_string(it.value()->id) +
                              " in the second mesh");
    sum += (it.value()->point - w->point).norm();
  }
  return sum / count;
}

}  // namespace Tessary
