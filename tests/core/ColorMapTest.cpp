/*
 * Pins the colour ramps, the median and the rounding helper with tables of input and expected
 * output. The ramps are checked at interior points, at their ends and outside their range, where
 * the result is a fixed colour or a clamped one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/ColorMap.h"

namespace colorMapTest {

namespace {

using Tessary::Point;

void expectColour(const Point& c, double r, double g, double b, const char* what) {
  EXPECT_NEAR(c.x, r, 1e-12) << what;
  EXPECT_NEAR(c.y, g, 1e-12) << what;
  EXPECT_NEAR(c.z, b, 1e-12) << what;
}

TEST(ColorMapTest, HotRamp) {
  struct Case {
    double x, r, g, b;
  };
  // Red rises as 0.25 + 0.75 * x, so 0.6 gives 0.7. Below 0 the result is a fixed grey, above 1 it
  // is white.
  const Case cases[] = {
      {0, 0.25, 0, 0},          {0.5, 0.625, 0, 0}, {0.6, 0.7, 0.3, 0},    {0.75, 0.8125, 0.75, 0},
      {0.9, 0.925, 0.925, 0.6}, {1, 1, 1, 1},       {-0.1, 0.4, 0.4, 0.4}, {1.01, 1, 1, 1},
  };
  for (const Case& c : cases) expectColour(hot(c.x), c.r, c.g, c.b, std::to_string(c.x).c_str());
}

TEST(ColorMapTest, HotColdRamp) {
  struct Case {
    double x, r, g, b;
  };
  // Values within 1e-6 of zero, that bound included, take the colour passed in. Positive values
  // follow hot, and negative ones run through blue to green at -1 and stay there.
  const Case cases[] = {
      {5e-7, 0.1, 0.2, 0.3},  {-1e-6, 0.1, 0.2, 0.3}, {0.75, 0.8125, 0.75, 0},
      {-0.25, 0, 0, 0.34375}, {-0.5, 0, 0, 1},        {-0.75, 0, 0.5, 0.5},
      {-1, 0, 1, 0},          {-1.5, 0, 1, 0},        {2, 1, 1, 1},
  };
  for (const Case& c : cases)
    expectColour(hot_cold(c.x, 7, 8, 0.1, 0.2, 0.3), c.r, c.g, c.b, std::to_string(c.x).c_str());
}

TEST(ColorMapTest, ColorHot) {
  struct Case {
    double v, low, high;
    bool reversed;
    double r, g, b;
  };
  // The position is v / (high - low), clamped to 0 to 1, running from red over green to blue.
  // Reversed, 0.25 becomes 0.75: half green, half blue.
  const Case cases[] = {
      {0.5, 0, 1, false, 0, 1, 0},
      {0, 0, 1, false, 1, 0, 0},
      {1, 0, 1, false, 0, 0, 1},
      {2, 0, 1, false, 0, 0, 1},
      {2, 0, 1, true, 1, 0, 0},
      {-1, 0, 1, false, 1, 0, 0},
      {0.25, 0, 1, true, 0, 0.5, 0.5},
      // v is not shifted by low: 2 lies past the range 1 of [5, 6].
      {2, 5, 6, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    double out[3];
    // color_hot prints a line on each call, so the text is captured and checked too.
    testing::internal::CaptureStdout();
    color_hot(c.v, c.low, c.high, out, c.reversed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "color done, returning\n");
    EXPECT_NEAR(out[0], c.r, 1e-12) << c.v;
    EXPECT_NEAR(out[1], c.g, 1e-12) << c.v;
    EXPECT_NEAR(out[2], c.b, 1e-12) << c.v;
  }
}

TEST(ColorMapTest, Median) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {
      {{3, 1, 2}, 2},
      {{4, 1, 3, 2}, 2.5},
      {{5, 5, 1}, 5},
      {{7}, 7},
      {{2, 2, 2, 2}, 2},
      {{1, 9, 9, 3, 3, 3}, 3},
      {{-1, -5, 10, 0.5, 0.5}, 0.5},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    EXPECT_EQ(median(static_cast<int>(v.size()), v.data()), c.median);
    // The caller's array must keep its order, so the median may not sort it in place.
    EXPECT_EQ(v, c.values);
  }
}

TEST(ColorMapDeathTest, MedianOfNothingIsAContractViolation) {
  EXPECT_DEATH(median(0, nullptr), "n >= 1");
}

TEST(ColorMapTest, RoundToInt) {
  struct Case {
    float x;
    int r;
  };
  // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2.
  const Case cases[] = {{2.5f, 3}, {-2.5f, -2}, {-0.4f, 0}, {0.49f, 0}, {-0.6f, -1}, {7.0f, 7}};
  for (const Case& c : cases) EXPECT_EQ(round_to_int(c.x), c.r) << c.x;
  // Values too large for int stop at its limits, and NaN gives INT_MIN.
  EXPECT_EQ(round_to_int(1e20f), INT_MAX);
  EXPECT_EQ(round_to_int(-1e20f), INT_MIN);
  EXPECT_EQ(round_to_int(NAN), INT_MIN);
}

}  // namespace

}  // namespace colorMapTest
