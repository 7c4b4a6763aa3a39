/*
 * Fits a polynomial surface in two parameters to points by least squares, with separate
 * coefficients for x, y and z. The normal equations and a starting guess are built first, so
 * initialize must run before either solver. Both solvers improve the same coefficients in place,
 * so one can continue from where the other ended, and evaluation reads whatever they hold.
 */
#include "registration/PolySurf.h"

#include <cmath>
#include <cstdio>

namespace Tessary {

namespace {

// The n_terms basis values at (s, t).
void basis(double s, double t, int nTerms, double* out) {
  if (nTerms < 1) return;
  out[0] = 1.0;
  double sPow = 1.0, tPow = 1.0;
  // Odd slots take the next power of s, even slots the next of t, and the last is kept for the
  // cross term: six terms give 1, s, t, s^2, t^2, st.
  for (int k = 1; k < nTerms - 1; ++k) {
    if (k % 2 == 1) {
      sPow *= s;
      out[k] = sPow;
    } else {
      tPow *= t;
      out[k] = tPow;
    }
  }
  if (nTerms > 1) out[nTerms - 1] = s * t;
}

}  // namespace

void PolySurf::initialize(double* s, double* t, int n) {
  // The count is fixed here, so the solvers and evaluation keep matching the matrix if n_terms
  // changes later.
  n_terms_used = n_terms;
  const int T = n_terms;
  const int size = 3 * T;
  ata = std::make_unique<Matrix>(size, size);
  atb.assign(size, 0.0);
  coef.assign(size, 1.0);
  // Needs at least one point. The fit is made to offsets from this one, and S_of_st adds it back.
  centre = points[0];
  // A is block diagonal with the same row of terms in each block, so A^T A
  // and A^T b are sums over the data points, block by block.
  std::vector<double> row(T > 0 ? T : 1);
  for (int i = 0; i < n; ++i) {
    basis(s[i], t[i], T, row.data());
    const Point d = points[i] - centre;
    const double b[3] = {d.x, d.y, d.z};
    for (int c = 0; c < 3; ++c) {
      for (int a = 0; a < T; ++a) {
        atb[c * T + a] += row[a] * b[c];
        for (int k = 0; k < T; ++k) ata->m_data[c * T + a][c * T + k] += row[a] * row[k];
      }
    }
  }
  if (T > 0) {
    coef[0] = centre.x;
    coef[T] = centre.y;
    coef[2 * T] = centre.z;
  }
}

// Steepest descent: each pass recomputes the residual from scratch and moves along it by the step
// that minimises the quadratic error in that direction.
void PolySurf::fit_poly() {
  const int size = 3 * n_terms_used;
  std::vector<double> r(size), z(size);
  double bb = 0.0;
  for (double v : atb) bb += v * v;
  double rr = 0.0;
  int iters = 0;
  while (iters < 10000) {
    ata->multiply_double(coef.data(), z.data());
    rr = 0.0;
    for (int i = 0; i < size; ++i) {
      r[i] = atb[i] - z[i];
      rr += r[i] * r[i];
    }
    // Written as a negation so that NaN also ends the loop, as when atb and the residual are both
    // zero.
    if (!(rr / bb > 1e-11)) break;
    ata->multiply_double(r.data(), z.data());
    double rz = 0.0;
    for (int i = 0; i < size; ++i) rz += r[i] * z[i];
    const double alpha = rr / rz;
    if (!std::isfinite(alpha)) break;
    for (int i = 0; i < size; ++i) coef[i] += alpha * r[i];
    ++iters;
  }
  std::printf("normed residual = %g, iters = %i\n", rr / bb, iters);
}

// Conjugate gradients: the residual is updated by recurrence instead of recomputed, and there is
// no tolerance test, only a fixed 100 steps.
void PolySurf::fit_poly_cg() {
  const int size = 3 * n_terms_used;
  std::vector<double> r(size), p(size), q(size);
  ata->multiply_double(coef.data(), q.data());
  double bb = 0.0, rr = 0.0;
  for (int i = 0; i < size; ++i) {
    r[i] = atb[i] - q[i];
    p[i] = r[i];
    bb += atb[i] * atb[i];
    rr += r[i] * r[i];
  }
  for (int step = 0; step < 100; ++step) {
    ata->multiply_double(p.data(), q.data());
    double pq = 0.0;
    for (int i = 0; i < size; ++i) pq += p[i] * q[i];
    const double alpha = rr / pq;
    // At the solution the step is 0/0: the remaining steps change nothing.
    if (!std::isfinite(alpha)) continue;
    double rrNew = 0.0;
    for (int i = 0; i < size; ++i) {
      coef[i] += alpha * p[i];
      r[i] -= alpha * q[i];
      rrNew += r[i] * r[i];
    }
    const double beta = rrNew / rr;
    // Mixing in the old direction keeps successive directions conjugate: rr falling from 4 to 1
    // gives beta = 0.25. A non-finite beta restarts from the plain residual.
    for (int i = 0; i < size; ++i) p[i] = r[i] + (std::isfinite(beta) ? beta * p[i] : 0.0);
    rr = rrNew;
  }
  std::printf("normed residual = %g, iters = %i\n", rr / bb, 100);
}

Point PolySurf::term(int k) const {
  const int T = n_terms_used;
  // Coefficients lie in blocks of T for x, y, z: with T = 6, term 2 reads entries 2, 8 and 14.
  return Point(coef[k], coef[T + k], coef[2 * T + k]);
}

Point PolySurf::S_of_st(double s, double t) const {
  const int last = n_terms_used - 1;
  // Reads terms 0 to 4 and the last, which is the whole basis when there are six terms.
  return term(0) + centre + term(1) * s + term(2) * t + term(3) * (s * s) + term(4) * (t * t) +
         term(last) * (s * t);
}

Point PolySurf::DS_Ds(double s, double t) const {
  const int last = n_terms_used - 1;
  return term(1) + term(3) * s + term(last) * t;
}

Point PolySurf::DS_Dt(double s, double t) const {
  const int last = n_terms_used - 1;
  return term(2) + term(4) * t + term(last) * s;
}

}  // namespace Tessary
