#ifndef GYRANT_SPHEREMAP_FOLDREPAIR_H
#define GYRANT_SPHEREMAP_FOLDREPAIR_H

// The repair that every mapper onto the sphere shares at the end of its
// work: the corners of faces the map turns over move to where all their
// faces turn the right way, and the points go to values the output writes,
// without turning a face, so that the map a mapper checks is the map it
// writes. Rounding alone can turn a face: a sliver whose corners are a few
// written digits apart, or two corners that round to one point.
//
//   FoldRepair repair(adjacency, points, WrittenForm::kSignificant);
//   const int sign = repair.orientation();
//   repair.unfold(sign, false);              // folds of the map itself
//   repair.writtenMap(sign);                 // every point to a written one
//   int left = repair.unfold(sign, true);    // faces still turned, as written
//
// Points are by vertex rank of the flat view, which must hold kConnectivity
// and kFaces; both are the caller's and must outlive the repair. A face
// turns with `sign` when sign * ((b - a) x (c - a)) . (a + b + c) > 0 over
// its listed corners (1: counter-clockwise seen from outside); soundAt asks
// it from each of the three corners. Flat faces count as turned; faces
// without halfedge are skipped. unfold and relocate put the points they
// move on the unit sphere.

#include <cmath>
#include <vector>

#include "core/Point.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

// The turn of a face about the origin over its listed corners: three times
// the determinant of the corners, positive for a face seen counter-
// clockwise from outside.
inline double turnOf(const Point& a, const Point& b, const Point& d) {
  return ((b - a) ^ (d - a)) * (a + b + d);
}

// p / |p| into out (which may be p); false, out untouched, when p has no
// direction.
inline bool unitOf(const Point& p, Point& out) {
  const double l = std::sqrt(p * p);
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  out = p / l;
  return true;
}

// A point of a plane tangent to the sphere.
struct Planar {
  double x, y;
};

// Two unit vectors that, with the unit vector `centre`, make a right-handed
// frame: the axes of the plane tangent to the sphere at `centre`. False when
// none can be made.
inline bool tangentFrame(const Point& centre, Point& e1, Point& e2) {
  e1 = std::fabs(centre.x) < 0.9 ? Point(1.0, 0.0, 0.0) : Point(0.0, 1.0, 0.0);
  if (!unitOf(e1 - centre * (centre * e1), e1)) return false;
  e2 = centre ^ e1;
  return true;
}

// How a map's coordinates are written.
enum class WrittenForm {
  kDecimals,     // "%lf": six decimals (the "conformal" items)
  kSignificant,  // "%g": six significant digits (a .m file's vertex lines)
};

// A coordinate as the form writes it, read back.
double writtenValue(double x, WrittenForm form);
Point writtenPoint(const Point& p, WrittenForm form);

class FoldRepair {
 public:
  // `slotWeight` (per edge slot of the view, may be null) weighs the
  // neighbours whose weighted sum a moved vertex is drawn towards (the
  // lowest energy of that vertex alone); null: all alike.
  FoldRepair(const FlatMesh& adjacency, std::vector<Point>& points, WrittenForm form,
             const std::vector<double>* slotWeight = nullptr);

  // Faces that do not turn with `sign`.
  int turnedFaces(int sign) const;
  // The sign of the turn of most faces (1 on a tie).
  int orientation() const;
  // Whether every face at v turns with `sign`.
  bool soundAt(int v, int sign) const;
  // Moves the corners of the faces turned against `sign` into the places
  // where all their faces turn with it, nearest their own energy optimum
  // (at written points, when `grid`), with rings of neighbours added while
  // that does not help; the count of turned faces left.
  int unfold(int sign, bool grid);
  // Lays out anew each fold that has a vertex all of whose faces are turned
  // (a region the map lays over itself, where no move of one vertex at a
  // time helps): a patch of rings about it, with whatever they enclose, gets
  // the lowest energy of the weights with its rim held (the weighted graph
  // Laplacian solved in the gnomonic chart about the patch), for 2, 4, 8,
  // 16, 32 rings until one leaves none of the patch's faces turned; failing
  // that, the one leaving fewest turned faces, when fewer than before.
  // Patches that would not fit well inside a hemisphere, or hold half the
  // vertices, are not tried. The count of turned faces left.
  int settleFolds(int sign);
  // Moves v into that place when its faces then all turn with `sign`;
  // false, v unmoved, otherwise.
  bool relocate(int v, int sign, bool grid);
  // x_v := q, or (when `grid`) the written point nearest q among those
  // within two steps of each coordinate's last written digit; true when the
  // faces at v then all turn with `sign` (x_v is then left at the last one
  // tried otherwise).
  bool placeAt(int v, const Point& q, int sign, bool grid);
  // Every point to a written one: vertex by vertex in rank order, the
  // nearest that keeps the faces at it turning with `sign`. A vertex that
  // finds none waits for its neighbours to be written and tries again;
  // then, when `relocateStuck`, it moves into the place where its faces
  // turn with `sign`, and otherwise (or when there is none) it takes its
  // nearest written point. A face that turned with `sign` before turns
  // with it after, unless a corner of it found no place.
  void writtenMap(int sign, bool relocateStuck = true);

 private:
  const FlatMesh& adj_;
  std::vector<Point>& x_;
  WrittenForm form_;
  const std::vector<double>* slotWeight_;
};

// The map held in the mesh's positions, brought to what its .m file
// writes (WrittenForm::kSignificant) by writtenMap, in the orientation of
// most faces. With `repair` (a mapper that mends its folds) unfold runs
// before the rounding and again on the written points, and a vertex that
// finds no written place moves into the place where its faces turn out;
// without it (a word that refuses a folded map) only the rounding is kept
// from turning faces, and the map's own folds stay for the check. Returns
// turnedOverFaces of the written map.
long writeReadyMap(Solid& mesh, bool repair);

}  // namespace Tessary

#endif
