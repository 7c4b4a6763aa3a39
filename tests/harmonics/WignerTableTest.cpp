// The Wigner small-d table at a right angle: known values, the symmetries and
// orthogonality of every block, Legendre values at the equator, and the
// closed-form builders as an independent oracle at low degree.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/CrossCor.h"

namespace wignerTableTest {

namespace {

using fixtures::kPi;
using Tessary::CrossCor;

// One engine with the whole table (degrees 0..129), shared by the tests that
// only read it.
const CrossCor& fullTable() {
  // Built on first use and kept for the later tests. Bandwidth 200 asks for more degrees than the
  // table stores, so it ends at 129.
  static std::unique_ptr<CrossCor> engine;
  if (!engine) {
    // The constructor prints, and gtest allows one stdout capture at a time, so a test must not
    // make the first call to this function while it is capturing.
    testing::internal::CaptureStdout();
    engine = std::make_unique<CrossCor>(200, 32);
    testing::internal::GetCapturedStdout();
  }
  return *engine;
}

// The top degree is min(bw - 1, 129), but storage covers degrees 0 to min(bw, 129) with (2l + 1)^2
// entries each: bandwidth 1 has top degree 0 and 1 + 9 = 10 entries. The grid size is n raised to
// at least 32 and does not follow the bandwidth, so 256 with n = 32 stays at 32.
TEST(WignerTable, SizesFollowTheBandwidthAndStopAtDegree129) {
  struct Case {
    int bw, n, grid, top;
    std::size_t entries;
  };
  const Case cases[] = {
      {16, 10, 32, 15, 6545},   {16, 32, 32, 15, 6545}, {16, 33, 33, 15, 6545},
      {16, 120, 120, 15, 6545}, {1, 32, 32, 0, 10},     {256, 32, 32, 129, 2929290},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    CrossCor cc(c.bw, c.n);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "starting cross cor\ndlmns computed\n");
    EXPECT_EQ(cc.grid_size, c.grid) << c.bw << " " << c.n;
    EXPECT_EQ(cc.tableTop(), c.top) << c.bw;
    EXPECT_EQ(cc.dlmns.size(), c.entries) << c.bw;
    EXPECT_EQ(cc.cutoff, c.bw);
    EXPECT_FALSE(cc.local);
    EXPECT_FALSE(cc.first_order);
    EXPECT_EQ(cc.alpha, 0.0);
    EXPECT_EQ(cc.beta, 0.0);
    EXPECT_EQ(cc.gamma, 0.0);
  }
}

TEST(WignerTable, LowDegreesHoldTheSeedAndTheKnownDegreeTwoBlock) {
  testing::internal::CaptureStdout();
  // Bandwidth bw reaches degree bw - 1, so degree 2 first appears at bandwidth 3.
  CrossCor one(1, 32), two(2, 32), three(3, 32);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(one.dlmn(0, 0, 0), 1.0L);
  // d1_seed is a 3 x 3 block stored by rows: p = -1, q = 0 is entry 1 and p = q = 1 is entry 8.
  // The table must hold the same numbers, hence the exact comparison.
  for (int p = -1; p <= 1; ++p)
    for (int q = -1; q <= 1; ++q)
      EXPECT_EQ(two.dlmn(1, p, q), two.d1_seed[(p + 1) * 3 + (q + 1)]) << p << " " << q;

  // This is sqrt(6)/4 to ten digits, which limits the comparison below to 1e-10.
  const double r = 0.6123724357;
  const double expected[5][5] = {{0.25, -0.5, r, -0.5, 0.25},
                                 {0.5, -0.5, 0, 0.5, -0.5},
                                 {r, 0, -0.5, 0, r},
                                 {0.5, 0.5, 0, -0.5, -0.5},
                                 {0.25, 0.5, r, 0.5, 0.25}};
  for (int p = -2; p <= 2; ++p)
    for (int q = -2; q <= 2; ++q)
      EXPECT_NEAR(static_cast<double>(three.dlmn(2, p, q)), expected[p + 2][q + 2], 1e-10)
          << p << " " << q;
}

TEST(WignerTable, EveryBlockIsOrthogonalAndSymmetricThroughDegree129) {
  const CrossCor& cc = fullTable();
  ASSERT_EQ(cc.tableTop(), 129);
  // The loop covers 2929290 entries, so it keeps the worst deviations and tests them once at the
  // end.
  double worstSymmetry = 0.0, worstNorm = 0.0;
  for (int l = 0; l <= 129; ++l) {
    for (int p = -l; p <= l; ++p) {
      long double norm = 0.0L;
      for (int q = -l; q <= l; ++q) {
        const long double t = cc.dlmn(l, p, q);
        norm += t * t;
        // The remainder of a negative odd sum is -1, which still counts as true: p = -2, q = -1
        // gives -3 % 2 = -1 and the sign -1.
        const long double sign = ((p + q) % 2) ? -1.0L : 1.0L;
        worstSymmetry =
            std::fmax(worstSymmetry, static_cast<double>(std::fabs(cc.dlmn(l, q, p) - sign * t)));
        worstSymmetry =
            std::fmax(worstSymmetry, static_cast<double>(std::fabs(cc.dlmn(l, -q, -p) - t)));
      }
      worstNorm = std::fmax(worstNorm, static_cast<double>(std::fabs(norm - 1.0L)));
    }
    // d^l_00(pi/2) is the Legendre value P_l(0), and Legendre polynomials of odd degree vanish at
    // 0.
    if (l % 2) {
      EXPECT_NEAR(static_cast<double>(cc.dlmn(l, 0, 0)), 0.0, 1e-15) << l;
    }
  }
  EXPECT_LT(worstSymmetry, 1e-12);
  EXPECT_LT(worstNorm, 1e-12);

  // Whole products T T^T = I at low, middle and the highest degrees.
  for (int l : {1, 2, 3, 7, 16, 31, 64, 100, 127, 128, 129}) {
    // Row products are symmetric in p and s, so s starts at p. The work grows with the cube of the
    // degree, so selected degrees keep it affordable.
    double worst = 0.0;
    for (int p = -l; p <= l; ++p)
      for (int s = p; s <= l; ++s) {
        long double dot = 0.0L;
        for (int q = -l; q <= l; ++q) dot += cc.dlmn(l, p, q) * cc.dlmn(l, s, q);
        worst = std::fmax(worst, static_cast<double>(std::fabs(dot - (p == s ? 1.0L : 0.0L))));
      }
    EXPECT_LT(worst, 1e-12) << "degree " << l;
  }
}

TEST(WignerTable, CentreEntriesAreLegendreValuesAtTheEquator) {
  // T_l(0, 0) = d^l_00(pi/2) = P_l(0) = -(l - 1)/l P_{l-2}(0).
  const CrossCor& cc = fullTable();
  long double P = 1.0L;  // P_0(0)
  for (int l = 0; l <= 129; l += 2) {
    // Evaluated from the left in long double, so (l - 1) / l is never an integer division: P_2(0)
    // = -1/2, then P_4(0) = 1/2 * 3/4 = 3/8.
    if (l > 0) P = -P * (l - 1) / l;
    EXPECT_NEAR(static_cast<double>(cc.dlmn(l, 0, 0)), static_cast<double>(P), 1e-13) << l;
  }
  // And the corner: d^l_{l,l}(pi/2) = 2^-l.
  for (int l : {1, 10, 64, 129})
    EXPECT_NEAR(static_cast<double>(cc.dlmn(l, l, l)), std::ldexp(1.0, -l), 1e-15) << l;
}

TEST(WignerTable, ClosedFormBuildersAgreeWithTheRecursionAtLowDegree) {
  // Their terms cancel more and more with the degree: to 1e-12 through
  // degree 15 here, no further than about degree 20 in general.
  testing::internal::CaptureStdout();
  // Equal bandwidths give the three tables the same degrees; recursion keeps the table from its
  // constructor as the reference.
  CrossCor recursion(16, 32), sums(16, 32), carried(16, 32);
  testing::internal::GetCapturedStdout();
  sums.Compute_dlmns();
  carried.Compute_dlmns2();
  for (int l = 0; l < 16; ++l)
    for (int p = -l; p <= l; ++p)
      for (int q = -l; q <= l; ++q) {
        const double want = static_cast<double>(recursion.dlmn(l, p, q));
        EXPECT_NEAR(static_cast<double>(sums.dlmn(l, p, q)), want, 1e-12)
            << l << " " << p << " " << q;
        EXPECT_NEAR(static_cast<double>(carried.dlmn(l, p, q)), want, 1e-12)
            << l << " " << p << " " << q;
      }
}

TEST(WignerTable, CoefficientFunctionsAndTheLastTermOfTheSum) {
  testing::internal::CaptureStdout();
  CrossCor cc(4, 32);
  testing::internal::GetCapturedStdout();
  // At the edges of the index range the zeros must be exact: for a where the second argument is
  // plus or minus the first, for d where the two add up to 0 or 1.
  EXPECT_EQ(cc.a(3, 3, 1), 0.0L);
  EXPECT_EQ(cc.a(3, -3, 1), 0.0L);
  EXPECT_EQ(cc.d(2, -2, 5), 0.0L);
  EXPECT_EQ(cc.d(2, -1, 5), 0.0L);
  EXPECT_NEAR(static_cast<double>(cc.c(2, 0, 2)), std::sqrt(8.0 / 12.0), 1e-15);
  EXPECT_NEAR(static_cast<double>(cc.b(2, 1, 0)), std::sqrt(6.0 / 8.0), 1e-15);

  EXPECT_NEAR(static_cast<double>(cc.fact_sum2(0, 0, 0)), 1.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(cc.fact_sum2(1, 1, 0)), 0.5 * std::sqrt(2.0), 1e-15);
  // The whole sum for d^2_00 is (1 - 4 + 1) / 4 = -1/2; the value here is its last term alone,
  // 1/4.
  EXPECT_NEAR(static_cast<double>(cc.fact_sum2(2, 0, 0)), 0.25, 1e-15);
  // n < -m: k* = l + n = 0, the single term 2^-2 sqrt(1! 3! 4! 0!) / (0! 1! 3! 0!).
  EXPECT_NEAR(static_cast<double>(cc.fact_sum2(2, 1, -2)), 0.25 * std::sqrt(144.0) / 6.0, 1e-15);
}

TEST(WignerTable, TestFileListsEveryEntry) {
  fixtures::InTempDir dir;
  testing::internal::CaptureStdout();
  CrossCor cc(2, 32);
  testing::internal::GetCapturedStdout();
  cc.test();
  std::ifstream in("dlmn_test3.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Bandwidth 2 ends at degree 1, so there are 1 + 9 = 10 lines, ordered by degree, then p, then
  // q, with ten significant digits.
  const std::vector<std::string> expected = {"d(0,0,0) = 1",
                                             "d(1,-1,-1) = 0.5",
                                             "d(1,-1,0) = -0.7071067812",
                                             "d(1,-1,1) = 0.5",
                                             "d(1,0,-1) = 0.7071067812",
                                             "d(1,0,0) = 0",
                                             "d(1,0,1) = -0.7071067812",
                                             "d(1,1,-1) = 0.5",
                                             "d(1,1,0) = 0.7071067812",
                                             "d(1,1,1) = 0.5"};
  EXPECT_EQ(lines, expected);
}

TEST(WignerTable, CellAnglesFoldBetaIntoZeroToPi) {
  testing::internal::CaptureStdout();
  CrossCor cc(4, 32);
  testing::internal::GetCapturedStdout();
  struct Case {
    int i, j, k;
    double alpha, beta, gamma;
  };
  // One step is 2pi/32 and j = 16 is beta 0. j = 8 and j = 24 lie eight steps to either side, so
  // both fold to beta = pi/2; alpha and gamma then differ by pi between them, which keeps the two
  // rotations distinct.
  const Case cases[] = {
      {8, 16, 8, 0, 0, 0},
      {0, 0, 0, 1.5 * kPi, kPi, 1.5 * kPi},
      {0, 8, 0, 0.5 * kPi, 0.5 * kPi, 0.5 * kPi},
      {0, 24, 0, 1.5 * kPi, 0.5 * kPi, 1.5 * kPi},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cc.Alpha(c.i, c.j, c.k, 32), c.alpha, 1e-12) << c.i << c.j << c.k;
    EXPECT_NEAR(cc.Beta(c.i, c.j, c.k, 32), c.beta, 1e-12);
    EXPECT_NEAR(cc.Gamma(c.i, c.j, c.k, 32), c.gamma, 1e-12);
  }
}

}  // namespace

}  // namespace wignerTableTest
