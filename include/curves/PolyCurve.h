#ifndef GYRANT_CURVES_POLYCURVE_H
#define GYRANT_CURVES_POLYCURVE_H

#include <memory>
#include <vector>

#include "core/Matrix.h"
#include "core/Point.h"
#include "curves/ucfmesh.h"

namespace Tessary {

// A polynomial space curve C(t) = sum_k a_k t^k (k < K, one coefficient
// vector a_k per coordinate) fitted by linear least squares to contour 0 of
// level 0 of a curve set.
//
// Use: set m_curve, m_nterms (K >= 2) and m_t0; call initialize; fit with
// fit_poly_cg, fit_poly or m_ATA->cg(iters, tol, m_coeffs.data(),
// m_ATb.data()); then evaluate. Every 3K array holds the x block (indices
// 0..K-1), then y (K..2K-1), then z (2K..3K-1).
class PolyCurve {
 public:
  // Not owned.
  ucfmesh* m_curve = nullptr;
  // Right-hand side A^T b of the normal equations.
  std::vector<double> m_ATb;
  std::vector<double> m_coeffs;
  // Parameter of the first point.
  double m_t0 = 0.0;
  int m_nterms = 0;
  // A^T A of the normal equations, 3K x 3K.
  std::unique_ptr<Matrix> m_ATA;

  // Normal equations for the parameters t[0..N-1] of the N points, and the
  // chord through the first point (at m_t0) and the last (at m_t0 + 1) as the
  // start coefficients. Replaces what an earlier call made.
  void initialize(const double* t);
  // Parameters t_i = i / (N - 1) + m_t0.
  void initialize();
  // 100 conjugate-gradient steps from the current coefficients (fewer when
  // the residual or the curvature along the search direction is exactly 0);
  // prints "normed residual = %g, iters = %i\n".
  void fit_poly_cg();
  // Steepest descent until the normed residual is at most 1e-11 or 10000
  // steps; prints the same line.
  void fit_poly();
  Point C_of_t(double t) const;
  Point DC_Dt(double t) const;
  // n points of C at parameters evenly spaced from ta to tb, as a one-contour
  // set with the header of the unit line.
  ucfmesh approx_curve(int n, double ta, double tb) const;
  // The gradient of the bending energy of C over [m_t0, m_t0 + 1] with
  // respect to a_2..a_{K-1}, mapped back onto the curve's N parameters.
  ucfmesh PolySmoothingDerivs() const;

 private:
  int curvePoints() const;
};

}  // namespace Tessary

#endif
