#ifndef GYRANT_SPHEREMAP_FASTSAMPLING_H
#define GYRANT_SPHEREMAP_FASTSAMPLING_H

// Locates the vertices of a query mesh in the faces of a spherical mesh: for
// each query vertex, the face of `sphere` that the ray from the origin towards
// it passes through, and the corresponding point of `surface` (a mesh with the
// vertex and face ids of `sphere`, the surface that `sphere` maps, or `sphere`
// itself).
//
// Precondition of the ray test: query points lie near unit length, as the
// vertices of spherical maps do. A crossing more than 1 away from the query
// point (|q - h|^2 > 1) is refused, which also refuses crossings on the far
// side of the origin. A crossing strictly inside the face is carried by its
// coordinates along A->B and A->C; one on an edge line between two corners by
// its ratio along that edge; one on an edge up to rounding (area coordinates
// down to -1e-12) counts as inside, so that a direction along an edge shared
// by two faces is held by one of them.
//
// Two corner orders meet here. The ray test and the points it carries to
// `surface` take a face's corners as A = target of the face's halfedge,
// B = the next target, C = the one after (creation order); the barycentric
// and crossing records (`bary`, `cross`) use c0 = source of the halfedge
// (= C), c1 = its target (= A), c2 = the next target (= B), as Face does.
//
// Results go into each query vertex's vertexPlaneTrait: m_found, m_face_id
// (0: none), m_point (the located point, on `surface`), and with
// coordinate_mode m_barycentric and m_crossing; m_tested is the design's
// `active` flag, m_planes its `face_list`.
//
// The object keeps flat copies of both meshes' faces, corner positions and id
// tables for its searches. Topology is read when it is built; positions when
// it is built, at reset() and at the start of Process and Process_regular.
// Move no vertex of `sphere` or `surface` between those points and the calls
// that search (brute_force_search, find_spherical_uv_point, ...).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Barry.h"
#include "core/Point.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

class vertexPlaneTrait;

class FastSampling {
 public:
  // Attaches (or resets) a vertexPlaneTrait on every query vertex. The
  // candidate-ring flags of the sphere's faces live in a flat array of the
  // object, not in face traits. A face or corner vertex of
  // `sphere` whose id `surface` lacks ends the run (message, status 1).
  FastSampling(Solid* sphere, Solid* query, Solid* surface);
  ~FastSampling();
  FastSampling(const FastSampling&) = delete;
  FastSampling& operator=(const FastSampling&) = delete;

  Solid* sphere;
  Solid* query;
  Solid* surface;
  // Query vertex ids in the order Process located them.
  std::vector<int> queue;
  int queue_head = 0;
  int queue_tail = 0;
  // Vertices located by the propagation of Process.
  int found_count = 0;
  int sphere_face_count = 0;
  int rings_generated = 0;
  // Process: also record bary and cross. Process_regular: change nothing of
  // `query` (no moves, no annotations).
  bool coordinate_mode = false;
  bool quiet = false;
  // A vertex located in a face marked "fill" gets the item fill=( ).
  bool propagate_fill = false;

  // Counts of the last Process_regular: grid vertices tested at least once,
  // located, and ray tests made.
  long long active_count = 0;
  long long regular_found_count = 0;
  long long check_count = 0;

  // Gives every query vertex's trait a fresh empty list after resetting it,
  // and reads the positions again. Counters and flags stay.
  void reset();

  // Ray test of face f of `sphere` with v's position (corner tolerance
  // 100 * 2^-23) or with a bare direction (2^-23); out := the point on
  // `surface`, (0, 0, 0) when the test fails. Read from the meshes as they are.
  bool face_cross(Face* f, Vertex* v, Point& out);
  bool face_cross(Face* f, Point& q, Point& out);

  // Every face of `sphere` in id order; the first hit records v (with bary
  // and cross under coordinate_mode) and its face id is returned; 0 when no
  // face holds v, which is then left as it was.
  int brute_force_search(Vertex* v);

  // Locates every query vertex: one seed by a scan of every face, then
  // outward over the query mesh's edges, each located vertex offering its face
  // and growing rings of faces around it to its neighbours; what that misses,
  // by a scan per vertex. A seed that no face holds is not propagated from.
  Solid* Process();
  // `query` is the regular sphere of bandwidth bw (ids 1..4bw^2, optional
  // poles 4bw^2 + 1 and + 2). Every outward face of `sphere` ray-tests the
  // grid vertices of its polar-angle and longitude window; a vertex covered
  // twice keeps the point farther from `center`. Unless coordinate_mode,
  // located vertices then move to their point on `surface` (with texture
  // coordinates and fill marks), and the others to half the weighted mean
  // radius about `center` (marked "fill()" unless no_annotations).
  Solid* Process_regular(int bw, Point center, bool no_annotations, bool skip_band);

  void main_loop();
  // Replaces `ring` (face ids: the candidate ring around front vertex v) by
  // the ring of faces just outside it; empty when there is none.
  void generate_next_ring(std::vector<int>& ring, Vertex* v);

  // (theta min, theta max, t) of the great-circle arc from a to b, t the
  // chord parameter of an interior extreme (1e10 when there is none).
  Point theta_min_max(Point& a, Point& b);
  // (lo, hi, 0): the face's longitude window taken the short way across
  // phi = 0 (hi may exceed 2 pi).
  Point phi_min_max(Face* f);

  // Routines kept for completeness (nothing calls them): crossings of the
  // segment from the origin to 2 v with f (out on f itself, or on `surface`),
  // the polar-angle test of a face's middle corner against its chord, and the
  // polar angle where the chord from a to b reaches longitude phi.
  bool face_cross2(Face* f, Vertex* v, Point& out);
  bool face_cross3(Face* f, Vertex* v, Point& out);
  bool Euclid2Sphere(Face* f, Point* out);
  double theta_of_phi(double phi, Point a, Point b);

  // ---- Flat views for the locators built on this class ----
  // Index of the sphere face with this id in id order, or -1.
  int faceIndex(int faceId) const;
  Face* sphereFace(int index) const { return sphereFlat_->face[static_cast<size_t>(index)]; }
  // Face::find_barrycentric_coords2(p) of sphere face `face` (an index), from
  // the positions read last.
  Barry centralWeights(int face, const Point& p) const;
  // Query vertices in id order, with their traits.
  size_t queryCount() const { return queryFlat_->vertex.size(); }
  Vertex* queryVertex(size_t i) const { return queryFlat_->vertex[i]; }
  vertexPlaneTrait* queryTrait(size_t i) const { return queryTraits_[i]; }
  // The halfedge of `sphere` from the vertex with id a to the one with id b,
  // or null; a walk round the fan of the first.
  HalfEdge* sphereHalfedge(int a, int b);

 private:
  void readPositions();
  void attachQueryTraits();
  // Ray test on the flat copies: query point q, corner tolerance tol.
  bool crossFace(int face, const Point& q, double tol, Point& out) const;
  // The corner tolerance of the ray test for a query vertex.
  static constexpr double kVertexTolerance = 1.1920928955078125e-05;
  // Records query vertex qi located in face fi at p (active, found, the
  // coordinates under coordinate_mode, hit, face id).
  void record(int qi, int fi, const Point& p);
  // First face in id order whose ray test holds qi's position; -1 for none.
  int scanFaces(int qi, Point& out) const;
  // Appends, queues and counts a vertex the propagation located.
  void recordPropagated(int qi, int fi, const Point& p);
  int queryIndexOf(const Vertex* v) const { return queryFlat_->rankOfId(v->id); }

  // The sphere's flat view (vertices, faces and their corners, by rank =
  // index) and the query's (vertices); the surface twins of the sphere's
  // faces and vertices (same ids), and the positions of both, by sphere rank.
  std::unique_ptr<FlatMesh> sphereFlat_, queryFlat_;
  std::vector<Face*> surfaceFaces_;
  std::vector<Point> spherePos_;
  std::vector<Point> surfacePos_;
  std::vector<Vertex*> surfaceVertices_;
  // Query vertex traits and positions by query rank.
  std::vector<vertexPlaneTrait*> queryTraits_;
  std::vector<Point> queryPos_;
  // Candidate-ring membership by face index (the face traits' in_ring).
  std::vector<std::uint8_t> inRing_;
  // Faces collected by generate_next_ring.
  std::vector<int> ringScratch_;
};

}  // namespace Tessary

#endif
