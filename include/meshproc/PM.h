#ifndef GYRANT_MESHPROC_PM_H
#define GYRANT_MESHPROC_PM_H

// Progressive mesh: a working copy of a triangle mesh that simplifies itself
// by quadric-error edge collapses, cheapest first, and refines again by
// undoing them newest first.
//
//   PM pm(&mesh);              // copies the mesh; every edge gets a cost
//   pm.m_theta = ...;          // settings are public members
//   pm.Simplify(collapses);
//   pm.write("out.m");         // a PM is a Solid
//   pm.Refine(1);              // undo the newest collapse; see m_last_split
//
// Progress lines go to standard output. Costs, quadrics and plane vectors are
// single precision, positions double; the cost heap breaks ties by its sift
// rules, so results depend on these exactly.

#include <array>
#include <unordered_set>
#include <vector>

#include "core/DList.h"
#include "core/Heap.h"
#include "core/Matrix4x4.h"
#include "core/Vector4.h"
#include "mesh/Solid.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

class PM : public Solid {
 public:
  using HeapEntry = HeapNode<double, Edge>;

  // Cost of an edge with an end that has no plane list (1e25 in float).
  static constexpr float kPlanelistSentinel = 1e25f;

  // Tag of the constructor that takes the mesh's own elements.
  struct TakeOver {};

  PM();
  explicit PM(Solid* mesh);
  // The same PM as PM(mesh) builds, made of mesh's own elements instead of a
  // copy of them (a large mesh is then not held twice); mesh is left empty.
  // What the copy leaves behind goes here too: edge and corner texts, every
  // trait, vertex normals and face crossing records. A mesh the copy would
  // not reproduce element for element (repeated ids, a face that is not a
  // triangle ring, an edge without halfedges or with equal ends) is copied
  // instead, and then left as it was.
  PM(Solid* mesh, TakeOver);
  ~PM() override;

  // Up to n collapses (at least one when any is possible: the count is tested
  // after each collapse). 0 when the heap was empty on entry, else 1.
  long Simplify(long n);
  // Up to n collapses chosen by the mesh's connectivity alone, each edge's
  // ends meeting at its midpoint: in rounds, each a set of collapses whose
  // neighbourhoods do not touch, met in edge-key order (of the vertex ids);
  // where a round offers more than are still wanted, evenly spaced ones of
  // them. Positions decide only whether a collapse would turn a face over,
  // so copies of one mesh that differ by a rigid motion, a scale or a
  // rounding (the same ids) simplify alike, to positions that move with
  // them; the cost order of Simplify has no such margin. Collapses are
  // recorded and the heap kept, as Simplify does. Returns the collapses made.
  long simplifyEvenly(long n);
  // Undoes up to n collapses, newest first. 0 when there was nothing to undo.
  long Refine(long n);

  // Heap maintenance: enter with a fresh cost (nothing if already in), take out.
  void _enter_heap(Edge* e);
  void _exit_heap(Edge* e);
  // Lists every heap entry (edge's smaller vertex id, slot, cost).
  void _check_heap();

  // ---- Cost ----
  Vector4 computePlaneFunction(Face* f);
  Matrix4x4 generateFundamentalQuadric(const Vector4& plane);
  Matrix4x4 accumulateError(Vertex* v);
  // (x, y, z, cost) of collapsing the edge's first halfedge's source onto its target.
  Vector4 computeQem(Edge* e);
  void UpdatePlaneList(Edge* e);
  double faceArea(Face* f);

  // ---- Validity checks and face rings ----
  // True rejects the collapse of e (normal turn or self intersection).
  bool check_inversion(Edge* e);
  // As check_inversion, with the ends meeting at p.
  bool invertsAt(Edge* e, const Point& p);
  // Ids of the faces of rings 2..n around e's faces, ascending.
  int ring(int n, Edge* e, std::vector<int>& out);
  void generate_next_ring(std::vector<int>& current, std::vector<int>& previous);
  // Faces within two vertex steps of the edge's ends, in order of discovery.
  int ring3(Edge* e, std::vector<int>& out);

  DList<EdgeCollapseRecord> m_records;
  // Every edge in the heap has its entry in its QemTrait's m_node.
  Heap<double, Edge> m_heap;
  float m_total_area = 0.0f;
  int m_initial_faces = 0;
  int m_ring_faces = 0;
  // Area-weighted quadric of each face at construction, by its position in id order.
  std::vector<SymmetricQuadric> m_quadrics;
  bool m_hard_inversion = false;
  bool m_auto_intersection = false;
  double m_theta;
  double m_angle_wt = 3e-5;
  EdgeCollapseRecord m_last_split;
  int m_duplicate_planes = 0;

 private:
  // A face around a vertex with its corners in the face's order (source,
  // target and next target of its halfedge) and its shape quotient.
  struct FanFace {
    Face* face;
    const Vertex* corner[3];
    Point at[3];
    double before;
    // Which corner is the fan's own vertex.
    int self;
    bool has(const Vertex* v) const { return corner[0] == v || corner[1] == v || corner[2] == v; }
  };
  using Fan = std::vector<FanFace>;

  // A cost being computed by enterHeapAround.
  struct Pending {
    Edge* edge;
    Vertex* other;    // the end that is not the centre
    bool centreKept;  // the centre is the edge's kept end
    bool sentinel;    // an end without plane list
    Vector4 v;        // position (and, at the end, the cost)
    float err;
    std::size_t postBegin, postEnd;  // other-end terms added after the centre's
  };
  struct PostTerm {
    double before;
    double after;
    bool survives;
  };

  // The construction after the mesh is in place.
  void initialize();
  // Ids of the vertices where two or more fans of faces meet (a pinch, as
  // where two closed surfaces touch at one vertex), found by the
  // construction: a walk around such a vertex sees only one of its fans, so
  // collapsing an edge at it would leave the other fans pointing at a
  // deleted vertex. Collapses keep the other vertices single fans, so the
  // set holds for the whole life of the object.
  std::unordered_set<int> m_pinched;
  bool pinched(const Vertex* v) const { return !m_pinched.empty() && m_pinched.count(v->id) > 0; }
  // Moves mesh's elements here (see PM(Solid*, TakeOver)); false, with
  // nothing moved, when the copy would differ.
  bool takeOver(Solid& mesh);

  void gatherFan(Vertex* v, Fan& fan);
  // Shape quotients of faces by id, valid while their stamp is the current
  // one; stamps are current only inside Simplify and Refine (and the
  // construction), which forget the faces around every vertex they move.
  std::vector<double> m_face_before;
  std::vector<unsigned> m_face_stamp;
  // Unit normals of faces by id, kept the same way.
  std::vector<Point> m_face_normal;
  std::vector<unsigned> m_normal_stamp;
  Point unitNormal(Face* f);
  unsigned m_stamp = 0;
  bool m_stamp_live = false;
  void beginFaceCache();
  void endFaceCache() { m_stamp_live = false; }
  void forgetFacesAround(Vertex* v);
  // The face's shape quotient (FanFace::before), from the cache when known.
  double faceBefore(Face* face, const Vertex* const (&corner)[3]);
  class FaceCacheScope;
  // Position and quadric error of collapsing R onto K; false when an end has
  // no plane list (the sentinel cost).
  bool solveCollapse(Vertex* R, Vertex* K, Vector4& v, float& err);
  bool solveWith(Vertex* R, Vertex* K, const Matrix4x4& qR, const Matrix4x4& qK, Vector4& v,
                 float& err);
  float finishCost(float err, float before, float after) const;
  Vector4 qemWithFans(Edge* e, Vertex* R, Vertex* K, const Fan& fanR, const Fan& fanK);

  // Scratch of enterHeapAround, kept to save allocations.
  Fan m_fan_around;
  std::vector<Edge*> m_around;
  // Scratch of UpdatePlaneList: the kept end's plane entries marked with the
  // current stamp, by quadric index.
  std::vector<unsigned> m_plane_mark;
  unsigned m_plane_stamp = 0;
  // Scratch of Simplify and Refine: the edges around a vertex.
  std::vector<Edge*> m_edges_out;
  std::vector<Pending> m_pending;
  std::vector<PostTerm> m_post;
  // Per edge of the sweep (edges with a cost to compute only): position,
  // the centre's faces it shares (indices into the centre's fan, -1: none),
  // whether the centre is kept, the two running sums and the current terms.
  std::vector<std::size_t> m_job;
  std::vector<double> m_px, m_py, m_pz, m_term;
  std::vector<int> m_shared1, m_shared2, m_kept;
  // Index in the centre's fan of each of its faces, by face id.
  std::vector<int> m_fan_slot;
  // Per face of the centre's fan, the sweep's edges that lie on it.
  std::vector<std::array<int, 2>> m_on_face;
  std::vector<float> m_before, m_after;
  // Enters every edge around v that is not in the heap yet, in the order of
  // v's edge walk.
  void enterHeapAround(Vertex* v);
  void enterHeap(Edge* e, const Vector4& qem);
  bool exactIntersection(Edge* e, Vertex* K, Vertex* R, const Point& p, Face* f1, Face* f2);
};

}  // namespace Tessary

#endif
