#ifndef GYRANT_SOURCE_VOLUME_LINECONVOLUTION_H
#define GYRANT_SOURCE_VOLUME_LINECONVOLUTION_H

// Circular convolution of every line of a volume along one axis with a 1-D
// kernel given by its half spectrum, through FFTW's real transforms in double
// precision. Lines are gathered a block at a time into a small buffer (a few
// cache lines of neighbouring lines side by side), transformed forward,
// multiplied and transformed back while they are still in cache, and stored
// back as floats: each axis is one pass over the volume, and no copy of the
// volume is made.

#include <fftw3.h>

#include <complex>
#include <vector>

#include "core/DenseArrays.h"

namespace Tessary {

class LineConvolution {
 public:
  // Lines of `length` values, `width` of them transformed together: whole
  // rows of the fastest axis with `rows`, else lines of a slower axis.
  LineConvolution(long length, long width, bool rows);
  ~LineConvolution();
  LineConvolution(const LineConvolution&) = delete;
  LineConvolution& operator=(const LineConvolution&) = delete;

  // The workspace for these sizes, kept across calls with its measured plans.
  static LineConvolution& workspace(long length, long width, bool rows);

  // Lines along `axis` of `volume` (whose extent there is the length; the
  // fastest axis exactly when the workspace is for rows) :=
  // the inverse transform of (their spectrum x kernel), unnormalised: the
  // kernel's n/2 + 1 coefficients carry any 1 / n.
  void apply(floatArray3D& volume, int axis, const std::vector<std::complex<double>>& kernel);

  // The half spectrum (n/2 + 1 coefficients, unnormalised) of n real values.
  static std::vector<std::complex<double>> halfSpectrum(const std::vector<double>& values);

 private:
  // The `half_` coefficients of one line, `step` apart, times the kernel's.
  void multiply(fftw_complex* line, long step, const std::vector<std::complex<double>>& kernel);

  long length_, width_, half_;
  bool rows_;
  double* real_ = nullptr;
  fftw_complex* spectrum_ = nullptr;
  fftw_plan forward_ = nullptr, backward_ = nullptr;
};

}  // namespace Tessary

#endif
