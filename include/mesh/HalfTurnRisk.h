#ifndef GYRANT_MESH_HALFTURNRISK_H
#define GYRANT_MESH_HALFTURNRISK_H

// How near a surface's principal frame lies to turning half round under a
// change of the size of the surface's own noise.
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
// The noise probed is a bump, and a dent, as high as the mean edge length
// and as wide as four of them (a Gaussian of that sigma along the vertex
// normals, cut off at 2.5 sigma): a surface made from an image of voxels
// of one edge is uncertain by about that much (a 1 mm bump of sigma 4 mm on
// a surface of 1 mm voxels), in whatever unit it is written. One is centred
// in each cell of a grid of six edges laid over the surface, and then at
// every vertex about the eight cells where the frame came nearest to
// turning, so that a place narrower than a cell is found too. At each, the
// surface's sums are made anew and the frame is decided as principalFrame
// decides it. The share is the part of the surface's area where a bump or a
// dent turns the frame by more than a right angle, or all but turns it
// (leaves less than a tenth of the gap: a bump a little otherwise turns it).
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
  // The height of the bumps probed (the mean edge length).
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
