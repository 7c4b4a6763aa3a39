// Coarse-to-fine groupwise re-timing: mirrored inputs give mirrored maps,
// identical inputs need no re-timing, and the extremes are reported from
// their fixed starting points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "core/Matrix.h"
#include "curves/CurveRegLevels.h"

namespace curveRegLevelsTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;
using Tessary::CurveRegResult;
using Tessary::CurveRegSettings;
using Tessary::Matrix;

constexpr int kSamples = 41;

// Gaussian bumps exp(-(t - c)^2 / 0.01) sampled at kSamples points of [0, 1],
// as floats (the precision the command reads), one column per centre.
Matrix bumps(const std::vector<double>& centres) {
  Matrix F(kSamples, static_cast<int>(centres.size()));
  for (std::size_t j = 0; j < centres.size(); ++j)
    for (int i = 0; i < kSamples; ++i) {
      const double t = static_cast<double>(i) / (kSamples - 1);
      F.m_data[i][j] = static_cast<float>(std::exp(-(t - centres[j]) * (t - centres[j]) / 0.01));
    }
  return F;
}

CurveRegSettings settings(int steps) {
  CurveRegSettings s;
  s.steps = steps;
  s.stepSize = 0.5;
  s.elasticWeight = 0.01;
  return s;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(CurveRegLevels, MirroredBumpsGetMirroredMapsThatMoveThemTogether) {
  const Matrix F = bumps({0.4, 0.6});
  CurveRegResult result{Matrix(1, 1), false, {}};
  const std::string printed = capturingStdout(
      tempPath("reg.out"), [&] { result = Tessary::registerCurveFunctions(F, settings(30)); });
  EXPECT_NE(printed.find("max = 1.000000\nmax_subj = 1\nmax_pt = 16\n"), std::string::npos);
  EXPECT_EQ(occurrences(printed, "new smoothing level\n\n"), 3);
  ASSERT_EQ(result.offsets.m_rows, kSamples);
  ASSERT_EQ(result.offsets.m_cols, 2);
  // The ends stay. Sample t of a function is read at t - d(t): the bump at
  // 0.4 is read earlier (d > 0) and the one at 0.6 later, by maps that
  // mirror each other as the bumps do.
  const auto d = [&](int i, int j) { return static_cast<float>(result.offsets.m_data[i][j]); };
  EXPECT_EQ(d(0, 0), 0.0f);
  EXPECT_EQ(d(kSamples - 1, 0), 0.0f);
  EXPECT_GT(d(20, 0), 0.05f);
  for (int i = 0; i < kSamples; ++i) EXPECT_NEAR(d(i, 0), -d(kSamples - 1 - i, 1), 1e-4) << i;
  EXPECT_EQ(result.lastPreimages.size(), static_cast<std::size_t>(kSamples));
  EXPECT_TRUE(result.lastInvertible);
  // Each preimage m of t satisfies m - d(m) = t on the last map.
  for (int i = 1; i + 1 < kSamples; ++i) {
    const double m = result.lastPreimages[static_cast<std::size_t>(i)];
    const double at = m * (kSamples - 1);
    const int lo = std::min(static_cast<int>(at), kSamples - 2);
    const double f = at - lo;
    const double dm = (1 - f) * d(lo, 1) + f * d(lo + 1, 1);
    EXPECT_NEAR(m - dm, static_cast<double>(i) / (kSamples - 1), 1e-4) << i;
  }
}

TEST(CurveRegLevels, IdenticalFunctionsNeedNoRetiming) {
  const Matrix F = bumps({0.45, 0.45});
  CurveRegResult result{Matrix(1, 1), false, {}};
  capturingStdout(tempPath("same.out"),
                  [&] { result = Tessary::registerCurveFunctions(F, settings(20)); });
  for (int i = 0; i < kSamples; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(result.offsets.m_data[i][j], 0.0) << i << " " << j;
  EXPECT_TRUE(result.lastInvertible);
  for (int i = 0; i < kSamples; ++i)
    EXPECT_NEAR(result.lastPreimages[static_cast<std::size_t>(i)],
                static_cast<float>(i) / (kSamples - 1), 1e-6);
}

// The extremes printed are the functions' own, first found on a tie, whatever
// their range: bounds that started at 0 and 10 printed "min = 10.000000" for
// functions above 10 (thicknesses in micrometres) and "max = 0.000000" for
// functions below 0.
TEST(CurveRegLevels, ExtremesAreTheFunctionsOwn) {
  struct Case {
    double first, second;  // every sample of subject 1, of subject 2
    std::string printed;
  };
  const std::vector<Case> cases = {
      {12.0, 11.0,
       "max = 12.000000\nmax_subj = 1\nmax_pt = 0\nmin = 11.000000\nmin_subj = 2\nmin_pt = 0\n"},
      {-3.0, -2.0,
       "max = -2.000000\nmax_subj = 2\nmax_pt = 0\nmin = -3.000000\nmin_subj = 1\nmin_pt = 0\n"},
      {0.5, 0.5,
       "max = 0.500000\nmax_subj = 1\nmax_pt = 0\nmin = 0.500000\nmin_subj = 1\nmin_pt = 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    Matrix F(5, 2);
    for (int i = 0; i < 5; ++i) {
      F.m_data[i][0] = c.first;
      F.m_data[i][1] = c.second;
    }
    const std::string printed = capturingStdout(
        tempPath("ext.out"), [&] { Tessary::registerCurveFunctions(F, settings(1)); });
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  }
}

}  // namespace

}  // namespace curveRegLevelsTest
