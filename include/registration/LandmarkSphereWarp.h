#ifndef GYRANT_REGISTRATION_LANDMARKSPHEREWARP_H
#define GYRANT_REGISTRATION_LANDMARKSPHEREWARP_H

// The warp of the regular sphere that carries the landmarks of one surface's
// curves onto the corresponding landmarks of another's (SP_LM_warp), from
// curve files read here: the first curve file of each side is taken whole,
// the first curve of every later one is appended to it as a further level;
// every pair is optionally smoothed and resampled first so that the two
// sides correspond point by point.

#include <memory>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "registration/SP_LM_warp.h"

namespace Tessary {

struct LandmarkSphereWarpSettings {
  int bw = 0;
  // The curve files of the two sides, one entry per curve, the same count.
  std::vector<std::string> sourceCurves, targetCurves;
  // Every pair of curves is smoothed (50 passes of 0.1, ends fixed) and
  // resampled: the source's by `resampleRatio`, the target's to the
  // source's count. A source curve that would keep fewer than its two ends
  // is refused, naming its file.
  bool resampleCurves = false;
  double resampleRatio = 0.3;
  // The field is smoothed (sigma > 0) and applied here, not by the warp as
  // it is computed.
  bool fieldHere = false;
  double sigma = 0.0;
  // A rigid rotation, the Euler angles alpha, beta, gamma of
  // Point::EulerRotate that turn the source onto the target, turns the
  // targets back first; the warped sphere is turned by it last.
  bool preAlign = false;
  Point preAlignAngles;
};

// The warp of source onto target (meshes carrying the sphere's numbering),
// its sphere warped and its field in the arclength convention. The warp
// keeps pointers to the two meshes, not to the curves.
std::unique_ptr<SP_LM_warp> landmarkSphereWarp(const LandmarkSphereWarpSettings& settings,
                                               Solid& source, Solid& target);

}  // namespace Tessary

#endif
