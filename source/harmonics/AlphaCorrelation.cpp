#include "harmonics/AlphaCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "CorrelationGrid.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"

namespace Tessary {

namespace {

// The angle brought into (-pi, pi].
double wrapped(double a) {
  a = std::fmod(a, 2 * kPi);
  if (a > kPi) a -= 2 * kPi;
  if (a <= -kPi) a += 2 * kPi;
  return a;
}

// i^m for any whole m.
std::complex<double> powerOfI(int m) {
  switch (((m % 4) + 4) % 4) {
    case 0: return {1, 0};
    case 1: return {0, 1};
    case 2: return {-1, 0};
    default: return {0, -1};
  }
}

}  // namespace

AlphaCorrelation::AlphaCorrelation(const CrossCor& engine, FST* first, FST* second) {
  const int N = engine.grid_size;
  if (N % 4 != 0 || engine.beta_offset != 0.0)
    throw std::invalid_argument(
        "AlphaCorrelation: the engine's grid side is not a multiple of 4, or its beta axis is "
        "shifted");
  if (!first || !second || first->bw != engine.bw || second->bw != engine.bw)
    throw std::invalid_argument("AlphaCorrelation: transforms of another bandwidth");
  second->Process_FST();
  first->Process_FST();
  const int bw = engine.bw;
  const int L = std::min(std::min(engine.cutoff, 64), std::min(bw, engine.tableTop() + 1));
  top_ = std::max(L - 1, 0);
  h_.assign(static_cast<std::size_t>(2 * top_ + 1), {0.0, 0.0});
  // The grid's cell (p, h, q) gathers f(l, p) conj(g(l, q)) T_l(p, h)
  // T_l(h, q); on the line j = N/2, k = N/4 the inverse transform weighs it
  // by exp(i pi h) exp(i pi q / 2) = (-1)^h i^q, whatever the grid's side.
  std::vector<std::complex<double>> K;
  for (int l = 0; l < L; ++l) {
    const int w = 2 * l + 1;
    K.assign(static_cast<std::size_t>(w), {0.0, 0.0});
    for (int mh = -l; mh <= l; ++mh) {
      std::complex<double> s(0.0, 0.0);
      for (int mq = -l; mq <= l; ++mq) {
        const int i = tarnindex(mq, l, bw);
        const std::complex<double> g(second->re1[i], -second->im1[i]);
        s += static_cast<double>(engine.dlmn(l, mh, mq)) * powerOfI(mq) * g;
      }
      K[mh + l] = (mh % 2 == 0 ? 1.0 : -1.0) * s;
    }
    for (int mp = -l; mp <= l; ++mp) {
      const int i = tarnindex(mp, l, bw);
      const std::complex<double> f(first->re1[i], first->im1[i]);
      std::complex<double> s(0.0, 0.0);
      for (int mh = -l; mh <= l; ++mh) s += static_cast<double>(engine.dlmn(l, mp, mh)) * K[mh + l];
      h_[mp + top_] += f * s;
    }
  }
}

double AlphaCorrelation::at(double alpha) const {
  double sum = 0.0;
  for (int m = -top_; m <= top_; ++m)
    sum += std::real(h_[m + top_] * std::polar(1.0, m * (alpha + kPi / 2)));
  return sum;
}

double AlphaCorrelation::slope(double alpha) const {
  double sum = 0.0;
  for (int m = -top_; m <= top_; ++m)
    sum += std::real(h_[m + top_] * std::complex<double>(0.0, m) *
                     std::polar(1.0, m * (alpha + kPi / 2)));
  return sum;
}

double bestTurnAboutPole(const CrossCor& engine, FST* first, FST* second, double a0, double tol) {
  const AlphaCorrelation line(engine, first, second);
  const int N = engine.grid_size;
  // The cell as FindMax_alpha_only chooses it on the grid.
  corr::Cell best{N / 4, N / 2, N / 4, 0.0};
  const float tolerance = static_cast<float>(tol);
  bool found = false;
  for (int i = 0; i < N; ++i) {
    const double v = line.at(2 * kPi * i / N - kPi / 2);
    if (tolerance > corr::alphaRowDistance(i, N, a0) && v > best.value) {
      best = corr::Cell{i, N / 2, N / 4, v};
      found = true;
    }
  }
  corr::printCellLines(best, N);
  const corr::Angles cell = corr::cellAngles(best.i, best.j, best.k, N);
  double alpha = cell.alpha, value = best.value;
  if (found) {
    // Between the cell's neighbours and within the window, the largest value:
    // a golden-section search, the correlation having one peak there (its
    // orders are far below the grid's side).
    const double step = 2 * kPi / N;
    const double u = a0 + wrapped(cell.alpha - a0);
    double lo = std::max(u - step, a0 - tol), hi = std::min(u + step, a0 + tol);
    if (lo < hi) {
      const double r = 0.6180339887498949;
      double x1 = hi - r * (hi - lo), x2 = lo + r * (hi - lo);
      double f1 = line.at(x1), f2 = line.at(x2);
      for (int it = 0; it < 80 && hi - lo > 1e-12; ++it) {
        if (f1 < f2) {
          lo = x1;
          x1 = x2;
          f1 = f2;
          x2 = lo + r * (hi - lo);
          f2 = line.at(x2);
        } else {
          hi = x2;
          x2 = x1;
          f2 = f1;
          x1 = hi - r * (hi - lo);
          f1 = line.at(x1);
        }
      }
      const double x = 0.5 * (lo + hi);
      const double fx = line.at(x);
      if (fx > value) {
        value = fx;
        alpha = std::fmod(x, 2 * kPi);
        if (alpha < 0) alpha += 2 * kPi;
      }
    }
  }
  std::printf("max correlation, euler angles: %lf,  %lfPI %lfPI %lfPI\n", value, alpha / kPi,
              cell.beta / kPi, cell.gamma / kPi);
  return alpha;
}

}  // namespace Tessary
