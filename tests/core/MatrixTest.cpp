/*
 * Checks a matrix of doubles, from printing and arithmetic up to conjugate gradients, Jacobi
 * eigenvectors, inverses, square roots and power iteration. Results are compared with small
 * hand-worked cases or multiplied back to recover the input. Calls that build a matrix or array
 * hand it to the caller to free, hence the unique_ptr wrappers, and give null when the sizes do
 * not fit or no answer is found. eigen() and trival() overwrite the matrix they are called on, so
 * tests that still need the input copy it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "core/Matrix.h"

namespace matrixTest {

namespace {

using Tessary::Matrix;

// The first row sets the column count, so there must be at least one row and no later row may be
// longer than the first.
std::unique_ptr<Matrix> make(std::initializer_list<std::initializer_list<double>> rows) {
  const int r = static_cast<int>(rows.size());
  const int c = static_cast<int>(rows.begin()->size());
  auto m = std::make_unique<Matrix>(r, c);
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (double v : row) m->m_data[i][j++] = v;
    ++i;
  }
  return m;
}

std::unique_ptr<Matrix> randomMatrix(int r, int c, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto m = std::make_unique<Matrix>(r, c);
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) m->m_data[i][j] = u(gen);
  return m;
}

// A A^T + n I: symmetric positive definite.
std::unique_ptr<Matrix> randomSpd(int n, unsigned seed) {
  auto a = randomMatrix(n, n, seed);
  std::unique_ptr<Matrix> at(a->transpose());
  std::unique_ptr<Matrix> s(*a * *at);
  // A A^T has no negative eigenvalue, so adding n to the diagonal lifts them all to at least n, up
  // to rounding, and keeps the matrix well away from singular.
  for (int i = 0; i < n; ++i) s->m_data[i][i] += n;
  return s;
}

// The size checks come first so that the loops never index outside b. A failed ASSERT leaves only
// this helper; the calling test carries on.
void expectNear(const Matrix& a, const Matrix& b, double tol) {
  ASSERT_EQ(a.m_rows, b.m_rows);
  ASSERT_EQ(a.m_cols, b.m_cols);
  for (int i = 0; i < a.m_rows; ++i)
    for (int j = 0; j < a.m_cols; ++j)
      EXPECT_NEAR(a.m_data[i][j], b.m_data[i][j], tol) << "entry " << i << "," << j;
}

void expectIdentity(const Matrix& m, double tol) {
  ASSERT_EQ(m.m_rows, m.m_cols);
  for (int i = 0; i < m.m_rows; ++i)
    for (int j = 0; j < m.m_cols; ++j)
      EXPECT_NEAR(m.m_data[i][j], i == j ? 1.0 : 0.0, tol) << "entry " << i << "," << j;
}

TEST(MatrixTest, PrintWritesSizeLineAndRows) {
  Matrix m(2, 3);
  m.m_data[1][2] = 1.5;
  testing::internal::CaptureStdout();
  m.print();
  // Each entry is right-aligned in three characters and followed by two spaces. The zeros also
  // show that a new matrix starts cleared.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "m_rows = 2 m_cols = 3\n  0    0    0  \n  0    0  1.5  \n");
}

TEST(MatrixTest, ConstructionCopyAndTranspose) {
  double a[] = {1, 2, 3};
  double b[] = {4, 5, 6};
  Matrix outer(a, b, 3);
  // Entry (i, j) is a[i] * b[j]: 3 * 5 = 15 here and 1 * 6 = 6 below.
  EXPECT_EQ(outer.m_data[2][1], 15.0);
  EXPECT_EQ(outer.m_data[0][2], 6.0);

  auto m = make({{1, 2, 3}, {4, 5, 6}});
  std::unique_ptr<Matrix> t(m->transpose());
  expectNear(*t, *make({{1, 4}, {2, 5}, {3, 6}}), 0.0);

  std::unique_ptr<Matrix> c(m->copy());
  c->m_data[0][0] = 9;
  EXPECT_EQ(m->m_data[0][0], 1.0);

  // Only the overlapping block is copied.
  Matrix* small = new Matrix(1, 4);
  small->m_data[0][3] = 7;
  // The 2x3 source and 1x4 target share one row and three columns, so the 7 in the fourth column
  // survives.
  m->copy(small);
  expectNear(*small, *make({{1, 2, 3, 7}}), 0.0);
  delete small;

  m->zeroize();
  expectNear(*m, Matrix(2, 3), 0.0);
}

TEST(MatrixTest, SizeMismatchesGiveNullOrNoChange) {
  auto a = make({{1, 2, 3}, {4, 5, 6}});
  auto b = make({{1, 1, 1}, {1, 1, 1}});
  auto c = make({{1, 1}, {1, 1}});
  EXPECT_EQ(*a * *b, nullptr);
  EXPECT_EQ(*a + *c, nullptr);
  EXPECT_EQ(*a - *c, nullptr);
  *a += *c;
  *a -= *c;
  // The compound operators have no null to return, so a mismatch must leave the left operand
  // untouched.
  expectNear(*a, *make({{1, 2, 3}, {4, 5, 6}}), 0.0);
  Matrix out(2, 2);
  a->multiply_matrix(*b, &out);
  expectNear(out, Matrix(2, 2), 0.0);
  // The remaining calls need a square matrix, and 2x3 is refused before the null start vectors
  // matter.
  EXPECT_EQ(a->trival(), nullptr);
  EXPECT_EQ(a->inverse(), nullptr);
  EXPECT_EQ(a->eigen(), nullptr);
  EXPECT_EQ(a->square_root(), nullptr);
  EXPECT_EQ(a->max_eigen(nullptr, 1e-12), nullptr);
  EXPECT_EQ(a->near_eigen(nullptr, 0.5, 1e-12), nullptr);
}

TEST(MatrixTest, ElementwiseAndProducts) {
  auto a = make({{1, 2}, {3, 4}});
  auto b = make({{5, 6}, {7, 8}});
  std::unique_ptr<Matrix> sum(*a + *b);
  expectNear(*sum, *make({{6, 8}, {10, 12}}), 0.0);
  std::unique_ptr<Matrix> diff(*b - *a);
  expectNear(*diff, *make({{4, 4}, {4, 4}}), 0.0);
  std::unique_ptr<Matrix> prod(*a * *b);
  expectNear(*prod, *make({{19, 22}, {43, 50}}), 0.0);

  // The product may be written over one of its factors.
  a->multiply_matrix(*b, a.get());
  expectNear(*a, *make({{19, 22}, {43, 50}}), 0.0);

  auto r = make({{1, 2, 3}, {4, 5, 6}});
  double x[] = {1, 0, -1};
  std::unique_ptr<double[]> y(*r * x);
  EXPECT_EQ(y[0], -2.0);
  EXPECT_EQ(y[1], -2.0);
  double xl[] = {1, 2};
  // quad() is xl^T R x. R x is (-2, -2), so the value is 1 * -2 + 2 * -2 = -6.
  EXPECT_EQ(r->quad(xl, x), -2.0 + 2 * -2.0);

  // Adds -4 times row 1 to row 0: 1 - 16 = -15, 2 - 20 = -18, 3 - 24 = -21.
  r->row_add(0, 1, -4.0);
  expectNear(*r, *make({{-15, -18, -21}, {4, 5, 6}}), 0.0);
  *r *= 0.5;
  EXPECT_EQ(r->m_data[1][2], 3.0);
}

TEST(MatrixTest, Normalisations) {
  Matrix m(1, 1);
  double* v = new double[3]{1, -3, 3};
  // The divisor is the entry of largest magnitude with its sign, and the first one wins a tie:
  // dividing by -3 gives -1/3, 1, -1, where +3 would flip every sign.
  m.normalizev(v, 3);
  EXPECT_DOUBLE_EQ(v[0], -1.0 / 3);
  EXPECT_DOUBLE_EQ(v[1], 1.0);
  EXPECT_DOUBLE_EQ(v[2], -1.0);
  delete[] v;
  double zero[] = {0, 0};
  double* z = zero;
  // An all-zero vector has no usable divisor and must stay zero instead of turning into NaN.
  m.normalizev(z, 2);
  EXPECT_EQ(zero[0], 0.0);

  auto a = make({{2, -8}, {4, 1}});
  // Unlike normalizev(), this divides by the magnitude, 8, so -8 becomes -1 and the signs stay.
  // The 1e-21 matrix below is too small to be scaled and is left alone.
  a->normalizem();
  expectNear(*a, *make({{0.25, -1}, {0.5, 0.125}}), 0.0);
  auto tiny = make({{1e-21, 0}});
  tiny->normalizem();
  EXPECT_EQ(tiny->m_data[0][0], 1e-21);

  double p[] = {1, 2};
  double q[] = {4, 6};
  // The distance is left squared: 3 * 3 + 4 * 4 = 25, not 5.
  EXPECT_EQ(m.dist(p, q, 2), 25.0);
}

TEST(MatrixTest, ConjugateGradientsSolve) {
  auto d = make({{2, 0}, {0, 4}});
  double x[] = {0, 0};
  double b[] = {2, 4};
  d->cg(100, 1e-12, x, b);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 1.0, 1e-12);

  // Neither zero steps nor a tolerance of 1.0 may move x. The starting residual is (1, 2), with
  // squared length 5, so the tolerance cannot be an absolute bound on it.
  for (auto args : {std::pair<int, double>{0, 1e-12}, {5, 1.0}}) {
    double x0[] = {0.5, 0.5};
    d->cg(args.first, args.second, x0, b);
    EXPECT_EQ(x0[0], 0.5);
    EXPECT_EQ(x0[1], 0.5);
  }

  const int n = 8;
  auto a = randomSpd(n, 7);
  std::vector<double> truth(n), rhs(n), sol(n, 0.0);
  for (int i = 0; i < n; ++i) truth[i] = i - 3.5;
  // The right-hand side is made from a known solution. In exact arithmetic 8 unknowns take at most
  // 8 steps, so the limit of 1000 only leaves room for rounding.
  a->multiply_double(truth.data(), rhs.data());
  a->cg(1000, 1e-30, sol.data(), rhs.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sol[i], truth[i], 1e-10);
}

TEST(MatrixTest, ConjugateGradientsStopsWithoutNaN) {
  // Starting at the solution: r = p = 0.
  auto a = make({{2, 1}, {1, 3}});
  double x[] = {1, -1};
  double b[] = {1, -2};
  // A x already equals b, so a step length computed here would be 0 / 0.
  a->cg(50, 1e-20, x, b);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], -1.0);

  // No curvature along the first direction (pq = 0): keep x as it is.
  auto s = make({{1, 0}, {0, 0}});
  double y[] = {0, 0};
  double c[] = {0, 1};
  // The residual (0, 1) is also the first direction, and the matrix maps it to zero, so the step
  // length would be 1 / 0.
  s->cg(50, 1e-20, y, c);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
}

TEST(MatrixTest, JacobiOnSmallKnownCases) {
  auto a = make({{2, 1}, {1, 2}});
  // eigen() leaves the eigenvalues on the diagonal of a and returns the eigenvectors as columns:
  // (h, -h) belongs to 1 and (h, h) to 3.
  std::unique_ptr<Matrix> v(a->eigen());
  EXPECT_NEAR(a->m_data[0][0], 1.0, 1e-12);
  EXPECT_NEAR(a->m_data[1][1], 3.0, 1e-12);
  const double h = std::sqrt(0.5);
  expectNear(*v, *make({{h, h}, {-h, h}}), 1e-12);

  auto d = make({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
  // A diagonal matrix needs no rotation, so the values stay in the order 3, -1, 2: they are not
  // sorted.
  std::unique_ptr<Matrix> vd(d->eigen());
  expectIdentity(*vd, 0.0);
  expectNear(*d, *make({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}), 0.0);
}

// V diag(A') V^T reconstructs A and V is orthonormal; includes diagonals far
// apart relative to the coupling, where a careless rotation formula cancels.
TEST(MatrixTest, JacobiReconstructsSymmetricMatrices) {
  std::vector<std::unique_ptr<Matrix>> cases;
  cases.push_back(randomSpd(6, 11));
  cases.push_back(make({{1, 1e-9}, {1e-9, 0}}));
  cases.push_back(make({{0, 1e-9}, {1e-9, 1}}));
  cases.push_back(make({{5, 1e-12, 2}, {1e-12, -5, 0}, {2, 0, 1e-3}}));
  {
    auto r = randomMatrix(5, 5, 3);
    std::unique_ptr<Matrix> rt(r->transpose());
    // R + R^T is symmetric but, unlike randomSpd(), not bound to have positive eigenvalues.
    std::unique_ptr<Matrix> sym(*r + *rt);
    cases.push_back(std::unique_ptr<Matrix>(sym->copy()));
  }
  for (const auto& original : cases) {
    const int n = original->m_rows;
    std::unique_ptr<Matrix> work(original->copy());
    std::unique_ptr<Matrix> v(work->eigen());
    Matrix d(n, n);
    // Only the diagonal is kept, and what Jacobi left beside it is dropped. The product is
    // therefore held to 1e-7, while V itself must be orthonormal to 1e-12.
    for (int i = 0; i < n; ++i) d.m_data[i][i] = work->m_data[i][i];
    std::unique_ptr<Matrix> vt(v->transpose());
    std::unique_ptr<Matrix> vd(*v * d);
    std::unique_ptr<Matrix> back(*vd * *vt);
    expectNear(*back, *original, 1e-7);
    std::unique_ptr<Matrix> vtv(*vt * *v);
    expectIdentity(*vtv, 1e-12);
  }
}

TEST(MatrixTest, InverseWithRowExchanges) {
  auto swap = make({{0, 1}, {1, 0}});
  std::unique_ptr<Matrix> inv(swap->inverse());
  ASSERT_NE(inv, nullptr);
  expectNear(*inv, *make({{0, 1}, {1, 0}}), 0.0);

  // Elimination without row exchanges returns a wrong inverse here.
  std::vector<std::unique_ptr<Matrix>> cases;
  // The zero pivot shows up midway: clearing column 0 turns row 1 into (0, 0, 1), so row 2 has to
  // be brought up.
  cases.push_back(make({{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}));
  cases.push_back(make({{0, 0, 2}, {0, 3, 0}, {1, 0, 0}}));
  cases.push_back(randomMatrix(7, 7, 5));
  // The first pivot is small but not zero; exchanging rows puts 4 there instead of 1e-3, which
  // keeps the multipliers small.
  cases.push_back(make({{1e-3, 5}, {4, 1e3}}));
  for (const auto& a : cases) {
    std::unique_ptr<Matrix> r(a->inverse());
    ASSERT_NE(r, nullptr);
    std::unique_ptr<Matrix> ar(*a * *r);
    std::unique_ptr<Matrix> ra(*r * *a);
    expectIdentity(*ar, 1e-10);
    expectIdentity(*ra, 1e-10);
  }
}

TEST(MatrixTest, InverseOfSingularIsNull) {
  // Singularity shows in different ways: the 1 to 9 matrix can leave a rounding error as its last
  // pivot, and the last matrix lacks a pivot in the middle column though the next one has it.
  for (auto& a : {make({{1, 2}, {2, 4}}), make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
                  make({{0, 0}, {0, 0}}), make({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}})}) {
    std::unique_ptr<Matrix> before(a->copy());
    EXPECT_EQ(a->inverse(), nullptr);
    // inverse() must leave its matrix unchanged even when it fails partway.
    expectNear(*a, *before, 0.0);
  }
}

TEST(MatrixTest, SquareRootFactor) {
  auto d = make({{4, 0}, {0, 9}});
  std::unique_ptr<Matrix> r(d->square_root());
  ASSERT_NE(r, nullptr);
  expectNear(*r, *make({{2, 0}, {0, 3}}), 1e-12);

  // Null stands for both refusals: the first matrix is not symmetric, and the second has the
  // eigenvalue -1.
  EXPECT_EQ(make({{1, 2}, {0, 1}})->square_root(), nullptr);
  EXPECT_EQ(make({{1, 0}, {0, -1}})->square_root(), nullptr);

  auto a = randomSpd(5, 21);
  std::unique_ptr<Matrix> b(a->square_root());
  ASSERT_NE(b, nullptr);
  std::unique_ptr<Matrix> bt(b->transpose());
  // Any factor B with B B^T = A passes. Comparing with a afterwards also requires square_root() to
  // leave its input as it was.
  std::unique_ptr<Matrix> bbt(*b * *bt);
  // Jacobi stops once the largest off-diagonal entry is below 1e-7.
  expectNear(*bbt, *a, 1e-6);
}

TEST(MatrixTest, SquareRootOfSingularSemiDefiniteMatrices) {
  // Rank-one a a^T: the zero eigenvalue comes out of Jacobi as a rounding
  // error of either sign, and must give a zero root, not NaN.
  const double vectors[][3] = {{1, 3, 0},     {2, 6, 0}, {3, 1, 0},
                               {0.1, 0.3, 0}, {1, 2, 3}, {1, 1, 1}};
  for (const auto& v : vectors) {
    // A zero third entry marks a vector of two. (1, 3, 0) gives {{1, 3}, {3, 9}}, with eigenvalues
    // 10 and 0.
    const int n = v[2] == 0 ? 2 : 3;
    Matrix a(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a.m_data[i][j] = v[i] * v[j];
    std::unique_ptr<Matrix> b(a.square_root());
    ASSERT_NE(b, nullptr) << v[0] << " " << v[1];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        ASSERT_TRUE(std::isfinite(b->m_data[i][j])) << v[0] << " " << v[1];
    std::unique_ptr<Matrix> bt(b->transpose());
    std::unique_ptr<Matrix> bbt(*b * *bt);
    expectNear(*bbt, a, 1e-6);
  }
}

TEST(MatrixTest, PowerAndInverseIteration) {
  auto a = make({{2, 1}, {1, 2}});
  std::unique_ptr<double[]> top(a->max_eigen(nullptr, 1e-20));
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top[0], 1.0, 1e-9);
  EXPECT_NEAR(top[1], 1.0, 1e-9);

  double start[] = {1, 0};
  // The eigenvalues 1 and 3 lie 0.2 and 2.2 from the shift, so each inverse step favours (1, -1)
  // by a factor of 11. The start (1, 0) has a part along both eigenvectors.
  std::unique_ptr<double[]> low(a->near_eigen(start, 0.8, 1e-20));
  ASSERT_NE(low, nullptr);
  EXPECT_NEAR(low[0], 1.0, 1e-9);
  EXPECT_NEAR(low[1], -1.0, 1e-9);

  // The shift sits on an eigenvalue: A - shift I is singular.
  EXPECT_EQ(a->near_eigen(start, 1.0, 1e-20), nullptr);

  // The dominant eigenvector checked through A v = lambda v.
  auto s = make({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  std::unique_ptr<double[]> v(s->max_eigen(nullptr, 1e-24));
  ASSERT_NE(v, nullptr);
  double av[3];
  s->multiply_double(v.get(), av);
  // Dividing is possible because the dominant eigenvector, about (1, 0.73, 0.27) in proportion,
  // has a nonzero first entry.
  const double lambda = av[0] / v[0];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(av[i], lambda * v[i], 1e-8);
}

TEST(MatrixTest, PowerIterationWithoutDominantEigenvalueGivesNull) {
  // Eigenvalues +1 and -1: the iterate swaps between (1, 0) and (0, 1).
  auto flip = make({{0, 1}, {1, 0}});
  double start[] = {1, 0};
  // The start matters: (1, 1) is already an eigenvector and would not swap. Successive iterates
  // never draw closer here, so the search has to give up by itself.
  EXPECT_EQ(flip->max_eigen(start, 1e-12), nullptr);
  // A quarter turn has no real eigenvector.
  auto turn = make({{0, -1}, {1, 0}});
  EXPECT_EQ(turn->max_eigen(nullptr, 1e-12), nullptr);
}

TEST(MatrixTest, NullVectors) {
  auto ones = make({{1, 1}, {1, 1}});
  // trival() solves A x = 0 by reducing the matrix in place, which empties row 1. With the free
  // x[1] set to 1, the remaining row gives x[0] = -1.
  std::unique_ptr<double[]> x(ones->trival());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x[0], -1.0);
  EXPECT_EQ(x[1], 1.0);
  EXPECT_EQ(ones->m_data[1][0], 0.0);
  EXPECT_EQ(ones->m_data[1][1], 0.0);

  auto eye = make({{1, 0}, {0, 1}});
  // For a matrix of full rank only the zero vector solves A x = 0, and that is reported as null.
  EXPECT_EQ(eye->trival(), nullptr);

  // Rank-deficient matrices, one with a column that has nothing to pivot on.
  for (auto& a : {make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), make({{0, 1}, {0, 1}}),
                  make({{2, 4, 1}, {1, 2, 0}, {3, 6, 2}})}) {
    std::unique_ptr<Matrix> original(a->copy());
    std::unique_ptr<double[]> v(a->trival());
    ASSERT_NE(v, nullptr);
    std::vector<double> av(original->m_rows);
    original->multiply_double(v.get(), av.data());
    double len = 0;
    for (int i = 0; i < original->m_cols; ++i) len += v[i] * v[i];
    // The zero vector would pass the product check below, so the length has to rule it out.
    EXPECT_GT(len, 0.5);
    for (double e : av) EXPECT_NEAR(e, 0.0, 1e-9);
  }
}

}  // namespace

}  // namespace matrixTest
