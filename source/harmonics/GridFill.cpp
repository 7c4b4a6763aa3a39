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

// The area-weighted least-squares fit a + B u of the measured samples, at
// every sample; with too few measured samples to fix B, their weighted
// mean. False with no measured sample.
bool firstDegreeFit(double* const coords[3], const double* held, int bw,
                    std::vector<double> fit[3]) {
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
  if (!(total > 0.0)) return false;
  const bool fitted = solve4(A, b);
  for (int d = 0; d < 3; ++d) fit[d].assign(static_cast<size_t>(n * n), 0.0);
  for (int j = 0; j < n; ++j) {
    const double theta = kPi * (2 * j + 1) / (4.0 * bw);
    for (int k = 0; k < n; ++k) {
      const int s = n * j + k;
      const double phi = kPi * k / bw;
      const double u[4] = {1.0, std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                           std::cos(theta)};
      for (int d = 0; d < 3; ++d) {
        double v = mean[d] / total;
        if (fitted) {
          v = 0.0;
          for (int r = 0; r < 4; ++r) v += b[r][d] * u[r];
        }
        fit[d][static_cast<size_t>(s)] = v;
      }
    }
  }
  return true;
}

// The finite-volume Laplace-Beltrami operator of the unit sphere on the
// grid, times the cells' areas (symmetric, positive semi-definite): the
// fluxes between a cell and its four neighbours, none through the poles.
class GridStiffness {
 public:
  explicit GridStiffness(int bw) : n_(2 * bw), area_(static_cast<size_t>(n_ * n_)) {
    const double dTheta = kPi / (2.0 * bw), dPhi = kPi / bw;
    meridian_.resize(static_cast<size_t>(n_ + 1));
    ring_.resize(static_cast<size_t>(n_));
    for (int j = 0; j <= n_; ++j)
      meridian_[static_cast<size_t>(j)] = std::sin(j * dTheta) * dPhi / dTheta;
    for (int j = 0; j < n_; ++j) {
      const double s = std::sin((j + 0.5) * dTheta);
      ring_[static_cast<size_t>(j)] = dTheta / (s * dPhi);
      for (int k = 0; k < n_; ++k) area_[static_cast<size_t>(n_ * j + k)] = s * dTheta * dPhi;
    }
  }
  // out = K f.
  void apply(const std::vector<double>& f, std::vector<double>& out) const {
    out.assign(f.size(), 0.0);
    for (int j = 0; j < n_; ++j)
      for (int k = 0; k < n_; ++k) {
        const size_t s = static_cast<size_t>(n_ * j + k);
        const size_t east = static_cast<size_t>(n_ * j + (k + 1) % n_);
        const double ringFlux = ring_[static_cast<size_t>(j)] * (f[s] - f[east]);
        out[s] += ringFlux;
        out[east] -= ringFlux;
        if (j + 1 < n_) {
          const size_t south = s + static_cast<size_t>(n_);
          const double flux = meridian_[static_cast<size_t>(j + 1)] * (f[s] - f[south]);
          out[s] += flux;
          out[south] -= flux;
        }
      }
  }
  const std::vector<double>& area() const { return area_; }
  // Diagonal of K.
  double diagonal(size_t s) const {
    const int j = static_cast<int>(s) / n_;
    return 2.0 * ring_[static_cast<size_t>(j)] + meridian_[static_cast<size_t>(j)] +
           meridian_[static_cast<size_t>(j + 1)];
  }

 private:
  int n_;
  std::vector<double> area_, meridian_, ring_;
};

// The fill samples of f that make it vary most smoothly, the others held:
// the smallest sum over the cells of |gradient of the Laplacian of f|^2
// times the cell's area (a spline of the third order, which continues a
// smooth function across a band of the grid to the fourth order in the
// band's width), by conjugate gradients on the fill samples.
void bendLeast(std::vector<double>& f, const double* held, const GridStiffness& K) {
  const size_t count = f.size();
  const std::vector<double>& area = K.area();
  std::vector<double> Kf, WKf(count);
  // The quadratic form's operator K W^-1 K W^-1 K (W the cells' areas),
  // on the fill samples.
  auto operate = [&](const std::vector<double>& x, std::vector<double>& out) {
    K.apply(x, Kf);
    for (size_t s = 0; s < count; ++s) WKf[s] = Kf[s] / area[s];
    K.apply(WKf, out);
    for (size_t s = 0; s < count; ++s) WKf[s] = out[s] / area[s];
    K.apply(WKf, out);
  };
  std::vector<double> diag(count, 0.0);
  for (size_t s = 0; s < count; ++s) {
    const double d = K.diagonal(s) / area[s];
    diag[s] = d * d * area[s] * d;
  }
  std::vector<double> r(count, 0.0), z(count, 0.0), p(count, 0.0), q(count, 0.0);
  operate(f, q);
  double rz = 0.0, rr0 = 0.0;
  for (size_t s = 0; s < count; ++s) {
    if (isHeld(held, static_cast<int>(s))) continue;
    r[s] = -q[s];
    z[s] = r[s] / diag[s];
    rz += r[s] * z[s];
    rr0 += r[s] * r[s];
  }
  p = z;
  for (size_t it = 0; it < 4 * count + 100 && rz > 0.0; ++it) {
    operate(p, q);
    double pq = 0.0;
    for (size_t s = 0; s < count; ++s)
      if (!isHeld(held, static_cast<int>(s))) pq += p[s] * q[s];
    if (!(pq > 0.0)) break;
    const double alpha = rz / pq;
    double rzNew = 0.0, rr = 0.0;
    for (size_t s = 0; s < count; ++s) {
      if (isHeld(held, static_cast<int>(s))) continue;
      f[s] += alpha * p[s];
      r[s] -= alpha * q[s];
      z[s] = r[s] / diag[s];
      rzNew += r[s] * z[s];
      rr += r[s] * r[s];
    }
    if (!(rr > 1e-24 * rr0)) break;
    const double beta = rzNew / rz;
    rz = rzNew;
    for (size_t s = 0; s < count; ++s)
      p[s] = isHeld(held, static_cast<int>(s)) ? 0.0 : z[s] + beta * p[s];
  }
}

// The first-degree fit to the measured samples, plus what they hold beyond
// it carried smoothly across the fill.
void smoothFill(double* const coords[3], const double* held, int bw) {
  std::vector<double> fit[3];
  if (!firstDegreeFit(coords, held, bw, fit)) return;
  const size_t count = fit[0].size();
  const GridStiffness K(bw);
  for (int d = 0; d < 3; ++d) {
    std::vector<double> beyond(count, 0.0);
    for (size_t s = 0; s < count; ++s)
      if (isHeld(held, static_cast<int>(s))) beyond[s] = coords[d][s] - fit[d][s];
    bendLeast(beyond, held, K);
    for (size_t s = 0; s < count; ++s)
      if (!isHeld(held, static_cast<int>(s))) coords[d][s] = fit[d][s] + beyond[s];
  }
}

}  // namespace

void fill_grid_samples(double* x, double* y, double* z, const double* held, int bw,
                       GridFillKernel kernel, double sigma) {
  const int samples = 4 * bw * bw;
  double* const coords[3] = {x, y, z};
  std::vector<double> measured[3];
  for (int d = 0; d < 3; ++d) measured[d].assign(coords[d], coords[d] + samples);
  smoothFill(coords, held, bw);
  if (kernel == GridFillKernel::Smoothest) return;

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
      f->convolve_gaussian2(sigma / step);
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
