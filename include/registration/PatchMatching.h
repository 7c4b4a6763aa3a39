#ifndef GYRANT_REGISTRATION_PATCHMATCHING_H
#define GYRANT_REGISTRATION_PATCHMATCHING_H

// For landmark patches of a template map on the regular sphere, the place
// in a target map where each patch matches best (CrossCor::PatchMatch_N over
// both maps clipped to [-0.5, 0.5]), and optionally the sphere warped from
// the matched points onto the landmarks.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "registration/SP_LM_warp.h"

namespace Tessary {

// A patch: vertex `id` of the open regular sphere (1 .. 4 bw^2) and a radius
// as a fraction of pi.
struct PatchLandmark {
  int id = 1;
  double radiusFraction = 0.0;
};

struct PatchMatchSettings {
  int bw = 0;
  // Also warp the regular sphere from the matched points onto the landmarks.
  bool warpSphere = false;
};

struct PatchMatches {
  // Per landmark, the unit vector of its match and of the landmark itself.
  std::vector<Point> matched, landmarks;
  // With warpSphere: the warp, its sphere coloured by the template map
  // over [-0.1, 0.1].
  std::unique_ptr<SP_LM_warp> warp;
};

// `target` and `templ` hold at least 4 bw^2 values in vertex order.
PatchMatches matchPatches(const std::vector<float>& target, const std::vector<float>& templ,
                          const std::vector<PatchLandmark>& patches,
                          const PatchMatchSettings& settings);

}  // namespace Tessary

#endif
