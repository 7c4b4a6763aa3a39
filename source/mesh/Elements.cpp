/*
 * Answers local questions about a halfedge mesh: where the fan of faces round a vertex begins and
 * ends, and which vertices, edges and faces touch. The fan walks start from the one incoming
 * halfedge a vertex stores and rotate until there is no neighbour or the start comes round again.
 * The edge and face queries follow the halfedge links directly. Memory for the elements comes from
 * a pool per type.
 */
#include "mesh/Elements.h"

#include <ostream>

#include "core/SlotPool.h"

namespace Tessary {

// The boundary-flag walks below stop when they come back to where they began:
// a vertex may keep a stale flag after its fan was closed, and its fan is
// then handled as an interior one.

HalfEdge* Vertex::most_ccw_in_halfedge() {
  // On a boundary vertex this also moves the stored halfedge to the end of the fan, so later calls
  // start there.
  if (!boundary || !halfedge_) return halfedge_;
  HalfEdge* const start = halfedge_;
  for (HalfEdge* n = halfedge_->ccw_rotate_about_target(); n;
       n = halfedge_->ccw_rotate_about_target()) {
    halfedge_ = n;
    if (n == start) break;
  }
  return halfedge_;
}

HalfEdge* Vertex::most_clw_in_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    HalfEdge* const start = halfedge_;
    bool closed = false;
    for (HalfEdge* n = halfedge_->clw_rotate_about_target(); n;
         n = halfedge_->clw_rotate_about_target()) {
      halfedge_ = n;
      if (n == start) {
        closed = true;
        break;
      }
    }
    if (!closed) return halfedge_;
  }
  // An interior fan has no end, so the stored halfedge counts as its first and its ccw neighbour
  // as its last: with h0, h1, h2, h3 in clockwise order and h0 stored, this returns h3.
  return halfedge_->ccw_rotate_about_target();
}

HalfEdge* Vertex::most_ccw_out_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    // The next of an incoming halfedge leaves the vertex. Unlike the incoming versions, this walk
    // uses a local pointer and leaves halfedge_ where it was.
    HalfEdge* const start = halfedge_->next();
    HalfEdge* h = start;
    for (HalfEdge* n = h->ccw_rotate_about_source(); n; n = h->ccw_rotate_about_source()) {
      if (n == start) return halfedge_->twin();
      h = n;
    }
    return h;
  }
  return halfedge_->twin();
}

HalfEdge* Vertex::most_clw_out_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    HalfEdge* const start = halfedge_->next();
    HalfEdge* h = start;
    bool closed = false;
    for (HalfEdge* n = h->clw_rotate_about_source(); n; n = h->clw_rotate_about_source()) {
      if (n == start) {
        closed = true;
        break;
      }
      h = n;
    }
    if (!closed) return h;
  }
  HalfEdge* t = halfedge_->twin();
  // Without a twin there is nothing to rotate from, so the result is null.
  return t ? t->ccw_rotate_about_source() : nullptr;
}

// Only slot 0 is read, so an edge without a halfedge there gives null, as does a vertex that is
// not one of its ends.
Vertex* Edge::other_vertex(Vertex* v) const {
  HalfEdge* h = halfedge_[0];
  if (!h) return nullptr;
  if (h->target() == v) return h->source();
  if (h->source() == v) return h->target();
  return nullptr;
}

bool Edge::coface(Vertex* v) const {
  for (HalfEdge* h : halfedge_) {
    if (h && h->face() && h->face()->include_vertex(v)) return true;
  }
  return false;
}

bool Edge::coface(Edge* e) const {
  for (HalfEdge* h : halfedge_) {
    if (!h) continue;
    for (int j = 0; j < 2; ++j) {
      // Passing the edge itself gives true as soon as it has a halfedge, since each face is
      // compared with itself.
      HalfEdge* g = e->halfedge(j);
      if (g && g->face() == h->face()) return true;
    }
  }
  return false;
}

Vertex* Edge::conjunction(Edge* e) const {
  HalfEdge* h = halfedge_[0];
  if (!h) return nullptr;
  Vertex* s = h->source();
  // The ends are matched by id against e's key, so e needs no halfedges of its own. If both edges
  // join the same pair, the source is returned.
  if (s->id == e->vertex(0) || s->id == e->vertex(1)) return s;
  Vertex* t = h->target();
  if (t->id == e->vertex(0) || t->id == e->vertex(1)) return t;
  return nullptr;
}

void Edge::get_vertices(Vertex*& a, Vertex*& b) const {
  HalfEdge* h = halfedge_[0];
  GYRANT_CHECK(h != nullptr);
  a = h->source();
  b = h->target();
  GYRANT_CHECK(a != nullptr && b != nullptr);
}

bool Face::include_edge(Edge* e) const {
  HalfEdge* h = halfedge_;
  if (!h) return false;
  return h->edge() == e || h->next()->edge() == e || h->prev()->edge() == e;
}

bool Face::include_vertex(Vertex* v) const {
  HalfEdge* h = halfedge_;
  if (!h) return false;
  // The targets of the three halfedges are the three corners, so no source lookup is needed.
  return h->target() == v || h->next()->target() == v || h->next()->next()->target() == v;
}

std::ostream& operator<<(std::ostream& os, const Vertex& v) {
  return os << "Vertex " << v.id << std::endl;
}

// Elements are many and small (a mesh has millions): pooled, so that the
// elements of one mesh lie together and making and freeing them is cheap.
void* Vertex::operator new(std::size_t size) { return pooledNew<Vertex>(size); }
// Each new is paired with a delete for the same type, because a slot must go back to the pool it
// came from.
void Vertex::operator delete(void* p, std::size_t size) noexcept { pooledDelete<Vertex>(p, size); }
void* HalfEdge::operator new(std::size_t size) { return pooledNew<HalfEdge>(size); }
void HalfEdge::operator delete(void* p, std::size_t size) noexcept {
  pooledDelete<HalfEdge>(p, size);
}
void* Edge::operator new(std::size_t size) { return pooledNew<Edge>(size); }
void Edge::operator delete(void* p, std::size_t size) noexcept { pooledDelete<Edge>(p, size); }
void* Face::operator new(std::size_t size) { return pooledNew<Face>(size); }
void Face::operator delete(void* p, std::size_t size) noexcept { pooledDelete<Face>(p, size); }

}  // namespace Tessary
