#ifndef GYRANT_MESH_ELEMENTS_H
#define GYRANT_MESH_ELEMENTS_H

// The four elements of the half-edge mesh. Values (ids, positions, flags,
// trait strings) are public data members; the links between elements and the
// trait chain are reached through accessors that return references (the
// trait head a stand-in for one), so they read and assign alike:
// v->halfedge() = h; he->next()->target(); v->trait() = t. A halfedge's prev
// is not stored: in a triangle it is the next one's next.
//
// Every element owns its trait chain and frees it when it is destroyed. The
// trait head shares one word with the element's text (ElementString).
// Elements are allocated from per-class pools (see core/SlotPool.h): a
// mesh holds millions of them, and the pools make creating and freeing them
// cheap and keep them close together in memory. new and delete work as
// usual.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>

#include "core/AVL.h"
#include "core/Barry.h"
#include "core/Contract.h"
#include "core/Point.h"
#include "mesh/ElementString.h"
#include "mesh/Trait.h"

namespace Tessary {

class Vertex;
class HalfEdge;
class Edge;
class Face;

// Class-level allocation through a pool of blocks of one element size. The
// sized delete sends an object of another size (a derived class) back to
// the heap it came from.
#define GYRANT_POOLED_ELEMENT                  \
  static void* operator new(std::size_t size); \
  static void operator delete(void* p, std::size_t size) noexcept;

class Vertex {
 public:
  Vertex() = default;
  explicit Vertex(int id_) : id(id_) {}
  ~Vertex() { Trait::clear(trait()); }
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
  ElementString string;

  // One halfedge that ends at this vertex; null for a vertex of no face.
  HalfEdge*& halfedge() { return halfedge_; }
  HalfEdge* halfedge() const { return halfedge_; }
  TraitHead trait() { return TraitHead(string); }
  Trait* trait() const { return string.traitHead(); }

  // Ends of the fan of halfedges around this vertex. On a vertex flagged as
  // boundary the two "in" forms store the end they find as halfedge(). A
  // flagged vertex whose fan turns out closed is treated as interior.
  HalfEdge* most_ccw_in_halfedge();
  HalfEdge* most_clw_in_halfedge();
  HalfEdge* most_ccw_out_halfedge();
  HalfEdge* most_clw_out_halfedge();

  // ---- Attributes in the trait string ----
  // The first number of the key's value into *out; false (and *out untouched)
  // when the key is absent or its value holds no number.
  bool get_scalar_attribute(float* out, const char* key) const;
  // Up to three numbers of the key's value into *out (components the value
  // does not supply are 0); false, *out untouched, when it holds no number.
  bool get_vector_attribute(Point* out, const char* key) const;
  // Stores "%g" of value under key (replacing its value, else as a new first item).
  void set_scalar_attribute(double value, const char* key);
  // Stores "%g %g %g" of (r, g, b) under "rgb"; other items stay.
  void color_vertex(double r, double g, double b);
  // Spherical angles of the position: azimuth in [0, 2 pi), polar angle from
  // +z in [0, pi] (0 at the origin).
  double phi() const { return point.phi(); }
  double theta() const { return point.theta(); }

 private:
  HalfEdge* halfedge_ = nullptr;
};

class HalfEdge {
 public:
  HalfEdge() = default;
  ~HalfEdge() { Trait::clear(trait()); }
  HalfEdge(const HalfEdge&) = delete;
  HalfEdge& operator=(const HalfEdge&) = delete;
  GYRANT_POOLED_ELEMENT

  // The corner string of the .m format.
  ElementString string;

  Edge*& edge() { return edge_; }
  Edge* edge() const { return edge_; }
  Face*& face() { return face_; }
  Face* face() const { return face_; }
  Vertex*& target() { return target_; }
  Vertex* target() const { return target_; }
  // Faces are triangles, so the previous halfedge is the next one's next
  // (null once the ring has been cut open for removal).
  HalfEdge* prev() const { return next_ ? next_->next_ : nullptr; }
  HalfEdge*& next() { return next_; }
  HalfEdge* next() const { return next_; }
  TraitHead trait() { return TraitHead(string); }
  Trait* trait() const { return string.traitHead(); }

  // The target of prev.
  Vertex* source() const { return prev()->target_; }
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
  HalfEdge* next_ = nullptr;
};

class Edge {
 public:
  Edge() = default;
  // Ends a and b in either order; the smaller id goes to slot 0.
  Edge(int a, int b) : vertex_{a < b ? a : b, a < b ? b : a} {}
  ~Edge() { Trait::clear(trait()); }
  Edge(const Edge&) = delete;
  Edge& operator=(const Edge&) = delete;
  GYRANT_POOLED_ELEMENT

  ElementString string;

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
  TraitHead trait() { return TraitHead(string); }
  Trait* trait() const { return string.traitHead(); }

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
  // Puts the slot-0 halfedge of an edge with two halfedges back to running
  // from the smaller vertex id to the larger.
  inline void orderSlots();
  // Takes h into the first free slot, slot order kept.
  inline void attach(HalfEdge* h);
  // Takes h out, keeping slot 0 filled while a halfedge is left; false when
  // h is in neither slot.
  inline bool detach(HalfEdge* h);

  // ---- Geometry; s and e are the source and target of the slot-0 halfedge ----
  double length() const;
  // s + t (e - s)
  Point project_segment(double t) const;
  // True when p lies on the segment (triangle inequality, no tolerance).
  bool include_point(const Point& p) const;
  // True when the sphere separates the ends (or an end lies on it).
  bool on_sphere(Point centre, double r) const;
  // Signed distances from s, along the unit direction towards e, of the two
  // points where the edge's line meets the sphere; both -1 when it misses,
  // both r when s is the centre.
  void crosspoint(Point centre, double r, double& t1, double& t2) const;

 private:
  HalfEdge* halfedge_[2] = {nullptr, nullptr};
  int vertex_[2] = {0, 0};
};

class Face {
 public:
  Face() = default;
  explicit Face(int id_) : id(id_) {}
  ~Face() { Trait::clear(trait()); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  GYRANT_POOLED_ELEMENT

  int id = 0;
  // Crossing record of the segment-triangle tests (the flags sit beside the
  // id, where they cost no room).
  bool cross_degenerate = false;
  bool cross_inside = false;
  ElementString string;
  double cross_s = 0.0;
  double cross_t = 0.0;

  // The halfedge that ends at the first corner given at creation.
  HalfEdge*& halfedge() { return halfedge_; }
  HalfEdge* halfedge() const { return halfedge_; }
  TraitHead trait() { return TraitHead(string); }
  Trait* trait() const { return string.traitHead(); }

  bool include_edge(Edge* e) const;
  bool include_vertex(Vertex* v) const;

  // ---- Geometry ----
  // Corners: c0 = source of halfedge(), c1 = its target, c2 = the target of
  // its next. Barycentric weights and edge-basis coordinates (s, t) refer to
  // them in this order; (s, t) denote c0 + s (c1 - c0) + t (c2 - c0).
  Vertex* cornerVertex(int i) const;
  Point cornerPoint(int i) const { return cornerVertex(i)->point; }

  double area() const;
  // Unit normal, right-handed about c0 -> c1 -> c2; NaN for a zero-area face.
  Point norm() const;
  Point barycenter() const;
  // Weights of p (std::domain_error for a degenerate face).
  Barry find_barrycentric_coords(Point p) const;
  // w0 c0 + w1 c1 + w2 c2, or the same mix of per-vertex values indexed by id2 - 1.
  Point set_barrycentric_coords(const Point& w) const;
  double set_barrycentric_coords(const Point& w, const double* values) const;
  Point set_barrycentric_coords(const Point& w, const Point* values) const;
  // With nearest, the value of the corner of largest weight (ties to the lower corner).
  float set_barrycentric_coords(const Point& w, const float* values, bool nearest) const;
  // Texture coordinates (x, y) of a, b, c for the listed corners c1, c2, c0,
  // stored as six "%g" numbers under key.
  void set_UV_attribute(Point a, Point b, Point c, const char* key);
  // The "UV" coordinates interpolated at w, as (u, v, 0); (0, 0, 0) without them.
  Point set_UV_barrycentric_coords(const Point& w) const;
  Point apply_coords(const double* st) const;
  // In-plane frame: u along c0 c1, v towards c2. project/apply_projection map
  // vectors (no shift); find_projection is relative to c0.
  Point project(Point p) const;
  Point find_projection(Point p) const;
  Point apply_projection(Point uv) const;
  // Corners within r of centre whose vertex string lacks "valid=(0)".
  int in_sphere(Point centre, double r) const;
  // Edges the sphere separates; 0 when a corner is marked "valid=(0)".
  int on_sphere(Point centre, double r) const;
  // An edge shared with f, or null.
  Edge* conjunction(Face* f) const;

  // ---- Segment and ray crossings ----
  // Where the line p -> q meets the plane when it enters from the front (the
  // side the normal points to): coords := (s, t, line parameter), else
  // (-1, -1, -1) and the result (0, 0, 0).
  Point find_coords(Point p, Point q, Point& coords) const;
  Point find_coords(Point p, Point q, double* st) const;
  Point find_coords_from_origin(Point p, double* st) const;
  // Orthogonal projection of p onto the plane.
  Point find_coords(Point p, double* st) const;
  bool segment_cross3(Point& p, Point& q, double* st) const;
  // Weights of the central projection of p (from the origin) onto the plane.
  Barry find_barrycentric_coords2(Point p) const;
  // Turns p so that a segment direction d, with a = atan2(d.x, d.z) and
  // b = atan2(d.y, d.x sin a + d.z cos a), becomes (|d|, 0, 0).
  static void x_rotate(double a, double b, Point& p);
  // x where the line {y = y0, z = z0} meets triangle (A, B, C); fills the
  // crossing record.
  double x_triangle_point(Point A, Point B, Point C, double y0, double z0);
  bool segment_cross(Point& p, Point& q, double* st);
  // Also counts a segment seen edge-on whose chord middle lies on it.
  bool segment_cross(Point& p, Point& q);
  // The whole line through p and q against the triangle; false (hit
  // untouched) when parallel, for p = q, for an end that is not a number and
  // for a zero-area face.
  bool segment_cross2(Point& p, Point& q, Point& hit) const;

 private:
  HalfEdge* halfedge_ = nullptr;
};

inline HalfEdge* HalfEdge::twin() const {
  if (!edge_) return nullptr;
  HalfEdge* first = edge_->halfedge(0);
  return first == this ? edge_->halfedge(1) : first;
}

inline HalfEdge* HalfEdge::ccw_rotate_about_source() const { return prev()->twin(); }

inline HalfEdge* HalfEdge::clw_rotate_about_source() const {
  HalfEdge* t = twin();
  return t ? t->next_ : nullptr;
}

inline HalfEdge* HalfEdge::ccw_rotate_about_target() const {
  HalfEdge* t = twin();
  return t ? t->prev() : nullptr;
}

inline HalfEdge* HalfEdge::clw_rotate_about_target() const { return next_->twin(); }

inline void Edge::orderSlots() {
  HalfEdge* h = halfedge_[0];
  if (h && halfedge_[1] && h->target()->id < h->source()->id) std::swap(halfedge_[0], halfedge_[1]);
}

inline bool Edge::detach(HalfEdge* h) {
  if (halfedge_[0] == h) {
    halfedge_[0] = halfedge_[1];
  } else if (halfedge_[1] != h) {
    return false;
  }
  halfedge_[1] = nullptr;
  return true;
}

inline void Edge::attach(HalfEdge* h) {
  if (!halfedge_[0]) {
    halfedge_[0] = h;
  } else {
    halfedge_[1] = h;
    orderSlots();
  }
}

// "Vertex <id>" and a flushed line end.
std::ostream& operator<<(std::ostream& os, const Vertex& v);
// "Face <id>" and a flushed line end.
std::ostream& operator<<(std::ostream& os, const Face& f);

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
