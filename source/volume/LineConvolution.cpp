#include "LineConvolution.h"

#include <algorithm>
#include <memory>

#include "core/Contract.h"

namespace Tessary {

LineConvolution::LineConvolution(long length, long width)
    : length_(length), width_(width), half_(length / 2 + 1) {
  real_ = fftw_alloc_real(static_cast<std::size_t>(length_ * width_));
  spectrum_ = fftw_alloc_complex(static_cast<std::size_t>(half_ * width_));
  // Lines side by side: value t of line w at t * width + w, so that a block
  // is gathered from neighbouring memory and the transforms run across it.
  const int n = static_cast<int>(length_), w = static_cast<int>(width_);
  forward_ = fftw_plan_many_dft_r2c(1, &n, w, real_, nullptr, w, 1, spectrum_, nullptr, w, 1,
                                    FFTW_MEASURE);
  backward_ = fftw_plan_many_dft_c2r(1, &n, w, spectrum_, nullptr, w, 1, real_, nullptr, w, 1,
                                     FFTW_MEASURE);
  GYRANT_CHECK(forward_ != nullptr && backward_ != nullptr);
}

LineConvolution::~LineConvolution() {
  fftw_destroy_plan(forward_);
  fftw_destroy_plan(backward_);
  fftw_free(real_);
  fftw_free(spectrum_);
}

LineConvolution& LineConvolution::workspace(long length, long width) {
  // A smoothing visits at most three line shapes, and runs often repeat them.
  static std::vector<std::unique_ptr<LineConvolution>> kept;
  for (const auto& w : kept)
    if (w->length_ == length && w->width_ == width) return *w;
  if (kept.size() >= 6) kept.erase(kept.begin());
  kept.push_back(std::make_unique<LineConvolution>(length, width));
  return *kept.back();
}

std::vector<std::complex<double>> LineConvolution::halfSpectrum(const std::vector<double>& values) {
  const long n = static_cast<long>(values.size());
  std::vector<std::complex<double>> out(static_cast<std::size_t>(n / 2 + 1));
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
  long outer = 1, inner = 1;
  for (int a = 0; a < axis; ++a) outer *= volume.extent[a];
  for (int a = axis + 1; a < 3; ++a) inner *= volume.extent[a];
  const long n = length_, w = width_;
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
      for (long u = 0; u < half_; ++u) {
        const double kr = kernel[static_cast<std::size_t>(u)].real();
        const double ki = kernel[static_cast<std::size_t>(u)].imag();
        fftw_complex* s = spectrum_ + u * w;
        for (long k = 0; k < w; ++k) {
          const double sr = s[k][0], si = s[k][1];
          s[k][0] = kr * sr - ki * si;
          s[k][1] = kr * si + ki * sr;
        }
      }
      fftw_execute(backward_);
      for (long t = 0; t < n; ++t) {
        float* to = base + t * inner;
        const double* from = real_ + t * w;
        for (long k = 0; k < used; ++k) to[k] = static_cast<float>(from[k]);
      }
    }
}

}  // namespace Tessary
