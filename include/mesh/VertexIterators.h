#ifndef GYRANT_MESH_VERTEXITERATORS_H
#define GYRANT_MESH_VERTEXITERATORS_H

// Walks around one vertex, all counter-clockwise from the clockwise end of its
// fan:
//
//   for (VertexEdgeIterator it(v); !it.end(); ++it) use(it.value());
//
// Each iterator finds the end of its walk once, when it is made; it stays
// valid while the vertex's fan is not edited. Advancing a finished iterator
// throws TopologyException("iterators"). A walk also ends when it comes back
// to its first halfedge, so it ends on any mesh, even one whose faces are
// flipped against each other.

#include "mesh/Elements.h"

namespace Tessary {

class Solid;

// Outgoing halfedges.
class VertexOutHalfedgeIterator {
 public:
  VertexOutHalfedgeIterator(Solid* solid, Vertex* v);
  HalfEdge* value() const { return current_; }
  VertexOutHalfedgeIterator& operator++();
  bool end() const { return current_ == nullptr; }

 private:
  Solid* solid_;
  HalfEdge* current_;
  HalfEdge* first_;
  HalfEdge* last_;
};

// Incoming halfedges; on a boundary vertex the last one has no twin.
class VertexInHalfedgeIterator {
 public:
  VertexInHalfedgeIterator(Solid* solid, Vertex* v);
  HalfEdge* value() const { return current_; }
  VertexInHalfedgeIterator& operator++();
  bool end() const { return current_ == nullptr; }

 private:
  Solid* solid_;
  HalfEdge* current_;
  HalfEdge* first_;
  HalfEdge* last_;
};

// Edges: one per neighbour; on a boundary vertex with k faces, k + 1 edges,
// the last being the edge of the incoming boundary halfedge.
class VertexEdgeIterator {
 public:
  explicit VertexEdgeIterator(Vertex* v);
  Edge* value() const;
  VertexEdgeIterator& operator++();
  bool end() const { return current_ == nullptr; }

 private:
  HalfEdge* current_;
  HalfEdge* first_;
  // Open fan: the incoming halfedge without a twin, visited last. Closed fan:
  // null, and the walk ends after the most counter-clockwise outgoing halfedge.
  HalfEdge* inEnd_ = nullptr;
  HalfEdge* outEnd_ = nullptr;

  friend class VertexVertexIterator;
};

// Faces around the vertex.
class VertexFaceIterator {
 public:
  explicit VertexFaceIterator(Vertex* v);
  Face* value() const { return current_ ? current_->face() : nullptr; }
  VertexFaceIterator& operator++();
  bool end() const { return current_ == nullptr; }

 private:
  HalfEdge* current_;
  HalfEdge* first_;
  HalfEdge* last_;
};

// Neighbouring vertices, each once, on interior and boundary vertices alike.
class VertexVertexIterator {
 public:
  explicit VertexVertexIterator(Vertex* v) : edges_(v) {}
  Vertex* value() const;
  VertexVertexIterator& operator++() {
    ++edges_;
    return *this;
  }
  bool end() const { return edges_.end(); }

 private:
  VertexEdgeIterator edges_;
};

}  // namespace Tessary

#endif
