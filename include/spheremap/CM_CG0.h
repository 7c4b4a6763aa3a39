#ifndef GYRANT_SPHEREMAP_CM_CG0_H
#define GYRANT_SPHEREMAP_CM_CG0_H

// Conformal map of a closed genus-0 mesh onto the unit sphere. It starts
// from the progressive spherical map, holds one vertex fixed and lowers the
// cotangent-weighted harmonic energy of the map by three kinds of step taken
// in turn (a conjugate-gradient solve on the graph Laplacian with projection
// onto the sphere, a vertex-by-vertex weighted-average sweep, a steepest
// descent with an exact line search), then moves the corners of the faces
// the map turns over, if any, to where their faces turn the right way. The
// result goes into each vertex string as the item
// "conformal=(%lf %lf %lf)"; the positions get their input values back.
//
//   CM_CG0 map(&mesh);
//   if (!map.general_process(1e-7)) ...  // no vertex could be fixed: mesh unchanged
//   if (map.turned_over > 0 || map.map_area < 2 pi) ...  // no usable map
//
// Working data: the CM_CG0 traits that the constructor pushes onto every
// element (removed again by the destructor). While a member function runs,
// the positions and the step vectors the sweeps read (residual, direction,
// a_direction, last_point) live in flat arrays by rank (ascending id) over a
// flat adjacency built once, and go back into the positions and traits when
// it returns, the arrays being released; the other vertex fields are read
// and written in the traits themselves. Weights and vertex areas are
// computed once, from the input positions in the working pose of
// spheremap/MapChecks.h (so that a scaled copy of the mesh gets the same
// map).
// "The edges at v" run in the order of VertexEdgeIterator, so every sum
// keeps the mesh walks' order. Messages go to standard output.

#include <array>
#include <functional>
#include <iosfwd>
#include <vector>

#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "spheremap/ConformalTraits.h"

namespace Tessary {

class FoldRepair;

class CM_CG0 {
 public:
  // Attaches the traits, computes face areas, edge weights (half the
  // cotangents of the opposite corners) and max_id, and stores every input
  // position in saved_point.
  explicit CM_CG0(Solid* mesh);
  // Unlinks and deletes the traits of the constructor.
  virtual ~CM_CG0();
  CM_CG0(const CM_CG0&) = delete;
  CM_CG0& operator=(const CM_CG0&) = delete;

  int max_id = 0;
  Solid* mesh;
  // The vertex held fixed (set_fix_vertex) and a second slot, always empty.
  Vertex* fixed = nullptr;
  Vertex* fixed2 = nullptr;

  // The whole map. False, with every position back at its input value and
  // no vertex string changed, when no vertex can be fixed ("set fixed
  // vertice failure"). On success each vertex string carries one
  // "conformal" item: an existing one is replaced, otherwise the item is
  // appended (after a blank when the string is not empty); turned_over and
  // map_area describe the map.
  //
  // Every move of the three steps is a backtracking step: its length is
  // halved until the energy falls. The energy of a conformal map does not
  // change under the Moebius maps of the sphere, so nothing else would hold
  // the map in place: every candidate move is followed by the Moebius map
  // that takes its area-weighted centroid back to the origin and by the
  // rotation that brings the fixed vertex back. The conjugate gradients are
  // preconditioned by the diagonal of the operator (each vertex's summed
  // weights), which the sliver faces of marching-cubes surfaces spread over
  // orders of magnitude. The passes end when a step
  // converges (an energy change of at most eps) or when no step length
  // helps any of the three. Faces may turn over on the way (the energy's
  // minimum can lie past a fold of a sliver face, and a squeezed end may be
  // left laid over itself); at the end each region laid over itself gets
  // the lowest energy of a patch about it with its rim held, the corners
  // of the faces left turned move, one at a time, to the place nearest
  // their own energy optimum where all their faces turn the right way, and
  // the points go to values the items write exactly (six decimals) without
  // turning a face: turned_over counts the faces of the written map.
  bool general_process(double eps);

  // After general_process: faces the map turns over (spheremap/MapChecks.h)
  // and the summed area of its flat triangles.
  long turned_over = 0;
  double map_area = 0.0;
  // Every position := the progressive spherical map of the mesh, or
  // start_map when it holds one point per vertex. True.
  virtual bool spheremap();
  // A start map computed beforehand (by rank, ascending id), so that a
  // caller can build the progressive map before this object's working data
  // exist and the two are never in memory together. spheremap() empties it
  // once it has taken its points.
  std::vector<Point> start_map;
  // fixed := the first vertex in id order none of whose faces the map turns
  // over (prints "vertex %d is fixed.\n"); fixed2 := empty. True.
  bool set_fix_vertex();
  // Sum over the edges of weight * squared length of the map's edge.
  double energy();

  // One optimisation step each; true when it ended by convergence, false
  // when no move length lowered the energy (stuck() is then true) or the
  // iteration limit came first.
  bool conjugate_gradient(double eps);
  bool point_steepest(double eps);
  bool steepest_decendent(double eps);
  // Whether the last step ended because no move length helped.
  bool stuck() const { return stuck_; }

  // Pieces of conjugate_gradient over the free vertices. A step length of 0
  // (a denominator below 1e-10) moves nothing.
  void calculate_Uf();
  void calculate_Ax();
  double calculate_alpha();
  double calculate_beta();
  void move_p(double beta);
  void move_x(double alpha);

  // One pass over every vertex in id order: a vertex whose signed corner
  // angles (atan2 of the signed sine and the cosine) do not sum to +-2 pi
  // within 0.01 moves to the normalised weighted mean of its neighbours.
  void nonflipping();

  // ---- Variants and helpers no command uses ----
  bool point_conjugate(double eps);
  // Positions := averaged unit face normals. True.
  bool gauss_projection();
  // Positions := directions from the mean of the positions. True.
  bool star_map_projection();
  void undo_movex();     // free vertices back to last_point
  void undo_copy_o10();  // restore from saved_point
  void copy_old10();     // checkpoint into saved_point
  // Renumbers the vertex ids 1, 2, ... in id order (edge keys follow, so the
  // trees keep their order). True.
  bool set_id();
  // Vertex, Face and Edge lines without a header.
  void save(std::ostream& os);

 private:
  // Opens a stretch of work on the flat arrays: the outermost one loads them
  // from the positions and traits and stores them back when it closes.
  class Session;
  friend class Session;
  // general_process up to the conformal items: true with the map in `map`
  // (and the input positions back in place), false when no vertex could be
  // fixed.
  bool mapInSession(double eps, std::vector<Point>& map);
  void load();
  void store();
  void loadPositions();
  void refreshFree();
  int depth_ = 0;

  // (L y)_v for a free vertex.
  Point graphOperator(const std::vector<Point>& y, int v) const;
  // Normalised weighted mean of all neighbours; false (nothing computed)
  // when it has no direction.
  bool neighbourMean(int v, Point& out) const;
  // calculate_Ax, calculate_Uf and the preconditioned beta (the
  // preconditioned residual in place of the residual) in one sweep;
  // calculate_Ax and calculate_alpha in one sweep.
  double residualAndBeta();
  double operatorAndAlpha();
  // direction := the preconditioned residual - beta * direction.
  void moveDirection(double beta);
  // Where the map squeezes a part of the surface (the end of a long
  // structure) into faces whose longest side is below `wide`, widens that
  // part by a radial power map about its smallest face until they reach
  // it; a widening that the repair's unfold cannot leave without a turned
  // face is undone. The count of widenings kept.
  int spreadCrowding(FoldRepair& repair, int sign, double wide);
  // The backtracking move: propose(t) writes a candidate into x_ from base_
  // (the map before the move), for t = t0, t0/2, ...; the first candidate
  // whose energy with its drift removed is below `energyBefore` is kept and
  // its energy returned in `energyAfter`. Otherwise x_ is base_ again and
  // false is returned.
  bool backtrack(double t0, double energyBefore, const std::function<void(double)>& propose,
                 double& energyAfter, double* accepted = nullptr);
  // The Moebius map taking the area-weighted centroid to the origin (a map
  // already centred stays as it is), then the rotation bringing the fixed
  // vertex back to its place.
  void removeDrift();
  // Summed area of the map's flat triangles.
  double mapArea() const;
  void checkpoint();
  void restore();
  void setConformalItem(Vertex* v, const Point& c);

  // The right-hand side of vertex v: its trait's, read only while some
  // trait's may not be zero (mostly every vertex is free, and none pulls).
  Point rhsOf(int v) const;

  // The edges and faces at each vertex, and each face's listed corners
  // (corner[3 f] < 0 for a face without halfedge, which no sum counts).
  FlatMesh adj_;
  std::vector<CM_CG0VertexTrait*> vt_;
  std::vector<double> edgeWeight_;       // per edge, as in the edge traits
  std::vector<double> slotWeight_;       // per edge slot of adj_
  std::vector<double> W_;                // per vertex: sum of its edges' weights
  std::vector<double> inverseDiagonal_;  // the preconditioner, per vertex
  std::vector<char> free_;
  std::vector<double> vertexArea_;  // a third of the faces' areas, working pose
  double areaTotal_ = 0.0;          // their sum
  // The vertices' directions in the surface's own frame (the framed working
  // pose, spheremap/MapChecks.h): the finished map is turned to fit them.
  std::vector<Point> frameDirection_;
  // The area-weighted first and second moments of the map, which the
  // recentring needs: a move may sum them as it goes (momentsReady_), to
  // spare removeDrift a pass of its own.
  struct Moments {
    Point sum;
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    void add(const Point& p, double w) {
      sum += p * w;
      const double q[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] += w * q[i] * q[j];
    }
  };
  Moments moments_;
  bool momentsReady_ = false;
  std::vector<Point> base_;
  int fixedRank_ = -1;
  Point pinned_;  // the fixed vertex's place in the start map
  bool stuck_ = false;
  bool pulled_ = false;  // some trait's rhs is not (+0, +0, +0)
  // Loaded and released with the outermost session (x_ and base_ included).
  std::vector<Point> x_, residual_, direction_, a_direction_, last_;
};

}  // namespace Tessary

#endif
