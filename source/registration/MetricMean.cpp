#include "registration/MetricMean.h"

#include <cmath>

#include "core/RunEnd.h"

namespace Tessary {

namespace {

// f(M) for a symmetric tensor M with eigenvalues l1 >= l2, written
// f(l2) I + dd (M - l2 I) with dd the divided difference
// (f(l1) - f(l2)) / (l1 - l2), exact for both eigenvectors and free of the
// eigenvectors themselves (which are ill-defined for equal eigenvalues).
struct SymEigen {
  double l1, l2;
};

SymEigen symEigen(const Point& M) {
  const double m = 0.5 * (M.x + M.z);
  const double r = std::hypot(0.5 * (M.x - M.z), M.y);
  const double l1 = m + r;
  // Through the determinant: m - r cancels for ill-conditioned tensors.
  const double l2 = l1 > 0.0 ? M.SymDet() / l1 : m - r;
  return {l1, l2};
}

Point fromDividedDifference(const Point& M, const SymEigen& e, double f2, double dd) {
  return Point(f2 + dd * (M.x - e.l2), dd * M.y, f2 + dd * (M.z - e.l2));
}

Point symLog(const Point& M) {
  const SymEigen e = symEigen(M);
  if (!(e.l2 > 0.0)) refuseInput("Vector4 LogSymMat: matrix NOT positive definite\n");
  const double diff = e.l1 - e.l2;
  const double dd = diff == 0.0 ? 1.0 / e.l2 : std::log1p(diff / e.l2) / diff;
  return fromDividedDifference(M, e, std::log(e.l2), dd);
}

Point symExp(const Point& M) {
  const SymEigen e = symEigen(M);
  const double diff = e.l1 - e.l2;
  const double f2 = std::exp(e.l2);
  const double dd = diff == 0.0 ? f2 : f2 * std::expm1(diff) / diff;
  return fromDividedDifference(M, e, f2, dd);
}

// M^p for p = 1/2 or -1/2.
Point symPower(const Point& M, bool inverse) {
  const SymEigen e = symEigen(M);
  if (!(e.l2 > 0.0)) refuseInput("Vector4 LogSymMat: matrix NOT positive definite\n");
  const double s1 = std::sqrt(e.l1), s2 = std::sqrt(e.l2);
  if (!inverse) return fromDividedDifference(M, e, s2, 1.0 / (s1 + s2));
  // (1/s1 - 1/s2) / (l1 - l2) = -1 / (s1 s2 (s1 + s2)).
  return fromDividedDifference(M, e, 1.0 / s2, -1.0 / (s1 * s2 * (s1 + s2)));
}

}  // namespace

MetricMean::MetricMean(Point* metrics_, int n)
    : metrics(metrics_),
      n_metrics(n),
      inv_roots(static_cast<size_t>(n > 0 ? n : 0)),
      conj_derivs(static_cast<size_t>(n > 0 ? n : 0)) {}

double MetricMean::evaluate_cost(Point X, Point* roots) {
  double sum = 0.0;
  for (int i = 0; i < n_metrics; ++i) sum += symLog(X | roots[i]).SymNorm2();
  return sum;
}

Point MetricMean::find_mean(int iterations, double tolerance) {
  Point X;
  for (int i = 0; i < n_metrics; ++i) X += metrics[i];
  X = X / static_cast<double>(n_metrics);
  for (int i = 0; i < n_metrics; ++i) {
    inv_roots[i] = symPower(metrics[i], true);
    for (int c = 0; c < 3; ++c) conj_derivs[i][c] = Vector4(inv_roots[i].SymConjDeriv(c));
  }

  for (int j = 0; j < iterations; ++j) {
    const Point root = symPower(X, false);
    const Point invRoot = symPower(X, true);
    Point S;
    for (int i = 0; i < n_metrics; ++i) S += symLog(metrics[i] | invRoot);
    S = S / static_cast<double>(n_metrics);
    const double length2 = S.SymNorm2();
    if (!(std::sqrt(length2) >= tolerance)) break;
    // Along the geodesic X^(1/2) exp(t S) X^(1/2) the cost falls at the rate
    // 2 n |S|^2; accept a quarter of that (Armijo), t = 1 being the step to
    // the mean of the tensors as seen from X.
    const double f0 = evaluate_cost(X, inv_roots.data());
    double t = 1.0;
    Point Y = symExp(S) | root;
    for (int halvings = 0; halvings < 40; ++halvings) {
      if (evaluate_cost(Y, inv_roots.data()) <= f0 - 0.5 * n_metrics * t * length2) break;
      t *= 0.5;
      Y = symExp(S * t) | root;
    }
    X = Y;
  }
  return X;
}

}  // namespace Tessary
