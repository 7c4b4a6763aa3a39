#ifndef GYRANT_SPHEREMAP_MAPRELAXATION_H
#define GYRANT_SPHEREMAP_MAPRELAXATION_H

// The relaxation that ends the progressive map: the map is carried to the
// minimum of an energy that evens out its distortion, so that no part of
// the surface is squeezed far below its share of the sphere, and so that the
// map is one function of the surface: copies whose progressive maps differ
// (the order of the simplification's collapses reacts to any change of its
// input) relax to the same map, and a small change of the surface changes
// the map a little.
//
//   MapRelaxation relaxation(surface, corners);   // positions, faces by rank
//   MapRelaxation::Result r = relaxation.relax(map);   // unit vectors by rank
//
// The energy, over the faces f of the surface scaled to unit area, with J_f
// the linear map from the surface's triangle onto the map's triangle on the
// sphere scaled to unit area:
//
//   E = sum_f a_f / 2 (kDirichletWeight |J_f|^2 + |J_f^-1|^2) + guard
//
// (|.| the Frobenius norm, a_f the face's share of the area; with a room
// per face, the surface's lengths and areas are measured with it, so the
// minimum gives a face room on the sphere in proportion to its area times
// its room). |J^-1|^2 is the stretch of the grid's spacing on the surface,
// the measure of how well a grid of points on the sphere samples the
// surface: it grows without bound where the map squeezes a face. |J|^2,
// the conformal map's energy, keeps the map from stretching one face far
// more than its neighbours: with it the minimum is one map, up to a turn
// (which the frame fit then fixes), and not one of several nearby. At half
// the weight of the stretch it also holds the parts given more room (the
// rims of folds) from sliding over the sphere: at a tenth, the maps of
// copies of an atlas structure written with seven digits ended apart by up
// to 0.3 radian. A map's triangle is taken flat between its corners, its
// area from the determinant of its corners (the spherical triangle's, to
// third order), so that a triangle turned over has no energy and the
// descent cannot reach one. Faces of the surface with no area (marching
// cubes makes slivers) weigh at least kAreaFloor / F of the whole; their
// angles' cotangents share one denominator, the face's doubled area held
// at least kSliverFloor times its summed squared sides, so that each
// face's conformal energy stays a squared gradient, never below 0, and a
// sliver's noise moves the map no more than a sound face's; and a small
// barrier, kGuard times the mean over the map's triangles of (mean area /
// area), keeps their triangles from closing up.
//
// The descent is Newton's: each step solves with the Hessian (each face's
// part made positive semi-definite while the energy still falls fast, the
// whole Hessian once it falls slowly, for quadratic convergence) on the
// tangent planes of the sphere by preconditioned conjugate gradients, then
// backtracks until every face turns out and the energy falls enough. It
// stops when a step moves no vertex by more than kSettled radian while the
// energy falls slowly, lowers the energy by less than kSettledFall of it, or
// when no step lowers it.

#include <vector>

#include "core/Point.h"

namespace Tessary {

class MapRelaxation {
 public:
  static constexpr double kDirichletWeight = 0.5;
  static constexpr double kAreaFloor = 1e-2;
  static constexpr double kSliverFloor = 0.025;
  static constexpr double kGuard = 1e-3;
  static constexpr double kSettled = 1e-9;
  static constexpr double kSettledFall = 1e-10;
  static constexpr int kMaxSteps = 300;

  // The surface's positions by rank and its faces, three ranks each (a face
  // with a rank out of range is skipped), in the order .m files list them.
  // With a room per face (spheremap/SamplingMetric.h), each face is
  // measured with its squared lengths times its room: the map gives the
  // faces of more room a larger share of the sphere.
  MapRelaxation(const std::vector<Point>& surface, const std::vector<int>& corners,
                double dirichletWeight = kDirichletWeight,
                const std::vector<double>& room = std::vector<double>());

  // False when the surface has no area or a position is not finite.
  bool valid() const { return valid_; }

  // The energy of a map (unit vectors by rank); infinite when a face turns
  // against most faces, or is flat.
  double energy(const std::vector<Point>& map) const;
  // The energy and its gradient with respect to each vertex's position.
  double gradient(const std::vector<Point>& map, std::vector<Point>& g) const;

  struct Result {
    // False when the map could not be relaxed (a face turned over, or the
    // surface not valid): it is then left as it was.
    bool relaxed = false;
    int steps = 0;
    double before = 0.0, after = 0.0;
    // The largest turn of a vertex in the last step, in radians.
    double lastMove = 0.0;
  };
  // Relaxes the map in place; every vertex stays on the unit sphere and every
  // face turns the way it did.
  Result relax(std::vector<Point>& map) const;

 private:
  struct FaceData {
    int v[3];
    double c[3];    // squared length of the side opposite each corner
    double cot[3];  // cotangent of the surface's angle at each corner
    double w;       // the stretch term's weight
  };
  // Faces by the relaxation's own ranks (see inner_ below).
  std::vector<FaceData> faces_;
  // The vertices' ranks in the relaxation, in the order of a breadth-first
  // walk over the faces' sides from the first face: neighbours lie near one
  // another in memory whatever the file's order (a subdivided surface lists
  // its new vertices after all the old), so the solver's passes over the
  // Hessian's rows read nearby entries. The walk follows the faces alone:
  // copies of a surface with the same faces relax alike.
  std::vector<int> inner_;  // a rank of the caller's -> the relaxation's
  int vertices_ = 0;
  double guard_ = 0.0;
  double dirichlet_ = 0.0;
  bool valid_ = false;

  // Sets inner_ and puts faces_ in the relaxation's ranks.
  void numberVertices();
  // relax(), on a map by the relaxation's ranks.
  Result relaxInner(std::vector<Point>& map) const;
  // A map by the caller's ranks into the relaxation's, and back.
  std::vector<Point> toInner(const std::vector<Point>& map) const;
  void toOuter(const std::vector<Point>& inner, std::vector<Point>& map) const;
  // +1 or -1: the sign of the determinant of the corners of most faces.
  double turnOf(const std::vector<Point>& map) const;
  double energyTurned(const std::vector<Point>& map, double turn) const;
  double gradientTurned(const std::vector<Point>& map, double turn, std::vector<Point>& g) const;
};

}  // namespace Tessary

#endif
