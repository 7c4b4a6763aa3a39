// The Wigner small-d table at a right angle: the recursion over degrees that
// every engine builds, and the closed-form sums kept to cross-check it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "core/Constants.h"
#include "core/OutputFile.h"
#include "harmonics/CrossCor.h"

namespace Tessary {

namespace {

// sqrt(num / den): the ratio formed in extended precision, rounded to
// double, its root taken in double.
double rootOfRatio(long num, long den) {
  const double r =
      static_cast<double>(static_cast<long double>(num) / static_cast<long double>(den));
  return std::sqrt(r);
}

}  // namespace

void CrossCor::initTables(int bandwidth, int degreeLimit) {
  bw = bandwidth;
  rotation_cap = 128;
  table_cap = 129;
  const int L = std::min(std::min(bw, table_cap), degreeLimit);
  top_ = std::min(std::min(bw - 1, table_cap), degreeLimit - 1);
  if (L >= 0) dlmns.assign(static_cast<std::size_t>((L + 1)) * (2 * L + 1) * (2 * L + 3) / 3, 0.0L);
  const long double h = 0.7071067811865475L;
  d1_seed = {0.5L, -h, 0.5L, h, 0.0L, -h, 0.5L, h, 0.5L};
}

void CrossCor::Compute_dlmns3() {
  if (dlmns.empty() || d1_seed.size() != 9) return;
  dlmns[0] = 1.0L;
  for (int j = 1; j <= top_; ++j) {
    const long start = blockOffset(j);
    const long size = static_cast<long>(2 * j + 1) * (2 * j + 1);
    std::fill(dlmns.begin() + start, dlmns.begin() + start + size, 0.0L);
  }
  // S(p', q') for p', q' in -1..1.
  const auto S = [this](int p, int q) { return d1_seed[(p + 1) * 3 + (q + 1)]; };

  for (int j = 1; j <= top_; ++j) {
    const int w = 2 * j + 1, wPrev = 2 * j - 1;
    long double* block = &dlmns[blockOffset(j)];
    const long double* prev = &dlmns[blockOffset(j - 1)];
    // T_{j-1}(p, q), only read where the coefficient that multiplies it is not 0.
    const auto P = [&](int p, int q) { return prev[(p + j - 1) * wPrev + (q + j - 1)]; };
    // Clebsch-Gordan coefficients <j-1, m - m'; 1, m' | j, m> for m' = 0, +1, -1,
    // the same for rows and columns.
    const long den = 2L * j * (2 * j - 1);
    std::vector<double> c0(w), cp(w), cm(w);
    for (int m = -j; m <= j; ++m) {
      c0[m + j] = (m == j || m == -j) ? 0.0 : rootOfRatio(2L * (j + m) * (j - m), den);
      cp[m + j] =
          (m == -j || m == 1 - j) ? 0.0 : rootOfRatio(static_cast<long>(j + m) * (j + m - 1), den);
      cm[m + j] =
          (m == j || m == j - 1) ? 0.0 : rootOfRatio(static_cast<long>(j - m) * (j - m - 1), den);
    }
    // Entries with |q| <= p; the rest are their images T(q, p) =
    // (-1)^(p+q) T(p, q), T(-q, -p) = T(p, q), T(-p, -q) = (-1)^(p+q) T(p, q).
    for (int p = 0; p <= j; ++p) {
      const double rowC[3] = {cm[p + j], c0[p + j], cp[p + j]};  // p' = -1, 0, +1
      for (int q = -p; q <= p; ++q) {
        const double colC[3] = {cm[q + j], c0[q + j], cp[q + j]};
        // The whole coupling: every (p', q') of the seed whose coefficients
        // are not 0. The edge columns have one q' only; the interior ones
        // take all three rather than dividing by <j-1, q; 1, 0 | j, q>, a
        // division that multiplies the rounding errors degree by degree.
        long double sum = 0.0L;
        for (int a1 = 0; a1 < 3; ++a1) {
          if (rowC[a1] == 0.0) continue;
          const int pp = a1 - 1;
          for (int b1 = 0; b1 < 3; ++b1) {
            if (colC[b1] == 0.0) continue;
            const int qq = b1 - 1;
            const long double seed = S(pp, qq);
            if (seed == 0.0L) continue;
            sum += static_cast<long double>(rowC[a1]) * colC[b1] * seed * P(p - pp, q - qq);
          }
        }
        const long double sign = ((p + q) % 2) ? -1.0L : 1.0L;
        block[(p + j) * w + (q + j)] = sum;
        block[(q + j) * w + (p + j)] = sign * sum;
        block[(-q + j) * w + (-p + j)] = sum;
        block[(-p + j) * w + (-q + j)] = sign * sum;
      }
    }
  }
}

long double CrossCor::d(int l, int m, int n) {
  if (m == -l || m == 1 - l) return 0.0L;
  return rootOfRatio(static_cast<long>(l + m) * (l + m - 1),
                     static_cast<long>(l + n) * (l + n - 1));
}

long double CrossCor::c(int l, int m, int n) {
  if (m == l || m == -l) return 0.0L;
  return rootOfRatio(2L * (l + m) * (l - m), static_cast<long>(l + n) * (l + n - 1));
}

long double CrossCor::b(int l, int m, int n) {
  if (m == -l || m == 1 - l) return 0.0L;
  return rootOfRatio(static_cast<long>(l + m) * (l + m - 1), 2L * (l + n) * (l - n));
}

long double CrossCor::a(int l, int m, int n) {
  if (m == l || m == -l) return 0.0L;
  return rootOfRatio(static_cast<long>(l + m) * (l - m), static_cast<long>(l + n) * (l - n));
}

void CrossCor::test() {
  std::FILE* out = openOutput("dlmn_test3.txt", "w");
  if (!out) throw std::runtime_error("cannot create dlmn_test3.txt");
  for (int l = 0; l <= top_; ++l)
    for (int p = -l; p <= l; ++p)
      for (int q = -l; q <= l; ++q)
        std::fprintf(out, "d(%i,%i,%i) = %.10g\n", l, p, q, static_cast<double>(dlmn(l, p, q)));
  if (!closeOutput(out)) throw std::runtime_error("cannot write dlmn_test3.txt");
}

// The three conversions follow the cell rule of the header comment.
double CrossCor::Alpha(int i, int j, int, int N) {
  double a0 = (2 * i) * kPi / N - kPi / 2;
  if (a0 < 0) a0 += 2 * kPi;
  double b0 = (2 * j) * kPi / N - kPi;
  if (b0 < 0) b0 += 2 * kPi;
  double r = b0 > kPi ? a0 + kPi : a0;
  if (r > 2 * kPi) r -= 2 * kPi;
  return r;
}

double CrossCor::Beta(int, int j, int, int N) {
  double b0 = (2 * j) * kPi / N - kPi;
  if (b0 < 0) b0 += 2 * kPi;
  return b0 > kPi ? 2 * kPi - b0 : b0;
}

double CrossCor::Gamma(int, int j, int k, int N) {
  double g0 = (2 * k) * kPi / N - kPi / 2;
  if (g0 < 0) g0 += 2 * kPi;
  double b0 = (2 * j) * kPi / N - kPi;
  if (b0 < 0) b0 += 2 * kPi;
  double r = b0 > kPi ? g0 + kPi : g0;
  if (r > 2 * kPi) r -= 2 * kPi;
  return r;
}

// ---- Closed-form sums ----

namespace {

long double factorial(int n) {
  long double f = 1.0L;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

double rootFactorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= std::sqrt(static_cast<double>(i));
  return f;
}

}  // namespace

void CrossCor::Compute_dlmns() {
  // Degrees 0..bw-1, as far as the table reaches.
  const int last = std::min(bw - 1, top_);
  for (int l = 0; l <= last; ++l) {
    // 2^-l, applied to each term once its factorials are divided out.
    const long double scale = std::pow(static_cast<long double>(std::sqrt(0.5)), 2 * l);
    long double* block = &dlmns[blockOffset(l)];
    const int w = 2 * l + 1;
    const auto at = [&](int p, int q) -> long double& { return block[(p + l) * w + (q + l)]; };
    for (int p = -l; p <= l; ++p) {
      for (int q = -l; q <= l - std::abs(p); ++q) {
        long double sum = 0.0L;
        const int k0 = std::max(0, q - p), k1 = std::min(l - p, l + q);
        for (int k = k0; k <= k1; ++k) {
          double v = ((k % 2) ? -1.0 : 1.0) * rootFactorial(l + q);
          v = static_cast<double>(v / factorial(l + q - k) * rootFactorial(l - q));
          v = static_cast<double>(v / factorial(l - p - k) * rootFactorial(l + p));
          v = static_cast<double>(v / factorial(p - q + k) * rootFactorial(l - p));
          v = static_cast<double>(v / factorial(k));
          v = static_cast<double>(v * scale);
          sum += v;
        }
        at(p, q) = sum;
        const long double sign = ((p + q) % 2) ? -1.0L : 1.0L;
        at(-q, -p) = sum;
        at(q, p) = sign * sum;
        at(-p, -q) = sign * at(-q, -p);
      }
    }
  }
}

long double CrossCor::fact_sum2(int l, int m, int n) {
  const int kStar = (n < -m) ? l + n : l - m;
  const int num[4] = {l - m, l + m, l - n, l + n};
  const int den[4] = {l + n - kStar, l - m - kStar, m - n + kStar, kStar};
  long double h = 1.0L;
  int ni = 0, nK = 0;  // current numerator sequence and the length of those finished
  int di = 0, dK = 0;
  for (double G = 1; G <= 4 * l; G += 1) {
    while (ni < 4 && G - nK > num[ni]) nK += num[ni++];
    long double step = std::sqrt(static_cast<long double>(G - nK));
    if (static_cast<long>(G) % 2 == 0) {
      const long J = static_cast<long>(G) / 2;
      while (di < 4 && J - dK > den[di]) dK += den[di++];
      step /= static_cast<long double>(J - dK);
    }
    h *= step;
  }
  const long double scale = std::pow(static_cast<long double>(std::sqrt(0.5)), 2 * l);
  return h * scale * ((kStar % 2) ? -1.0L : 1.0L);
}

void CrossCor::Compute_dlmns2() {
  const int last = std::min(bw - 1, top_);
  if (last < 0) return;
  std::vector<double> work(2 * static_cast<std::size_t>(bw), 0.0);
  for (int p = 0; p <= last; ++p) {
    for (int q = -p; q <= p; ++q) {
      for (int l = p; l <= last; ++l) {
        const int s = l - p;
        long double* block = &dlmns[blockOffset(l)];
        const int w = 2 * l + 1;
        const auto at = [&](int r, int c) -> long double& { return block[(r + l) * w + (c + l)]; };
        long double& entry = at(p, q);
        entry = 0.0L;
        work[s] = static_cast<double>(fact_sum2(l, p, q));
        if (l > p) {
          for (int k = 0; k < s; ++k) {
            work[k] = work[k] * std::sqrt(static_cast<double>(l + q)) / (l + q - k);
            work[k] = work[k] * std::sqrt(static_cast<double>(l - q)) / (s - k);
            work[k] = work[k] * std::sqrt(static_cast<double>(l + p)) * 0.5;
            work[k] = work[k] * std::sqrt(static_cast<double>(s));
            entry += work[k];
          }
        }
        entry += work[s];
        const long double sign = ((p + q) % 2) ? -1.0L : 1.0L;
        const long double v = entry;
        at(-q, -p) = v;
        at(q, p) = sign * v;
        at(-p, -q) = sign * at(-q, -p);
      }
    }
  }
}

}  // namespace Tessary
