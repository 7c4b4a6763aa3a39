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

// The correlation of real signals on an N^3 grid, held as half of its
// Fourier array and turned into grid values one alpha slab (first index) at
// a time, so that the grid itself is never stored whole.
//
// The grid is the real part of the inverse DFT of the array F, which is the
// inverse DFT of F's mirrored mean (F(p, h, q) + conj F(-p, -h, -q)) / 2;
// that mean repeats itself conjugated under (p, h, q) -> (-p, -h, -q), so
// only the beta-gamma orders whose gamma order q (signed: q, or q - N past
// N / 2) lies from 0 to Q are kept, and of those only the beta orders in use
// (the orders up to maxOrder in size, W of them). Alpha keeps all N indices:
// one transform along it serves every slab. Memory N W (Q + 1) complex
// values, N (N / 2 + 1) more for a slab: about N (2 maxOrder)^2 / 2 in place
// of the N^3 of the whole grid.
class HalfSpectrum {
 public:
  // Orders up to maxOrder in size, at grid indices m and N + m (all N
  // indices when 2 maxOrder + 1 exceeds N).
  HalfSpectrum(int N, int maxOrder);
  ~HalfSpectrum();
  HalfSpectrum(const HalfSpectrum&) = delete;
  HalfSpectrum& operator=(const HalfSpectrum&) = delete;

  const int N;
  // Adds the term re + i im of F at grid indices (p, h, q): its half to the
  // cell kept for (p, h, q) and the conjugated half to the cell kept for
  // (-p, -h, -q), each where it is kept. An h outside the orders in use is
  // a caller's error.
  void add(int p, int h, int q, double re, double im);
  // Multiplies F(p, h, q) by exp(i h delta), h the signed beta order (see
  // FourierGrid::shiftBeta): beta cell j then stands for 2 pi j / N + delta.
  void shiftBeta(double delta);
  // The inverse transform along alpha; once, after the last add.
  void transformAlpha();
  // The grid values of alpha slab i (N^2, beta major), valid until the next
  // call.
  const double* slab(int i);

  // Where the terms go, for the accumulation loops: the cell kept for
  // (p, h, q) is row(p, h)[slot(q)], that for (-p, -h, -q) is
  // row(-p, -h)[mirrorSlot(q)]; a slot of -1 is not kept.
  fftw_complex* row(int p, int h);
  int slot(int q) const;
  int mirrorSlot(int q) const { return slot(q == 0 ? 0 : N - q); }

 private:
  int compact(int h) const;
  void release();
  int maxOrder_, W_, Q_;
  fftw_complex* half_ = nullptr;   // N rows of W x (Q + 1)
  fftw_complex* plane_ = nullptr;  // N x (N / 2 + 1), a slab's beta-gamma half
  double* values_ = nullptr;       // N x N
  fftw_plan planeToValues_ = nullptr;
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

// The same sum into a half spectrum whose maxOrder covers the degrees
// below L.
void accumulate(const CrossCor& engine, int L, int orderCap, const std::vector<SetPair>& pairs,
                bool weighted, HalfSpectrum& grid);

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

// The same search over a grid made one alpha slab at a time: fill(i) makes
// slab i ready, score(j, k) reads cell (i, j, k) of the slab filled last.
template <class Fill, class Score>
Cell searchSlabs(int N, int i0, int j0, int k0, const Fill& fill, const Score& score, bool local,
                 double maxBeta, double maxLong, double betaOffset = 0.0) {
  fill(i0);
  Cell best{i0, j0, k0, score(j0, k0)};
  std::unique_ptr<AngleTables> angles;
  if (local) angles = std::make_unique<AngleTables>(N, betaOffset);
  for (int i = 0; i < N; ++i) {
    fill(i);
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        const double v = score(j, k);
        if (v > best.value && (!local || passesLocal(angles->alpha(i, j), angles->beta(j),
                                                     angles->gamma(j, k), maxBeta, maxLong)))
          best = Cell{i, j, k, v};
      }
  }
  return best;
}

// How far alpha of grid row i of an N grid lies from a0, round the circle
// (so that a0 near 0 meets alpha near 2 pi), in the single precision the
// alpha-only searches have always compared it in.
inline float alphaRowDistance(int i, int N, double a0) {
  const float pi = static_cast<float>(kPi);
  const float twoPi = 2.0f * pi;
  float a = static_cast<float>(2 * i) * pi / static_cast<float>(N) - pi / 2.0f;
  if (a < 0) a += twoPi;
  if (a > twoPi) a -= twoPi;
  const float dist = std::fmod(std::fabs(static_cast<float>(a0) - a), twoPi);
  return std::fmin(dist, twoPi - dist);
}

// "local flag on" and the two bound lines, each flushed.
void printLocalBounds(const CrossCor& engine);
// The two index lines of a maximum search.
void printCellLines(const Cell& c, int N);

}  // namespace corr
}  // namespace Tessary

#endif
