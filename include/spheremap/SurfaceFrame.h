#ifndef GYRANT_SPHEREMAP_SURFACEFRAME_H
#define GYRANT_SPHEREMAP_SURFACEFRAME_H

// A frame of a closed surface's own, and the turn of a sphere map into it,
// so that a map depends on the surface and not on where it lies: a moved,
// scaled or re-rounded copy (same vertex ids) gets the same map.
//
//   SurfaceFrame frame = surfaceFrame(positions, corners);   // by rank
//   std::vector<Point> d = frame.directions(positions);      // long axis on z
//   turnMapOnto(map, d, weights);                            // map fitted to d
//
// The frame: the centre of the surface's area; its principal axes of area,
// by decreasing spread; each pointing to the side where the area's third
// moment about the centre is positive (the side it reaches further), and
// the three right-handed, the axis whose third moment is the least decided
// (the smallest |skewness|) giving way when they are not. Every moment is
// an exact integral over the triangles, so the frame does not depend on how
// finely the surface is cut. A skewness below kUndecidedSkew in size is
// too near symmetric for its sign to hold under rounding: such an axis
// points to the side of the first vertex (by rank, that is by id, which
// copies share) lying clear of the plane across the axis (by a tenth of the
// spread's root). The axis that gives way for the right hand is the one
// of least |skewness|, so that an undecided axis gives way before a decided
// one (of two or three undecided ones, the one of least spread).
//
// The map's frame puts the long axis (axis 0) on the sphere's z, so that an
// elongated structure's ends lie on the poles of the regular grid, the
// middle axis on x and the short one on y (a cyclic turn: right-handed).

#include <vector>

#include "core/Point.h"

namespace Tessary {

constexpr double kUndecidedSkew = 1e-3;

struct SurfaceFrame {
  Point centre;
  // Unit, right-handed, by decreasing spread.
  Point axis[3];
  // Mean squared distance along each axis, per unit of area.
  double spread[3] = {0, 0, 0};
  // Third moment over the spread's 3/2 power along each axis, after the
  // axis's sense is chosen (negative only for an axis turned by the
  // id rule or for the right hand).
  double skew[3] = {0, 0, 0};
  // False when the surface has no area or a coordinate is not finite: the
  // frame is then the coordinate axes about the mean of the vertices.
  bool valid = false;

  // The direction of p from the centre in the map's frame: (p - c) . axis1,
  // (p - c) . axis2, (p - c) . axis0, over its length; (0, 0, 1) at the
  // centre.
  Point direction(const Point& p) const;
  std::vector<Point> directions(const std::vector<Point>& positions) const;
  // The positions in the map's frame (not normalised).
  Point inFrame(const Point& p) const;
};

// The frame of the surface of the given positions (by rank) and faces
// (three ranks each; a face with a negative rank is skipped).
SurfaceFrame surfaceFrame(const std::vector<Point>& positions, const std::vector<int>& corners);

// Each vertex's share of the surface's area: a third of each of its faces.
std::vector<double> vertexAreas(const std::vector<Point>& positions,
                                const std::vector<int>& corners);

// Turns the map (unit vectors, by rank) by the rotation that best fits it
// to the target directions, the squared distances weighted (least squares
// over rotations, by the quaternion method): a map turned as the frame is
// fitted back into it whatever turn it had. Returns the turn as the Euler
// angles (alpha, beta, gamma) of Point::EulerRotate.
Point turnMapOnto(std::vector<Point>& map, const std::vector<Point>& target,
                  const std::vector<double>& weight);

}  // namespace Tessary

#endif
