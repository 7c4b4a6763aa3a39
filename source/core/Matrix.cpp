/*
 * Dense matrix of doubles with arithmetic, a conjugate gradient solver, inversion and several
 * eigenvector routines. Elements are reached through the row pointers in m_data, which point into
 * one contiguous block owned by the object. Results returned by pointer are newly allocated and
 * belong to the caller; a null result reports unsuitable shapes or a failed computation. Most
 * operations leave their operands alone, but eigen and trival work in place and destroy the
 * contents, so square_root runs eigen on a copy. near_eigen builds on inverse and max_eigen.
 */
#include "core/Matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/Contract.h"

namespace Tessary {

namespace {

// Power iteration stops here when it has not settled: a matrix without a
// single dominant eigenvalue would otherwise loop for ever.
constexpr int kMaxPowerIterations = 100000;

// Jacobi rotations normally stop far below this; the cap only ends the loop
// when rounding keeps an off-diagonal entry above the threshold.
int maxJacobiRotations(int n) { return 1000 * n * n + 10000; }

// The signed entry of largest magnitude, the first one on ties.
double largestSigned(const double* v, int n) {
  double best = 0.0;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(v[i]) > std::fabs(best)) best = v[i];
  }
  return best;
}

}  // namespace

Matrix::Matrix(int r, int c) : m_rows(r), m_cols(c) {
  // A negative size would turn into a huge size_t in the product below.
  GYRANT_CHECK(r >= 0 && c >= 0);
  storage_.assign(static_cast<size_t>(r) * static_cast<size_t>(c), 0.0);
  bindRows();
}

// Outer product: entry (i, j) is a[i] * b[j], so both arrays need n entries.
Matrix::Matrix(double* a, double* b, int n) : Matrix(n, n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m_data[i][j] = a[i] * b[j];
}

Matrix::Matrix(const Matrix& other)
    : m_rows(other.m_rows), m_cols(other.m_cols), storage_(other.storage_) {
  bindRows();
  // Rows reached through m_data are the truth (a caller may have swapped row pointers).
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] = other.m_data[i][j];
}

// The temporary puts the rows in storage in the order other shows them, even if its row pointers
// were swapped. bindRows must come last, since it uses the new sizes and the moved storage. Row
// pointers taken from this matrix earlier are invalid afterwards.
Matrix& Matrix::operator=(const Matrix& other) {
  if (this != &other) {
    Matrix tmp(other);
    m_rows = tmp.m_rows;
    m_cols = tmp.m_cols;
    storage_ = std::move(tmp.storage_);
    bindRows();
  }
  return *this;
}

// Must run whenever storage_ or the sizes change, because the row pointers and m_data would
// otherwise refer to old memory. It also puts swapped row pointers back in storage order.
void Matrix::bindRows() {
  rows_.assign(static_cast<size_t>(m_rows), nullptr);
  for (int i = 0; i < m_rows; ++i) rows_[i] = storage_.data() + static_cast<size_t>(i) * m_cols;
  m_data = rows_.data();
}

Matrix* Matrix::copy() { return new Matrix(*this); }

// Copies only the overlapping top-left part and never resizes dst: a 3x3 matrix copied into a 2x5
// one fills two rows of three and leaves the other columns as they were.
void Matrix::copy(Matrix*& dst) {
  if (!dst) return;
  int rows = std::min(m_rows, dst->m_rows);
  int cols = std::min(m_cols, dst->m_cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) dst->m_data[i][j] = m_data[i][j];
}

Matrix* Matrix::transpose() {
  Matrix* t = new Matrix(m_cols, m_rows);
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) t->m_data[j][i] = m_data[i][j];
  return t;
}

void Matrix::zeroize() {
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] = 0.0;
}

void Matrix::print() {
  std::printf("m_rows = %i m_cols = %i\n", m_rows, m_cols);
  for (int i = 0; i < m_rows; ++i) {
    for (int j = 0; j < m_cols; ++j) std::printf("%3.3g  ", m_data[i][j]);
    std::printf("\n");
  }
}

Matrix* Matrix::operator+(Matrix& B) {
  // Tested here as well as in +=, which silently does nothing on a mismatch; the caller would get
  // a plain copy instead of null.
  if (m_rows != B.m_rows || m_cols != B.m_cols) return nullptr;
  Matrix* s = copy();
  *s += B;
  return s;
}

Matrix* Matrix::operator-(Matrix& B) {
  if (m_rows != B.m_rows || m_cols != B.m_cols) return nullptr;
  Matrix* s = copy();
  *s -= B;
  return s;
}

void Matrix::operator+=(Matrix& B) {
  if (m_rows != B.m_rows || m_cols != B.m_cols) return;
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] += B.m_data[i][j];
}

void Matrix::operator-=(Matrix& B) {
  if (m_rows != B.m_rows || m_cols != B.m_cols) return;
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] -= B.m_data[i][j];
}

void Matrix::operator*=(double s) {
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] *= s;
}

// Adding a row to itself is allowed and scales it by 1 + s.
void Matrix::row_add(int i, int j, double s) {
  GYRANT_CHECK(0 <= i && i < m_rows && 0 <= j && j < m_rows);
  for (int k = 0; k < m_cols; ++k) m_data[i][k] += s * m_data[j][k];
}

void Matrix::normalizem() {
  double biggest = 0.0;
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) biggest = std::max(biggest, std::fabs(m_data[i][j]));
  // A matrix with no entry of at least 1e-20 in magnitude is left unscaled, which avoids dividing
  // by zero.
  if (!(biggest >= 1e-20)) return;
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j) m_data[i][j] /= biggest;
}

// Divides by the signed entry, so the largest one becomes +1 and v and -v give the same result:
// {1, -4, 2} becomes {-0.25, 1, -0.5}. max_eigen depends on this. An all-zero vector is left
// unchanged.
void Matrix::normalizev(double*& v, int n) {
  double d = largestSigned(v, n);
  if (d == 0.0) return;
  for (int i = 0; i < n; ++i) v[i] /= d;
}

// This is the squared distance, with no root taken; tolerances compared with it are squared too.
double Matrix::dist(double* a, double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

Matrix* Matrix::operator*(Matrix& B) {
  if (m_cols != B.m_rows) return nullptr;
  Matrix* c = new Matrix(m_rows, B.m_cols);
  multiply_matrix(B, c);
  return c;
}

void Matrix::multiply_matrix(Matrix& B, Matrix* C) {
  if (m_cols != B.m_rows || C->m_rows != m_rows || C->m_cols != B.m_cols) return;
  // C may be this matrix or B: form the product aside first.
  Matrix product(m_rows, B.m_cols);
  // The sums build up in place, relying on product starting at zero. Keeping j innermost walks
  // both B and the result along their rows.
  for (int i = 0; i < m_rows; ++i) {
    const double* a = m_data[i];
    double* out = product.m_data[i];
    for (int k = 0; k < m_cols; ++k) {
      const double aik = a[k];
      const double* b = B.m_data[k];
      for (int j = 0; j < B.m_cols; ++j) out[j] += aik * b[j];
    }
  }
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < B.m_cols; ++j) C->m_data[i][j] = product.m_data[i][j];
}

// The caller frees the result with delete[]. x must hold m_cols entries.
double* Matrix::operator*(double* x) {
  double* y = new double[m_rows > 0 ? m_rows : 1];
  multiply_double(x, y);
  return y;
}

// y must not overlap x, because y[i] is written while later rows still need all of x.
void Matrix::multiply_double(double* x, double* y) {
  for (int i = 0; i < m_rows; ++i) {
    double s = 0.0;
    for (int j = 0; j < m_cols; ++j) s += m_data[i][j] * x[j];
    y[i] = s;
  }
}

// Computes x^T A y row by row without a temporary vector; x has m_rows entries and y has m_cols.
double Matrix::quad(double* x, double* y) {
  double s = 0.0;
  for (int i = 0; i < m_rows; ++i) {
    double row = 0.0;
    for (int j = 0; j < m_cols; ++j) row += m_data[i][j] * y[j];
    s += x[i] * row;
  }
  return s;
}

// Solves A x = b by conjugate gradients, which assumes a symmetric positive definite matrix. x is
// the starting guess on entry and is improved in place. No status is returned, so running out of
// iterations looks the same as converging.
void Matrix::cg(int maxIter, double tol, double* x, double* b) {
  // A x needs as many rows as x has entries.
  if (m_rows != m_cols) return;
  const int n = m_cols;
  std::vector<double> r(n), p(n), q(n);
  multiply_double(x, q.data());
  double bb = 0.0;
  for (int i = 0; i < n; ++i) {
    r[i] = b[i] - q[i];
    p[i] = r[i];
    bb += b[i] * b[i];
  }
  if (maxIter < 1 || tol >= 1.0) return;

  for (int iter = 0; iter < maxIter; ++iter) {
    multiply_double(p.data(), q.data());
    double rr = 0.0, pq = 0.0;
    for (int i = 0; i < n; ++i) {
      rr += r[i] * r[i];
      pq += p[i] * q[i];
    }
    // Already at the solution, or no curvature along p: a step would be 0/0.
    if (rr == 0.0 || pq == 0.0) return;
    const double alpha = rr / pq;
    // Leaves before x is touched, so x keeps the values of the last completed step.
    if (!std::isfinite(alpha)) return;
    double rrNew = 0.0;
    // r is updated along with x so that it remains b - A x without another matrix product.
    for (int i = 0; i < n; ++i) {
      x[i] += alpha * p[i];
      r[i] -= alpha * q[i];
      rrNew += r[i] * r[i];
    }
    const double beta = rrNew / rr;
    for (int i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
    // The test uses squared norms: tol = 1e-12 asks for a residual of about 1e-6 relative to b.
    // When b is zero the squared residual is used as it is.
    const double err = bb > 0.0 ? rrNew / bb : rrNew;
    if (err <= tol) return;
  }
}

// Jacobi eigenvalue method for a symmetric matrix. Each rotation clears the largest entry above
// the diagonal. Afterwards this matrix holds the eigenvalues on its diagonal, in no sorted order,
// and column k of the returned matrix is the eigenvector for diagonal entry k.
Matrix* Matrix::eigen() {
  if (m_rows != m_cols) return nullptr;
  const int n = m_rows;
  Matrix* V = new Matrix(n, n);
  for (int i = 0; i < n; ++i) V->m_data[i][i] = 1.0;
  double** A = m_data;

  const int maxRotations = maxJacobiRotations(n);
  for (int rotation = 0; rotation < maxRotations; ++rotation) {
    int p = 0, q = 0;
    double g = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (std::fabs(A[i][j]) > g) {
          g = std::fabs(A[i][j]);
          p = i;
          q = j;
        }
    if (g == 0.0) break;

    const double h = A[p][q];
    const double app = A[p][p];
    const double aqq = A[q][q];
    const double hsum = h + A[q][p];
    const double theta = (aqq - app) / (2.0 * h);
    double c, s;
    if (theta != 0.0) {
      const double r = std::hypot(theta, 1.0);
      double t, ratio, shear;
      if (std::isfinite(r)) {
        // t = 1 / (theta + r), written without cancellation for negative theta.
        t = theta > 0.0 ? 1.0 / (theta + r) : r - theta;
        ratio = theta / r;
        shear = hsum / (2.0 * r);
      } else {
        // theta overflows when h is tiny beside aqq - app. The rotation then becomes the identity,
        // or for negative theta a quarter turn that exchanges the two diagonal entries.
        t = theta > 0.0 ? 0.0 : HUGE_VAL;
        ratio = theta > 0.0 ? 1.0 : -1.0;
        shear = 0.0;
      }
      if (std::isfinite(t)) {
        c = 1.0 / std::hypot(t, 1.0);
        s = t * c;
      } else {
        c = 0.0;
        s = 1.0;
      }
      // For app = 1, aqq = 4 and h = 2, theta is 0.75 and r is 1.25, so ratio is 0.6, shear 1.6,
      // mean 2.5 and spread 0.9. The new diagonal entries are 0 and 5, the eigenvalues of that
      // block.
      const double mean = (app + aqq) / 2.0;
      const double spread = ratio * (aqq - app) / 2.0;
      A[p][p] = mean - spread - shear;
      A[q][q] = mean + spread + shear;
    } else {
      c = s = 0.7071067811865476;
      A[p][p] = (app + aqq) / 2.0 - hsum / 2.0;
      A[q][q] = (app + aqq) / 2.0 + hsum / 2.0;
    }
    A[p][q] = A[q][p] = 0.0;
    // Rows and columns p and q meet in the block already set above, so those indices are skipped.
    // Both old values are read before either is overwritten.
    for (int i = 0; i < n; ++i) {
      if (i == p || i == q) continue;
      const double aip = A[i][p], aiq = A[i][q];
      A[i][p] = aip * c - aiq * s;
      A[i][q] = aip * s + aiq * c;
      const double api = A[p][i], aqi = A[q][i];
      A[p][i] = api * c - aqi * s;
      A[q][i] = api * s + aqi * c;
    }
    // Applying the same rotation to the columns of V keeps them matched to the diagonal entries.
    for (int i = 0; i < n; ++i) {
      double* v = V->m_data[i];
      const double vip = v[p], viq = v[q];
      v[p] = vip * c - viq * s;
      v[q] = vip * s + viq * c;
    }
    // g was measured before this rotation, and the threshold is absolute, not relative to the size
    // of the entries.
    if (g <= 1e-7) break;
  }
  return V;
}

// Gauss-Jordan elimination with row pivoting on a copy, so this matrix is unchanged. Returns null
// when it is singular to working precision.
Matrix* Matrix::inverse() {
  if (m_rows != m_cols) return nullptr;
  const int n = m_rows;
  Matrix W(*this);
  auto R = std::make_unique<Matrix>(n, n);
  for (int i = 0; i < n; ++i) R->m_data[i][i] = 1.0;

  // A pivot this small relative to its original column is rounding noise
  // left from eliminating an exactly dependent column.
  std::vector<double> columnScale(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      columnScale[j] = std::max(columnScale[j], std::fabs(W.m_data[i][j]));

  // Every row operation on W is repeated on R. Once W has become the identity, R is therefore the
  // inverse.
  for (int col = 0; col < n; ++col) {
    int pivotRow = col;
    for (int i = col + 1; i < n; ++i)
      if (std::fabs(W.m_data[i][col]) > std::fabs(W.m_data[pivotRow][col])) pivotRow = i;
    if (pivotRow != col) {
      std::swap_ranges(W.m_data[col], W.m_data[col] + n, W.m_data[pivotRow]);
      std::swap_ranges(R->m_data[col], R->m_data[col] + n, R->m_data[pivotRow]);
    }
    const double pivot = W.m_data[col][col];
    // With rows (1, 2) and (2, 4), the second pivot comes out as 0 and the matrix is rejected. The
    // finite test is needed because a NaN would pass the comparison, and <= also catches an
    // all-zero column, whose scale is 0.
    if (!std::isfinite(pivot) || std::fabs(pivot) <= n * DBL_EPSILON * columnScale[col])
      return nullptr;

    const double inv = 1.0 / pivot;
    for (int j = 0; j < n; ++j) {
      W.m_data[col][j] *= inv;
      R->m_data[col][j] *= inv;
    }
    for (int i = 0; i < n; ++i) {
      if (i == col) continue;
      // f is saved first because the loop below overwrites this entry when j reaches col. Rows
      // above the pivot are cleared too, so no back substitution is needed.
      const double f = W.m_data[i][col];
      if (f == 0.0) continue;
      for (int j = 0; j < n; ++j) {
        W.m_data[i][j] -= f * W.m_data[col][j];
        R->m_data[i][j] -= f * R->m_data[col][j];
      }
    }
  }
  return R.release();
}

// Returns S = V * sqrt(D) with S * S^T equal to this matrix; S itself is generally not symmetric.
// For rows (2, 1) and (1, 2) the eigenvalues are 1 and 3, and S has rows (0.707, 1.225) and
// (-0.707, 1.225).
Matrix* Matrix::square_root() {
  if (m_rows != m_cols) return nullptr;
  const int n = m_rows;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::fabs(m_data[i][j] - m_data[j][i]) > 1e-10) return nullptr;

  // Averaging the two halves gives eigen an exactly symmetric matrix, and the copy takes the
  // overwriting.
  Matrix M(*this);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      M.m_data[i][j] = M.m_data[j][i] = (m_data[i][j] + m_data[j][i]) / 2.0;
  std::unique_ptr<Matrix> V(M.eigen());
  for (int i = 0; i < n; ++i) {
    double& d = M.m_data[i][i];
    if (d < -1e-10) return nullptr;
    // A zero eigenvalue may come out slightly negative through rounding.
    d = d < 0.0 ? 0.0 : std::sqrt(d);
  }
  return *V * M;
}

// Power iteration towards the eigenvector whose eigenvalue has the largest magnitude. A null start
// means a uniform vector; otherwise start needs n entries and is not modified. Returns null if the
// iteration does not settle.
double* Matrix::max_eigen(double* start, double tol) {
  if (m_rows != m_cols) return nullptr;
  const int n = m_rows;
  auto v = std::make_unique<double[]>(n > 0 ? n : 1);
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) v[i] = start ? start[i] : 1.0 / std::sqrt(static_cast<double>(n));

  for (int iter = 0; iter < kMaxPowerIterations; ++iter) {
    multiply_double(v.get(), w.data());
    double* vp = v.get();
    double* wp = w.data();
    // Both vectors are scaled before they are compared, so neither the size nor the sign of the
    // eigenvalue hides convergence. Named pointers are needed because normalizev takes its
    // argument by reference.
    normalizev(vp, n);
    normalizev(wp, n);
    const double s = dist(w.data(), v.get(), n);
    for (int i = 0; i < n; ++i) v[i] = w[i];
    if (s <= tol) return v.release();
  }
  return nullptr;
}

double* Matrix::near_eigen(double* start, double shift, double tol) {
  if (m_rows != m_cols) return nullptr;
  Matrix shifted(*this);
  for (int i = 0; i < m_rows; ++i) shifted.m_data[i][i] -= shift;
  std::unique_ptr<Matrix> inv(shifted.inverse());
  if (!inv) return nullptr;
  return inv->max_eigen(start, tol);
}

// Finds a nonzero x with A x = 0 by reducing this matrix in place. For rows (1, 2) and (2, 4) the
// second row becomes zero, x[1] is set to 1 and x[0] to -2.
double* Matrix::trival() {
  if (m_rows != m_cols) return nullptr;
  const int n = m_rows;
  double** A = m_data;
  for (int j = 0; j < n; ++j) {
    if (A[j][j] == 0.0 && j < n - 1) {
      for (int k = j + 1; k < n; ++k)
        if (A[k][j] != 0.0) {
          // Adding a lower row supplies a nonzero pivot without changing the solutions of A x = 0.
          row_add(j, k, 1.0);
          break;
        }
    }
    // A column with nothing to pivot on stays as it is: its variable is free.
    if (A[j][j] == 0.0) continue;
    for (int k = 0; k < n; ++k) {
      if (k == j || A[k][j] == 0.0) continue;
      // The factor is fixed before the loop, which changes A[k][j].
      const double f = A[k][j] / A[j][j];
      for (int c = 0; c < m_cols; ++c) A[k][c] -= f * A[j][c];
    }
  }

  int index = 0;
  double smallest = 1e60;
  for (int k = 0; k < n; ++k)
    if (std::fabs(A[k][k]) < smallest) {
      smallest = std::fabs(A[k][k]);
      index = k;
    }
  // A smallest diagonal entry above 0.01 means that no variable is treated as free, so only the
  // zero solution is left.
  if (!(smallest <= 0.01)) return nullptr;

  double* x = new double[n];
  for (int k = 0; k < n; ++k) {
    if (k == index) {
      x[k] = 1.0;
    } else if (std::fabs(A[k][k]) < 1e-7 || std::fabs(A[k][index]) < 1e-7) {
      // Covers a further free variable, set to 0 to avoid dividing by a vanishing pivot, and a row
      // that does not depend on the chosen one.
      x[k] = 0.0;
    } else {
      x[k] = -A[k][index] / A[k][k];
    }
  }
  return x;
}

}  // namespace Tessary
