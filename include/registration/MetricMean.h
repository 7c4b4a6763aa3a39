#ifndef GYRANT_REGISTRATION_METRICMEAN_H
#define GYRANT_REGISTRATION_METRICMEAN_H

// Mean of n symmetric positive-definite 2x2 tensors (E, F, G) under the
// affine-invariant distance: the X minimising
// sum_i |log(Mi^(-1/2) X Mi^(-1/2))|^2 (for two tensors the closed form
// A^(1/2) (A^(-1/2) B A^(-1/2))^(1/2) A^(1/2)).
//
// Found from the arithmetic mean by descent along the distance's own
// gradient: X <- X^(1/2) exp(t S) X^(1/2), S = (1/n) sum_i log(X^(-1/2) Mi
// X^(-1/2)), with t = 1 halved until the cost falls enough. A step in the
// tensor's entries instead crawls along ill-conditioned tensors, whose cost
// valleys are narrow in those coordinates. All arithmetic in double.
//
//   MetricMean mean(tensors, n);
//   Point X = mean.find_mean(100, 1e-6);  // refill tensors, call again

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
  // Derivative of Ri X Ri with respect to each component of X, filled by
  // find_mean (for callers; the descent does not need it).
  std::vector<std::array<Vector4, 3>> conj_derivs;

  // sum_i |log(roots[i] X roots[i])|^2 (0 for n = 0).
  double evaluate_cost(Point X, Point* roots);
  // With iterations 0 the arithmetic mean. Otherwise stops after `iterations`
  // steps or once |S| < tolerance: the cost is convex along geodesics with
  // Hessian at least 2n, so X is then within `tolerance` of the mean in the
  // affine-invariant distance (a relative error). A tensor that is not
  // positive definite ends the run with status 1.
  Point find_mean(int iterations, double tolerance);
};

}  // namespace Tessary

#endif
