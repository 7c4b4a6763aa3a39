/*
 * Walks the half-edges around a vertex counterclockwise, from the most clockwise one to the most
 * counterclockwise one, to visit its half-edges, edges, faces or neighbours. A null current_ marks
 * the end, and advancing beyond it throws. Each step has two stops: the last half-edge, and a
 * return to the first one, which keeps a closed ring from being walked twice.
 */
#include "mesh/VertexIterators.h"

#include "mesh/MeshExceptions.h"
#include "mesh/Solid.h"

namespace Tessary {

VertexOutHalfedgeIterator::VertexOutHalfedgeIterator(Solid* solid, Vertex* v)
    : solid_(solid),
      current_(solid->vertexMostClwOutHalfEdge(v)),
      first_(current_),
      last_(solid->vertexMostCcwOutHalfEdge(v)) {}

VertexOutHalfedgeIterator& VertexOutHalfedgeIterator::operator++() {
  if (!current_) throw TopologyException("iterators");
  current_ = (current_ == last_) ? nullptr : solid_->vertexNextCcwOutHalfEdge(current_);
  if (current_ == first_) current_ = nullptr;
  return *this;
}

VertexInHalfedgeIterator::VertexInHalfedgeIterator(Solid* solid, Vertex* v)
    : solid_(solid), current_(solid->vertexMostClwInHalfEdge(v)), first_(current_) {
  last_ = solid->vertexMostCcwInHalfEdge(v);
}

VertexInHalfedgeIterator& VertexInHalfedgeIterator::operator++() {
  if (!current_) throw TopologyException("iterators");
  current_ = (current_ == last_) ? nullptr : solid_->vertexNextCcwInHalfEdge(current_);
  if (current_ == first_) current_ = nullptr;
  return *this;
}

VertexEdgeIterator::VertexEdgeIterator(Vertex* v) {
  current_ = first_ = v->most_clw_out_halfedge();
  // A boundary vertex has one more edge than it has outgoing half-edges: two faces side by side
  // give three edges but two outgoing half-edges. The extra edge is reached through its incoming
  // half-edge without a twin, kept in inEnd_ as the final stop.
  if (v->boundary) {
    HalfEdge* in = v->most_ccw_in_halfedge();
    if (in && !in->twin()) inEnd_ = in;
  }
  if (!inEnd_) outEnd_ = v->most_ccw_out_halfedge();
}

Edge* VertexEdgeIterator::value() const {
  if (!current_) throw TopologyException("iterators");
  return current_->edge();
}

VertexEdgeIterator& VertexEdgeIterator::operator++() {
  if (!current_) throw TopologyException("iterators");
  if (inEnd_) {
    if (current_ == inEnd_) {
      current_ = nullptr;
    } else {
      HalfEdge* n = current_->ccw_rotate_about_source();
      // Rotation yields null once the outgoing half-edges run out; the incoming one then supplies
      // the last edge.
      current_ = n ? n : inEnd_;
    }
  } else {
    current_ = (current_ == outEnd_) ? nullptr : current_->ccw_rotate_about_source();
  }
  if (current_ == first_) current_ = nullptr;
  return *this;
}

VertexFaceIterator::VertexFaceIterator(Vertex* v)
    : current_(v->most_clw_out_halfedge()), first_(current_), last_(v->most_ccw_out_halfedge()) {}

VertexFaceIterator& VertexFaceIterator::operator++() {
  if (!current_) throw TopologyException("iterators");
  current_ = (current_ == last_) ? nullptr : current_->ccw_rotate_about_source();
  if (current_ == first_) current_ = nullptr;
  return *this;
}

// Gives null at the end, where the edge iterator throws. The final incoming half-edge points at
// the centre vertex itself, so the neighbour is its source rather than its target.
Vertex* VertexVertexIterator::value() const {
  HalfEdge* c = edges_.current_;
  if (!c) return nullptr;
  if (edges_.inEnd_ && c == edges_.inEnd_) return c->source();
  return c->target();
}

}  // namespace Tessary
