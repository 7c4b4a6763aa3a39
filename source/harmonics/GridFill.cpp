#include "harmonics/GridFill.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "CoefficientLayout.h"
#include "core/Constants.h"
#include "harmonics/FST.h"

namespace Tessary {

namespace {

bool isHeld(const double* held, int s) { return held[s] > 0.5; }

// Solves the 4x4 system A c = b for three right-hand sides by Gaussian
// elimination with partial pivoting; false when A is singular (a pivot below
// 1e-12 of the largest diagonal entry).
bool solve4(std::array<std::array<double, 4>, 4> A, std::array<std::array<double, 3>, 4>& b) {
  double scale = 0.0;
  for (int i = 0; i < 4; ++i) scale = std::fmax(scale, std::fabs(A[i][i]));
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
    if (!(std::fabs(A[pivot][col]) > 1e-12 * scale)) return false;
    std::swap(A[col], A[pivot]);
    std::swap(b[col], b[pivot]);
    for (int r = col + 1; r < 4; ++r) {
      const double f = A[r][col] / A[col][col];
      for (int c = col; c < 4; ++c) A[r][c] -= f * A[col][c];
      for (int k = 0; k < 3; ++k) b[r][k] -= f * b[col][k];
    }
  }
  for (int row = 3; row >= 0; --row) {
    for (int c = row + 1; c < 4; ++c)
      for (int k = 0; k < 3; ++k) b[row][k] -= A[row][c] * b[c][k];
    for (int k = 0; k < 3; ++k) b[row][k] /= A[row][row];
  }
  return true;
}

// The fill samples start on the area-weighted least-squares fit
// a + B u of the measured ones; with too few measured samples to fix B, on
// their weighted mean.
void startFromFirstDegreeFit(double* const coords[3], const double* held, int bw) {
  const int n = 2 * bw;
  std::array<std::array<double, 4>, 4> A{};
  std::array<std::array<double, 3>, 4> b{};
  std::array<double, 3> mean{};
  double total = 0.0;
  for (int j = 0; j < n; ++j) {
    const double theta = kPi * (2 * j + 1) / (4.0 * bw);
    const double w = std::sin(theta);
    for (int k = 0; k < n; ++k) {
      const int s = n * j + k;
      if (!isHeld(held, s)) continue;
      const double phi = kPi * k / bw;
      const double u[4] = {1.0, std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                           std::cos(theta)};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) A[r][c] += w * u[r] * u[c];
        for (int d = 0; d < 3; ++d) b[r][d] += w * u[r] * coords[d][s];
      }
      for (int d = 0; d < 3; ++d) mean[d] += w * coords[d][s];
      total += w;
    }
  }
  if (!(total > 0.0)) return;
  const bool fitted = solve4(A, b);
  for (int j = 0; j < n; ++j) {
    const double theta = kPi * (2 * j + 1) / (4.0 * bw);
    for (int k = 0; k < n; ++k) {
      const int s = n * j + k;
      if (isHeld(held, s)) continue;
      const double phi = kPi * k / bw;
      const double u[4] = {1.0, std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                           std::cos(theta)};
      for (int d = 0; d < 3; ++d) {
        if (!fitted) {
          coords[d][s] = mean[d] / total;
          continue;
        }
        double v = 0.0;
        for (int r = 0; r < 4; ++r) v += b[r][d] * u[r];
        coords[d][s] = v;
      }
    }
  }
}

}  // namespace

void fill_grid_samples(double* x, double* y, double* z, const double* held, int bw,
                       GridFillKernel kernel, double sigma) {
  const int samples = 4 * bw * bw;
  double* const coords[3] = {x, y, z};
  std::vector<double> measured[3];
  for (int d = 0; d < 3; ++d) measured[d].assign(coords[d], coords[d] + samples);
  startFromFirstDegreeFit(coords, held, bw);

  FST fx(x, bw, true), fy(y, bw, true), fz(z, bw, true);
  FST* const transforms[3] = {&fx, &fy, &fz};
  const int firstDegree[4] = {tarnindex(0, 0, bw), tarnindex(-1, 1, bw), tarnindex(0, 1, bw),
                              tarnindex(1, 1, bw)};
  for (int k = 1; k < 100; ++k) {
    if (k % 10 == 0) std::printf("on iter %i\n", k);
    const float step = static_cast<float>(1.0 + 9.0 * k / 100.0);
    for (FST* f : transforms) {
      f->Process_FST();
      double re[4], im[4];
      for (int i = 0; i < 4; ++i) {
        re[i] = f->re1[firstDegree[i]];
        im[i] = f->im1[firstDegree[i]];
      }
      if (kernel == GridFillKernel::ShrinkingHeat)
        f->convolve_gaussian2(sigma / step);
      else
        f->convolve_gaussian(100.0);
      for (int i = 0; i < 4; ++i) {
        f->re1[firstDegree[i]] = re[i];
        f->im1[firstDegree[i]] = im[i];
      }
      f->inverse_general(bw);
    }
    for (int d = 0; d < 3; ++d)
      for (int s = 0; s < samples; ++s)
        if (isHeld(held, s)) coords[d][s] = measured[d][s];
  }
}

}  // namespace Tessary
