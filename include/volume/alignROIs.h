#ifndef GYRANT_VOLUME_ALIGNROIS_H
#define GYRANT_VOLUME_ALIGNROIS_H

// Rigid alignment of two point sets (centred, corresponding by index) by
// correlating, over all rotations, spherical distance maps of their points'
// directions; optionally combined with a mirror in x.

#include <vector>

#include "core/Matrix4x4.h"
#include "core/Point.h"

namespace Tessary {

class alignROIs {
 public:
  // An object that serves align_point_sets on the caller's points.
  alignROIs() = default;

  Matrix4x4 m_transform;
  bool m_flipped = false;
  bool m_allow_flip = true;
  bool m_external_points = false;

  // The Euler angles (alpha, beta, gamma) that best turn the template points
  // P onto the target points Q (N pairs) on a rotation grid of n >= 32 cells
  // per angle; writes m_transform = Rz(alpha) Ry(beta) Rz(gamma) F, F the
  // mirror in x when the mirrored solution was taken (only with
  // m_allow_flip). A point at the origin has no direction and adds nothing.
  Point align_point_sets(Point* P, Point* Q, int N, int n);
};

}  // namespace Tessary

#endif
