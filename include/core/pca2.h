#ifndef GYRANT_CORE_PCA2_H
#define GYRANT_CORE_PCA2_H

// Principal-component routines on 1-based double matrices: rows 1..n hold the
// observations, columns 1..m the variables. Options are single letters, either
// case: 'R' correlation, 'V' covariance-type, 'S' raw sums of cross products.
// Eigenvector matrices hold one eigenvector per column, in the solver's order.
class pca2 {
 public:
  // "Run-time error:", the text and "Exiting to system." on standard error; exit status 1.
  [[noreturn]] static void erhand(const char* text);

  // A 1-based n x m matrix (malloc, every entry 0), freed with free_matrix_pca.
  static double** matrix_pca(int n, int m);
  // A 1-based vector of n doubles (malloc, every entry 0), freed with free_vector.
  static double* vector(int n);
  static void free_matrix_pca(double** mat, int n, int m);
  static void free_vector(double* v, int n);

  // out[j1][j2] = sum over rows of data[i][j1] data[i][j2]; data unchanged.
  static void scpcol(double** data, int n, int m, double** out);
  // Centres the data columns in place; out := their cross-product sums. Prints the means.
  static void covcol(double** data, int n, int m, double** out);
  // Standardises the data columns in place; out := the correlation matrix.
  // Prints the means and standard deviations.
  static void corcol(double** data, int n, int m, double** out);
  // As covcol / corcol, and treat the 0-based extra[0..m-1] with the same column statistics.
  static void covcol2(double** data, int n, int m, double** out, double* extra);
  static void corcol2(double** data, int n, int m, double** out, double* extra);

  // Householder reduction of symmetric a to tridiagonal (d, e); a becomes the
  // accumulated orthogonal transformation.
  static void tred2(double** a, int n, double* d, double* e);
  // QL with implicit shifts: eigenvalues into d, eigenvectors into the columns of z.
  static void tqli(double* d, double* e, int n, double** z);

  // out[1..m][1..m] := eigenvectors of the matrix chosen by option.
  static void pca_eigvecs(double** data, int n, int m, double** out, char option);
  // Full printed analysis with the correlation option (needs m >= 3).
  static void pca(double** data, int n, int m);
  // Full printed analysis with the given option; also projects extra (needs m >= 3).
  static void pca3(double** data, int n, int m, double* extra, char option);
};

#endif
