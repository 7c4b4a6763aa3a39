/*
 * Aligns several sampled functions in time by gradient descent on per-sample offsets. Rows are
 * samples and columns are functions; the offsets C make function i read its input at t - C. Each
 * update takes the gradient from the re-timed values, their slopes and their common mean, moves
 * the offsets, then rebuilds those three for the next round. Whatever changes C must therefore
 * refresh the re-timed matrices first and the mean after them. The energy balances closeness to
 * the mean against unevenness of the offsets.
 */
#include "curves/CurveReg.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <stdexcept>

namespace Tessary {

CurveReg::CurveReg(Matrix* M, double elastic_weight) : m_M(M), m_elastic_wt(elastic_weight) {
  // The fidelity energy divides by (functions - 1) and (samples - 2), so smaller inputs would
  // divide by zero.
  if (!M || M->m_cols < 2 || M->m_rows < 3)
    throw std::invalid_argument("CurveReg: needs at least 2 functions of at least 3 samples");
  m_M_C.reset(M->copy());
  m_C.reset(M->copy());
  m_C->zeroize();
  m_dCdt.reset(M->copy());
  m_dMdt.reset(M->copy());
  m_dMdt_C.reset(M->copy());
  m_nfun = M->m_cols;
  m_npts = M->m_rows;
  m_mean.assign(static_cast<size_t>(m_npts), 0.0);
  m_weights.assign(static_cast<size_t>(m_nfun), 1.0 / m_nfun);
  // The slopes must exist before they can be re-timed, and the mean is taken over the re-timed
  // values.
  Compute_dMdt();
  Compute_M_dMdt_C();
  computeMean();
  m_min_spacing = 0.001 / m_npts;
}

void CurveReg::computeMean() { m_M_C->multiply_double(m_weights.data(), m_mean.data()); }

void CurveReg::initialize_C(Matrix* C0) {
  if (!C0 || C0->m_rows != m_npts || C0->m_cols != m_nfun)
    throw std::invalid_argument("CurveReg::initialize_C: offsets of another size");
  // The end rows keep the values given here, since update_C moves interior samples only.
  m_C = std::make_unique<Matrix>(*C0);
  Compute_M_dMdt_C();
  computeMean();
}

void CurveReg::Compute_dMdt() {
  double** M = m_M->m_data;
  double** D = m_dMdt->m_data;
  const int P = m_npts;
  for (int i = 0; i < m_nfun; ++i) {
    D[0][i] = (M[1][i] - M[0][i]) / P;
    D[P - 1][i] = (M[P - 1][i] - M[P - 2][i]) / P;
    for (int j = 1; j < P - 1; ++j) D[j][i] = (M[j + 1][i] - M[j - 1][i]) / (2.0 * P);
  }
}

// Gives the sample position s and its neighbours: 5 samples, j = 2 and offset 0.125 give s = 1.5,
// lo = 1, hi = 2. Only lo and hi are clamped, not s. Callers must handle lo == hi separately,
// because at a whole s both weights, hi - s and s - lo, are 0.
void CurveReg::retimedPosition(int j, int i, int& lo, int& hi, double& s) const {
  const int P = m_npts;
  const double t = static_cast<double>(j) / (P - 1);
  s = (t - m_C->m_data[j][i]) * (P - 1);
  // An offset that is not a number re-times nothing.
  if (std::isnan(s)) s = j;
  double h = std::ceil(s);
  if (h > P - 1) h = P - 1;
  if (h < 0) h = 0;
  double l = std::floor(s);
  if (l < 0) l = 0;
  if (l > P - 1) l = P - 1;
  lo = static_cast<int>(l);
  hi = static_cast<int>(h);
}

void CurveReg::Compute_M_C() {
  for (int j = 0; j < m_npts; ++j)
    for (int i = 0; i < m_nfun; ++i) {
      int lo, hi;
      double s;
      retimedPosition(j, i, lo, hi, s);
      double** M = m_M->m_data;
      m_M_C->m_data[j][i] = lo == hi ? M[lo][i] : M[lo][i] * (hi - s) + M[hi][i] * (s - lo);
    }
}

void CurveReg::Compute_dMdt_C() {
  for (int j = 0; j < m_npts; ++j)
    for (int i = 0; i < m_nfun; ++i) {
      int lo, hi;
      double s;
      retimedPosition(j, i, lo, hi, s);
      double** D = m_dMdt->m_data;
      m_dMdt_C->m_data[j][i] = lo == hi ? D[lo][i] : D[lo][i] * (hi - s) + D[hi][i] * (s - lo);
    }
}

void CurveReg::Compute_M_dMdt_C() {
  Compute_M_C();
  Compute_dMdt_C();
}

void CurveReg::Compute_dCdt() {
  const int P = m_npts, N = m_nfun;
  double** C = m_C->m_data;
  double** G = m_dCdt->m_data;
  m_max_dCdt = 0.0;
  double elastic = 0.0, fidelity = 0.0;
  for (int i = 0; i < N; ++i) {
    // Zero gradient at both ends pins the end offsets.
    G[0][i] = 0.0;
    G[P - 1][i] = 0.0;
    for (int j = 1; j < P - 1; ++j) {
      const double e = m_mean[j] - m_M_C->m_data[j][i];
      G[j][i] = m_elastic_wt * (2.0 * C[j][i] - C[j - 1][i] - C[j + 1][i]) +
                (1.0 / N) * m_dMdt_C->m_data[j][i] * e;
      elastic += (C[j][i] - C[j - 1][i]) * (C[j][i] - C[j - 1][i]);
      fidelity += e * e;
      if (std::fabs(G[j][i]) > m_max_dCdt) m_max_dCdt = std::fabs(G[j][i]);
    }
    // The loop stops one sample short, so the last difference is added here.
    elastic += (C[P - 1][i] - C[P - 2][i]) * (C[P - 1][i] - C[P - 2][i]);
  }
  m_E_elastic = elastic / N;
  m_E_fidelity = fidelity / (static_cast<double>(N - 1) * (P - 2));
}

void CurveReg::update_C(double step) {
  Compute_dCdt();
  // A zero gradient has no step scale: the offsets already sit where the
  // descent would leave them.
  if (!(m_max_dCdt > 0.0)) return;
  const int P = m_npts, N = m_nfun;
  // Scaled by the largest gradient, no offset moves further than step / N before the limits below:
  // step 0.1 with 5 functions gives at most 0.02.
  const double ratio = step / (N * m_max_dCdt);
  std::printf("step ratio = %lf\n", ratio);
  double** C = m_C->m_data;
  for (int i = 0; i < N; ++i)
    for (int j = 1; j < P - 1; ++j) {
      C[j][i] -= ratio * m_dCdt->m_data[j][i];
      const double t = static_cast<double>(j) / (P - 1);
      if (t - C[j][i] < 0.0) {
        // Puts the re-timed position at j * m_min_spacing rather than 0, so that neighbouring
        // samples held at this limit stay distinct and in order. The upper limit mirrors this
        // below 1.
        C[j][i] = t - j * m_min_spacing;
        std::printf("point i,j = %i,%i adjusted to be above 0\n", i, j);
      }
      if (t - C[j][i] > 1.0) {
        C[j][i] = t - (1.0 - (P - 1 - j) * m_min_spacing);
        std::printf("point i,j = %i,%i adjusted to be below 1\n", i, j);
      }
    }
  Compute_M_dMdt_C();
  computeMean();
}

void CurveReg::iterate(int n, double step) {
  double s = step;
  std::deque<double> window;
  for (int it = 0; it < n; ++it) {
    update_C(s);
    // These energies belong to the offsets before this step's move.
    const double total = m_elastic_wt * m_E_elastic + m_E_fidelity;
    std::printf("energy = %lf %lf %lf\n", m_E_fidelity, m_E_elastic, total);
    // The window holds the last 10 totals, so its front is the energy 10 iterations back; a rise
    // since then shrinks the step.
    if (it >= 10) {
      if (total > window.front()) {
        std::printf("\n\n decreasing step size\n\n");
        s /= 1.1;
      }
      window.pop_front();
    }
    window.push_back(total);
  }
}

// The update and compute methods dereference these matrices and must not run afterwards.
void CurveReg::release() {
  m_M_C.reset();
  m_C.reset();
  m_dCdt.reset();
  m_dMdt.reset();
  m_dMdt_C.reset();
  m_mean.clear();
  m_weights.clear();
}

}  // namespace Tessary
