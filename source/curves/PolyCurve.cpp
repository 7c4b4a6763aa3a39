/*
 * Fits one polynomial in t per coordinate to the points of a curve's first contour by least
 * squares, then evaluates it. Initializing builds the normal equations and a straight-line first
 * guess; either iterative solver then refines m_coeffs in place, and the evaluators read them.
 * m_coeffs holds the x terms, then y, then z, lowest power first, so coefficient k of coordinate c
 * sits at c * K + k. Initialization has to come before fitting or evaluating.
 */
#include "curves/PolyCurve.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Tessary {

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

// A set without levels or contours counts as zero points, which keeps callers from indexing the
// coordinate arrays.
int PolyCurve::curvePoints() const {
  if (!m_curve) throw std::logic_error("PolyCurve: no curve set");
  if (m_curve->levels < 1 || m_curve->contour_num[0] < 1) return 0;
  return m_curve->point_num[0][0];
}

// t must hold one parameter value per curve point.
void PolyCurve::initialize(const double* t) {
  const int N = curvePoints();
  const int K = m_nterms > 0 ? m_nterms : 0;
  const ucfmesh& curve = *m_curve;

  // A is block diagonal (the same N x K block of powers t_i^k for x, y and
  // z), so A^T A and A^T b are summed from the blocks directly, in the order
  // and with the products the full dense product would form.
  std::vector<double> powers(static_cast<size_t>(N) * K);
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < K; ++k) powers[static_cast<size_t>(i) * K + k] = std::pow(t[i], k);

  m_ATA = std::make_unique<Matrix>(3 * K, 3 * K);
  for (int a = 0; a < K; ++a)
    for (int b = 0; b < K; ++b) {
      double s = 0.0;
      for (int i = 0; i < N; ++i)
        s += powers[static_cast<size_t>(i) * K + a] * powers[static_cast<size_t>(i) * K + b];
      // The sum does not depend on the coordinate, so it is formed once and copied into the three
      // diagonal blocks.
      for (int c = 0; c < 3; ++c) m_ATA->m_data[c * K + a][c * K + b] = s;
    }

  // The pointers stay null for an empty curve; the loops over N and the check before the chord
  // keep them from being read.
  const std::vector<float>* coords[3] = {N > 0 ? &curve.x_data[0][0] : nullptr,
                                         N > 0 ? &curve.y_data[0][0] : nullptr,
                                         N > 0 ? &curve.z_data[0][0] : nullptr};
  m_ATb.assign(static_cast<size_t>(3 * K), 0.0);
  for (int c = 0; c < 3; ++c)
    for (int a = 0; a < K; ++a) {
      double s = 0.0;
      for (int i = 0; i < N; ++i)
        s += powers[static_cast<size_t>(i) * K + a] * static_cast<double>((*coords[c])[i]);
      m_ATb[c * K + a] = s;
    }

  // The chord: the first point at t0, the last at t0 + 1. With one term only
  // the constant (the first point) can be set.
  m_coeffs.assign(static_cast<size_t>(3 * K), 0.0);
  if (N > 0 && K > 0) {
    for (int c = 0; c < 3; ++c) {
      const double first = (*coords[c])[0];
      const double last = (*coords[c])[N - 1];
      const double slope = K >= 2 ? last - first : 0.0;
      if (K >= 2) m_coeffs[c * K + 1] = slope;
      // With m_t0 = 2, first = 5 and last = 9, the slope is 4 and the constant -3, giving 5 at t =
      // 2 and 9 at t = 3.
      m_coeffs[c * K] = first - m_t0 * slope;
    }
  }
}

void PolyCurve::initialize() {
  const int N = curvePoints();
  std::vector<double> t(static_cast<size_t>(N));
  // Five points with m_t0 = 0 get 0, 0.25, 0.5, 0.75 and 1; a single point gets m_t0, avoiding
  // 0/0.
  for (int i = 0; i < N; ++i) t[i] = (N > 1 ? static_cast<double>(i) / (N - 1) : 0.0) + m_t0;
  initialize(t.data());
}

// Conjugate gradients on the normal equations, starting from the present m_coeffs, so a repeated
// call carries on from the last result.
void PolyCurve::fit_poly_cg() {
  if (!m_ATA) throw std::logic_error("PolyCurve: fit before initialize");
  const size_t n = m_coeffs.size();
  std::vector<double> r(n), p(n), q(n);
  m_ATA->multiply_double(m_coeffs.data(), q.data());
  for (size_t i = 0; i < n; ++i) r[i] = m_ATb[i] - q[i];
  p = r;
  const double bb = dot(m_ATb, m_ATb);
  int iters = 0;
  for (; iters < 100; ++iters) {
    m_ATA->multiply_double(p.data(), q.data());
    const double rr = dot(r, r);
    const double pq = dot(p, q);
    // Solved exactly, or no curvature along p: the step would be 0/0.
    if (rr == 0.0 || pq == 0.0) break;
    const double alpha = rr / pq;
    for (size_t i = 0; i < n; ++i) {
      m_coeffs[i] += alpha * p[i];
      r[i] -= alpha * q[i];
    }
    // rr still holds the squared residual from before the update, so beta is new over old.
    const double beta = dot(r, r) / rr;
    for (size_t i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
  }
  const double rr = dot(r, r);
  std::printf("normed residual = %g, iters = %i\n", bb > 0.0 ? rr / bb : rr, iters);
}

// Steepest descent: each step follows the residual, recomputed from the coefficients so that
// rounding does not build up in it.
void PolyCurve::fit_poly() {
  if (!m_ATA) throw std::logic_error("PolyCurve: fit before initialize");
  const size_t n = m_coeffs.size();
  std::vector<double> r(n), q(n);
  const double bb = dot(m_ATb, m_ATb);
  int steps = 0;
  double normed = 0.0;
  for (;;) {
    m_ATA->multiply_double(m_coeffs.data(), q.data());
    for (size_t i = 0; i < n; ++i) r[i] = m_ATb[i] - q[i];
    const double rho = dot(r, r);
    normed = bb > 0.0 ? rho / bb : rho;
    m_ATA->multiply_double(r.data(), q.data());
    const double curvature = dot(r, q);
    if (rho == 0.0 || curvature == 0.0) break;
    const double alpha = rho / curvature;
    for (size_t i = 0; i < n; ++i) m_coeffs[i] += alpha * r[i];
    ++steps;
    // normed was measured before this step's update, so the loop takes one more step once the
    // limit is met. It is a ratio of squared norms: 1e-11 means about 3.2e-6 in length.
    if (steps == 10000 || normed <= 1e-11) break;
  }
  std::printf("normed residual = %g, iters = %i\n", normed, steps);
}

Point PolyCurve::C_of_t(double t) const {
  const int K = m_nterms;
  Point p;
  for (int k = 0; k < K; ++k) {
    const double tk = std::pow(t, k);
    p.x += m_coeffs[k] * tk;
    p.y += m_coeffs[K + k] * tk;
    p.z += m_coeffs[2 * K + k] * tk;
  }
  return p;
}

Point PolyCurve::DC_Dt(double t) const {
  const int K = m_nterms;
  Point p;
  // Starting at 1 drops the constant and avoids a negative power at t = 0.
  for (int k = 1; k < K; ++k) {
    const double w = k * std::pow(t, k - 1);
    p.x += m_coeffs[k] * w;
    p.y += m_coeffs[K + k] * w;
    p.z += m_coeffs[2 * K + k] * w;
  }
  return p;
}

ucfmesh PolyCurve::approx_curve(int n, double ta, double tb) const {
  ucfmesh result;
  result.initialize_line(n, Point(), Point(1.0, 1.0, 1.0));
  for (int i = 0; i < n; ++i) {
    // Both ends are sampled: n = 3 over 0 to 1 gives 0, 0.5 and 1.
    const double t = n > 1 ? ta + i * (tb - ta) / (n - 1) : ta;
    result.set_point(0, 0, i, C_of_t(t));
  }
  return result;
}

// B is the gradient, by coefficient, of half the integral of the squared second derivative over t0
// to t0 + 1; each point receives the polynomial with those coefficients. Below three terms the
// result is all zero.
ucfmesh PolyCurve::PolySmoothingDerivs() const {
  const int N = curvePoints();
  const int K = m_nterms;
  const double t0 = m_t0;
  // B[m] per coordinate, m = 2..K-1.
  std::vector<Point> B(static_cast<size_t>(K > 2 ? K : 2));
  for (int m = 2; m < K; ++m) {
    Point sum;
    for (int j = 2; j < K; ++j) {
      // The integrand s^(m+j-4) integrates to s^q / q, and q is at least 1. With K = 3, t0 = 0 and
      // a quadratic coefficient of 1, the sum is 2 and B[2] is 4.
      const int q = m + j - 3;
      const double span = std::pow(t0 + 1.0, q) - std::pow(t0, q);
      sum.x += j * (j - 1) * m_coeffs[j] * span / q;
      sum.y += j * (j - 1) * m_coeffs[K + j] * span / q;
      sum.z += j * (j - 1) * m_coeffs[2 * K + j] * span / q;
    }
    B[m] = sum * static_cast<double>(m * (m - 1));
  }
  ucfmesh result;
  result.initialize_line(N, Point(), Point());
  for (int i = 0; i < N; ++i) {
    const double s = (N > 1 ? static_cast<double>(i) / (N - 1) : 0.0) + t0;
    Point p;
    for (int m = 2; m < K; ++m) p += B[m] * std::pow(s, m);
    result.set_point(0, 0, i, p);
  }
  return result;
}

}  // namespace Tessary
