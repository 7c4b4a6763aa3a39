#include "harmonics/SemiNaiveTransform.h"

#include <fftw3.h>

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

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// Everything one bandwidth needs: Legendre tables, quadrature weights, the
// two row-FFT plans and their buffers. Built on first use, kept afterwards.
class TransformEngine {
 public:
  explicit TransformEngine(int bw);
  ~TransformEngine();
  TransformEngine(const TransformEngine&) = delete;
  TransformEngine& operator=(const TransformEngine&) = delete;

  void forward(const double* samples, double* re, double* im);
  void inverse(const double* re, const double* im, double* samples);

 private:
  int bw_;
  int n_;  // grid side 2bw
  LegendreTables tables_;
  std::vector<double> weight_;  // quadrature weight times sqrt(2pi)/(2bw), per northern ring
  std::unique_ptr<double[], FftwFree> real_;
  std::unique_ptr<fftw_complex[], FftwFree> freq_;  // [m][ring], m = 0..bw
  fftw_plan r2c_ = nullptr;
  fftw_plan c2r_ = nullptr;
  // Per-order work arrays over the (padded) northern rings and the degrees.
  std::vector<double> evenRe_, evenIm_, oddRe_, oddIm_, sumRe_, sumIm_;
};

TransformEngine::TransformEngine(int bw) : bw_(bw), n_(2 * bw), tables_(bw) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const int pr = tables_.paddedRings();
  // Driscoll-Healy weights w_j = (2/bw) sin th_j sum_{i<bw} sin((2i+1) th_j)/(2i+1);
  // they integrate every polynomial of degree below 2bw in cos(theta) exactly.
  weight_.assign(pr, 0.0);
  const long double norm = std::sqrt(2.0L * pi) / (2.0L * bw);
  for (int j = 0; j < bw; ++j) {
    const long double th = pi * (2 * j + 1) / (4.0L * bw);
    long double sum = 0.0L;
    for (int i = 0; i < bw; ++i) sum += std::sin((2 * i + 1) * th) / (2 * i + 1);
    weight_[j] = static_cast<double>(2.0L / bw * std::sin(th) * sum * norm);
  }
  for (auto* v : {&evenRe_, &evenIm_, &oddRe_, &oddIm_}) v->assign(pr, 0.0);
  sumRe_.assign(bw, 0.0);
  sumIm_.assign(bw, 0.0);

  const std::size_t cells = std::size_t(n_) * n_;
  real_.reset(static_cast<double*>(fftw_malloc(sizeof(double) * cells)));
  freq_.reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (bw + 1) * n_)));
  if (!real_ || !freq_) throw std::bad_alloc();
  // Rows of the grid in, the spectrum out transposed ([m][ring]) so that
  // each order sees its rings contiguously.
  const int len[1] = {n_};
  r2c_ = fftw_plan_many_dft_r2c(1, len, n_, real_.get(), nullptr, 1, n_, freq_.get(), nullptr, n_,
                                1, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  c2r_ = fftw_plan_many_dft_c2r(1, len, n_, freq_.get(), nullptr, n_, 1, real_.get(), nullptr, 1,
                                n_, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
  if (!r2c_ || !c2r_) throw std::runtime_error("FFTW could not plan the row transforms");
}

TransformEngine::~TransformEngine() {
  if (r2c_) fftw_destroy_plan(r2c_);
  if (c2r_) fftw_destroy_plan(c2r_);
}

void TransformEngine::forward(const double* samples, double* re, double* im) {
  const std::size_t cells = std::size_t(n_) * n_;
  double* in = const_cast<double*>(samples);  // read only: the plan preserves its input
  if (fftw_alignment_of(in) != fftw_alignment_of(real_.get())) {
    std::memcpy(real_.get(), samples, sizeof(double) * cells);
    in = real_.get();
  }
  fftw_execute_dft_r2c(r2c_, in, freq_.get());

  for (int m = 0; m < bw_; ++m) {
    const fftw_complex* row = freq_.get() + std::size_t(m) * n_;
    for (int j = 0; j < bw_; ++j) {
      const double* north = row[j];
      const double* south = row[n_ - 1 - j];
      const double w = weight_[j];
      evenRe_[j] = w * (north[0] + south[0]);
      evenIm_[j] = w * (north[1] + south[1]);
      oddRe_[j] = w * (north[0] - south[0]);
      oddIm_[j] = w * (north[1] - south[1]);
    }
    legendreAnalysis(tables_, m, evenRe_.data(), evenIm_.data(), oddRe_.data(), oddIm_.data(),
                     sumRe_.data(), sumIm_.data());
    const double* c = tables_.scale(m);
    const int pos = tarnindex(m, m, bw_);
    const int neg = m > 0 ? tarnindex(-m, m, bw_) : 0;
    const double sign = (m & 1) ? -1.0 : 1.0;
    for (int k = 0; k < bw_ - m; ++k) {
      const double r = c[k] * sumRe_[k];
      const double i = m > 0 ? c[k] * sumIm_[k] : 0.0;
      re[pos + k] = r;
      im[pos + k] = i;
      if (m > 0) {
        re[neg + k] = sign * r;
        im[neg + k] = -sign * i;
      }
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
    legendreSynthesis(tables_, m, sumRe_.data(), sumIm_.data(), evenRe_.data(), evenIm_.data(),
                      oddRe_.data(), oddIm_.data());
    fftw_complex* row = freq_.get() + std::size_t(m) * n_;
    for (int j = 0; j < bw_; ++j) {
      double* north = row[j];
      double* south = row[n_ - 1 - j];
      north[0] = evenRe_[j] + oddRe_[j];
      north[1] = evenIm_[j] + oddIm_[j];
      south[0] = evenRe_[j] - oddRe_[j];
      south[1] = evenIm_[j] - oddIm_[j];
    }
  }
  std::memset(freq_.get() + std::size_t(bw_) * n_, 0, sizeof(fftw_complex) * n_);

  const std::size_t cells = std::size_t(n_) * n_;
  if (fftw_alignment_of(samples) == fftw_alignment_of(real_.get())) {
    fftw_execute_dft_c2r(c2r_, freq_.get(), samples);
  } else {
    fftw_execute_dft_c2r(c2r_, freq_.get(), real_.get());
    std::memcpy(samples, real_.get(), sizeof(double) * cells);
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

int TableSize(int m, int bw) {
  return (bw / 2) * (bw / 2 - (m % 2) + 1) - (m / 2) * (m / 2 + 1);
}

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
