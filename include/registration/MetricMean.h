#ifndef GYRANT_REGISTRATION_METRICMEAN_H
#define GYRANT_REGISTRATION_METRICMEAN_H

// Mean of n symmetric positive-definite 2x2 tensors (E, F, G) under the
// affine-invariant distance: the X minimising
// sum_i |log(Mi^(-1/2) X Mi^(-1/2))|^2, found by gradient descent from the
// arithmetic mean with a backtracking step that keeps every trial positive
// definite. Logarithms, inverses and products run in single precision.

#include <array>
#include <vector>

#include "core/Point.h"
#include "core/Vector4.h"

namespace Tessary {

class MetricMean {
 public:
  // The caller's n tensors, read afresh at every find_mean.
  MetricMean(Point* metrics, int n);

  Point* metrics;
  int n_metrics;
  // Mi^(-1/2), filled by find_mean.
  std::vector<Point> inv_roots;
  // Derivative of Ri X Ri with respect to each component of X.
  std::vector<std::array<Vector4, 3>> conj_derivs;

  // sum_i |log(roots[i] X roots[i])|^2 (0 for n = 0).
  double evaluate_cost(Point X, Point* roots);
  // With iterations 0 the arithmetic mean. From iteration 5 on, stops when the
  // relative decrease falls below tolerance.
  Point find_mean(int iterations, double tolerance);
};

}  // namespace Tessary

#endif
