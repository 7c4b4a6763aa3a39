#ifndef GYRANT_REGISTRATION_MULTIMAPDEMONS_H
#define GYRANT_REGISTRATION_MULTIMAPDEMONS_H

// Registers template maps to target maps on the regular sphere by the
// spherical demons of `spdemons`, several pairs (channels) at once, each with
// a weight, and lays the result out as two closed regular spheres: one moved
// by the warp, one holding the warp field (arcsin convention) as vertex
// positions. Maps are regular attributes of bandwidth bw: N = 4 bw^2 + 2
// floats in vertex-id order, the two poles last.
//
// Prints "SPD initialized" once the demons are set up, then what
// `spdemons::iterate_demons` prints.

#include <vector>

#include "mesh/Solid.h"
#include "registration/DemonsSteps.h"

namespace Tessary {

struct MultiMapDemonsSettings {
  int bw = 0;                   // a bandwidth the transforms take
  double sigmaU = 0.0;          // smoothing of the update (0: none)
  double stepsize = 0.0;        // step length
  int iters = 0;                // the most iterations
  double toler = 0.0;           // threshold on the relative energy decrease
  bool spatial = false;         // spatial smoothing instead of vector harmonics
  int demonIters = 1;           // spatial smoothing passes
  bool diffeo = false;          // exponentiate the update by scaling and squaring
  bool symm = false;            // symmetric force
  bool normStep = false;        // normalised demons step
  bool transverseOnly = false;  // keep the polar angles
  bool useLapWt = false;        // weigh the regulariser by lapWt (else by sigma_v^2)
  double lapWt = 0.0;
  bool useSigmaX = false;  // set the force's sigma_x to sigmaX (else the demons' own)
  double sigmaX = 0.0;
  double sigmaV = 0.0;      // smoothing of the field (0: none)
  double smoothGrad = 0.0;  // heat-kernel smoothing of the target gradients (0: none)
};

struct DemonsChannel {
  std::vector<float> target;  // N values
  std::vector<float> templ;   // N values
  // A negative weight registers the template's negative with the weight's
  // magnitude (the channel is changed so).
  double weight = 1.0;
};

struct MultiMapDemonsInput {
  std::vector<DemonsChannel> channels;
  std::vector<float> targetMask;  // N values, or empty: none
  std::vector<float> templMask;   // N values, or empty: none
  // A warp to start from: its vertex with id i holds the vector of grid
  // point i - 1, or the point that grid point goes to (PreviousWarp.h);
  // other ids are passed over.
  Solid* prevWarp = nullptr;
};

// `warped` becomes the closed regular sphere moved by the warp, `field` the
// same sphere with each vertex at the field vector of its grid point. Returns
// how the iteration's steps fared.
DemonsSteps multiMapDemons(const MultiMapDemonsSettings& settings, MultiMapDemonsInput& input,
                           Solid& warped, Solid& field);

}  // namespace Tessary

#endif
