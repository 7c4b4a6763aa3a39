#include "harmonics/SemiNaiveTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Contract.h"
#include "harmonics/LegendreSweep.h"

namespace Tessary {

bool supportedBandwidth(int bw) {
  for (int b = 4; b <= 1024; b *= 2)
    if (bw == b) return true;
  return false;
}

void requireSupportedBandwidth(int bw) {
  if (!supportedBandwidth(bw))
    throw std::invalid_argument("unsupported bandwidth " + std::to_string(bw) +
                                ": the spherical-harmonic transform takes 4, 8, 16, 32, 64, "
                                "128, 256, 512 or 1024");
}

namespace {

// Rings are transformed in blocks of this many northern rings together with
// their mirror rings: the two blocks of row spectra stay in cache while they
// are regrouped by order.
constexpr int kRingBlock = kRingChunk;

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

template <class T>
std::unique_ptr<T[], FftwFree> fftwArray(std::size_t n) {
  std::unique_ptr<T[], FftwFree> p(static_cast<T*>(fftw_malloc(sizeof(T) * n)));
  if (!p) throw std::bad_alloc();
  return p;
}

// Everything one bandwidth needs: Legendre tables, quadrature weights, the
// row-FFT plans and the buffers. Built on first use, kept afterwards.
//
// Forward: row FFTs a block of ring pairs at a time, their spectra folded into
// even and odd parts by order (mirror rings: P_l^m(-x) = (-1)^(l+m) P_l^m(x))
// and stored as each order's ring data (see legendreAnalysis); then one
// Legendre sweep per order. The inverse runs the same steps backwards.
class TransformEngine {
 public:
  explicit TransformEngine(int bw);
  ~TransformEngine();
  TransformEngine(const TransformEngine&) = delete;
  TransformEngine& operator=(const TransformEngine&) = delete;

  void forward(const double* samples, double* re, double* im);
  void inverse(const double* re, const double* im, double* samples);

 private:
  // Ring data of one order (see legendreAnalysis).
  double* ringData(int order) { return ringData_.data() + std::size_t(order) * orderStride_; }
  // The spectra of the ring block from northern ring j0 (orders below bw).
  SpectraBlock block(int j0) {
    return SpectraBlock{north_[0], south_[0], spec_, j0, block_, bw_, orderStride_};
  }

  int bw_;
  int n_;      // grid side 2bw
  int block_;  // rings per block, min(kRingBlock, bw)
  LegendreTables tables_;
  int pr_;  // padded northern rings
  // Doubles from one order's ring data to the next: one cache line more than
  // the data, so that successive orders do not share cache sets.
  std::size_t orderStride_;
  int spec_;                    // complex entries per spectrum row: orders 0..bw
  std::vector<double> weight_;  // quadrature weight times sqrt(2pi)/(2bw), per northern ring
  // Even and odd parts of every order (forward: weighted spectra; inverse:
  // the synthesised sums).
  std::vector<double> ringData_;
  std::vector<double> sumRe_, sumIm_;                        // one order over its degrees
  std::unique_ptr<double[], FftwFree> rows_;                 // block_ rows of samples
  std::unique_ptr<fftw_complex[], FftwFree> north_, south_;  // block_ row spectra each
  fftw_plan r2c_ = nullptr;
  fftw_plan c2r_ = nullptr;
};

TransformEngine::TransformEngine(int bw)
    : bw_(bw),
      n_(2 * bw),
      block_(std::min(kRingBlock, bw)),
      tables_(bw),
      pr_(tables_.paddedRings()),
      orderStride_(ringDataSize(tables_) + 8),
      spec_(bw + 1) {
  const long double pi = 3.141592653589793238462643383279502884L;
  // Driscoll-Healy weights w_j = (2/bw) sin th_j sum_{i<bw} sin((2i+1) th_j)/(2i+1);
  // they integrate every polynomial of degree below 2bw in cos(theta) exactly.
  weight_.assign(pr_, 0.0);
  const long double norm = std::sqrt(2.0L * pi) / (2.0L * bw);
  for (int j = 0; j < bw; ++j) {
    const long double th = pi * (2 * j + 1) / (4.0L * bw);
    // sin((2i+1) th) by rotating through 2 th in extended precision.
    const long double c2 = std::cos(2 * th), s2 = std::sin(2 * th);
    long double c = std::cos(th), s = std::sin(th);
    long double sum = 0.0L;
    for (int i = 0; i < bw; ++i) {
      sum += s / (2 * i + 1);
      const long double cn = c * c2 - s * s2;
      s = s * c2 + c * s2;
      c = cn;
    }
    weight_[j] = static_cast<double>(2.0L / bw * std::sin(th) * sum * norm);
  }
  ringData_.assign(std::size_t(bw) * orderStride_, 0.0);
  sumRe_.assign(bw, 0.0);
  sumIm_.assign(bw, 0.0);

  rows_ = fftwArray<double>(std::size_t(block_) * n_);
  north_ = fftwArray<fftw_complex>(std::size_t(block_) * spec_);
  south_ = fftwArray<fftw_complex>(std::size_t(block_) * spec_);
  const int len[1] = {n_};
  r2c_ = fftw_plan_many_dft_r2c(1, len, block_, rows_.get(), nullptr, 1, n_, north_.get(), nullptr,
                                1, spec_, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  c2r_ = fftw_plan_many_dft_c2r(1, len, block_, north_.get(), nullptr, 1, spec_, rows_.get(),
                                nullptr, 1, n_, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
  if (!r2c_ || !c2r_) throw std::runtime_error("FFTW could not plan the row transforms");
}

TransformEngine::~TransformEngine() {
  if (r2c_) fftw_destroy_plan(r2c_);
  if (c2r_) fftw_destroy_plan(c2r_);
}

void TransformEngine::forward(const double* samples, double* re, double* im) {
  // The plans run on the caller's rows where the alignment allows (rows are
  // whole multiples of 64 bytes apart), otherwise on a copy.
  const bool direct =
      fftw_alignment_of(const_cast<double*>(samples)) == fftw_alignment_of(rows_.get());
  const std::size_t blockCells = std::size_t(block_) * n_;
  for (int j0 = 0; j0 < bw_; j0 += block_) {
    for (int half = 0; half < 2; ++half) {
      // Northern rings j0.., then their mirrors n-1-j0 down, stored bottom up.
      const double* src = samples + std::size_t(half ? n_ - j0 - block_ : j0) * n_;
      double* in = const_cast<double*>(src);  // read only: the plan preserves its input
      if (!direct) {
        std::memcpy(rows_.get(), src, sizeof(double) * blockCells);
        in = rows_.get();
      }
      fftw_execute_dft_r2c(r2c_, in, half ? south_.get() : north_.get());
    }
    spectraToRingData(block(j0), weight_.data(), ringData_.data());
  }

  for (int m = 0; m < bw_; ++m) {
    legendreAnalysis(tables_, m, ringData(m), sumRe_.data(), sumIm_.data());
    const double* c = tables_.scale(m);
    const int pos = tarnindex(m, m, bw_);
    const int neg = m > 0 ? tarnindex(-m, m, bw_) : 0;
    const double sign = (m & 1) ? -1.0 : 1.0;
    if (m == 0) {
      for (int k = 0; k < bw_; ++k) {
        re[pos + k] = c[k] * sumRe_[k];
        im[pos + k] = 0.0;
      }
      continue;
    }
    for (int k = 0; k < bw_ - m; ++k) {
      const double r = c[k] * sumRe_[k];
      const double i = c[k] * sumIm_[k];
      re[pos + k] = r;
      im[pos + k] = i;
      re[neg + k] = sign * r;
      im[neg + k] = -sign * i;
    }
  }
}

void TransformEngine::inverse(const double* re, const double* im, double* samples) {
  const double invSqrt2Pi = 0.39894228040143267793994605993438;
  for (int m = 0; m < bw_; ++m) {
    const double* c = tables_.scale(m);
    const int pos = tarnindex(m, m, bw_);
    for (int k = 0; k < bw_ - m; ++k) {
      sumRe_[k] = c[k] * re[pos + k] * invSqrt2Pi;
      sumIm_[k] = m > 0 ? c[k] * im[pos + k] * invSqrt2Pi : 0.0;
    }
    legendreSynthesis(tables_, m, sumRe_.data(), sumIm_.data(), ringData(m));
  }

  const bool direct = fftw_alignment_of(samples) == fftw_alignment_of(rows_.get());
  const std::size_t blockCells = std::size_t(block_) * n_;
  for (int j0 = 0; j0 < bw_; j0 += block_) {
    ringDataToSpectra(block(j0), ringData_.data());
    for (int b = 0; b < block_; ++b) {  // order bw is absent
      north_[std::size_t(b) * spec_ + bw_][0] = north_[std::size_t(b) * spec_ + bw_][1] = 0.0;
      south_[std::size_t(b) * spec_ + bw_][0] = south_[std::size_t(b) * spec_ + bw_][1] = 0.0;
    }
    for (int half = 0; half < 2; ++half) {
      double* dst = samples + std::size_t(half ? n_ - j0 - block_ : j0) * n_;
      fftw_complex* spectra = half ? south_.get() : north_.get();
      if (direct) {
        fftw_execute_dft_c2r(c2r_, spectra, dst);
      } else {
        fftw_execute_dft_c2r(c2r_, spectra, rows_.get());
        std::memcpy(dst, rows_.get(), sizeof(double) * blockCells);
      }
    }
  }
}

std::mutex engineMutex;

// The engine of `bw`, built on first use. Called with engineMutex held.
TransformEngine& engineFor(int bw) {
  static std::map<int, std::unique_ptr<TransformEngine>> engines;
  auto& slot = engines[bw];
  if (!slot) slot = std::make_unique<TransformEngine>(bw);
  return *slot;
}

int bandwidthOfGrid(int size) {
  if (size % 2 != 0)
    throw std::invalid_argument("unsupported grid size " + std::to_string(size) +
                                ": the spherical-harmonic transform needs 2bw x 2bw samples");
  requireSupportedBandwidth(size / 2);
  return size / 2;
}

}  // namespace

}  // namespace Tessary

int tarnindex(int m, int l, int bw) {
  if (m >= 0) return m * bw - m * (m - 1) / 2 + (l - m);
  return (bw - 1) * (bw + 2) / 2 + 1 + (bw - 1 + m) * (bw + m) / 2 + (l + m);
}

void tarnindex2(int m, int l, int bw, int* out) {
  out[0] = tarnindex(m, l, bw);
  out[1] = tarnindex(-m, l, bw);
}

int TableSize(int m, int bw) { return (bw / 2) * (bw / 2 - (m % 2) + 1) - (m / 2) * (m / 2 + 1); }

void FST_semi_fly(const double* rdata, const double* /*idata*/, double* rcoeffs, double* icoeffs,
                  int size, double* /*legendreTable*/, double* /*workspace*/, int dataformat,
                  int /*cutoff*/) {
  const int bw = Tessary::bandwidthOfGrid(size);
  GYRANT_CHECK(dataformat == 1);
  GYRANT_CHECK(rdata != nullptr && rcoeffs != nullptr && icoeffs != nullptr);
  std::lock_guard<std::mutex> lock(Tessary::engineMutex);
  Tessary::engineFor(bw).forward(rdata, rcoeffs, icoeffs);
}

void InvFST_semi_fly(const double* rcoeffs, const double* icoeffs, double* rdata, double* idata,
                     int size, double* /*legendreTable*/, double* /*workspace*/, int dataformat,
                     int /*cutoff*/) {
  const int bw = Tessary::bandwidthOfGrid(size);
  GYRANT_CHECK(dataformat == 1);
  GYRANT_CHECK(rcoeffs != nullptr && icoeffs != nullptr && rdata != nullptr);
  {
    std::lock_guard<std::mutex> lock(Tessary::engineMutex);
    Tessary::engineFor(bw).inverse(rcoeffs, icoeffs, rdata);
  }
  if (idata) std::memset(idata, 0, sizeof(double) * size * size);
}
