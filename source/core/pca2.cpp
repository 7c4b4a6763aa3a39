/*
 * Runs principal component analysis on n rows by m columns, indexed from 1, while the optional
 * extra row is indexed from 0. The data is reduced to a symmetric m by m matrix (correlations,
 * covariances or plain cross products, chosen by option), which tred2 and tqli turn into
 * eigenvectors in place. The printing path then replaces the rows of data with their projections.
 * Bad options and failed allocations end the run through refuseInput.
 */
#include "core/pca2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/RunEnd.h"
#include "core/SymmetricEigen.h"

namespace {

// letter must be upper case: 'V' then matches 'v' as well.
bool isOption(char option, char letter) {
  return option == letter || option == letter + ('a' - 'A');
}

[[noreturn]] void badOption(char option) {
  std::printf("Option: %c\n", option);
  Tessary::refuseInput(
      "For option, please type R, V, or S\n(upper or lower case).\nExiting to system.\n");
}

// Column means; an empty data set has mean 0 rather than 0/0.
void columnMeans(double** data, int n, int m, double* mean) {
  for (int j = 1; j <= m; ++j) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += data[i][j];
    mean[j] = n > 0 ? s / n : 0.0;
  }
  std::printf("\nMeans of column vectors:\n");
  for (int j = 1; j <= m; ++j) std::printf("%7.1f", mean[j]);
  std::printf("\n");
}

// Fills the upper triangle and mirrors it, so out is exactly symmetric. The sums are not divided
// by n.
void crossProducts(double** data, int n, int m, double** out) {
  for (int j1 = 1; j1 <= m; ++j1) {
    for (int j2 = j1; j2 <= m; ++j2) {
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += data[i][j1] * data[i][j2];
      out[j1][j2] = s;
      out[j2][j1] = s;
    }
  }
}

// Shifts data in place, and extra by the same means without counting it in them. A column 1, 2, 3
// becomes -1, 0, 1 and its diagonal entry in out is 2, not the variance 2/3, so eigenvalues are n
// times those of the covariance matrix.
void centre(double** data, int n, int m, double** out, double* extra) {
  double* mean = pca2::vector(m);
  columnMeans(data, n, m, mean);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) data[i][j] -= mean[j];
  if (extra)
    for (int j = 1; j <= m; ++j) extra[j - 1] -= mean[j];
  crossProducts(data, n, m, out);
  pca2::free_vector(mean, m);
}

void standardise(double** data, int n, int m, double** out, double* extra) {
  double* mean = pca2::vector(m);
  double* sd = pca2::vector(m);
  columnMeans(data, n, m, mean);
  for (int j = 1; j <= m; ++j) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += (data[i][j] - mean[j]) * (data[i][j] - mean[j]);
    sd[j] = n > 0 ? std::sqrt(s / n) : 0.0;
    // A (nearly) constant column would divide by zero.
    if (sd[j] <= 0.005) sd[j] = 1.0;
  }
  std::printf("\nStandard deviations of columns:\n");
  for (int j = 1; j <= m; ++j) std::printf("%7.1f", sd[j]);
  std::printf("\n");

  // With sqrt(n) in the divisor, the plain cross products below are correlations. A column 1, 3
  // has mean 2 and deviation 1, becomes -0.707, 0.707, and its squares add up to 1.
  const double root = std::sqrt(static_cast<double>(n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) data[i][j] = (data[i][j] - mean[j]) / (root * sd[j]);
  if (extra)
    for (int j = 1; j <= m; ++j) extra[j - 1] = (extra[j - 1] - mean[j]) / (root * sd[j]);

  for (int j1 = 1; j1 <= m; ++j1) {
    // Set outright, so a constant column also gets 1 although its scaled entries are about 0.
    out[j1][j1] = 1.0;
    for (int j2 = j1 + 1; j2 <= m; ++j2) {
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += data[i][j1] * data[i][j2];
      out[j1][j2] = s;
      out[j2][j1] = s;
    }
  }
  pca2::free_vector(sd, m);
  pca2::free_vector(mean, m);
}

// The printed analysis shared by pca and pca3; extra may be null.
void printedAnalysis(double** data, int n, int m, double* extra, char option, const char* caller) {
  std::printf("No. of rows: %d, no. of columns: %d.\n", n, m);
  // The report shows the last three eigenvectors.
  if (m < 3) {
    char text[64];
    std::snprintf(text, sizeof text, "Fewer than three columns in %s().", caller);
    pca2::erhand(text);
  }
  double** symmat = pca2::matrix_pca(m, m);
  if (isOption(option, 'V')) {
    std::printf("Analysis of variances-covariances chosen.\n");
    centre(data, n, m, symmat, extra);
  } else if (isOption(option, 'S')) {
    std::printf("Analysis of sums-of-squares-cross-products");
    std::printf(" matrix_pca chosen.\n");
    crossProducts(data, n, m, symmat);
  } else if (isOption(option, 'R')) {
    std::printf("Analysis of correlations chosen.\n");
    standardise(data, n, m, symmat, extra);
  } else {
    badOption(option);
  }

  // The solver overwrites symmat with eigenvectors, and the column projections at the end still
  // need the original matrix.
  double** kept = pca2::matrix_pca(m, m);
  for (int j1 = 1; j1 <= m; ++j1)
    for (int j2 = 1; j2 <= m; ++j2) kept[j1][j2] = symmat[j1][j2];

  double* evals = pca2::vector(m);
  double* interm = pca2::vector(m);
  pca2::tred2(symmat, m, evals, interm);
  pca2::tqli(evals, interm, m, symmat);

  std::printf("\nEigenvalues:\n");
  // Column m is taken as the first component. Nothing here sorts, so the order rests on the
  // solver.
  for (int j = m; j >= 1; --j) std::printf("%18.5f\n", evals[j]);
  std::printf("\n(Eigenvalues should be strictly positive; limited\n");
  std::printf("precision machine arithmetic may affect this.\n");
  std::printf("Eigenvalues are often expressed as cumulative\n");
  std::printf("percentages, representing the 'percentage variance\n");
  std::printf("explained' by the associated axis or principal component.)\n");
  std::printf("\nEigenvectors:\n");
  std::printf("(First three; their definition in terms of original vbes.)\n");
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= 3; ++k) std::printf("%12.4f", symmat[j][m - k + 1]);
    std::printf("\n");
  }

  // Component k of a projected row uses eigenvector column m - k + 1.
  for (int i = 1; i <= n; ++i) {
    // The row is copied first, since data[i][k] is overwritten while later components still need
    // the old values. With m = 4, component 1 uses column 4 and component 3 uses column 2.
    for (int j = 1; j <= m; ++j) interm[j] = data[i][j];
    for (int k = 1; k <= m; ++k) {
      double s = 0.0;
      for (int l = 1; l <= m; ++l) s += interm[l] * symmat[l][m - k + 1];
      data[i][k] = s;
    }
  }
  if (extra) {
    for (int j = 1; j <= m; ++j) interm[j] = extra[j - 1];
    for (int k = 1; k <= m; ++k) {
      double s = 0.0;
      for (int l = 1; l <= m; ++l) s += interm[l] * symmat[l][m - k + 1];
      extra[k - 1] = s;
    }
  }
  std::printf("\nProjections of row-points all prin. comps.:\n");
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= m; ++k) std::printf("%12.4f", data[i][k]);
    std::printf("\n");
  }

  std::printf("\nProjections of column-points on first 3 prin. comps.:\n");
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= 3; ++k) {
      double v = 0.0;
      // kept times an eigenvector is the eigenvalue times that vector, so dividing by sqrt(ev)
      // leaves sqrt(ev) times the entry: ev = 4 and entry 0.5 give 2 / 2 = 1. Eigenvalues up to
      // 0.0005, negative ones included, yield 0 instead of a huge or undefined quotient.
      for (int l = 1; l <= m; ++l) v += kept[j][l] * symmat[l][m - k + 1];
      const double ev = evals[m - k + 1];
      v = ev > 0.0005 ? v / std::sqrt(ev) : 0.0;
      std::printf("%12.4f", v);
    }
    std::printf("\n");
  }

  pca2::free_vector(interm, m);
  pca2::free_vector(evals, m);
  pca2::free_matrix_pca(kept, m, m);
  pca2::free_matrix_pca(symmat, m, m);
}

}  // namespace

// Doesn't return: refuseInput ends the run, so callers of the allocators need no path for a null
// result.
void pca2::erhand(const char* text) {
  Tessary::refuseInput("Run-time error:\n%s\nExiting to system.\n", text);
}

// Element 0 is allocated and unused so that 1-based indexing needs no pointer
// offset before the start of the block.
double** pca2::matrix_pca(int n, int m) {
  if (n < 0 || m < 0) erhand("Allocation failure 1 in matrix_pca().");
  double** mat = static_cast<double**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(double*)));
  if (!mat) erhand("Allocation failure 1 in matrix_pca().");
  for (int i = 1; i <= n; ++i) {
    mat[i] = static_cast<double*>(std::calloc(static_cast<size_t>(m) + 1, sizeof(double)));
    if (!mat[i]) erhand("Allocation failure 2 in matrix_pca().");
  }
  return mat;
}

double* pca2::vector(int n) {
  if (n < 0) erhand("Allocation failure in vector().");
  double* v = static_cast<double*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(double)));
  if (!v) erhand("Allocation failure in vector().");
  return v;
}

// n must be the row count given to matrix_pca, since it decides how many rows are freed.
void pca2::free_matrix_pca(double** mat, int n, int /*m*/) {
  if (!mat) return;
  for (int i = n; i >= 1; --i) std::free(mat[i]);
  std::free(mat);
}

void pca2::free_vector(double* v, int /*n*/) { std::free(v); }

void pca2::scpcol(double** data, int n, int m, double** out) { crossProducts(data, n, m, out); }

// data comes back centred; corcol likewise leaves it standardised and divided by sqrt(n).
void pca2::covcol(double** data, int n, int m, double** out) { centre(data, n, m, out, nullptr); }

void pca2::corcol(double** data, int n, int m, double** out) {
  standardise(data, n, m, out, nullptr);
}

void pca2::covcol2(double** data, int n, int m, double** out, double* extra) {
  centre(data, n, m, out, extra);
}

void pca2::corcol2(double** data, int n, int m, double** out, double* extra) {
  standardise(data, n, m, out, extra);
}

void pca2::tred2(double** a, int n, double* d, double* e) {
  symmetric_eigen::householderTridiagonal(a, n, d, e);
}

// Must follow tred2 on the same arrays. The callers then read eigenvalues from d and eigenvectors
// from the columns of z.
void pca2::tqli(double* d, double* e, int n, double** z) {
  symmetric_eigen::qlImplicitShifts(d, e, n, z);
}

// Column j of out belongs to the solver's eigenvalue j, not reversed as in the printed report. R
// and V change data as a side effect, S doesn't.
void pca2::pca_eigvecs(double** data, int n, int m, double** out, char option) {
  std::printf("No. of rows: %d, no. of columns: %d.\n", n, m);
  double** symmat = matrix_pca(m, m);
  if (isOption(option, 'V')) {
    covcol(data, n, m, symmat);
  } else if (isOption(option, 'R')) {
    corcol(data, n, m, symmat);
  } else if (isOption(option, 'S')) {
    crossProducts(data, n, m, symmat);
  } else {
    badOption(option);
  }
  double* evals = vector(m);
  double* interm = vector(m);
  tred2(symmat, m, evals, interm);
  tqli(evals, interm, m, symmat);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) out[i][j] = symmat[i][j];
  free_vector(interm, m);
  free_vector(evals, m);
  free_matrix_pca(symmat, m, m);
}

void pca2::pca(double** data, int n, int m) { printedAnalysis(data, n, m, nullptr, 'R', "pca"); }

// A non-null extra holds m values and is replaced by its projection on the same axes.
void pca2::pca3(double** data, int n, int m, double* extra, char option) {
  printedAnalysis(data, n, m, extra, option, "pca3");
}
