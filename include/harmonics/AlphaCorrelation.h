#ifndef GYRANT_HARMONICS_ALPHACORRELATION_H
#define GYRANT_HARMONICS_ALPHACORRELATION_H

// The correlation of two signals on the sphere over the turns about the polar
// axis alone: the line beta = gamma = 0 of CrossCor::general_correlate (its
// cells (i, N/2, N/4), as FindMax_alpha_only reads them), made without the
// N^3 grid. A turn by alpha is the trigonometric polynomial
// C(alpha) = Re sum_m H_m exp(i m (alpha + pi/2)) of the orders m the degrees
// below min(cutoff, 64, bw, table top + 1) hold, so it is held as those
// coefficients (a few hundred numbers) and evaluated at any turn.
//
//   CrossCor engine(bw, 256);
//   const double alpha = bestTurnAboutPole(engine, &templ, &data, a0, tol);

#include <complex>
#include <vector>

namespace Tessary {

class CrossCor;
class FST;

class AlphaCorrelation {
 public:
  // Transforms both (Process_FST) and correlates their first sets, unweighted,
  // as general_correlate does with the engine's cutoff. The engine's grid
  // side must be a multiple of 4 and its beta axis unshifted
  // (std::invalid_argument otherwise).
  AlphaCorrelation(const CrossCor& engine, FST* first, FST* second);

  // Re <f, R g> for the turn by alpha about the polar axis.
  double at(double alpha) const;
  // Its derivative in alpha.
  double slope(double alpha) const;

 private:
  int top_ = 0;                          // largest order |m|
  std::vector<std::complex<double>> h_;  // H_m at m + top_
};

// The turn about the polar axis within tol of a0 (circular distance) that
// matches `second` best to `first`: the best cell of the engine's grid of N
// turns, as CrossCor::FindMax_alpha_only chooses it (and with its lines
// printed), then the largest value of the correlation between that cell's
// two neighbours, kept within the window, so that the turn follows the
// signals continuously instead of by steps of 2 pi / N.
double bestTurnAboutPole(const CrossCor& engine, FST* first, FST* second, double a0, double tol);

}  // namespace Tessary

#endif
