#ifndef GYRANT_CURVES_CURVEREGLEVELS_H
#define GYRANT_CURVES_CURVEREGLEVELS_H

// Groupwise re-timing of N curve functions coarse to fine: CurveReg run at
// each smoothing level of the data, each level starting from the maps the
// previous one ended with.

#include <vector>

#include "core/Matrix.h"

namespace Tessary {

struct CurveRegSettings {
  // Descent steps per level and their step size (in (0, 1)).
  int steps = 0;
  double stepSize = 0.0;
  double elasticWeight = 0.0;
  // Gaussian width of the data's smoothing at each level, coarse to fine.
  std::vector<double> smoothingSigmas = {0.02, 0.01, 1e-8};
};

struct CurveRegResult {
  // P x N: the re-timing map of function j in column j.
  Matrix offsets;
  // Whether every t_i = i / (P - 1) has a preimage under the last map, and
  // those preimages (t_i itself where none exists).
  bool lastInvertible = false;
  std::vector<float> lastPreimages;
};

// Registers the columns of `functions` (P >= 3 samples of N >= 2 functions).
// Prints the largest value (from 0.0) and the smallest (from 10.0) with the
// subject (from 1) and sample (from 0) where each was first met, then
// "new smoothing level" and CurveReg's energy lines per level.
CurveRegResult registerCurveFunctions(const Matrix& functions, const CurveRegSettings& settings);

}  // namespace Tessary

#endif
