#ifndef GYRANT_MESH_PRINCIPALFRAME_H
#define GYRANT_MESH_PRINCIPALFRAME_H

#include "core/Point.h"

namespace Tessary {

class Solid;

// A frame of a surface's own: its area centroid and its principal axes in a
// fixed order and sense, so that a moved, turned or scaled copy of the
// surface gives the frame moved, turned or scaled with it. -align_principal
// turns a mesh into it; the medial-curve words lay their voxel grid in it.
//
// Axes: the eigenvectors of the sums of squares and cross products of the
// faces' area-weighted offsets from the centroid, by decreasing spread. Each
// points to the side where the surface reaches further (positive third
// moment of the area along it); its margin is how far that side is decided,
// as a length: the third moment over the second. Where the surface is too
// near symmetric about the axis's plane for the sign to hold under rounding
// (skewness within 1e-3), the axis has its largest component positive and
// margin 0. When the three senses make a left-handed frame, the axis with
// the smallest margin (the first of equals) gives way and turns round, so
// that a small change of shape, which moves the margins a little, does not
// turn the frame half round unless it changes which side is least decided.
//
//   const PrincipalFrame f = principalFrame(mesh);
//   const Point local = f.toFrame(p);  // coordinates along axis[0..2]
struct PrincipalFrame {
  Point centre;
  // Unit, right-handed; axis[0] of greatest spread, axis[2] of least.
  Point axis[3];
  // The sum of squares of the area-weighted offsets along each axis.
  double spread[3] = {0, 0, 0};
  double margin[3] = {0, 0, 0};
  // The axis that turned round to make the frame right-handed (its far side
  // lies the other way), or -1 when the three senses made it so at once.
  int gaveWay = -1;

  // The third moment over the second along axis[k], signed: the margin,
  // negative on the axis that gave way.
  double signedMargin(int k) const { return k == gaveWay ? -margin[k] : margin[k]; }

  Point toFrame(const Point& p) const {
    const Point d = p - centre;
    return Point(d * axis[0], d * axis[1], d * axis[2]);
  }
  Point fromFrame(const Point& q) const {
    return centre + axis[0] * q.x + axis[1] * q.y + axis[2] * q.z;
  }
};

// The frame of `mesh` (a mesh without faces gives the coordinate axes about
// the origin). Prints nothing.
PrincipalFrame principalFrame(const Solid& mesh);

// The senses, margins and handedness of the frame's axes by the rule above,
// from three unit axes by decreasing spread and, along each, the surface's
// area and the sums of area times the second and the third power of the
// offset from the centroid. principalFrame applies it to the mesh's sums;
// it serves anything that must decide as principalFrame would on sums of
// its own (halfTurnRisk, on a surface with a bump).
void orientPrincipalAxes(PrincipalFrame& frame, const Point axes[3], const double area[3],
                         const double second[3], const double third[3]);

}  // namespace Tessary

#endif
