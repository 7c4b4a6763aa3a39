#ifndef GYRANT_CORE_MATRIX_H
#define GYRANT_CORE_MATRIX_H

#include <vector>

namespace Tessary {

class Quaternion;

// Dense matrix of doubles, size fixed at construction. Entry (i, j) is
// m_data[i][j]. Operations returning Matrix* or double* hand a new object or
// array to the caller (delete / delete[]); a size mismatch gives a null
// result or no change, never a message.
class Matrix {
 public:
  int m_rows = 0;
  int m_cols = 0;
  double** m_data = nullptr;

  // r x c, every entry 0.
  Matrix(int r, int c);
  // n x n outer product a b^T.
  Matrix(double* a, double* b, int n);
  Matrix(const Matrix& other);
  Matrix& operator=(const Matrix& other);
  ~Matrix() = default;

  Matrix* copy();
  // Copies the overlapping top-left block into *dst.
  void copy(Matrix*& dst);
  Matrix* transpose();
  void zeroize();
  void print();

  Matrix* operator+(Matrix& B);
  Matrix* operator-(Matrix& B);
  void operator+=(Matrix& B);
  void operator-=(Matrix& B);
  void operator*=(double s);
  // row i += s * row j
  void row_add(int i, int j, double s);
  // Divides every entry by the largest magnitude unless that is below 1e-20.
  void normalizem();
  // Divides v by its signed entry of largest magnitude (first on ties) unless it is 0.
  void normalizev(double*& v, int n);
  // Squared Euclidean distance of two n-vectors.
  double dist(double* a, double* b, int n);

  Matrix* operator*(Matrix& B);
  void multiply_matrix(Matrix& B, Matrix* C);
  double* operator*(double* x);
  void multiply_double(double* x, double* y);
  // x^T A y
  double quad(double* x, double* y);
  // This matrix times q read as a 4-vector; the zero quaternion unless 4 x 4.
  Quaternion operator*(Quaternion& q);

  // Conjugate gradients for A x = b, x holding the start value; stops after
  // maxIter iterations or when |r|^2 / |b|^2 <= tol.
  void cg(int maxIter, double tol, double* x, double* b);
  // Jacobi: this matrix becomes diagonal (eigenvalues, unsorted); returns the
  // eigenvectors as columns. Null if not square.
  Matrix* eigen();
  // Gauss-Jordan with partial pivoting; null if not square or singular.
  Matrix* inverse();
  // B with B B^T = A for symmetric positive semi-definite A (eigenvalues down
  // to -1e-10 count as 0); null otherwise.
  Matrix* square_root();
  // Power iteration; the dominant eigenvector scaled to a largest entry of 1.
  // Null if not square or when the iteration does not settle.
  double* max_eigen(double* start, double tol);
  // Inverse iteration about `shift`; null when A - shift I is singular or the
  // iteration does not settle.
  double* near_eigen(double* start, double shift, double tol);
  // Reduces this matrix in place and reads a null vector off it; null if
  // there is none within tolerance or the matrix is not square.
  double* trival();

 private:
  std::vector<double> storage_;
  std::vector<double*> rows_;

  void bindRows();
};

}  // namespace Tessary

#endif
