#ifndef GYRANT_MESH_PRINCIPALFRAME_H
#define GYRANT_MESH_PRINCIPALFRAME_H

#include "core/Point.h"

namespace Tessary {

class Solid;

// A frame of a surface's own: its area centroid and its principal axes in a
// fixed order and sense, so that a moved, turned or scaled copy of the
// surface gives the frame moved, turned or scaled with it, and so does the
// same surface meshed otherwise. -align_principal turns a mesh into it; the
// medial-curve words lay their voxel grid in it.
//
// Every measure is an integral over the surface, exact for its flat
// triangles (SurfaceMoments): a mesh of the same shape at another
// resolution, or split into smaller triangles, gives the same frame.
// Axes: the eigenvectors of the second moment of the area about the
// centroid, by decreasing spread. Each points to the side where the surface
// reaches further (positive third moment of the area along it); its margin
// is how far that side is decided, as a length: the third moment over the
// second. Where the surface is too near symmetric about the axis's plane for
// the sign to hold under rounding (skewness within 1e-3), the axis has its
// largest component positive and margin 0. When the three senses make a
// left-handed frame, the axis with the smallest margin (the first of equals)
// gives way and turns round, so that a small change of shape, which moves
// the margins a little, does not turn the frame half round unless it changes
// which side is least decided.
//
//   const PrincipalFrame f = principalFrame(mesh);
//   const Point local = f.toFrame(p);  // coordinates along axis[0..2]
struct PrincipalFrame {
  Point centre;
  // Unit, right-handed; axis[0] of greatest spread, axis[2] of least.
  Point axis[3];
  // The second moment of the area along each axis (mesh units to the fourth).
  double spread[3] = {0, 0, 0};
  double margin[3] = {0, 0, 0};
  // The third over the second moment of the area along each axis as it
  // points, whatever decided its sense: the margin, negative on the axis
  // that gave way, and on an axis too near symmetric to decide the small
  // value itself.
  double moment[3] = {0, 0, 0};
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

// The integrals over a surface of 1, x, x x and x x x (coordinates taken
// from a chosen origin), summed over its triangles, each exact for the flat
// triangle. Symmetric tensors keep one entry per index set: second xx xy xz
// yy yz zz; third xxx xxy xxz xyy xyz xzz yyy yyz yzz zzz.
struct SurfaceMoments {
  double area = 0, first[3] = {0, 0, 0}, second[6] = {0, 0, 0, 0, 0, 0};
  double third[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  // Adds the triangle (a, b, c), its integrals times `weight`.
  void addTriangle(const Point& a, const Point& b, const Point& c, double weight = 1.0);
  // Adds another's integrals times `weight`.
  void add(const SurfaceMoments& other, double weight = 1.0);
};

// The moments of `mesh`'s faces, coordinates taken from `origin`.
SurfaceMoments surfaceMoments(const Solid& mesh, const Point& origin);

// The frame of a surface with these moments, taken from `origin`, decided
// as principalFrame decides it (its centre the centroid); false, the frame
// untouched, when they hold no area.
bool principalFrameOf(const SurfaceMoments& moments, const Point& origin, PrincipalFrame& frame);

// The frame of `mesh` (a mesh without faces gives the coordinate axes about
// the origin). Prints nothing.
PrincipalFrame principalFrame(const Solid& mesh);

}  // namespace Tessary

#endif
