#ifndef GYRANT_REGISTRATION_POLYSURF_H
#define GYRANT_REGISTRATION_POLYSURF_H

// Least-squares polynomial patch S(s, t) of a surface over a tangent plane:
// per coordinate c + a0 + a1 s + a2 t + a3 s^2 + a4 t^2 + ... + a_last s t,
// c being the first data point (the centre). Term k of a block: 1 (k = 0),
// s^((k+1)/2) for odd k, t^(k/2) for even k, s t for the last.
//
// The caller sets `points` and `n_terms`, then calls initialize.

#include <memory>
#include <vector>

#include "core/Matrix.h"
#include "core/Point.h"

namespace Tessary {

class PolySurf {
 public:
  // The n data points (the caller's); the first one is the centre.
  Point* points = nullptr;
  // A^T b of the normal equations, 3 n_terms values.
  std::vector<double> atb;
  // Coefficients: the x block, then the y block, then the z block.
  std::vector<double> coef;
  Point centre;
  int n_terms = 0;
  int n_terms_used = 0;
  // A^T A, 3 n_terms square.
  std::unique_ptr<Matrix> ata;

  // Normal equations for n points with parameters (s[i], t[i]); start
  // coefficients 1, the three constant terms at the centre's coordinates.
  void initialize(double* s, double* t, int n);
  // Steepest descent, at most 10000 steps or until |r|^2/|b|^2 <= 1e-11.
  void fit_poly();
  // Exactly 100 conjugate-gradient steps.
  void fit_poly_cg();

  Point S_of_st(double s, double t) const;
  // Slopes of the six-term patch; the squared terms enter once, not doubled.
  Point DS_Ds(double s, double t) const;
  Point DS_Dt(double s, double t) const;

  // Coefficient k of every coordinate block.
  Point term(int k) const;
};

}  // namespace Tessary

#endif
