/*
 * Exercises a C-style principal-component library at three levels: column statistics that centre
 * or scale data and build a covariance or correlation matrix, the tred2 then tqli eigen-solver,
 * and the full analyses that print a report. Matrices are 1-based double** arrays, owned by Data
 * for the length of a test. Several routines write results back into their arguments, so tests
 * inspect the input after a call as well as the output. Fatal errors end the process, so those
 * cases run as death tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/pca2.h"
#include "support/Snapshots.h"

namespace pca2Test {

namespace {

// A 1-based n x m matrix that frees itself.
struct Data {
  int n, m;
  double** a;
  Data(int rows, int cols) : n(rows), m(cols), a(pca2::matrix_pca(rows, cols)) {}
  // The first row sets the width, so the list needs at least one row and no later row may be
  // longer. {{1, 2}, {3, 4}, {5, 7}} becomes 3 x 2 with a[3][2] = 7.
  Data(std::initializer_list<std::initializer_list<double>> rows)
      : Data(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size())) {
    int i = 1;
    for (const auto& row : rows) {
      int j = 1;
      for (double v : row) a[i][j++] = v;
      ++i;
    }
  }
  ~Data() { pca2::free_matrix_pca(a, n, m); }
  // A copy would hold the same pointer, and both destructors would free it.
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
};

std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Rebuilds one printed table row: four decimals, right-aligned in 12 columns.
std::string row12(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s += fmt("%12.4f", v);
  return s + "\n";
}

TEST(Pca2Test, CrossProductOptionOnDiagonalDataGivesIdentity) {
  for (char option : {'S', 's'}) {
    // X^T X is diag(1, 4), already diagonal, so the eigenvectors are unit vectors and can be
    // compared exactly.
    Data data{{1, 0}, {0, 2}};
    Data out(2, 2);
    testing::internal::CaptureStdout();
    pca2::pca_eigvecs(data.a, 2, 2, out.a, option);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No. of rows: 2, no. of columns: 2.\n");
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(out.a[i][j], i == j ? 1.0 : 0.0);
    // Option S uses the data as given; centring would have turned this 2 into 1.
    EXPECT_EQ(data.a[2][2], 2.0);
  }
}

TEST(Pca2DeathTest, UnknownOptionEndsTheRun) {
  Data data{{1, 0}, {0, 2}};
  Data out(2, 2);
  EXPECT_EXIT_PRINTING(pca2::pca_eigvecs(data.a, 2, 2, out.a, 'x'), 1,
                       "For option, please type R, V, or S\n(upper or lower case).\n"
                       "Exiting to system.\n");
  // Fewer than three columns is a separate fatal error in pca3, so a 3 x 3 input leaves the option
  // as the single fault.
  Data three{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  double extra[3] = {0, 0, 0};
  EXPECT_EXIT_PRINTING(pca2::pca3(three.a, 3, 3, extra, 'q'), 1,
                       "For option, please type R, V, or S\n(upper or lower case).\n"
                       "Exiting to system.\n");
}

TEST(Pca2DeathTest, FailuresGoToStandardError) {
  EXPECT_EXIT(pca2::erhand("boom"), testing::ExitedWithCode(1),
              "^Run-time error:\nboom\nExiting to system.\n$");
  Data two{{1, 2}, {3, 4}, {5, 7}};
  EXPECT_EXIT(pca2::pca(two.a, 3, 2), testing::ExitedWithCode(1),
              "Fewer than three columns in pca\\(\\)");
  double extra[2] = {0, 0};
  EXPECT_EXIT(pca2::pca3(two.a, 3, 2, extra, 'V'), testing::ExitedWithCode(1),
              "Fewer than three columns in pca3\\(\\)");

  // NaN never meets the convergence test.
  Data bad{{1, NAN, 0}, {NAN, 1, 2}, {0, 2, 1}};
  double d[4], e[4];
  // Both calls run in the death test's child process. Comparisons with NaN are false, so tqli
  // iterates until it gives up through its error exit.
  EXPECT_EXIT(
      {
        pca2::tred2(bad.a, 3, d, e);
        pca2::tqli(d, e, 3, bad.a);
      },
      testing::ExitedWithCode(1), "Run-time error:\nNo convergence in TLQI.\nExiting to system.\n");
}

TEST(Pca2Test, ColumnStatistics) {
  // Both means are 1, so the columns become (-1, 1) and the product sums are 1 + 1 = 2. Dividing
  // by the row count would give 1.
  Data data{{0, 0}, {2, 2}};
  Data out(2, 2);
  testing::internal::CaptureStdout();
  pca2::covcol(data.a, 2, 2, out.a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nMeans of column vectors:\n    1.0    1.0\n");
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(out.a[i][j], 2.0);
  // covcol centres the data in place: 0 - 1 = -1.
  EXPECT_EQ(data.a[1][1], -1.0);

  // A constant column keeps a unit diagonal entry and standardises to zeros.
  Data c{{1, 5}, {2, 5}, {6, 5}};
  Data corr(2, 2);
  // This supplementary row equals the column means, so standardising it in place must give zeros.
  double extra[2] = {3, 5};
  testing::internal::CaptureStdout();
  pca2::corcol2(c.a, 3, 2, corr.a, extra);
  // Deviations from the mean 3 are -2, -1 and 3. The divisor is the row count, not one less,
  // giving sqrt(14 / 3), about 2.16.
  const double sd = std::sqrt((4.0 + 1.0 + 9.0) / 3.0);
  // The constant column reports 1.0 instead of its true deviation 0, which keeps the division by
  // it finite.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nMeans of column vectors:\n    3.0    5.0\n\nStandard deviations of columns:\n" +
                fmt("%7.1f", sd) + "    1.0\n");
  EXPECT_EQ(corr.a[2][2], 1.0);
  EXPECT_EQ(corr.a[1][2], 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(c.a[i][2], 0.0);
  // The factor sqrt(3) scales the column to unit length: 4, 1 and 9 over 3 * (14 / 3) = 14 sum to
  // 1. Correlations are then plain dot products of columns.
  EXPECT_DOUBLE_EQ(c.a[1][1], -2.0 / (std::sqrt(3.0) * sd));
  EXPECT_EQ(extra[0], 0.0);
  EXPECT_EQ(extra[1], 0.0);
}

TEST(Pca2Test, CorrelationMatchesPearson) {
  const std::vector<double> x = {1, 2, 4, 7, 8}, y = {3, 1, 4, 1, 5}, z = {2, 7, 1, 8, 2};
  Data data(5, 3);
  for (int i = 0; i < 5; ++i) {
    data.a[i + 1][1] = x[i];
    data.a[i + 1][2] = y[i];
    data.a[i + 1][3] = z[i];
  }
  auto pearson = [](const std::vector<double>& p, const std::vector<double>& q) {
    double mp = 0, mq = 0;
    for (size_t i = 0; i < p.size(); ++i) mp += p[i] / p.size(), mq += q[i] / q.size();
    double spq = 0, spp = 0, sqq = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      spq += (p[i] - mp) * (q[i] - mq);
      spp += (p[i] - mp) * (p[i] - mp);
      sqq += (q[i] - mq) * (q[i] - mq);
    }
    return spq / std::sqrt(spp * sqq);
  };
  Data out(3, 3);
  testing::internal::CaptureStdout();
  pca2::corcol(data.a, 5, 3, out.a);
  // The text isn't checked, but the capture must end: gtest allows one stdout capture at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(out.a[1][2], pearson(x, y), 1e-12);
  EXPECT_NEAR(out.a[1][3], pearson(x, z), 1e-12);
  // Row 3, column 2 lies below the diagonal, so this also checks that corcol fills both halves.
  EXPECT_NEAR(out.a[3][2], pearson(z, y), 1e-12);
  EXPECT_EQ(out.a[2][2], 1.0);
}

// Householder + QL: a diagonal input comes back as it was; a general symmetric
// one satisfies Z D Z^T = A with Z orthonormal.
TEST(Pca2Test, TridiagonalQlDecomposition) {
  Data diag{{3, 0, 0}, {0, -1, 0}, {0, 0, 2}};
  double d[4], e[4];
  // tred2 must come first: it puts the tridiagonal form in d and e and its transformation in the
  // matrix, which tqli then turns into eigenvalues in d and eigenvectors in the columns.
  pca2::tred2(diag.a, 3, d, e);
  pca2::tqli(d, e, 3, diag.a);
  EXPECT_EQ(d[1], 3.0);
  // Eigenvalues aren't sorted: sorting would put -1 first or last.
  EXPECT_EQ(d[2], -1.0);
  EXPECT_EQ(d[3], 2.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(diag.a[i][j], i == j ? 1.0 : 0.0);

  const int n = 6;
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> u(-1, 1);
  Data a(n, n), z(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) a.a[i][j] = a.a[j][i] = z.a[i][j] = z.a[j][i] = u(gen);
  std::vector<double> dv(n + 1), ev(n + 1);
  pca2::tred2(z.a, n, dv.data(), ev.data());
  pca2::tqli(dv.data(), ev.data(), n, z.a);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double back = 0, ortho = 0;
      for (int k = 1; k <= n; ++k) {
        // Here k runs over eigenpairs; in the next line it runs over rows, giving Z^T Z.
        back += z.a[i][k] * dv[k] * z.a[j][k];
        ortho += z.a[k][i] * z.a[k][j];
      }
      EXPECT_NEAR(back, a.a[i][j], 1e-12);
      EXPECT_NEAR(ortho, i == j ? 1.0 : 0.0, 1e-12);
    }
}

// Points spread 5 : 2 : 0.5 along three known orthogonal axes.
TEST(Pca2Test, CovarianceAxesOfKnownData) {
  const int n = 400;
  // Gives the two diagonal axes unit length, so the dot products below are cosines.
  const double r = std::sqrt(0.5);
  const double axes[3][3] = {{r, r, 0}, {r, -r, 0}, {0, 0, 1}};
  const double spread[3] = {5, 2, 0.5};
  std::mt19937 gen(2);
  std::normal_distribution<double> g;
  Data data(n, 3);
  for (int i = 1; i <= n; ++i) {
    double c[3] = {g(gen), g(gen), g(gen)};
    for (int j = 0; j < 3; ++j) {
      // The offsets 10, 20 and 30 are large beside the spreads; without centring, the direction of
      // the mean would pass for the main axis.
      data.a[i][j + 1] = 10.0 * (j + 1);
      for (int k = 0; k < 3; ++k) data.a[i][j + 1] += spread[k] * c[k] * axes[k][j];
    }
  }
  Data out(3, 3);
  testing::internal::CaptureStdout();
  pca2::pca_eigvecs(data.a, n, 3, out.a, 'v');
  testing::internal::GetCapturedStdout();

  // Every eigenvector column is one of the axes (up to sign), each axis once.
  int seen[3] = {0, 0, 0};
  for (int col = 1; col <= 3; ++col) {
    for (int k = 0; k < 3; ++k) {
      double dot = 0;
      for (int j = 0; j < 3; ++j) dot += out.a[j + 1][col] * axes[k][j];
      // 0.98 is the cosine of about 11 degrees, which leaves room for sampling error. A unit
      // column can't match two orthogonal axes, as its squared cosines sum to at most 1.
      if (std::fabs(dot) > 0.98) ++seen[k];
    }
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 1);
  EXPECT_EQ(seen[2], 1);
}

TEST(Pca2Test, PrintedAnalysisOfDiagonalCrossProducts) {
  Data data{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  double extra[3] = {1, 2, 3};
  testing::internal::CaptureStdout();
  pca2::pca3(data.a, 3, 3, extra, 'S');
  const std::string text = testing::internal::GetCapturedStdout();
  // Cross products diag(1, 4, 9): eigenvalues 1, 4, 9 in solver order and the
  // identity as eigenvectors, so the components come out reversed.
  const std::string expected =
      "No. of rows: 3, no. of columns: 3.\n"
      "Analysis of sums-of-squares-cross-products matrix_pca chosen.\n"
      "\nEigenvalues:\n" +
      fmt("%18.5f\n", 9) + fmt("%18.5f\n", 4) + fmt("%18.5f\n", 1) +
      "\n(Eigenvalues should be strictly positive; limited\n"
      "precision machine arithmetic may affect this.\n"
      "Eigenvalues are often expressed as cumulative\n"
      "percentages, representing the 'percentage variance\n"
      "explained' by the associated axis or principal component.)\n"
      "\nEigenvectors:\n"
      "(First three; their definition in terms of original vbes.)\n" +
      row12({0, 0, 1}) + row12({0, 1, 0}) + row12({1, 0, 0}) +
      "\nProjections of row-points all prin. comps.:\n" + row12({0, 0, 1}) + row12({0, 2, 0}) +
      row12({3, 0, 0}) + "\nProjections of column-points on first 3 prin. comps.:\n" +
      row12({0, 0, 1}) + row12({0, 2, 0}) + row12({3, 0, 0});
  EXPECT_EQ(text, expected);
  // extra is projected in place as well: (1, 2, 3) read along axes 3, 2, 1.
  EXPECT_EQ(extra[0], 3.0);
  EXPECT_EQ(extra[1], 2.0);
  EXPECT_EQ(extra[2], 1.0);
}

// Projection onto the principal axes keeps each row's length and leaves the
// components uncorrelated.
TEST(Pca2Test, CorrelationAnalysisProjectsOntoOrthogonalAxes) {
  const int n = 30, m = 4;
  std::mt19937 gen(8);
  std::normal_distribution<double> g;
  Data data(n, m);
  for (int i = 1; i <= n; ++i) {
    // One shared factor per row correlates the columns, more strongly for higher j.
    const double t = g(gen);
    for (int j = 1; j <= m; ++j) data.a[i][j] = j * t + g(gen);
  }
  testing::internal::CaptureStdout();
  pca2::pca(data.a, n, m);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      text.rfind("No. of rows: 30, no. of columns: 4.\nAnalysis of correlations chosen.\n", 0), 0u);
  EXPECT_NE(text.find("\nProjections of column-points on first 3 prin. comps.:\n"),
            std::string::npos);
  for (int k1 = 1; k1 <= m; ++k1)
    for (int k2 = k1 + 1; k2 <= m; ++k2) {
      double s = 0;
      // pca has replaced data with the row projections, so these are dot products between
      // components.
      for (int i = 1; i <= n; ++i) s += data.a[i][k1] * data.a[i][k2];
      EXPECT_NEAR(s, 0.0, 1e-10);
    }
  // Standardised columns sum to m in squares over all rows; so do the projections.
  double total = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) total += data.a[i][j] * data.a[i][j];
  // The sum would fall short of 4 if a component were dropped.
  EXPECT_NEAR(total, m, 1e-10);
}

}  // namespace

}  // namespace pca2Test
