#ifndef GYRANT_MESHPROC_NORMALRAYDISTANCE_H
#define GYRANT_MESHPROC_NORMALRAYDISTANCE_H

// How far another surface lies from each vertex of a template, measured
// along the template's normal there: the measure a group comparison of
// subjects takes at the template's vertices, once each subject lies on the
// template (RigidSurfaceFit.h). Along the normal, not to the nearest vertex
// nor the nearest point, so that a bump on the subject reads as its height
// at every template vertex under it, and the subject's own sampling (where
// its vertices happen to lie) plays no part.
//
// At a vertex p with unit normal n the line p + t n meets the surface where
// it faces the same way as n (its triangle's normal . n > 0: the wall
// parallel to the template's there, not the far side of the structure); the
// distance is the t of the nearest such crossing, positive where the surface
// lies on the side n points to (outside a template with outward normals).
// A vertex whose line meets no such crossing, or whose normal is zero, gets
// the distance to the nearest point of the surface instead, positive where p
// lies behind the nearest triangle's face (inside the surface), and is
// counted. A vertex whose line grazes the surface, meeting such a wall more
// than three times as far as the nearest point of the walls that face its
// way (the line runs within 20 degrees of the wall, or slips past a crease
// of the subject to a wall beyond, and would read a bump's flank as
// millimetres of change), takes that nearest point's distance, signed
// alike, and is counted apart.
//
//   NormalRayDistances d = normalRayDistances(templateSurface, alignedSubject);

#include <vector>

#include "core/Point.h"

namespace Tessary {

class Solid;
class TriangleTree;

struct NormalRayDistances {
  std::vector<double> values;  // one per origin
  int nearestPointCount = 0;   // origins that took the nearest point's distance
  int grazingCount = 0;        // origins whose line grazed the surface
};

// At each origin along its normal (unit, or zero).
NormalRayDistances normalRayDistances(const std::vector<Point>& origins,
                                      const std::vector<Point>& normals,
                                      const TriangleTree& surface);

// The unit normal at each vertex of the mesh (in ascending id): the sum of
// the normals of the triangles within `radius` of it along the surface (the
// triangles at the vertices reached from it through edges without leaving
// that distance, its own always, a triangle that faces away from its own
// triangles' sum neither counted nor walked through), each weighted by its
// area. A sampled
// grid's triangles are skewed where its map squeezes the surface, and a
// marching-cubes surface turns by tens of degrees from one staircase step to
// the next; over a few edges both give the surface's own direction, while a
// sliver, whose direction rounding decides, weighs next to nothing. The
// walk along edges keeps the far wall of a thin part out. The zero vector
// where no triangle has any area.
std::vector<Point> surfaceNormals(Solid& mesh, double radius);

// At each vertex of `from` (in ascending id, the order of per-vertex
// arrays) along its normal over two mean edge lengths (surfaceNormals), to
// the surface of `to`.
NormalRayDistances normalRayDistances(Solid& from, Solid& to);

}  // namespace Tessary

#endif
