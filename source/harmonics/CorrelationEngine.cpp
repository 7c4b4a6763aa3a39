// The SO(3) correlation: coefficients combined with the Wigner table into a
// three-dimensional Fourier array, one inverse DFT, and the maximum searches.

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorrelationGrid.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"

namespace Tessary {

namespace corr {

// Storage is a cube of N * N * N complex cells, with q running fastest, then h, then p. It starts
// at zero because accumulate adds into it.
FourierGrid::FourierGrid(int side) : N(side), cells(nullptr) {
  if (side <= 0) throw std::invalid_argument("correlation grid side must be positive");
  const std::size_t bytes = sizeof(fftw_complex) * size();
  // Grids run to hundreds of megabytes: aligned to huge pages and marked for
  // them, they take far fewer page faults and TLB misses.
  const std::size_t hugePage = std::size_t(2) << 20;
  void* p = nullptr;
  // Below two huge pages, 64-byte alignment is enough. A side of 64 takes 64^3 * 16 bytes = 4 MiB,
  // which just reaches the limit and gets 2 MiB alignment. The block comes from posix_memalign, so
  // the destructor must release it with free and not fftw_free.
  if (posix_memalign(&p, bytes >= 2 * hugePage ? hugePage : 64, bytes) != 0 || !p)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (bytes >= 2 * hugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  cells = static_cast<fftw_complex*>(p);
  std::memset(cells, 0, bytes);
}

FourierGrid::~FourierGrid() { std::free(cells); }

// Transforms in place and without scaling: the coefficients are overwritten by samples, and FFTW
// does not divide by N^3. Changes to the coefficients, such as shiftBeta, therefore have to come
// before this call.
void FourierGrid::inverse() {
  // Estimate planning leaves the data alone, so the plan is made on it.
  fftw_plan plan = fftw_plan_dft_3d(N, N, N, cells, cells, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plan) throw std::runtime_error("FFTW could not plan the correlation transform");
  fftw_execute(plan);
  fftw_destroy_plan(plan);
}

// Multiplies order m of the middle axis by exp(i m delta), so that the inverse transform samples
// that axis at 2 pi j / N + delta instead of 2 pi j / N.
void FourierGrid::shiftBeta(double delta) {
  for (long h = 0; h < N; ++h) {
    // Indices above N/2 stand for negative orders: with N = 8, h = 7 is order -1. The phase must
    // use the signed order, since delta is generally not a multiple of the grid step and exp(i 7
    // delta) would then differ from exp(-i delta).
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

// Holds the part of the spectrum needed for a real result: orders q from 0 to Q_, and W_ columns
// for h. If the orders cannot fill the axis, the empty middle of h is left out: N = 16 with
// maxOrder 3 gives W_ = 7 and Q_ = 3. With maxOrder 8, 2 * 8 + 1 reaches N and the full sizes 16
// and 8 are used.
HalfSpectrum::HalfSpectrum(int side, int maxOrder) : N(side), maxOrder_(std::max(0, maxOrder)) {
  if (side <= 0) throw std::invalid_argument("correlation grid side must be positive");
  if (2L * maxOrder_ + 1 >= N) {
    W_ = N;
    Q_ = N / 2;
  } else {
    W_ = 2 * maxOrder_ + 1;
    Q_ = maxOrder_;
  }
  const std::size_t halfCells = static_cast<std::size_t>(N) * W_ * (Q_ + 1);
  const std::size_t planeCells = static_cast<std::size_t>(N) * (N / 2 + 1);
  half_ = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * halfCells));
  plane_ = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * planeCells));
  values_ = static_cast<double*>(fftw_malloc(sizeof(double) * N * N));
  if (half_ && plane_ && values_)
    planeToValues_ = fftw_plan_dft_c2r_2d(N, N, plane_, values_, FFTW_ESTIMATE);
  if (!half_ || !plane_ || !values_ || !planeToValues_) {
    // A destructor does not run for an object whose constructor throws, so whatever was allocated
    // is released here.
    release();
    throw std::bad_alloc();
  }
  std::memset(half_, 0, sizeof(fftw_complex) * halfCells);
}

HalfSpectrum::~HalfSpectrum() { release(); }

void HalfSpectrum::release() {
  if (planeToValues_) fftw_destroy_plan(planeToValues_);
  fftw_free(values_);
  fftw_free(plane_);
  fftw_free(half_);
  planeToValues_ = nullptr;
  values_ = nullptr;
  plane_ = nullptr;
  half_ = nullptr;
}

// Maps a grid index h to its stored column. With N = 16 and maxOrder 3, h = 0..3 stay put and h =
// 13..15 become 4..6. An h in the omitted middle has no column and must not be passed.
int HalfSpectrum::compact(int h) const {
  if (W_ == N || h <= maxOrder_) return h;
  return h - (N - W_);
}

fftw_complex* HalfSpectrum::row(int p, int h) {
  return half_ + (static_cast<std::size_t>(p) * W_ + compact(h)) * (Q_ + 1);
}

// Gives the stored position of q, or -1 if its signed order is negative or above Q_. With N = 16
// and Q_ = 3, q = 2 gives 2, while q = 13 is order -3 and gives -1.
int HalfSpectrum::slot(int q) const {
  const int s = q <= N / 2 ? q : q - N;
  return s >= 0 && s <= Q_ ? s : -1;
}

// Taking the real part of the full transform equals transforming half of each term plus half of
// its conjugate at the negated indices. Whichever of the two falls in the stored half is added. A
// term 3 + 4i at q = 2 is kept as 1.5 + 2i, and the complex-to-real transform supplies the
// conjugate partner.
void HalfSpectrum::add(int p, int h, int q, double re, double im) {
  const int s = slot(q), t = mirrorSlot(q);
  if (s >= 0) {
    fftw_complex& cell = row(p, h)[s];
    cell[0] += 0.5 * re;
    cell[1] += 0.5 * im;
  }
  if (t >= 0) {
    fftw_complex& cell = row((N - p) % N, (N - h) % N)[t];
    cell[0] += 0.5 * re;
    cell[1] -= 0.5 * im;
  }
}

// Applies the same phase as the full grid's shift, with the stored column c first turned back into
// its grid index h. The phase depends on h alone, so it may come before or after transformAlpha,
// but it must precede the slabs that are to show it.
void HalfSpectrum::shiftBeta(double delta) {
  for (int c = 0; c < W_; ++c) {
    const int h = W_ == N || c <= maxOrder_ ? c : c + (N - W_);
    const int m = h <= N / 2 ? h : h - N;
    const double cs = std::cos(m * delta), sn = std::sin(m * delta);
    for (int p = 0; p < N; ++p) {
      fftw_complex* r = half_ + (static_cast<std::size_t>(p) * W_ + c) * (Q_ + 1);
      for (int q = 0; q <= Q_; ++q) {
        const double re = r[q][0], im = r[q][1];
        r[q][0] = re * cs - im * sn;
        r[q][1] = re * sn + im * cs;
      }
    }
  }
}

// Runs one inverse transform along p for each stored (h, q) column, in place. Neighbouring columns
// are one cell apart and successive p are a whole row of columns apart, hence stride = columns and
// distance = 1. Call it once, after the terms are added and before slab; from then on the first
// index is a sample i, not an order.
void HalfSpectrum::transformAlpha() {
  int n = N;
  const int columns = W_ * (Q_ + 1);
  fftw_plan plan = fftw_plan_many_dft(1, &n, columns, half_, nullptr, columns, 1, half_, nullptr,
                                      columns, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plan) throw std::runtime_error("FFTW could not plan the correlation transform");
  fftw_execute(plan);
  fftw_destroy_plan(plan);
}

// Finishes sample i of the first axis with a two-dimensional complex-to-real transform and returns
// N * N values, the last axis running fastest. The pointer refers to the shared values_ buffer, so
// the next call overwrites it and callers must copy what they keep.
const double* HalfSpectrum::slab(int i) {
  const int width = N / 2 + 1;
  // The plane is rebuilt on every call because a multidimensional complex-to-real transform
  // destroys its input. Clearing it also supplies zeros for the orders that are not stored.
  std::memset(plane_, 0, sizeof(fftw_complex) * N * width);
  for (int c = 0; c < W_; ++c) {
    const int h = W_ == N || c <= maxOrder_ ? c : c + (N - W_);
    const fftw_complex* from = half_ + (static_cast<std::size_t>(i) * W_ + c) * (Q_ + 1);
    std::memcpy(plane_ + static_cast<std::size_t>(h) * width, from,
                sizeof(fftw_complex) * (Q_ + 1));
  }
  fftw_execute(planeToValues_);
  return values_;
}

namespace {

// The coefficients of the orders a degree uses, pair by pair, and the
// table entries between them in order-sequence positions.
struct DegreeTerms {
  std::vector<int> order;
  std::vector<double> fRe, fIm, gRe, gIm;
  std::vector<long double> T;

  // Copies one degree's coefficients and table entries into dense arrays, so the inner loops need
  // no index lookups. Orders run 0..l and then -l..-1: for l = 2, that is 0, 1, 2, -2, -1. Pair s
  // occupies entries s * cnt onward, and T is a cnt by cnt matrix by rows.
  void gather(const CrossCor& engine, int l, int cnt, const std::vector<SetPair>& pairs) {
    const std::size_t P = pairs.size();
    order.resize(cnt);
    for (int e = 0; e < cnt; ++e) order[e] = orderAt(l, e);
    fRe.resize(P * cnt);
    fIm.resize(P * cnt);
    gRe.resize(P * cnt);
    gIm.resize(P * cnt);
    for (std::size_t s = 0; s < P; ++s)
      for (int e = 0; e < cnt; ++e) {
        const int i = tarnindex(order[e], l, engine.bw);
        fRe[s * cnt + e] = pairs[s].fRe[i];
        fIm[s * cnt + e] = pairs[s].fIm[i];
        gRe[s * cnt + e] = pairs[s].gRe[i];
        gIm[s * cnt + e] = pairs[s].gIm[i];
      }
    T.resize(static_cast<std::size_t>(cnt) * cnt);
    for (int a = 0; a < cnt; ++a)
      for (int b = 0; b < cnt; ++b) T[a * cnt + b] = engine.dlmn(l, order[a], order[b]);
  }

  // w sum over pairs of f(p) conj(g(q)), for every q of the row of p.
  void products(int ep, int cnt, std::size_t P, double weight, std::vector<double>& pRe,
                std::vector<double>& pIm) const {
    for (int eq = 0; eq < cnt; ++eq) {
      double re = 0.0, im = 0.0;
      for (std::size_t s = 0; s < P; ++s) {
        const double fr = fRe[s * cnt + ep], fi = fIm[s * cnt + ep];
        const double gr = gRe[s * cnt + eq], gi = gIm[s * cnt + eq];
        // Real and imaginary parts of f conj(g): f = 1 + 2i and g = 3 + 4i give 3 + 8 = 11 and 6 -
        // 4 = 2.
        re += weight * (fr * gr + fi * gi);
        im += weight * (fi * gr - fr * gi);
      }
      pRe[eq] = re;
      pIm[eq] = im;
    }
  }
};

}  // namespace

// Adds weight * f(p) conj(g(q)) T(p, h) T(h, q) for each degree below L, splitting terms as
// HalfSpectrum::add does but looking up rows and slots outside the inner loop. The grid must have
// been built for orders up to L - 1. With weighting, degree 3 counts 3 * 4 = 12 times and degree 0
// drops out.
void accumulate(const CrossCor& engine, int L, int orderCap, const std::vector<SetPair>& pairs,
                bool weighted, HalfSpectrum& grid) {
  const int N = grid.N;
  DegreeTerms d;
  std::vector<double> pRe, pIm;
  std::vector<int> direct, mirrored;
  for (int l = 0; l < L; ++l) {
    const int cnt = std::min(orderCap, 2 * l + 1);
    const double weight = weighted ? static_cast<double>(l * (l + 1)) : 1.0;
    d.gather(engine, l, cnt, pairs);
    direct.resize(cnt);
    mirrored.resize(cnt);
    for (int e = 0; e < cnt; ++e) {
      const int q = gridIndex(d.order[e], N);
      direct[e] = grid.slot(q);
      mirrored[e] = grid.mirrorSlot(q);
    }
    pRe.resize(cnt);
    pIm.resize(cnt);
    for (int ep = 0; ep < cnt; ++ep) {
      // These products do not depend on h, so one row serves the whole eh loop.
      d.products(ep, cnt, pairs.size(), weight, pRe, pIm);
      const int ip = gridIndex(d.order[ep], N);
      const long double* rowP = &d.T[static_cast<std::size_t>(ep) * cnt];
      for (int eh = 0; eh < cnt; ++eh) {
        const long double tph = rowP[eh];
        if (tph == 0.0L) continue;  // adds nothing
        const long double* rowH = &d.T[static_cast<std::size_t>(eh) * cnt];
        const int ih = gridIndex(d.order[eh], N);
        fftw_complex* base = grid.row(ip, ih);
        // The remainder keeps index 0 at 0 instead of N, which would lie outside the axis. For p =
        // h = 0 both pointers name the same row, so each half is added to the cell's current
        // value.
        fftw_complex* mirror = grid.row((N - ip) % N, (N - ih) % N);
        for (int eq = 0; eq < cnt; ++eq) {
          const long double t = 0.5L * tph * rowH[eq];
          if (direct[eq] >= 0) {
            fftw_complex& cell = base[direct[eq]];
            cell[0] = static_cast<double>(cell[0] + pRe[eq] * t);
            cell[1] = static_cast<double>(cell[1] + pIm[eq] * t);
          }
          if (mirrored[eq] >= 0) {
            fftw_complex& cell = mirror[mirrored[eq]];
            cell[0] = static_cast<double>(cell[0] + pRe[eq] * t);
            cell[1] = static_cast<double>(cell[1] - pIm[eq] * t);
          }
        }
      }
    }
  }
}

void accumulate(const CrossCor& engine, int L, int orderCap, const std::vector<SetPair>& pairs,
                bool weighted, FourierGrid& grid) {
  const int N = grid.N;
  DegreeTerms d;
  std::vector<double> pRe, pIm;
  for (int l = 0; l < L; ++l) {
    const int cnt = std::min(orderCap, 2 * l + 1);
    const double weight = weighted ? static_cast<double>(l * (l + 1)) : 1.0;
    d.gather(engine, l, cnt, pairs);
    const std::vector<int>& order = d.order;
    const std::vector<long double>& seqT = d.T;  // T_l in order-sequence positions
    // Orders 0..l lie at grid indices 0..l, the negative ones after them at
    // N - (2l + 1) + e: two contiguous runs of cells per (p, h).
    const int firstRun = std::min(cnt, l + 1);
    // With N = 16 and l = 2 the shift is 11, so e = 3 lands on cell 14 (order -2) and e = 4 on
    // cell 15 (order -1).
    const long negShift = static_cast<long>(N) - (2 * l + 1);
    pRe.resize(cnt);
    pIm.resize(cnt);
    for (int ep = 0; ep < cnt; ++ep) {
      d.products(ep, cnt, pairs.size(), weight, pRe, pIm);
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

// Prints the window limits as multiples of pi, flushing after each line.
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

// Correlates the first coefficient sets over the whole rotation grid, returns the grid, and leaves
// the angles of the best cell in alpha, beta and gamma.
std::unique_ptr<DoubleArray3D> CrossCor::general_correlate(FST* first, FST* second, bool weighted) {
  requireEngineBandwidth(first, "general_correlate");
  requireEngineBandwidth(second, "general_correlate");
  if (first->re1.empty() || second->re1.empty())
    throw std::invalid_argument("general_correlate: transforms without a first coefficient set");
  // Degrees stop at the smallest of the cutoff, 64, the bandwidth and what the table holds.
  const int L = std::min(std::min(cutoff, 64), std::min(bw, top_ + 1));
  const int N = grid_size;

  second->Process_FST();
  first->Process_FST();

  auto result = std::make_unique<DoubleArray3D>(N, N, N);
  {
    // The inner block frees the spectrum before the search starts. If L is 0, the constructor
    // raises the order limit from -1 to 0, no terms are added and the result is zero throughout.
    corr::HalfSpectrum grid(N, L - 1);
    const std::vector<corr::SetPair> pairs = {
        {first->re1.data(), first->im1.data(), second->re1.data(), second->im1.data()}};
    corr::accumulate(*this, L, N, pairs, weighted, grid);
    if (beta_offset != 0.0) grid.shiftBeta(beta_offset);
    grid.transformAlpha();
    const std::size_t slabCells = static_cast<std::size_t>(N) * N;
    for (int i = 0; i < N; ++i)
      std::memcpy(result->data + i * slabCells, grid.slab(i), sizeof(double) * slabCells);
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

// Writes the real part of the unscaled inverse transform of re + i im. The inputs may be larger
// than the output, in which case their leading block is used, counted from each array's own lower
// bounds.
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

// Real part of the unscaled inverse transform: {1, 2, 0, 0} gives {3, 1, -1, 1}. The input is
// copied to a buffer before any output is written, so both arguments may be the same array.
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

// The searches index each axis up to N - 1, so the three extents must match the engine's side
// exactly.
void requireSide(const DoubleArray3D& grid, int N, const char* operation) {
  if (grid.extent[0] != N || grid.extent[1] != N || grid.extent[2] != N)
    throw std::invalid_argument(std::string(operation) + ": the grid's side is not grid_size");
}

}  // namespace

// Searches the whole grid without the angle window, and leaves local switched off afterwards. The
// angles are stored in the engine in double precision; the returned vector carries them and the
// peak value as floats.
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
  // This cell is the answer when no row qualifies. Its value of 0 also means that a zero or
  // negative correlation is never chosen, even inside the window.
  corr::Cell best{N / 4, N / 2, N / 4, 0.0};
  if (N % 4 == 0) {
    // Grid angles carry offsets of pi for beta and pi/2 for gamma, so this line through the grid
    // has beta = gamma = 0. Only a side divisible by 4 has samples exactly there: N = 128 uses j =
    // 64 and k = 32.
    const int j = N / 2, k = N / 4;
    const float tolerance = static_cast<float>(tol);
    for (int i = 0; i < N; ++i) {
      const double v = grid(i, j, k);
      if (tolerance > corr::alphaRowDistance(i, N, a0) && v > best.value)
        best = corr::Cell{i, j, k, v};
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

// Sums the squared magnitudes of the coefficients by order and transforms the sums, giving the
// signal's match with itself at turns of 2 pi i / N about the pole. The sums are not negative, so
// no later entry exceeds out[0]. out should have N entries: a longer one is refused, and a shorter
// one misses the last bins, where the negative orders lie.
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
      // Different degrees of one order share a bin, and order -1 goes to bin N - 1.
      tmp(corr::gridIndex(m, N)) += f.re1[i] * f.re1[i] + f.im1[i] * f.im1[i];
    }
  }
  fourier_transform1D(out, tmp);
}

}  // namespace Tessary
