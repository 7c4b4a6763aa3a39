#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Contract.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Takes h out of its edge, keeping slot 0 filled while the edge holds a
// halfedge. The edge stays in the mesh, possibly empty, for the faces that
// are about to be made on it.
void takeOutOfEdge(HalfEdge* h) {
  Edge* e = h->edge();
  if (!e) return;
  e->detach(h);
  h->edge() = nullptr;
}

// Removes a face and its three halfedges; their edges stay.
void deleteFaceRing(AVL::Tree<Face>& faces, Face* f) {
  HalfEdge* ring[3] = {f->halfedge(), f->halfedge()->next(), f->halfedge()->prev()};
  for (HalfEdge* h : ring) takeOutOfEdge(h);
  for (HalfEdge* h : ring) delete h;
  faces.removeElement(f);
  delete f;
}

void orderSlotsOfFace(Face* f) {
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < 3; ++i, h = h->next()) h->edge()->orderSlots();
}

}  // namespace

Vertex* Solid::edgeSplit(Edge* e) {
  HalfEdge* sides[2] = {e->halfedge(0), e->halfedge(1)};
  GYRANT_CHECK(sides[0] != nullptr);
  // Two faces with the same apex (a closed two-triangle piece) would put four
  // halfedges on the new apex edge; refuse before anything changes.
  if (sides[1] && sides[0]->next()->target() == sides[1]->next()->target())
    throw TopologyException("edgeSplit: both faces of the edge share their apex");

  const int vertexId = nextVertexId();
  int faceId = nextFaceId() - 1;
  Vertex* v = createVertex(vertexId);
  v->boundary = (sides[1] == nullptr);

  edges.removeElement(e);
  e->halfedge(0) = nullptr;
  e->halfedge(1) = nullptr;

  std::vector<Face*> made;
  made.reserve(4);
  for (HalfEdge* q : sides) {
    if (!q) continue;
    Vertex* t = q->target();
    Vertex* s = q->source();
    Vertex* o = q->next()->target();
    q->edge() = nullptr;
    deleteFaceRing(faces, q->face());
    made.push_back(createFace(v, t, o, ++faceId));
    made.push_back(createFace(v, o, s, ++faceId));
  }
  for (Face* f : made) orderSlotsOfFace(f);

  delete e;
  return v;
}

Vertex* Solid::add_point_edge(Point& p, Edge* e) {
  Vertex* v = edgeSplit(e);
  v->point = p;
  return v;
}

Vertex* Solid::trianglesubdivision(Face* f, Edge* e1, Edge* e2, Edge* e3) {
  GYRANT_CHECK(f->include_edge(e1) && f->include_edge(e2) && f->include_edge(e3));
  const int vertexId = nextVertexId();
  const int faceId = nextFaceId() - 1;
  Vertex* v = createVertex(vertexId);

  HalfEdge* h = f->halfedge();
  Vertex* t0 = h->target();
  Vertex* t1 = h->next()->target();
  Vertex* t2 = h->next()->next()->target();
  deleteFaceRing(faces, f);

  Face* made[3] = {createFace(v, t0, t1, faceId + 1), createFace(v, t1, t2, faceId + 2),
                   createFace(v, t2, t0, faceId + 3)};
  for (Face* g : made) orderSlotsOfFace(g);
  return v;
}

Vertex* Solid::add_point_face(Point& p, Face* f) {
  HalfEdge* h = f->halfedge();
  const int a = h->target()->id;
  const int b = h->next()->target()->id;
  const int c = h->next()->next()->target()->id;
  Vertex* v = trianglesubdivision(f, idEdge(a, b), idEdge(b, c), idEdge(c, a));
  v->point = p;
  return v;
}

// Each halfedge keeps its target and face, so corner strings and traits stay
// on their corner, and each edge keeps its key and string. The ring of every
// face is reversed, each halfedge moving onto the edge it now runs along, and
// the face's first corner is the one a walk of the edges in key order, swapping
// each halfedge's target with its prev's, would leave first: the files
// written from a reversed mesh list the same corners in the same order.
void Solid::reverse_vertex_order() {
  struct Ring {
    Face* face;
    HalfEdge* h[3];
    Edge* newEdge[3];
    Vertex* first;
  };
  std::vector<Ring> rings;
  rings.reserve(static_cast<size_t>(numFaces()));

  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    Face* f = it.value();
    HalfEdge* h0 = f->halfedge();
    if (!h0) continue;
    Ring r{f, {h0, h0->next(), h0->next()->next()}, {}, nullptr};

    // The order in which the edge walk meets this face's halfedges.
    int order[3] = {0, 1, 2};
    auto rank = [&r](int i) {
      Edge* e = r.h[i]->edge();
      return std::make_tuple(e->vertex(0), e->vertex(1), e->halfedge(0) == r.h[i] ? 0 : 1);
    };
    std::sort(order, order + 3, [&rank](int a, int b) { return rank(a) < rank(b); });
    Vertex* target[3] = {r.h[0]->target(), r.h[1]->target(), r.h[2]->target()};
    for (int i : order) std::swap(target[i], target[(i + 2) % 3]);
    r.first = target[0];

    for (int i = 0; i < 3; ++i) r.newEdge[i] = r.h[(i + 1) % 3]->edge();
    rings.push_back(r);
  }

  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    it.value()->halfedge(0) = nullptr;
    it.value()->halfedge(1) = nullptr;
  }

  for (Ring& r : rings) {
    for (int i = 0; i < 3; ++i) {
      HalfEdge* h = r.h[i];
      h->next() = r.h[(i + 2) % 3];
      h->edge() = r.newEdge[i];
      Edge* e = r.newEdge[i];
      if (!e->halfedge(0))
        e->halfedge(0) = h;
      else
        e->halfedge(1) = h;
    }
    for (HalfEdge* h : r.h) {
      if (h->target() == r.first) r.face->halfedge() = h;
    }
  }

  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) it.value()->orderSlots();
}

}  // namespace Tessary
