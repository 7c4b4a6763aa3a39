/*
 * Filters a volume's lines by passing blocks of width_ lines through one pair of buffers. The
 * caller turns its kernel into a half spectrum, fetches a workspace for the line shape and applies
 * it along an axis. Each block is gathered into real_, transformed into spectrum_, multiplied,
 * transformed back and stored over its source. The plans are bound to these two buffers, so a
 * workspace can serve one apply at a time.
 */
#include "LineConvolution.h"

#include <algorithm>
#include <memory>

#include "core/Contract.h"

namespace Tessary {

LineConvolution::LineConvolution(long length, long width, bool rows)
    : length_(length), width_(width), half_(length / 2 + 1), rows_(rows) {
  real_ = fftw_alloc_real(static_cast<std::size_t>(length_ * width_));
  spectrum_ = fftw_alloc_complex(static_cast<std::size_t>(half_ * width_));
  // Lines along a slower axis lie side by side (value t of line w at
  // t * width + w), gathered from neighbouring memory, the transforms running
  // across them; rows of the fastest axis are copied whole, one after another.
  const int n = static_cast<int>(length_), w = static_cast<int>(width_);
  const int h = static_cast<int>(half_);
  const int step = rows ? 1 : w;
  const int realDist = rows ? n : 1, halfDist = rows ? h : 1;
  // FFTW_MEASURE overwrites both buffers while planning, so the plans are made before any data
  // goes in.
  forward_ = fftw_plan_many_dft_r2c(1, &n, w, real_, nullptr, step, realDist, spectrum_, nullptr,
                                    step, halfDist, FFTW_MEASURE);
  backward_ = fftw_plan_many_dft_c2r(1, &n, w, spectrum_, nullptr, step, halfDist, real_, nullptr,
                                     step, realDist, FFTW_MEASURE);
  GYRANT_CHECK(forward_ != nullptr && backward_ != nullptr);
}

LineConvolution::~LineConvolution() {
  fftw_destroy_plan(forward_);
  fftw_destroy_plan(backward_);
  fftw_free(real_);
  fftw_free(spectrum_);
}

LineConvolution& LineConvolution::workspace(long length, long width, bool rows) {
  // A smoothing visits at most three line shapes, and runs often repeat them.
  static std::vector<std::unique_ptr<LineConvolution>> kept;
  for (const auto& w : kept)
    if (w->length_ == length && w->width_ == width && w->rows_ == rows) return *w;
  // Drops the shape made first, even if it was used lately, and frees its buffers, so a reference
  // from an earlier call may end with a call for a new shape.
  if (kept.size() >= 6) kept.erase(kept.begin());
  kept.push_back(std::make_unique<LineConvolution>(length, width, rows));
  return *kept.back();
}

std::vector<std::complex<double>> LineConvolution::halfSpectrum(const std::vector<double>& values) {
  const long n = static_cast<long>(values.size());
  std::vector<std::complex<double>> out(static_cast<std::size_t>(n / 2 + 1));
  // No values still give one coefficient, 0 / 2 + 1 = 1, left at zero.
  if (n == 0) return out;
  double* in = fftw_alloc_real(static_cast<std::size_t>(n));
  fftw_complex* half = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  const fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, half, FFTW_ESTIMATE);
  std::copy(values.begin(), values.end(), in);
  fftw_execute(plan);
  for (long u = 0; u <= n / 2; ++u) out[static_cast<std::size_t>(u)] = {half[u][0], half[u][1]};
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(half);
  return out;
}

void LineConvolution::apply(floatArray3D& volume, int axis,
                            const std::vector<std::complex<double>>& kernel) {
  GYRANT_CHECK(volume.extent[axis] == length_ && static_cast<long>(kernel.size()) == half_);
  // For extents 4 x 5 x 6 and axis 1, outer = 4 and inner = 6: six lines lie side by side in each
  // of 4 slabs, their values 6 apart.
  long outer = 1, inner = 1;
  for (int a = 0; a < axis; ++a) outer *= volume.extent[a];
  for (int a = axis + 1; a < 3; ++a) inner *= volume.extent[a];
  // A 4 x 5 x 1 volume has inner = 1 on axis 1 too, and so needs a rows workspace there.
  GYRANT_CHECK(rows_ == (inner == 1));
  const long n = length_, w = width_;
  if (rows_) {
    for (long o = 0; o < outer; o += w) {
      float* base = volume.data + o * n;
      const long values = std::min(w, outer - o) * n;
      std::copy(base, base + values, real_);
      // The plan transforms all w rows. With 10 rows and w = 4 the last block copies 2 and zeroes
      // 2, clearing what the block before left.
      std::fill(real_ + values, real_ + w * n, 0.0);
      fftw_execute(forward_);
      for (long k = 0; k < w; ++k) multiply(spectrum_ + k * half_, 1, kernel);
      fftw_execute(backward_);
      for (long i = 0; i < values; ++i) base[i] = static_cast<float>(real_[i]);
    }
    return;
  }
  for (long o = 0; o < outer; ++o)
    for (long b = 0; b < inner; b += w) {
      float* base = volume.data + o * n * inner + b;
      const long used = std::min(w, inner - b);
      for (long t = 0; t < n; ++t) {
        const float* from = base + t * inner;
        double* to = real_ + t * w;
        for (long k = 0; k < used; ++k) to[k] = from[k];
        for (long k = used; k < w; ++k) to[k] = 0.0;
      }
      fftw_execute(forward_);
      for (long k = 0; k < w; ++k) multiply(spectrum_ + k, w, kernel);
      // This transform destroys spectrum_, which the next block's forward pass fills anew.
      fftw_execute(backward_);
      for (long t = 0; t < n; ++t) {
        float* to = base + t * inner;
        const double* from = real_ + t * w;
        for (long k = 0; k < used; ++k) to[k] = static_cast<float>(from[k]);
      }
    }
}

void LineConvolution::multiply(fftw_complex* line, long step,
                               const std::vector<std::complex<double>>& kernel) {
  for (long u = 0; u < half_; ++u) {
    const double kr = kernel[static_cast<std::size_t>(u)].real();
    const double ki = kernel[static_cast<std::size_t>(u)].imag();
    fftw_complex& s = line[u * step];
    // Both parts are read before either is written: kernel i times 2 + 3i gives -3 + 2i, and the
    // second part still needs the old s[0].
    const double sr = s[0], si = s[1];
    s[0] = kr * sr - ki * si;
    s[1] = kr * si + ki * sr;
  }
}

}  // namespace Tessary
