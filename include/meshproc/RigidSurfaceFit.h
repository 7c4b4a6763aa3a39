#ifndef GYRANT_MESHPROC_RIGIDSURFACEFIT_H
#define GYRANT_MESHPROC_RIGIDSURFACEFIT_H

// The rigid motion that lays one surface on another where the two agree,
// whatever their poses, for comparing subjects vertex by vertex: a subject
// that differs from the standard in one place (a bump, an atrophy) is laid
// by the rest of its surface, so the change stays where it is instead of
// being spread over the whole shape as a least-squares fit spreads it.
//
// The fit is an iteration of closest points with point-to-plane steps (each
// vertex of the moving surface pulled along the normal of the standard's
// triangle nearest it), each step a weighted least-squares solve whose
// weights are the vertex's share of the area times Tukey's biweight of its
// distance, which is 0 beyond a cut of a few robust spreads, so the
// vertices of a changed part, farther from the standard than the rest, stop
// counting. It starts from the area centroids laid on each other, with the
// pose as given and with each of the 24 turns that take the moving
// surface's principal axes of area onto the standard's; runs a few steps
// from each on a few hundred vertices, the best few further on a thousand,
// and goes on from the one that leaves the median distance lowest, first
// with the textbook cut (4.685 spreads, the spread 1.4826 times the median
// absolute distance), then with a tight one (half a spread, the spread read
// from the lower quartile of the distances) until settled. In these last
// two stages a vertex's weight is read from the mean distance of the
// vertices about it (within a quarter of the root mean square distance of
// the surface from its centroid), so that a broad change is left out with
// its flanks. A moved copy of a surface is laid back on it within rounding,
// in any pose.
//
//   RigidSurfaceFit fit = fitRigidSurface(standard, subject);
//   moveRigidly(subject, fit.motion);

#include "core/Point.h"

namespace Tessary {

class Solid;
struct TriangleTable;

// x -> rotation x + translation.
struct RigidMotion {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Point translation;

  Point apply(const Point& x) const;
  // The angle of the rotation, in degrees.
  double angleDegrees() const;
};

struct RigidSurfaceFit {
  RigidMotion motion;  // moves the moving surface onto the standard
  int steps = 0;       // point-to-plane steps of the last stage
  // The robust spread of the distances at the end (mesh units; of the
  // neighbourhoods' mean distances): the vertices whose neighbourhood lay
  // farther than half of it on average were left out.
  double spread = 0.0;
  // The share of the moving surface's area that counted at the end.
  double fittedShare = 0.0;
  // The median distance of the moving vertices to the standard at the end.
  double medianDistance = 0.0;
};

// Both tables must hold triangles of some area (std::invalid_argument
// otherwise: callers refuse such meshes first). Vertices whose positions are
// not finite, and vertices no triangle uses, play no part.
RigidSurfaceFit fitRigidSurface(const TriangleTable& standard, const TriangleTable& moving);

// The same on two meshes.
RigidSurfaceFit fitRigidSurface(Solid& standard, Solid& moving);

// Moves every vertex of the mesh by the motion.
void moveRigidly(Solid& mesh, const RigidMotion& motion);

}  // namespace Tessary

#endif
