// Patch selection and matching: the cap rule, the rotated patch, normalised
// cross-correlation with reused mask correlations, and landmarks finding
// their own centres.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CorrelationFixtures.h"
#include "HarmonicsFixtures.h"
#include "RotationFixtures.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"

namespace patchMatchingTest {

namespace {

using fixtures::bumpy;
using fixtures::Grid;
using fixtures::kPi;
using fixtures::quietEngine;
using Tessary::CrossCor;
using Tessary::DoubleArray3D;
using Tessary::FST;
using Tessary::Point;

// theta is the colatitude from +z and phi the longitude from +x, so unitAt(kPi / 2, kPi) is (-1,
// 0, 0) to rounding.
Point unitAt(double theta, double phi) {
  return Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// The radius is given as x rows of height pi / (2 bw), and the rule under test is x rounded to the
// nearest integer, then clamped to 1..2 bw. With bw = 8, x = 2.45 keeps 2 rows, which are samples
// 0..31, while 2.6 keeps 3. Zero and negative radii still keep the pole row, and x = 100 stops at
// all 16 rows.
TEST(PatchMatching, SelectPatchKeepsTheNearestWholeNumberOfRows) {
  const int bw = 8;
  const Grid grid{bw};
  auto cc = quietEngine(bw, 16);
  struct Case {
    double x;  // 2 bw radius / pi
    int rows;
  };
  const Case cases[] = {{2.45, 2},
                        {2.6, 3},
                        {0.0, 1},
                        {-3.0, 1},
                        {7.0, 7},
                        {2 * bw - 0.4, 2 * bw},
                        {2 * bw - 0.6, 2 * bw - 1},
                        {100.0, 2 * bw}};
  for (const Case& c : cases) {
    // The signal is sampled afresh for each case because select_patch overwrites it. The mask
    // starts at -1, a value the check below does not accept, so an entry left unwritten fails.
    std::vector<double> signal = grid.sample(bumpy), mask(grid.samples(), -1.0);
    testing::internal::CaptureStdout();
    cc->select_patch(signal.data(), mask.data(), 0.5, 1.0, c.x * kPi / (2 * bw), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "theta, phi = 0.500000 1.000000\n");
    for (int s = 0; s < grid.samples(); ++s) {
      const bool inside = s < c.rows * 2 * bw;
      ASSERT_EQ(mask[s], inside ? 1.0 : 0.0) << c.x << " sample " << s;
      if (!inside) {
        ASSERT_EQ(signal[s], 0.0);
      }
    }
  }
}

// The radius kPi / 4 at bw = 8 is 2 * 8 / 4 = 4 rows, so the first 4 * 16 samples hold the patch
// and are the ones compared with the turned function. The second half of the test checks that a
// sigma passed to select_patch equals smoothing the whole signal beforehand.
TEST(PatchMatching, ThePatchIsTheSignalAroundItsCentreTurnedToThePole) {
  const int bw = 8;
  const Grid grid{bw};
  auto cc = quietEngine(bw, 16);
  const double theta = 1.1, phi = 2.3;
  std::vector<double> signal = grid.sample(bumpy), mask(grid.samples());
  testing::internal::CaptureStdout();
  cc->select_patch(signal.data(), mask.data(), theta, phi, kPi / 4, 0.0);
  testing::internal::GetCapturedStdout();
  // (0, theta, -phi) carries the centre to the pole: the patch at u holds
  // the signal at R^-1 u.
  const fixtures::Matrix3 Rinv = fixtures::transpose(fixtures::eulerMatrix(0.0, theta, -phi));
  // This checks the reference matrix itself: if Rinv did not take the pole to (theta, phi), the
  // comparison below would be made against the wrong rotation.
  EXPECT_LT((fixtures::apply(Rinv, Point(0, 0, 1)) - unitAt(theta, phi)).norm(), 1e-12);
  for (int s = 0; s < 4 * 2 * bw; ++s)
    ASSERT_NEAR(signal[s], bumpy(fixtures::apply(Rinv, grid.direction(s))), 1e-11) << s;

  // Smoothing first scales degree l by exp(-l(l + 1) sigma).
  std::vector<double> smooth = grid.sample(bumpy), plain = grid.sample(bumpy), m2(grid.samples());
  {
    // The reference is smoothed by hand through the same transform. The later comparison relies on
    // inverse_general putting the smoothed samples back into plain, the array this FST was built
    // on.
    FST f(plain.data(), bw, true);
    f.Process_FST();
    f.convolve_gaussian2(0.01);
    f.inverse_general(bw);
  }
  std::vector<double> mask2(grid.samples());
  testing::internal::CaptureStdout();
  // A radius of kPi keeps all 2 bw rows, so the two results can be compared over the whole sphere
  // and not just inside a cap.
  cc->select_patch(smooth.data(), m2.data(), theta, phi, kPi, 0.01);
  cc->select_patch(plain.data(), mask2.data(), theta, phi, kPi, 0.0);
  testing::internal::GetCapturedStdout();
  for (int s = 0; s < grid.samples(); ++s) ASSERT_NEAR(smooth[s], plain[s], 1e-11);
}

// The first call, with the flag false, fills A and B; the second, with the flag true, takes the
// mask correlations from them. That reuse is valid here because target, centre, radius and sigma
// are the same in both calls. The third call passes no arrays and serves as the independent
// result.
TEST(PatchMatching, ReusedMaskCorrelationsGiveTheSameScores) {
  const int bw = 8;
  const Grid grid{bw};
  auto cc = quietEngine(bw, 16);
  std::vector<double> target = grid.sample(bumpy);
  std::vector<double> square(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) square[i] = target[i] * target[i];
  FST f(target.data(), bw, true), f2(square.data(), bw, true);
  std::vector<double> source = grid.sample(bumpy);
  DoubleArray3D A, B;
  testing::internal::CaptureStdout();
  auto first = cc->PatchMatch(&f, &f2, source.data(), 0.7, 1.9, 0.3 * kPi, 0.0, A, B, false);
  auto again = cc->PatchMatch(&f, &f2, source.data(), 0.7, 1.9, 0.3 * kPi, 0.0, A, B, true);
  auto fresh = cc->PatchMatch(&f, &f2, source.data(), 0.7, 1.9, 0.3 * kPi, 0.0);
  testing::internal::GetCapturedStdout();
  const long n = 16L * 16 * 16;
  for (long c = 0; c < n; ++c) {
    // Equality is exact, and a NaN would fail it because NaN differs from itself. What the
    // isfinite test below can still skip is an infinite score.
    ASSERT_EQ(first->data[c], again->data[c]);
    ASSERT_EQ(first->data[c], fresh->data[c]);
  }
  // A normalised score never exceeds 1 (up to the band limit of the patch).
  double top = -1.0;
  for (long c = 0; c < n; ++c)
    if (std::isfinite(first->data[c])) top = std::fmax(top, first->data[c]);
  EXPECT_LT(top, 1.1);
  EXPECT_GT(top, 0.9);
}

// The patches are cut from the target itself, so the right answer for each landmark is its own
// centre. The single landmark and the group of three exercise both forms of the search, since a
// combined score is reported for n > 1 alone.
TEST(PatchMatching, LandmarksMatchedAgainstTheirOwnSignalFindTheirCentres) {
  const int bw = 16;
  const Grid grid{bw};
  auto cc = quietEngine(bw, 2 * bw);
  std::vector<double> target = grid.sample(bumpy);
  std::vector<double> square(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) square[i] = target[i] * target[i];
  FST f(target.data(), bw, true), f2(square.data(), bw, true);
  std::vector<double> source = target;

  struct Case {
    std::vector<double> theta, phi, radius;
  };
  const Case cases[] = {
      {{kPi / 4}, {kPi / 2}, {0.3 * kPi}},
      {{kPi / 4, kPi / 2, 2.2}, {kPi / 2, kPi, 4.0}, {0.3 * kPi, 0.3 * kPi, 0.25 * kPi}},
  };
  // One grid cell is the tolerance: the search visits discrete rotations, so a centre lying
  // between cells can be met no closer than the grid allows.
  const double step = 2 * kPi / cc->grid_size;
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.theta.size());
    std::vector<double> theta = c.theta, phi = c.phi, radius = c.radius;
    std::vector<Point> out(n);
    testing::internal::CaptureStdout();
    cc->PatchMatch_N(&f, &f2, source.data(), theta.data(), phi.data(), radius.data(), 0.0003, n,
                     out.data());
    const std::string printed = testing::internal::GetCapturedStdout();
    for (int j = 0; j < n; ++j) {
      // The matched place R e_z: colatitude beta, longitude alpha + pi.
      const Point matched = unitAt(out[j].y, out[j].x + kPi);
      // The distance between unit vectors is compared, not the angles, so a longitude off by a
      // full turn does no harm. For phi = kPi / 2, alpha may come back near -kPi / 2 or 3 kPi / 2
      // and both give the same point.
      EXPECT_LT((matched - unitAt(theta[j], phi[j])).norm(), step) << "landmark " << j << "\n"
                                                                   << printed;
    }
    EXPECT_EQ(printed.find("best combined score") != std::string::npos, n > 1);
    if (n > 1) {
      EXPECT_NE(printed.find("Patch 2, best match: "), std::string::npos);
    }
  }
  // The source array is never changed.
  EXPECT_EQ(source, target);
}

// A count of 0 returns without printing, and a count of 20 throws std::out_of_range. The angle,
// radius and output arrays all hold 20 entries, so it is the count that is refused, not a short
// array.
TEST(PatchMatching, LandmarkCountsOutsideTheSearchAreHandled) {
  const int bw = 8;
  auto cc = quietEngine(bw, 16);
  std::vector<double> s(4 * bw * bw, 1.0), sq(4 * bw * bw, 1.0);
  FST f(s.data(), bw, true), f2(sq.data(), bw, true);
  std::vector<double> angles(20, 0.5), radii(20, 0.3);
  std::vector<Point> out(20);
  testing::internal::CaptureStdout();
  cc->PatchMatch_N(&f, &f2, s.data(), angles.data(), angles.data(), radii.data(), 0.0, 0,
                   out.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THROW(cc->PatchMatch_N(&f, &f2, s.data(), angles.data(), angles.data(), radii.data(), 0.0,
                                20, out.data()),
               std::out_of_range);
}

}  // namespace

}  // namespace patchMatchingTest
