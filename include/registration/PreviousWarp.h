#ifndef GYRANT_REGISTRATION_PREVIOUSWARP_H
#define GYRANT_REGISTRATION_PREVIOUSWARP_H

// A previous warp that a demons registration starts from. The demons words
// write two meshes over the regular grid of bandwidth bw, and either one
// names the same warp, so either is read as given:
//   - the warp field: each grid vertex at its tangent vector u (the grid
//     point p goes to sqrt(1 - |u|^2) p + u, the arcsin convention);
//   - the warped sphere: each grid vertex at the point w that p goes to.
// A mesh whose grid vertices (ids 1 .. 4 bw^2) all lie on the unit sphere is
// a warped sphere: no field can be, since a tangent field on the sphere is
// zero somewhere and a vector of length 1 turns its point by a right angle.
// Any other mesh is a field.
//
//   const std::string why = previousWarpProblem(warp, bw);
//   if (!why.empty()) ... // refuse the file: the line says why
//   const std::vector<Point> U = previousWarpField(warp, bw);

#include <string>
#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Empty when `warp` can start a registration of bandwidth bw; else one
// line (no newline) telling why not: a grid vertex it lacks, a point that
// is not finite, a field vector longer than 1, or a warped point turned
// more than 90 degrees from its grid point (the field holds turns up to 90).
std::string previousWarpProblem(const Solid& warp, int bw);

// The field of the warp, 4 bw^2 + 2 tangent vectors in grid order: a
// field's vectors as they are, a warped sphere's points w turned into
// w - (p.w) p. The pole entries are the warp's own pole vertices (ids
// 4 bw^2 + 1 and + 2) where it has them, else the means of the rings next to
// them. A grid vertex the warp lacks gives a zero vector.
std::vector<Point> previousWarpField(const Solid& warp, int bw);

}  // namespace Tessary

#endif
