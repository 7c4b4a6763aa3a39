/*
 * Transforms a volume in place between real rows and complex coefficients that share one buffer. A
 * caller fetches a workspace, writes the real rows, runs forward, works on the coefficients and
 * runs backward, which leaves the result in the same rows. The constructor makes the 1-D plans on
 * the first plane or block, and the passes then run them at the other addresses. Backward undoes
 * the three passes in reverse order.
 */
#include "RealFFT3D.h"

#include <algorithm>
#include <memory>

namespace Tessary {

namespace {

// Lines of the first axis transformed together: enough to fill cache lines
// and vector registers, few enough to stay in cache across the planes.
constexpr long kLineBlock = 16;

}  // namespace

RealFFT3D::RealFFT3D(long n0, long n1, long n2) : n0_(n0), n1_(n1), n2_(n2), h2_(n2 / 2 + 1) {
  half_ = fftw_alloc_complex(static_cast<std::size_t>(n0_ * n1_ * h2_));
  // The same memory seen as doubles: a row of h2_ coefficients is 2 * h2_ doubles, so n2 = 8 gives
  // 5 coefficients, or 8 values and 2 of padding.
  real_ = reinterpret_cast<double*>(half_);
  plan();
}

RealFFT3D& RealFFT3D::workspace(long n0, long n1, long n2) {
  // Fresh memory is slow to touch at these sizes; one convolution after a
  // transform of the same sizes reuses the buffer and the plans.
  static std::unique_ptr<RealFFT3D> kept;
  if (!kept || !kept->sameSizes(n0, n1, n2)) {
    // Freed first, so that the old and new buffers never exist together; references to the old
    // workspace end here.
    kept.reset();
    kept = std::make_unique<RealFFT3D>(n0, n1, n2);
  }
  return *kept;
}

RealFFT3D::~RealFFT3D() {
  for (fftw_plan p : {rowsForward_, rowsBackward_, columnsForward_, columnsBackward_, linesForward_,
                      linesBackward_, restForward_, restBackward_})
    if (p != nullptr) fftw_destroy_plan(p);
  fftw_free(half_);
}

void RealFFT3D::plan() {
  const long planeHalf = n1_ * h2_, planeReal = 2 * planeHalf;
  const long lines = planeHalf;
  // 40 lines give 2 blocks of 16 and a rest of 8; 10 lines give one block of 10 and no rest.
  block_ = std::min(kLineBlock, lines);
  blocks_ = lines / block_;
  rest_ = lines % block_;

  // Plans made on the first plane or block run on the others only when these
  // share its alignment.
  bool aligned = true;
  const int realAlignment = fftw_alignment_of(real_);
  const int halfAlignment = fftw_alignment_of(reinterpret_cast<double*>(half_));
  for (long i = 0; i < n0_ && aligned; ++i)
    aligned = fftw_alignment_of(real_ + i * planeReal) == realAlignment &&
              fftw_alignment_of(reinterpret_cast<double*>(half_ + i * planeHalf)) == halfAlignment;
  for (long b = 0; b <= blocks_ && aligned; ++b)
    aligned = fftw_alignment_of(reinterpret_cast<double*>(half_ + b * block_)) == halfAlignment;
  // Without a shared alignment, FFTW_UNALIGNED makes plans that run at any address, at some cost
  // in speed.
  const unsigned flags = FFTW_MEASURE | (aligned ? 0u : FFTW_UNALIGNED);

  // Measuring overwrites the buffers: the plans are made before any data.
  int n = static_cast<int>(n2_);
  const int h = static_cast<int>(h2_);
  rowsForward_ = fftw_plan_many_dft_r2c(1, &n, static_cast<int>(n1_), real_, nullptr, 1, 2 * h,
                                        half_, nullptr, 1, h, flags);
  rowsBackward_ = fftw_plan_many_dft_c2r(1, &n, static_cast<int>(n1_), half_, nullptr, 1, h, real_,
                                         nullptr, 1, 2 * h, flags);
  n = static_cast<int>(n1_);
  // A column's values lie one row (h) apart and neighbouring columns 1 apart, so h columns run
  // together.
  columnsForward_ =
      fftw_plan_many_dft(1, &n, h, half_, nullptr, h, 1, half_, nullptr, h, 1, FFTW_FORWARD, flags);
  columnsBackward_ = fftw_plan_many_dft(1, &n, h, half_, nullptr, h, 1, half_, nullptr, h, 1,
                                        FFTW_BACKWARD, flags);
  n = static_cast<int>(n0_);
  const int stride = static_cast<int>(lines);
  linesForward_ = fftw_plan_many_dft(1, &n, static_cast<int>(block_), half_, nullptr, stride, 1,
                                     half_, nullptr, stride, 1, FFTW_FORWARD, flags);
  linesBackward_ = fftw_plan_many_dft(1, &n, static_cast<int>(block_), half_, nullptr, stride, 1,
                                      half_, nullptr, stride, 1, FFTW_BACKWARD, flags);
  // A plan's batch size is fixed, so leftover lines need their own plans; otherwise these stay
  // null and runLines skips them.
  if (rest_ > 0) {
    restForward_ = fftw_plan_many_dft(1, &n, static_cast<int>(rest_), half_, nullptr, stride, 1,
                                      half_, nullptr, stride, 1, FFTW_FORWARD, flags);
    restBackward_ = fftw_plan_many_dft(1, &n, static_cast<int>(rest_), half_, nullptr, stride, 1,
                                       half_, nullptr, stride, 1, FFTW_BACKWARD, flags);
  }
}

void RealFFT3D::runLines(fftw_plan full, fftw_plan rest) {
  for (long b = 0; b < blocks_; ++b) fftw_execute_dft(full, half_ + b * block_, half_ + b * block_);
  if (rest != nullptr) fftw_execute_dft(rest, half_ + blocks_ * block_, half_ + blocks_ * block_);
}

void RealFFT3D::forward() {
  const long planeHalf = n1_ * h2_, planeReal = 2 * planeHalf;
  for (long i = 0; i < n0_; ++i) {
    fftw_complex* plane = half_ + i * planeHalf;
    fftw_execute_dft_r2c(rowsForward_, real_ + i * planeReal, plane);
    fftw_execute_dft(columnsForward_, plane, plane);
  }
  runLines(linesForward_, restForward_);
}

void RealFFT3D::forward(const std::vector<char>& zeroPlane) {
  const long planeHalf = n1_ * h2_, planeReal = 2 * planeHalf;
  for (long i = 0; i < n0_; ++i) {
    fftw_complex* plane = half_ + i * planeHalf;
    // The plane is cleared even so: a reused buffer may hold old coefficients, and the last pass
    // reads every plane. The caller need not fill its real rows.
    if (zeroPlane[static_cast<std::size_t>(i)]) {
      std::fill(reinterpret_cast<double*>(plane), reinterpret_cast<double*>(plane) + planeReal,
                0.0);
      continue;
    }
    fftw_execute_dft_r2c(rowsForward_, real_ + i * planeReal, plane);
    fftw_execute_dft(columnsForward_, plane, plane);
  }
  runLines(linesForward_, restForward_);
}

void RealFFT3D::backward() {
  const long planeHalf = n1_ * h2_, planeReal = 2 * planeHalf;
  // The lines go first, since rows can return to real values only once the other two axes are
  // back. Forward then backward scales by n0 n1 n2: 64 for 4 x 4 x 4.
  runLines(linesBackward_, restBackward_);
  for (long i = 0; i < n0_; ++i) {
    fftw_complex* plane = half_ + i * planeHalf;
    fftw_execute_dft(columnsBackward_, plane, plane);
    fftw_execute_dft_c2r(rowsBackward_, plane, real_ + i * planeReal);
  }
}

}  // namespace Tessary
