#ifndef GYRANT_CORE_SYMMETRICEIGEN_H
#define GYRANT_CORE_SYMMETRICEIGEN_H

// Eigenvalues and eigenvectors of a real symmetric matrix, 1-based: the
// Householder reduction to tridiagonal form, then QL with implicit shifts.
// `Matrix` is anything indexed as a[i][j] for 1 <= i, j <= n: a double**
// of any size, or a fixed array whose size the compiler then knows.

#include <cmath>

#include "core/pca2.h"

namespace symmetric_eigen {

// At most this many QL sweeps for one eigenvalue.
constexpr int kMaxQlSweeps = 3000;

// Symmetric a becomes the accumulated orthogonal transformation; d, e the
// diagonal and the subdiagonal (e[2..n]) of the tridiagonal form.
template <typename Matrix>
inline void householderTridiagonal(Matrix& a, int n, double* d, double* e) {
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 1) {
      double scale = 0.0;
      for (int k = 1; k <= l; ++k) scale += std::fabs(a[i][k]);
      if (scale == 0.0) {
        e[i] = a[i][l];
      } else {
        for (int k = 1; k <= l; ++k) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        double g = f > 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          a[j][i] = a[i][j] / h;
          g = 0.0;
          for (int k = 1; k <= j; ++k) g += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; ++k) g += a[k][j] * a[i][k];
          e[j] = g / h;
          f += e[j] * a[i][j];
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a[i][j];
          e[j] = g = e[j] - hh * f;
          for (int k = 1; k <= j; ++k) a[j][k] -= (f * e[k] + g * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    d[i] = h;
  }
  if (n >= 1) {
    d[1] = 0.0;
    e[1] = 0.0;
  }
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d[i] != 0.0) {
      for (int j = 1; j <= l; ++j) {
        double g = 0.0;
        for (int k = 1; k <= l; ++k) g += a[i][k] * a[k][j];
        for (int k = 1; k <= l; ++k) a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1.0;
    for (int j = 1; j <= l; ++j) a[j][i] = a[i][j] = 0.0;
  }
}

// The eigenvalues of the tridiagonal (d, e) into d, and z, the
// transformation of householderTridiagonal, into the eigenvectors (its
// columns). A matrix that does not converge ends the run (pca2::erhand).
template <typename Matrix>
inline void qlImplicitShifts(double* d, double* e, int n, Matrix& z) {
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  if (n >= 1) e[n] = 0.0;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    do {
      for (m = l; m <= n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m != l) {
        if (iter++ == kMaxQlSweeps) pca2::erhand("No convergence in TLQI.");
        double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
        double r = std::sqrt(g * g + 1.0);
        g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
        double s = 1.0, c = 1.0, p = 0.0;
        int i;
        for (i = m - 1; i >= l; --i) {
          double f = s * e[i];
          const double b = c * e[i];
          if (f == 0.0 && g == 0.0) {
            // Both rotation entries vanished: the rest of the sweep would be
            // 0/0; deflate here instead.
            d[i + 1] -= p;
            e[m] = 0.0;
            break;
          }
          if (std::fabs(f) >= std::fabs(g)) {
            c = g / f;
            r = std::sqrt(c * c + 1.0);
            e[i + 1] = f * r;
            s = 1.0 / r;
            c *= s;
          } else {
            s = f / g;
            r = std::sqrt(s * s + 1.0);
            e[i + 1] = g * r;
            c = 1.0 / r;
            s *= c;
          }
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2.0 * c * b;
          p = s * r;
          d[i + 1] = g + p;
          g = c * r - b;
          for (int k = 1; k <= n; ++k) {
            f = z[k][i + 1];
            z[k][i + 1] = s * z[k][i] + c * f;
            z[k][i] = c * z[k][i] - s * f;
          }
        }
        if (i >= l) continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0.0;
      }
    } while (m != l);
  }
}

}  // namespace symmetric_eigen

#endif  // GYRANT_CORE_SYMMETRICEIGEN_H
