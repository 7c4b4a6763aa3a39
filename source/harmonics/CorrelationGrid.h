#ifndef GYRANT_SOURCE_HARMONICS_CORRELATIONGRID_H
#define GYRANT_SOURCE_HARMONICS_CORRELATIONGRID_H

// Pieces shared by the correlations of CrossCor: the cell-to-angle rule, the
// order sequence of a degree on an N grid, the Fourier accumulator and the
// strict maximum search.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Constants.h"
#include "core/DenseArrays.h"
#include "harmonics/CrossCor.h"

namespace Tessary {
namespace corr {

using Tessary::kPi;

struct Angles {
  double alpha, beta, gamma;
  bool flipped;  // the raw beta lay beyond pi
};

// The angles of cell (i, j, k) of an N grid whose beta axis is shifted by
// betaOffset (see CrossCor.h).
inline Angles cellAngles(int i, int j, int k, int N, double betaOffset = 0.0) {
  Angles a;
  a.alpha = (2 * i) * kPi / N - kPi / 2;
  a.beta = (2 * j) * kPi / N - kPi;
  if (betaOffset != 0.0) a.beta += betaOffset;
  a.gamma = (2 * k) * kPi / N - kPi / 2;
  if (a.alpha < 0) a.alpha += 2 * kPi;
  if (a.beta < 0) a.beta += 2 * kPi;
  if (a.gamma < 0) a.gamma += 2 * kPi;
  a.flipped = a.beta > kPi;
  if (a.flipped) {
    a.beta = 2 * kPi - a.beta;
    a.alpha += kPi;
    a.gamma += kPi;
  }
  if (a.alpha > 2 * kPi) a.alpha -= 2 * kPi;
  if (a.gamma > 2 * kPi) a.gamma -= 2 * kPi;
  return a;
}

// The same rule per axis, so that a scan over N^3 cells looks angles up
// instead of forming them (the values are those of cellAngles).
class AngleTables {
 public:
  explicit AngleTables(int N, double betaOffset = 0.0) : alpha_(2 * N), beta_(N), flip_(N) {
    for (int t = 0; t < N; ++t) {
      // Alpha and gamma follow one rule: slot 2t plain, 2t + 1 flipped.
      double raw = (2 * t) * kPi / N - kPi / 2;
      if (raw < 0) raw += 2 * kPi;
      double plain = raw, flipped = raw + kPi;
      if (plain > 2 * kPi) plain -= 2 * kPi;
      if (flipped > 2 * kPi) flipped -= 2 * kPi;
      alpha_[2 * t] = plain;
      alpha_[2 * t + 1] = flipped;
      const Angles b = cellAngles(0, t, 0, N, betaOffset);
      beta_[t] = b.beta;
      flip_[t] = b.flipped;
    }
  }
  double alpha(int i, int j) const { return alpha_[2 * i + flip_[j]]; }
  double beta(int j) const { return beta_[j]; }
  double gamma(int j, int k) const { return alpha_[2 * k + flip_[j]]; }
  // Alpha (or gamma) of axis index t in row folds plain (false) or flipped.
  double folded(int t, bool flipped) const { return alpha_[2 * t + (flipped ? 1 : 0)]; }
  bool flipped(int j) const { return flip_[j] != 0; }

 private:
  std::vector<double> alpha_, beta_;
  std::vector<char> flip_;
};

// Rotations near the identity: beta at most max_beta, alpha + gamma within
// max_long of 0, 2 pi or 4 pi.
inline bool passesLocal(double alpha, double beta, double gamma, double maxBeta, double maxLong) {
  if (!(beta <= maxBeta)) return false;
  const double s = alpha + gamma;
  return std::fabs(s) <= maxLong || std::fabs(s - 2 * kPi) <= maxLong ||
         std::fabs(s - 4 * kPi) <= maxLong;
}

// Degree l uses the first min(N, 2l + 1) orders of 0, 1, ..., l, -l, ..., -1;
// order m sits at grid index m, or N + m when negative.
inline int orderCount(int l, int N) { return std::min(N, 2 * l + 1); }
inline int orderAt(int l, int e) { return e <= l ? e : e - (2 * l + 1); }
inline int gridIndex(int m, int N) { return m >= 0 ? m : N + m; }

// An N^3 complex grid in FFTW's memory, cell (i, j, k) at (i N + j) N + k,
// zero-filled; transformed in place.
class FourierGrid {
 public:
  explicit FourierGrid(int N);
  ~FourierGrid();
  FourierGrid(const FourierGrid&) = delete;
  FourierGrid& operator=(const FourierGrid&) = delete;

  int N;
  fftw_complex* cells;
  std::size_t size() const { return static_cast<std::size_t>(N) * N * N; }
  // Unnormalised inverse DFT (exp(+2 pi i ...)) in place.
  void inverse();
  // Multiplies every cell by exp(i h delta), h the signed order of its beta
  // index (h, or h - N past N/2), so that the inverse DFT evaluates beta
  // cell j at 2 pi j / N + delta.
  void shiftBeta(double delta);
  // The real parts into a new N^3 grid.
  std::unique_ptr<DoubleArray3D> realPart() const;
};

// One pair of coefficient sets to correlate: f (first signal) against g.
struct SetPair {
  const double *fRe, *fIm, *gRe, *gIm;
};

// Adds, for every degree l < L and order triple (p, h, q) among the first
// min(orderCap, 2l + 1) orders, w_l sum over pairs of f(l, p) conj(g(l, q))
// T_l(p, h) T_l(h, q) to cell (p, h, q) of the grid (indices mod the grid's
// side). Coefficients use the engine's layout; weighted sets w_l = l(l + 1).
void accumulate(const CrossCor& engine, int L, int orderCap, const std::vector<SetPair>& pairs,
                bool weighted, FourierGrid& grid);

struct Cell {
  int i, j, k;
  double value;
};

// Strict maximum of score(i, j, k) over the N^3 cells, scanned with i
// outermost and k innermost, starting from the given cell with its own score;
// with local set, only cells near the identity may replace it.
template <class Score>
Cell searchMax(int N, int i0, int j0, int k0, const Score& score, bool local, double maxBeta,
               double maxLong, double betaOffset = 0.0) {
  Cell best{i0, j0, k0, score(i0, j0, k0)};
  if (!local) {
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) {
          const double v = score(i, j, k);
          if (v > best.value) best = Cell{i, j, k, v};
        }
    return best;
  }
  const AngleTables angles(N, betaOffset);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        const double v = score(i, j, k);
        if (v > best.value &&
            passesLocal(angles.alpha(i, j), angles.beta(j), angles.gamma(j, k), maxBeta, maxLong))
          best = Cell{i, j, k, v};
      }
  return best;
}

// "local flag on" and the two bound lines, each flushed.
void printLocalBounds(const CrossCor& engine);
// The two index lines of a maximum search.
void printCellLines(const Cell& c, int N);

}  // namespace corr
}  // namespace Tessary

#endif
