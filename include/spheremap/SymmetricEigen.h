#ifndef GYRANT_SPHEREMAP_SYMMETRICEIGEN_H
#define GYRANT_SPHEREMAP_SYMMETRICEIGEN_H

// Eigenvalues and eigenvectors of a small symmetric matrix by cyclic Jacobi
// sweeps: a becomes diagonal (the eigenvalues, unsorted) and v holds the
// eigenvectors as columns. The sweeps end when the squares off the diagonal
// sum to at most `tolerance` times all the squares (the default: exact to
// rounding); a smooth function of the matrix wherever its eigenvalues are
// apart.
//
//   double a[3][3] = {...}, v[3][3];
//   symmetricEigen(a, v);   // a[k][k] with column k of v

#include <cmath>

namespace Tessary {

template <int N>
void symmetricEigen(double (&a)[N][N], double (&v)[N][N], double tolerance = 1e-30) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) {
        all += a[i][j] * a[i][j];
        if (i != j) off += a[i][j] * a[i][j];
      }
    if (!(off > tolerance * all)) return;
    for (int p = 0; p < N - 1; ++p)
      for (int q = p + 1; q < N; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < N; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < N; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < N; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
}

}  // namespace Tessary

#endif
