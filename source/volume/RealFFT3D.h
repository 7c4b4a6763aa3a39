#ifndef GYRANT_SOURCE_VOLUME_REALFFT3D_H
#define GYRANT_SOURCE_VOLUME_REALFFT3D_H

// The 3-D transform of a real n0 x n1 x n2 volume (last index fastest) to its
// half spectrum n0 x n1 x (n2/2 + 1) and back, both unnormalised, in place in
// one buffer whose real rows are padded to 2 (n2/2 + 1) values. It runs as
// three passes of batched 1-D transforms (rows, then columns of each plane,
// then blocks of lines across the planes) whose small plans FFTW measures
// once per process; a single 3-D plan is either slow to make or slow to run
// at the volume sizes of the image commands.

#include <fftw3.h>

#include <cstddef>
#include <vector>

namespace Tessary {

class RealFFT3D {
 public:
  RealFFT3D(long n0, long n1, long n2);
  ~RealFFT3D();
  RealFFT3D(const RealFFT3D&) = delete;
  RealFFT3D& operator=(const RealFFT3D&) = delete;

  // The workspace for a volume of these sizes: the one kept from the last
  // call when the sizes agree (its buffer already in memory), else a new one.
  static RealFFT3D& workspace(long n0, long n1, long n2);

  // Row (i, j) of the real volume (n2 values, then padding), filled by the
  // caller before forward(); the result of backward().
  double* realRow(long i, long j) { return real_ + (i * n1_ + j) * 2 * h2_; }
  // n0 n1 h2 coefficients, h2 = n2/2 + 1: the result of forward(), consumed
  // by backward().
  fftw_complex* half() { return half_; }
  long halfLength() const { return h2_; }

  void forward();
  // forward() for a volume whose planes i with zeroPlane[i] hold only zeros:
  // their first two passes are skipped (a compact kernel, mostly empty).
  void forward(const std::vector<char>& zeroPlane);
  void backward();

 private:
  void plan();
  void runLines(fftw_plan full, fftw_plan rest);

  bool sameSizes(long n0, long n1, long n2) const { return n0 == n0_ && n1 == n1_ && n2 == n2_; }

  long n0_, n1_, n2_, h2_;
  long block_ = 0, blocks_ = 0, rest_ = 0;
  double* real_ = nullptr;
  fftw_complex* half_ = nullptr;
  fftw_plan rowsForward_ = nullptr, rowsBackward_ = nullptr;
  fftw_plan columnsForward_ = nullptr, columnsBackward_ = nullptr;
  fftw_plan linesForward_ = nullptr, linesBackward_ = nullptr;
  fftw_plan restForward_ = nullptr, restBackward_ = nullptr;
};

}  // namespace Tessary

#endif
