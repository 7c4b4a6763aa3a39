#include "registration/MetricMean.h"

#include <cmath>

namespace Tessary {

MetricMean::MetricMean(Point* metrics_, int n)
    : metrics(metrics_),
      n_metrics(n),
      inv_roots(static_cast<size_t>(n > 0 ? n : 0)),
      conj_derivs(static_cast<size_t>(n > 0 ? n : 0)) {}

double MetricMean::evaluate_cost(Point X, Point* roots) {
  double sum = 0.0;
  for (int i = 0; i < n_metrics; ++i) {
    const Point C = X | roots[i];
    const Vector4 L = Vector4(C).LogSymMat();
    sum += L.Sym2x2().SymNorm2();
  }
  return sum;
}

Point MetricMean::find_mean(int iterations, double tolerance) {
  Point X;
  for (int i = 0; i < n_metrics; ++i) X += metrics[i];
  X = X / static_cast<double>(n_metrics);
  for (int i = 0; i < n_metrics; ++i) {
    inv_roots[i] = metrics[i].SymInverse().SymRoot();
    for (int c = 0; c < 3; ++c) conj_derivs[i][c] = Vector4(inv_roots[i].SymConjDeriv(c));
  }

  double step = 10.0;
  for (int j = 0; j < iterations; ++j) {
    Point g;
    double f0 = 0.0;
    for (int i = 0; i < n_metrics; ++i) {
      const Vector4 C(X | inv_roots[i]);
      const Vector4 L = C.LogSymMat();
      f0 += L.Sym2x2().SymNorm2();
      const Vector4 LCinv = L ^ C.InvMat();
      for (int c = 0; c < 3; ++c) g[c] += 2.0 * (LCinv ^ conj_derivs[i][c]).Trace2x2();
    }
    const double h = 0.5 * g.SymNorm2();
    step = step / 0.3535533905932738;
    double decrease = 0.0;
    bool tested = false;
    // Trials shorter than a positive-definite one lie between it and X, so
    // they skip the test; every trial that passes is evaluated (a trial that
    // raised the cost must not stop the halving for good).
    do {
      step = step / 2.0;
      const Point Y = X - g * step;
      if (!tested) {
        const double t = Y.SymTrace();
        const double d = Y.SymDet();
        const double disc = t * t - 4.0 * d;
        if (!(disc >= 0.0 && t - std::sqrt(disc) > 0.0 && t + std::sqrt(disc) > 0.0)) continue;
        tested = true;
      }
      decrease = f0 - evaluate_cost(Y, inv_roots.data());
    } while (h * step > decrease && step > 0.0);
    X = X - g * step;
    if (j >= 5 && decrease / f0 < tolerance) break;
  }
  return X;
}

}  // namespace Tessary
