/*
 * Checks two in-place operations on plain arrays: setting the two pole slots, stored after the
 * 4bw^2 ring values, from the first and last rings, and clamping a counted number of values into
 * an interval.
 */
#include <gtest/gtest.h>

#include <vector>

#include "spheremap/RegularAttribute.h"

namespace regularAttributeTest {

using Tessary::Point;

TEST(ResetPoleVals, SetsThePolesToTheMeansOfTheNearestRings) {
  // bw = 2: 16 ring values 0..15; rings of 4.
  std::vector<float> f(18, -99.0f);
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(i);
  reset_pole_vals(f.data(), 2);
  EXPECT_FLOAT_EQ(f[16], 1.5f);   // mean of 0..3
  EXPECT_FLOAT_EQ(f[17], 13.5f);  // mean of 12..15
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], static_cast<float>(i));

  // With bw = 3 a ring holds 6 values, so the first is 0..5, the last 30..35, and the poles sit at
  // 36 and 37.
  std::vector<double> d(4 * 9 + 2, 7.0);
  for (int i = 0; i < 6; ++i) d[i] = 1.0;
  for (int i = 30; i < 36; ++i) d[i] = 3.0;
  reset_pole_vals(d.data(), 3);
  EXPECT_DOUBLE_EQ(d[36], 1.0);
  EXPECT_DOUBLE_EQ(d[37], 3.0);

  // The smallest case, bw = 1, has two rings of two points, averaged coordinate by coordinate.
  std::vector<Point> p(6, Point(5, 5, 5));
  p[0] = Point(1, 2, 3);
  p[1] = Point(3, 2, 1);
  p[2] = Point(0, 0, 2);
  p[3] = Point(0, 4, 0);
  reset_pole_vals(p.data(), 1);
  EXPECT_DOUBLE_EQ(p[4].x, 2.0);
  EXPECT_DOUBLE_EQ(p[4].y, 2.0);
  EXPECT_DOUBLE_EQ(p[4].z, 2.0);
  EXPECT_DOUBLE_EQ(p[5].x, 0.0);
  EXPECT_DOUBLE_EQ(p[5].y, 2.0);
  EXPECT_DOUBLE_EQ(p[5].z, 1.0);
}

TEST(TrimAttribute, ClampsIntoTheIntervalAndTouchesOnlyNValues) {
  std::vector<float> a = {-2.0f, 0.5f, 3.0f, 9.0f};
  trim_attribute(a.data(), 0.0, 1.0, 3);
  EXPECT_EQ(a, (std::vector<float>{0.0f, 0.5f, 1.0f, 9.0f}));

  // An empty interval sends everything to its upper end.
  std::vector<float> b = {-1.0f, 0.5f, 4.0f};
  trim_attribute(b.data(), 2.0, 1.0, 3);
  EXPECT_EQ(b, (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

}  // namespace regularAttributeTest
