#include "harmonics/GridFill.h"

#include <algorithm>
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
  std::copy(z.begin(), z.end(), p.begin());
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

// The direction of transform-grid sample s (row 0 next to z = +1).
std::array<double, 3> gridDirection(int s, int bw) {
  const int n = 2 * bw;
  const double theta = kPi * (2 * (s / n) + 1) / (4.0 * bw), phi = kPi * (s % n) / bw;
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

double dot3(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Solves the symmetric system A X = B (A n x n, B n x m, row-major) by
// Gaussian elimination with partial pivoting; false when A is singular (a
// pivot below 1e-12 of the largest diagonal entry).
bool solveSystem(std::vector<double> A, std::vector<double>& B, int n, int m) {
  double scale = 0.0;
  for (int i = 0; i < n; ++i)
    scale = std::fmax(scale, std::fabs(A[static_cast<size_t>(i * n + i)]));
  auto a = [&](int r, int c) -> double& { return A[static_cast<size_t>(r * n + c)]; };
  auto b = [&](int r, int c) -> double& { return B[static_cast<size_t>(r * m + c)]; };
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a(r, col)) > std::fabs(a(pivot, col))) pivot = r;
    if (!(std::fabs(a(pivot, col)) > 1e-12 * scale)) return false;
    for (int c = 0; c < n; ++c) std::swap(a(col, c), a(pivot, c));
    for (int c = 0; c < m; ++c) std::swap(b(col, c), b(pivot, c));
    for (int r = col + 1; r < n; ++r) {
      const double f = a(r, col) / a(col, col);
      for (int c = col; c < n; ++c) a(r, c) -= f * a(col, c);
      for (int c = 0; c < m; ++c) b(r, c) -= f * b(col, c);
    }
  }
  for (int row = n - 1; row >= 0; --row)
    for (int c = 0; c < m; ++c) {
      for (int k = row + 1; k < n; ++k) b(row, c) -= a(row, k) * b(k, c);
      b(row, c) /= a(row, row);
    }
  return true;
}

// The unit eigenvector of the least eigenvalue of the symmetric n x n matrix
// M (row-major), by cyclic Jacobi rotations.
std::vector<double> leastEigenvector(std::vector<double> M, int n) {
  std::vector<double> V(static_cast<size_t>(n * n), 0.0);
  auto m = [&](int r, int c) -> double& { return M[static_cast<size_t>(r * n + c)]; };
  auto v = [&](int r, int c) -> double& { return V[static_cast<size_t>(r * n + c)]; };
  for (int i = 0; i < n; ++i) v(i, i) = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, total = 0.0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) (r == c ? total : off) += m(r, c) * m(r, c);
    if (!(off > 1e-30 * (off + total))) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (m(p, q) == 0.0) continue;
        const double theta = 0.5 * (m(q, q) - m(p, p)) / m(p, q);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double kp = m(k, p), kq = m(k, q);
          m(k, p) = c * kp - s * kq;
          m(k, q) = s * kp + c * kq;
        }
        for (int k = 0; k < n; ++k) {
          const double pk = m(p, k), qk = m(q, k);
          m(p, k) = c * pk - s * qk;
          m(q, k) = s * pk + c * qk;
        }
        for (int k = 0; k < n; ++k) {
          const double kp = v(k, p), kq = v(k, q);
          v(k, p) = c * kp - s * kq;
          v(k, q) = s * kp + c * kq;
        }
      }
  }
  int least = 0;
  for (int i = 1; i < n; ++i)
    if (m(i, i) < m(least, least)) least = i;
  std::vector<double> out(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) out[static_cast<size_t>(k)] = v(k, least);
  return out;
}

// How far, relative to their distance, the measured samples may lie off the
// grid's rays from one centre and still count as sampled along them: far
// above the sampling's own interpolation and the written digits, far below
// a shape mapped otherwise (a linearly mapped ellipsoid's samples lie a
// tenth of their distance and more off its rays).
constexpr double kRayTolerance = 1e-2;

// Samples taken along the grid's rays from one centre o (as a star map
// gives them) are filled along their rays: to the quadric surface that best
// fits the measured samples, plus the smoothest continuation of the measured
// samples' offsets from it along theirs. An ellipsoid in any pose, sampled
// from any point inside it, is a quadric: the fill then ends on it.
struct RayModel {
  std::array<double, 3> o{};             // the rays' centre
  double scale = 1.0;                    // the samples' RMS distance from it
  std::vector<std::array<double, 3>> u;  // each sample's direction
  std::vector<double> hit;               // where its ray meets the quadric, in scale
};

// The ray model of the measured samples; false when they do not lie along
// rays from one centre, are too few, or some ray misses the quadric.
bool rayModel(double* const coords[3], const double* held, int bw, RayModel& model) {
  const int count = 4 * bw * bw;
  std::vector<std::array<double, 3>> u(static_cast<size_t>(count));
  std::vector<double> w(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) {
    u[static_cast<size_t>(s)] = gridDirection(s, bw);
    w[static_cast<size_t>(s)] =
        std::sqrt(1.0 - u[static_cast<size_t>(s)][2] * u[static_cast<size_t>(s)][2]);
  }
  auto point = [&](int s) {
    return std::array<double, 3>{coords[0][s], coords[1][s], coords[2][s]};
  };
  // The centre nearest every measured sample's ray, in least squares.
  std::vector<double> P(9, 0.0), Pp(3, 0.0);
  int measured = 0;
  for (int s = 0; s < count; ++s) {
    if (!isHeld(held, s)) continue;
    ++measured;
    const std::array<double, 3>& d = u[static_cast<size_t>(s)];
    const std::array<double, 3> p = point(s);
    const double ws = w[static_cast<size_t>(s)];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const double proj =
            (r == c ? 1.0 : 0.0) - d[static_cast<size_t>(r)] * d[static_cast<size_t>(c)];
        P[static_cast<size_t>(3 * r + c)] += ws * proj;
        Pp[static_cast<size_t>(r)] += ws * proj * p[static_cast<size_t>(c)];
      }
  }
  // Ten coefficients need at least as many samples, and a fill to make.
  if (measured < 10 || measured == count) return false;
  if (!solveSystem(P, Pp, 3, 1)) return false;
  const std::array<double, 3> o = {Pp[0], Pp[1], Pp[2]};
  double off = 0.0, along = 0.0, weight = 0.0;
  for (int s = 0; s < count; ++s) {
    if (!isHeld(held, s)) continue;
    std::array<double, 3> q = point(s);
    for (int d = 0; d < 3; ++d) q[static_cast<size_t>(d)] -= o[static_cast<size_t>(d)];
    const double t = dot3(q, u[static_cast<size_t>(s)]);
    if (!(t > 0.0)) return false;
    const double ws = w[static_cast<size_t>(s)];
    off += ws * (dot3(q, q) - t * t);
    along += ws * t * t;
    weight += ws;
  }
  if (!(off <= kRayTolerance * kRayTolerance * along)) return false;
  const double scale = std::sqrt(along / weight);

  // The quadric y^T A y + 2 b.y + c = 0 (y = (x - o) / scale) with the
  // least weighted sum of squares over the measured samples, A of unit
  // Frobenius norm: the same surface whatever the pose and the unit.
  // Coefficients: A11, A22, A33, A12, A13, A23, b1, b2, b3, c.
  std::vector<double> S(100, 0.0);
  for (int s = 0; s < count; ++s) {
    if (!isHeld(held, s)) continue;
    std::array<double, 3> y = point(s);
    for (int d = 0; d < 3; ++d)
      y[static_cast<size_t>(d)] = (y[static_cast<size_t>(d)] - o[static_cast<size_t>(d)]) / scale;
    const double m[10] = {
        y[0] * y[0],     y[1] * y[1], y[2] * y[2], 2 * y[0] * y[1], 2 * y[0] * y[2],
        2 * y[1] * y[2], 2 * y[0],    2 * y[1],    2 * y[2],        1.0};
    const double ws = w[static_cast<size_t>(s)];
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c) S[static_cast<size_t>(10 * r + c)] += ws * m[r] * m[c];
  }
  // The linear part that fits best for given quadratic part: l = -S11^-1 S12 a.
  std::vector<double> S11(16), S12(24);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      S11[static_cast<size_t>(4 * r + c)] = S[static_cast<size_t>(10 * (6 + r) + 6 + c)];
    for (int c = 0; c < 6; ++c)
      S12[static_cast<size_t>(6 * r + c)] = S[static_cast<size_t>(10 * (6 + r) + c)];
  }
  std::vector<double> L = S12;
  if (!solveSystem(S11, L, 4, 6)) return false;
  // The reduced form over the quadratic part, in coordinates where the
  // constraint is the unit sphere (the off-diagonal entries count twice).
  const double norm[6] = {1, 1, 1, std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0)};
  std::vector<double> M(36);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      double v = S[static_cast<size_t>(10 * r + c)];
      for (int k = 0; k < 4; ++k)
        v -= S12[static_cast<size_t>(6 * k + r)] * L[static_cast<size_t>(6 * k + c)];
      M[static_cast<size_t>(6 * r + c)] = v / (norm[r] * norm[c]);
    }
  const std::vector<double> z = leastEigenvector(M, 6);
  double q[10];
  for (int r = 0; r < 6; ++r) q[r] = z[static_cast<size_t>(r)] / norm[r];
  for (int k = 0; k < 4; ++k) {
    q[6 + k] = 0.0;
    for (int c = 0; c < 6; ++c) q[6 + k] -= L[static_cast<size_t>(6 * k + c)] * q[c];
  }
  // The centre inside: the quadric negative there.
  if (!std::isfinite(q[9]) || q[9] == 0.0) return false;
  if (q[9] > 0.0)
    for (double& c : q) c = -c;

  // Where each ray first meets the quadric, in units of scale.
  std::vector<double> hit(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) {
    const std::array<double, 3>& d = u[static_cast<size_t>(s)];
    const double a2 = q[0] * d[0] * d[0] + q[1] * d[1] * d[1] + q[2] * d[2] * d[2] +
                      2 * (q[3] * d[0] * d[1] + q[4] * d[0] * d[2] + q[5] * d[1] * d[2]);
    const double a1 = q[6] * d[0] + q[7] * d[1] + q[8] * d[2];
    const double disc = a1 * a1 - a2 * q[9];
    if (!(disc >= 0.0)) return false;
    const double den = a1 + std::sqrt(disc);
    if (!(den > 0.0)) return false;
    hit[static_cast<size_t>(s)] = -q[9] / den;
  }
  model.o = o;
  model.scale = scale;
  model.u = std::move(u);
  model.hit = std::move(hit);
  return true;
}

// The first-degree fit to the measured samples, plus what they hold beyond
// it carried smoothly across the fill.
void smoothFill(double* const coords[3], const double* held, int bw) {
  const GridStiffness K(bw);
  RayModel ray;
  if (rayModel(coords, held, bw, ray)) {
    // The measured samples' offsets along their rays, carried across the fill.
    const size_t count = ray.hit.size();
    std::vector<double> beyond(count, 0.0);
    for (size_t s = 0; s < count; ++s) {
      if (!isHeld(held, static_cast<int>(s))) continue;
      double along = 0.0;
      for (size_t d = 0; d < 3; ++d) along += (coords[d][s] - ray.o[d]) * ray.u[s][d];
      beyond[s] = along / ray.scale - ray.hit[s];
    }
    bendLeast(beyond, held, K);
    for (size_t s = 0; s < count; ++s) {
      if (isHeld(held, static_cast<int>(s))) continue;
      const double r = ray.scale * (ray.hit[s] + beyond[s]);
      for (size_t d = 0; d < 3; ++d) coords[d][s] = ray.o[d] + r * ray.u[s][d];
    }
    return;
  }
  std::vector<double> fit[3];
  if (!firstDegreeFit(coords, held, bw, fit)) return;
  const size_t count = fit[0].size();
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
