// The SO(3) correlation: coefficients combined with the Wigner table into a
// three-dimensional Fourier array, one inverse DFT, and the maximum searches.

#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "CorrelationGrid.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"

namespace Tessary {

namespace corr {

FourierGrid::FourierGrid(int side) : N(side), cells(nullptr) {
  if (side <= 0) throw std::invalid_argument("correlation grid side must be positive");
  const std::size_t bytes = sizeof(fftw_complex) * size();
  // Grids run to hundreds of megabytes: aligned to huge pages and marked for
  // them, they take far fewer page faults and TLB misses.
  const std::size_t hugePage = std::size_t(2) << 20;
  void* p = nullptr;
  if (posix_memalign(&p, bytes >= 2 * hugePage ? hugePage : 64, bytes) != 0 || !p)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (bytes >= 2 * hugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  cells = static_cast<fftw_complex*>(p);
  std::memset(cells, 0, bytes);
}

FourierGrid::~FourierGrid() { std::free(cells); }

void FourierGrid::inverse() {
  // Estimate planning leaves the data alone, so the plan is made on it.
  fftw_plan plan = fftw_plan_dft_3d(N, N, N, cells, cells, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plan) throw std::runtime_error("FFTW could not plan the correlation transform");
  fftw_execute(plan);
  fftw_destroy_plan(plan);
}

void FourierGrid::shiftBeta(double delta) {
  for (long h = 0; h < N; ++h) {
    const long m = h <= N / 2 ? h : h - N;
    const double c = std::cos(m * delta), s = std::sin(m * delta);
    for (long p = 0; p < N; ++p) {
      fftw_complex* row = cells + (p * N + h) * N;
      for (long q = 0; q < N; ++q) {
        const double re = row[q][0], im = row[q][1];
        row[q][0] = re * c - im * s;
        row[q][1] = re * s + im * c;
      }
    }
  }
}

std::unique_ptr<DoubleArray3D> FourierGrid::realPart() const {
  auto out = std::make_unique<DoubleArray3D>(N, N, N);
  const std::size_t n = size();
  for (std::size_t c = 0; c < n; ++c) out->data[c] = cells[c][0];
  return out;
}

void accumulate(const CrossCor& engine, int L, int orderCap, const std::vector<SetPair>& pairs,
                bool weighted, FourierGrid& grid) {
  const int N = grid.N;
  const int bw = engine.bw;
  std::vector<int> order;
  std::vector<double> fRe, fIm, gRe, gIm, pRe, pIm;
  std::vector<long double> seqT;  // T_l in order-sequence positions
  const std::size_t P = pairs.size();
  for (int l = 0; l < L; ++l) {
    const int cnt = std::min(orderCap, 2 * l + 1);
    const double weight = weighted ? static_cast<double>(l * (l + 1)) : 1.0;
    order.resize(cnt);
    for (int e = 0; e < cnt; ++e) order[e] = orderAt(l, e);
    // Gather the coefficients of the orders in use, pair by pair.
    fRe.resize(P * cnt);
    fIm.resize(P * cnt);
    gRe.resize(P * cnt);
    gIm.resize(P * cnt);
    for (std::size_t s = 0; s < P; ++s)
      for (int e = 0; e < cnt; ++e) {
        const int i = tarnindex(order[e], l, bw);
        fRe[s * cnt + e] = pairs[s].fRe[i];
        fIm[s * cnt + e] = pairs[s].fIm[i];
        gRe[s * cnt + e] = pairs[s].gRe[i];
        gIm[s * cnt + e] = pairs[s].gIm[i];
      }
    seqT.resize(static_cast<std::size_t>(cnt) * cnt);
    for (int a = 0; a < cnt; ++a)
      for (int b = 0; b < cnt; ++b) seqT[a * cnt + b] = engine.dlmn(l, order[a], order[b]);

    // Orders 0..l lie at grid indices 0..l, the negative ones after them at
    // N - (2l + 1) + e: two contiguous runs of cells per (p, h).
    const int firstRun = std::min(cnt, l + 1);
    const long negShift = static_cast<long>(N) - (2 * l + 1);
    pRe.resize(cnt);
    pIm.resize(cnt);
    for (int ep = 0; ep < cnt; ++ep) {
      for (int eq = 0; eq < cnt; ++eq) {
        double re = 0.0, im = 0.0;
        for (std::size_t s = 0; s < P; ++s) {
          const double fr = fRe[s * cnt + ep], fi = fIm[s * cnt + ep];
          const double gr = gRe[s * cnt + eq], gi = gIm[s * cnt + eq];
          re += weight * (fr * gr + fi * gi);
          im += weight * (fi * gr - fr * gi);
        }
        pRe[eq] = re;
        pIm[eq] = im;
      }
      const long ip = gridIndex(order[ep], N);
      const long double* rowP = &seqT[static_cast<std::size_t>(ep) * cnt];
      for (int eh = 0; eh < cnt; ++eh) {
        const long double tph = rowP[eh];
        if (tph == 0.0L) continue;  // adds nothing
        const long double* rowH = &seqT[static_cast<std::size_t>(eh) * cnt];
        const long ih = gridIndex(order[eh], N);
        fftw_complex* base = grid.cells + (ip * N + ih) * N;
        for (int eq = 0; eq < firstRun; ++eq) {
          const long double t = tph * rowH[eq];
          base[eq][0] = static_cast<double>(base[eq][0] + pRe[eq] * t);
          base[eq][1] = static_cast<double>(base[eq][1] + pIm[eq] * t);
        }
        fftw_complex* neg = base + negShift;
        for (int eq = firstRun; eq < cnt; ++eq) {
          const long double t = tph * rowH[eq];
          neg[eq][0] = static_cast<double>(neg[eq][0] + pRe[eq] * t);
          neg[eq][1] = static_cast<double>(neg[eq][1] + pIm[eq] * t);
        }
      }
    }
  }
}

void printLocalBounds(const CrossCor& engine) {
  std::printf("local flag on\n");
  std::fflush(stdout);
  std::printf(" max long = %lfPI\n", engine.max_long / kPi);
  std::fflush(stdout);
  std::printf(" max beta = %lfPI\n", engine.max_beta / kPi);
  std::fflush(stdout);
}

void printCellLines(const Cell& c, int N) {
  std::printf("INTS: m = %i, h = %i, k = %i, size = %i\n", c.i, c.j, c.k, N);
  std::printf("m = %lf, h = %lf, k = %lf\n", static_cast<double>(c.i) / N,
              static_cast<double>(c.j) / N, static_cast<double>(c.k) / N);
}

}  // namespace corr

using corr::kPi;

std::unique_ptr<DoubleArray3D> CrossCor::general_correlate(FST* first, FST* second, bool weighted) {
  requireEngineBandwidth(first, "general_correlate");
  requireEngineBandwidth(second, "general_correlate");
  if (first->re1.empty() || second->re1.empty())
    throw std::invalid_argument("general_correlate: transforms without a first coefficient set");
  const int L = std::min(std::min(cutoff, 64), std::min(bw, top_ + 1));
  const int N = grid_size;

  second->Process_FST();
  first->Process_FST();

  std::unique_ptr<DoubleArray3D> result;
  {
    corr::FourierGrid grid(N);
    const std::vector<corr::SetPair> pairs = {
        {first->re1.data(), first->im1.data(), second->re1.data(), second->im1.data()}};
    corr::accumulate(*this, L, N, pairs, weighted, grid);
    if (beta_offset != 0.0) grid.shiftBeta(beta_offset);
    grid.inverse();
    result = grid.realPart();
  }

  if (local) corr::printLocalBounds(*this);
  const DoubleArray3D& r = *result;
  const corr::Cell best = corr::searchMax(
      N, N / 4, N / 2, N / 4, [&r](int i, int j, int k) { return r(i, j, k); }, local, max_beta,
      max_long, beta_offset);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N, beta_offset);
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  return result;
}

void CrossCor::fourier_transform(DoubleArray3D& out, const DoubleArray3D& re,
                                 const DoubleArray3D& im) {
  const long S0 = out.extent[0], S1 = out.extent[1], S2 = out.extent[2];
  for (int a = 0; a < 3; ++a)
    if (re.extent[a] < out.extent[a] || im.extent[a] < out.extent[a])
      throw std::invalid_argument("fourier_transform: input grids smaller than the output");
  const std::size_t n = static_cast<std::size_t>(S0) * S1 * S2;
  if (n == 0) return;
  fftw_complex* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  if (!buf) throw std::bad_alloc();
  std::size_t c = 0;
  for (long a = 0; a < S0; ++a)
    for (long b = 0; b < S1; ++b)
      for (long k = 0; k < S2; ++k, ++c) {
        buf[c][0] = re(a + re.lower[0], b + re.lower[1], k + re.lower[2]);
        buf[c][1] = im(a + im.lower[0], b + im.lower[1], k + im.lower[2]);
      }
  fftw_plan plan = fftw_plan_dft_3d(static_cast<int>(S0), static_cast<int>(S1),
                                    static_cast<int>(S2), buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plan) {
    fftw_free(buf);
    throw std::runtime_error("FFTW could not plan the 3-D transform");
  }
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  for (c = 0; c < n; ++c) out.data[c] = buf[c][0];
  fftw_free(buf);
}

void CrossCor::fourier_transform1D(DoubleArray1D& out, const DoubleArray1D& in) {
  const long n = out.extent;
  if (in.extent < n)
    throw std::invalid_argument("fourier_transform1D: input shorter than the output");
  if (n <= 0) return;
  fftw_complex* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  if (!buf) throw std::bad_alloc();
  for (long a = 0; a < n; ++a) {
    buf[a][0] = in.data[a];
    buf[a][1] = 0.0;
  }
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plan) {
    fftw_free(buf);
    throw std::runtime_error("FFTW could not plan the 1-D transform");
  }
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  for (long a = 0; a < n; ++a) out.data[a] = buf[a][0];
  fftw_free(buf);
}

namespace {

void requireSide(const DoubleArray3D& grid, int N, const char* operation) {
  if (grid.extent[0] != N || grid.extent[1] != N || grid.extent[2] != N)
    throw std::invalid_argument(std::string(operation) + ": the grid's side is not grid_size");
}

}  // namespace

Vector4 CrossCor::FindMax2(const DoubleArray3D& grid) {
  local = false;
  const int N = grid_size;
  requireSide(grid, N, "FindMax2");
  const corr::Cell best = corr::searchMax(
      N, N / 4, N / 2, N / 4, [&grid](int i, int j, int k) { return grid(i, j, k); }, false,
      max_beta, max_long);
  corr::printCellLines(best, N);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N, beta_offset);
  if (a.flipped) std::printf("beta > PI\n");
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  std::printf("max correlation, euler angles: %lf,  %lfPI %lfPI %lfPI\n", best.value, alpha / kPi,
              beta / kPi, gamma / kPi);
  return Vector4(static_cast<float>(alpha), static_cast<float>(beta), static_cast<float>(gamma),
                 static_cast<float>(best.value));
}

float CrossCor::FindMax_alpha_only(const DoubleArray3D& grid, double a0, double tol) {
  const int N = grid_size;
  requireSide(grid, N, "FindMax_alpha_only");
  corr::Cell best{N / 4, N / 2, N / 4, 0.0};
  if (N % 4 == 0) {
    const int j = N / 2, k = N / 4;
    const float pi = static_cast<float>(kPi);
    const float twoPi = 2.0f * pi;
    const float target = static_cast<float>(a0);
    const float tolerance = static_cast<float>(tol);
    for (int i = 0; i < N; ++i) {
      float a = static_cast<float>(2 * i) * pi / static_cast<float>(N) - pi / 2.0f;
      if (a < 0) a += twoPi;
      if (a > twoPi) a -= twoPi;
      // Circular distance, so that a0 near 0 meets alpha near 2 pi.
      float dist = std::fmod(std::fabs(target - a), twoPi);
      dist = std::fmin(dist, twoPi - dist);
      const double v = grid(i, j, k);
      if (tolerance > dist && v > best.value) best = corr::Cell{i, j, k, v};
    }
  }
  corr::printCellLines(best, N);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N);
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  std::printf("max correlation, euler angles: %lf,  %lfPI %lfPI %lfPI\n", best.value, alpha / kPi,
              beta / kPi, gamma / kPi);
  return static_cast<float>(alpha);
}

void CrossCor::Auto_Correlate(double* samples, DoubleArray1D& out) {
  const int N = grid_size;
  DoubleArray1D tmp(N);
  FST f(samples, bw, false);
  f.Process_FST();
  const int L = std::min(bw, f.bw);
  for (int l = 0; l < L; ++l) {
    const int cnt = corr::orderCount(l, N);
    for (int e = 0; e < cnt; ++e) {
      const int m = corr::orderAt(l, e);
      const int i = tarnindex(m, l, f.bw);
      tmp(corr::gridIndex(m, N)) += f.re1[i] * f.re1[i] + f.im1[i] * f.im1[i];
    }
  }
  fourier_transform1D(out, tmp);
}

}  // namespace Tessary
