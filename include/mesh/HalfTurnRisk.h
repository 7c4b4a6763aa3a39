#ifndef GYRANT_MESH_HALFTURNRISK_H
#define GYRANT_MESH_HALFTURNRISK_H

// How near a surface's principal frame lies to turning half round under a
// small change of its shape.
//
// The frame's pose follows the senses of its two most decided axes, the
// third giving way to keep it right-handed (PrincipalFrame.h), so it turns
// half round only when the margins (third over second moment) come to
// decide otherwise: when the two least decided change places while an axis
// gives way, or when the least decided changes sign and then places with
// the next while none does. The gap is the least change of every margin
// that does that: half the difference of the two smallest when an axis gave
// way, half their sum when none did.
//
// The change probed is a bump, and a dent, measured in the shape's own
// terms, so that the same shape meshed at any resolution gets the same
// answer: as high as a tenth of the radius of the sphere of the surface's
// area, sqrt(area / 4 pi), and as wide as four heights (a Gaussian of that
// sigma along the surface's normals, cut off at 2.5 sigma). On the atlas's
// small structures that is about the uncertainty of a surface made from
// 1 mm voxels (the right amygdala, of a radius of 8.4 mm: a bump of 0.84 mm
// of sigma 3.4 mm); on a large gyrus, 2 to 3 mm. Its effect is taken to
// first order: each place of the surface moved along its normal changes
// the surface's moments (SurfaceMoments) by a rate found on its flat
// triangles, split finer where a triangle is wider than a quarter of the
// bump's sigma, the normals interpolated across it; the bump's change is
// the sum of those rates weighed by its heights. One bump is centred in
// each cell of a grid of half a sigma laid in the frame (at the cell's area
// centroid), and the
// frame is decided from the moments as principalFrame decides it. The share
// is the part of the surface's area in cells where a bump or a dent turns
// the frame by more than a right angle, or all but turns it (leaves less
// than a tenth of the gap: a bump a little otherwise turns it).
//
//   const PrincipalFrame frame = principalFrame(mesh);
//   const HalfTurnRisk risk = halfTurnRisk(mesh, frame);
//   if (risk.share > 0) warn(risk.gap, risk.share);

#include "mesh/PrincipalFrame.h"

namespace Tessary {

class Solid;

struct HalfTurnRisk {
  // The least change of the margins that turns the frame half round.
  double gap = 0;
  // The two least decided axes (indices of frame.axis), the least first,
  // and the axis the half turn would be about.
  int least = 2, second = 1, about = 0;
  // The height of the bumps probed (a tenth of sqrt(area / 4 pi)).
  double height = 0;
  // The share of the area where a bump or a dent turns the frame, or all
  // but turns it.
  double share = 0;
};

// The risk of `frame`, the principal frame of `mesh` (an empty mesh, or one
// without area, gives no risk).
HalfTurnRisk halfTurnRisk(Solid& mesh, const PrincipalFrame& frame);

}  // namespace Tessary

#endif
