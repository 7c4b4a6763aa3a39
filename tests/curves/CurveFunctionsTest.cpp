// 1-D curve functions: Gaussian smoothing, re-timing by a map and inverting a
// map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "curves/CurveFunctions.h"

namespace curveFunctionsTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;

TEST(CurveFunctions, SmoothingKeepsConstantsEndsAndSymmetry) {
  std::vector<float> in(21, 2.5f), out(21, -1.0f);
  smooth_1D(0.05, in.data(), out.data(), 21);
  for (float v : out) EXPECT_FLOAT_EQ(v, 2.5f);

  std::vector<float> spike(21, 0.0f);
  spike[10] = 1.0f;
  smooth_1D(0.1, spike.data(), out.data(), 21);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[20], 0.0f);
  EXPECT_LT(out[10], 1.0f);
  for (int k = 1; k < 10; ++k) {
    EXPECT_FLOAT_EQ(out[10 - k], out[10 + k]) << k;
    EXPECT_LT(out[10 - k + 1] - out[10 - k], 1e-6f + out[10 - k + 1]);
    EXPECT_GT(out[10 - k + 1], out[10 - k]) << k;
  }

  // A width of 1e-8 leaves only the centre weight.
  std::vector<float> ramp = {1, 5, 2, 8, 3};
  smooth_1D(1e-8, ramp.data(), out.data(), 5);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), ramp);

  // n = 3, sigma = 1/3: d = 1, weights e^-1, 1, e^-1 for the middle sample.
  std::vector<float> three = {0, 3, 6};
  smooth_1D(1.0 / 3.0, three.data(), out.data(), 3);
  const double e = std::exp(-1.0);
  EXPECT_FLOAT_EQ(out[1], static_cast<float>((3 + 6 * e) / (1 + 2 * e)));
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 6.0f);

  // Zero width: no 0/0, the input comes back.
  smooth_1D(0.0, ramp.data(), out.data(), 5);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), ramp);
}

TEST(CurveFunctions, ForwardReTiming) {
  const int n = 11;
  std::vector<float> src(n), out(n);
  for (int i = 0; i < n; ++i) src[i] = static_cast<float>(i * i);

  std::vector<float> zero(n, 0.0f);
  EXPECT_TRUE(reorder_array_fwd(src.data(), zero.data(), out.data(), n));
  EXPECT_EQ(out, src);

  std::vector<float> toStart(n);
  for (int i = 0; i < n; ++i) toStart[i] = static_cast<float>(i) / (n - 1);
  reorder_array_fwd(src.data(), toStart.data(), out.data(), n);
  for (float v : out) EXPECT_NEAR(v, src[0], 1e-5);

  // A shift by one sample: each output takes the sample before, the first
  // one clamped to the start; half a sample interpolates.
  std::vector<float> shift(n, 0.1f), half(n, 0.05f);
  reorder_array_fwd(src.data(), shift.data(), out.data(), n);
  EXPECT_EQ(out[0], src[0]);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(out[i], src[i - 1], 1e-4) << i;
  reorder_array_fwd(src.data(), half.data(), out.data(), n);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(out[i], (src[i - 1] + src[i]) / 2, 1e-4) << i;
}

TEST(CurveFunctions, InverseReTiming) {
  struct Case {
    const char* name;
    std::vector<float> map;
    std::vector<float> t;
    std::vector<float> expected;
    bool all;
    std::string printed;
  };
  const Case cases[] = {
      {"zero map", {0, 0, 0}, {0.1f, 0.7f, 0.0f, 1.0f}, {0.1f, 0.7f, 0.0f, 1.0f}, true, ""},
      {"on a node", {0, 0, 0}, {0.5f}, {0.5f}, true, "n_t_star = 2 at 0.500000\n"},
      {"not reached", {0.5f, 0.5f, 0.5f}, {0.9f, 0.25f}, {0.9f, 0.75f}, false, ""},
      // w = 0, 0.6, 0.3, 0.7, 1 at s = 0, 0.25, 0.5, 0.75, 1: t = 0.5 has three
      // preimages; C(0.5) = 0.2, and 0.625 is nearest to 0.7.
      {"folded map",
       {0, -0.35f, 0.2f, 0.05f, 0},
       {0.5f},
       {0.625f},
       true,
       "n_t_star = 3 at 0.500000\n"},
      {"one sample", {0}, {0.3f}, {0.3f}, false, ""},
      // Values outside [0, 1] read the map inside it.
      {"outside", {0.1f, 0.1f, 0.1f}, {1.5f, -0.2f}, {1.5f, -0.2f}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> t = c.t, out(c.t.size(), -9.0f), map = c.map;
    bool all = false;
    const std::string printed = capturingStdout(tempPath("out.txt"), [&] {
      all = reorder_array(t.data(), map.data(), out.data(), static_cast<int>(t.size()),
                          static_cast<int>(map.size()));
    });
    EXPECT_EQ(all, c.all);
    EXPECT_EQ(printed, c.printed);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6) << i;
  }
}

TEST(CurveFunctions, InverseUndoesASmoothMap) {
  // C(s) = 0.1 sin(pi s): w(s) = s - C(s) is increasing, so every t has one
  // preimage s with s - C(s) = t.
  const int m = 51;
  std::vector<float> map(m), t(200), s(200);
  for (int k = 0; k < m; ++k)
    map[k] = static_cast<float>(0.1 * std::sin(3.14159265358979 * k / (m - 1)));
  for (int i = 0; i < 200; ++i) t[i] = static_cast<float>(i / 199.0);
  ASSERT_TRUE(reorder_array(t.data(), map.data(), s.data(), 200, m));
  for (int i = 0; i < 200; ++i) {
    const double u = s[i] * (m - 1);
    const int lo = static_cast<int>(std::floor(u));
    const int hi = std::min(lo + 1, m - 1);
    const double c = map[lo] + (map[hi] - map[lo]) * (u - lo);
    EXPECT_NEAR(s[i] - c, t[i], 1e-6) << i;
  }
}

}  // namespace

}  // namespace curveFunctionsTest
