#ifndef GYRANT_MESH_ELEMENTS_H
#define GYRANT_MESH_ELEMENTS_H

// The four elements of the half-edge mesh. Values (ids, positions, flags,
// trait strings) are public data members; the links between elements and the
// trait chain are reached through accessors that return references, so they
// read and assign alike: v->halfedge() = h; he->next()->target().
//
// Every element owns its trait chain and frees it when it is destroyed.
// Elements are allocated from per-class pools (see ElementAllocation): a
// mesh holds millions of them, and the pools make creating and freeing them
// cheap and keep them close together in memory. new and delete work as
// usual.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>

#include "core/AVL.h"
#include "core/Contract.h"
#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

class Vertex;
class HalfEdge;
class Edge;
class Face;

// Class-level allocation through a pool of blocks of one element size.
#define GYRANT_POOLED_ELEMENT                   \
  static void* operator new(std::size_t size); \
  static void operator delete(void* p) noexcept;

class Vertex {
 public:
  Vertex() = default;
  explicit Vertex(int id_) : id(id_) {}
  ~Vertex() { Trait::clear(trait_); }
  Vertex(const Vertex&) = delete;
  Vertex& operator=(const Vertex&) = delete;
  GYRANT_POOLED_ELEMENT

  int id = 0;
  // Rank 1..N in increasing id order once something numbers it
  // (reset_id2s, the readers, the .m writer); id2 - 1 indexes per-vertex arrays.
  int id2 = 0;
  Point point;
  Point normal;
  // Set once the vertex is found on a boundary edge; never cleared.
  bool boundary = false;
  std::string string;

  // One halfedge that ends at this vertex; null for a vertex of no face.
  HalfEdge*& halfedge() { return halfedge_; }
  HalfEdge* halfedge() const { return halfedge_; }
  Trait*& trait() { return trait_; }
  Trait* trait() const { return trait_; }

  // Ends of the fan of halfedges around this vertex. On a vertex flagged as
  // boundary the two "in" forms store the end they find as halfedge(). A
  // flagged vertex whose fan turns out closed is treated as interior.
  HalfEdge* most_ccw_in_halfedge();
  HalfEdge* most_clw_in_halfedge();
  HalfEdge* most_ccw_out_halfedge();
  HalfEdge* most_clw_out_halfedge();

 private:
  HalfEdge* halfedge_ = nullptr;
  Trait* trait_ = nullptr;
};

class HalfEdge {
 public:
  HalfEdge() = default;
  ~HalfEdge() { Trait::clear(trait_); }
  HalfEdge(const HalfEdge&) = delete;
  HalfEdge& operator=(const HalfEdge&) = delete;
  GYRANT_POOLED_ELEMENT

  // The corner string of the .m format.
  std::string string;

  Edge*& edge() { return edge_; }
  Edge* edge() const { return edge_; }
  Face*& face() { return face_; }
  Face* face() const { return face_; }
  Vertex*& target() { return target_; }
  Vertex* target() const { return target_; }
  HalfEdge*& prev() { return prev_; }
  HalfEdge* prev() const { return prev_; }
  HalfEdge*& next() { return next_; }
  HalfEdge* next() const { return next_; }
  Trait*& trait() { return trait_; }
  Trait* trait() const { return trait_; }

  // The target of prev.
  Vertex* source() const { return prev_->target_; }
  // The other halfedge of this edge, or null on the boundary.
  inline HalfEdge* twin() const;

  // Next outgoing halfedge of the source, counter-clockwise / clockwise;
  // next incoming halfedge of the target likewise. Null past the boundary.
  inline HalfEdge* ccw_rotate_about_source() const;
  inline HalfEdge* clw_rotate_about_source() const;
  inline HalfEdge* ccw_rotate_about_target() const;
  inline HalfEdge* clw_rotate_about_target() const;

 private:
  Edge* edge_ = nullptr;
  Face* face_ = nullptr;
  Vertex* target_ = nullptr;
  HalfEdge* prev_ = nullptr;
  HalfEdge* next_ = nullptr;
  Trait* trait_ = nullptr;
};

class Edge {
 public:
  Edge() = default;
  // Ends a and b in either order; the smaller id goes to slot 0.
  Edge(int a, int b) : vertex_{a < b ? a : b, a < b ? b : a} {}
  ~Edge() { Trait::clear(trait_); }
  Edge(const Edge&) = delete;
  Edge& operator=(const Edge&) = delete;
  GYRANT_POOLED_ELEMENT

  std::string string;

  // Slot 0 holds the only halfedge of a boundary edge; of two halfedges it
  // holds the one running from the smaller vertex id to the larger.
  HalfEdge*& halfedge(int i) {
    GYRANT_CHECK(0 <= i && i < 2);
    return halfedge_[i];
  }
  HalfEdge* halfedge(int i) const {
    GYRANT_CHECK(0 <= i && i < 2);
    return halfedge_[i];
  }
  // Ids of the two ends, the smaller in slot 0; the edge's key.
  int& vertex(int id) {
    GYRANT_CHECK(id >= 0 && id < 2);
    return vertex_[id];
  }
  int vertex(int id) const {
    GYRANT_CHECK(id >= 0 && id < 2);
    return vertex_[id];
  }
  Trait*& trait() { return trait_; }
  Trait* trait() const { return trait_; }

  std::pair<int, int> key() const { return {vertex_[0], vertex_[1]}; }
  bool boundary() const { return halfedge_[0] == nullptr || halfedge_[1] == nullptr; }

  // The other end of the edge, or null when v is not an end.
  Vertex* other_vertex(Vertex* v) const;
  // True when a face of this edge has v as a corner.
  bool coface(Vertex* v) const;
  // True when the two edges share a face.
  bool coface(Edge* e) const;
  // The end shared with e (compared by id), or null.
  Vertex* conjunction(Edge* e) const;
  // Source and target of the slot-0 halfedge.
  void get_vertices(Vertex*& a, Vertex*& b) const;

 private:
  HalfEdge* halfedge_[2] = {nullptr, nullptr};
  int vertex_[2] = {0, 0};
  Trait* trait_ = nullptr;
};

class Face {
 public:
  Face() = default;
  explicit Face(int id_) : id(id_) {}
  ~Face() { Trait::clear(trait_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  GYRANT_POOLED_ELEMENT

  int id = 0;
  std::string string;
  // Crossing record of the segment-triangle tests.
  bool cross_degenerate = false;
  bool cross_inside = false;
  double cross_s = 0.0;
  double cross_t = 0.0;

  // The halfedge that ends at the first corner given at creation.
  HalfEdge*& halfedge() { return halfedge_; }
  HalfEdge* halfedge() const { return halfedge_; }
  Trait*& trait() { return trait_; }
  Trait* trait() const { return trait_; }

  bool include_edge(Edge* e) const;
  bool include_vertex(Vertex* v) const;

 private:
  HalfEdge* halfedge_ = nullptr;
  Trait* trait_ = nullptr;
};

inline HalfEdge* HalfEdge::twin() const {
  if (!edge_) return nullptr;
  HalfEdge* first = edge_->halfedge(0);
  return first == this ? edge_->halfedge(1) : first;
}

inline HalfEdge* HalfEdge::ccw_rotate_about_source() const { return prev_->twin(); }

inline HalfEdge* HalfEdge::clw_rotate_about_source() const {
  HalfEdge* t = twin();
  return t ? t->next_ : nullptr;
}

inline HalfEdge* HalfEdge::ccw_rotate_about_target() const {
  HalfEdge* t = twin();
  return t ? t->prev_ : nullptr;
}

inline HalfEdge* HalfEdge::clw_rotate_about_target() const { return next_->twin(); }

// "Vertex <id>" and a flushed line end.
std::ostream& operator<<(std::ostream& os, const Vertex& v);

}  // namespace Tessary

namespace AVL {
// Vertices and faces by id, a new duplicate walking first; edges by
// (smaller id, larger id), never duplicated.
template <>
struct Order<Tessary::Vertex> : IdOrder<Tessary::Vertex, &Tessary::Vertex::id> {};
template <>
struct Order<Tessary::Face> : IdOrder<Tessary::Face, &Tessary::Face::id> {};
template <>
struct Order<Tessary::Edge> : LexOrder<Tessary::Edge, &Tessary::Edge::key> {};
}  // namespace AVL

#endif
