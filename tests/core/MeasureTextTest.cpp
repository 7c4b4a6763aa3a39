// The text of a printed measure keeps at least six significant digits in any
// unit: the "%lf" text where that shows them, else digits that read back as
// the very value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "core/MeasureText.h"

namespace measureTextTest {

using Tessary::measureText;

namespace {

std::string lf(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lf", x);
  return buffer;
}

TEST(MeasureText, KeepsTheLfTextWhereItShowsSixDigits) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, 0.1, -0.1, 0.123456789, 1.0, 6.0, 24.5, 8962.602, 1.5e9, -3.25, inf})
    EXPECT_EQ(measureText(v), lf(v)) << v;
  EXPECT_EQ(measureText(std::nan("")), lf(std::nan("")));
}

// The area and volume of a surface in metres, and a spread of magnitudes
// below 0.1 down to 1e-300: every text reads back as the value itself
// (however many digits that takes), where "%lf" kept fewer than six, and none
// below 5e-7.
TEST(MeasureText, SmallValuesReadBackExactly) {
  std::mt19937 random(88);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::vector<double> values = {8.962602e-4, 1.798456e-6, -0.0999999, 4.9e-7, 0.0123456789};
  for (int e = 2; e <= 300; e += 7) values.push_back(mantissa(random) * std::pow(10.0, -e));
  for (double v : values) {
    const std::string text = measureText(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    double back = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf", &back), 1) << text;
    EXPECT_EQ(back, v) << text;
    // "%lf" kept fewer digits than these values hold.
    EXPECT_NE(std::strtod(lf(v).c_str(), nullptr), v) << text;
  }
  // No more digits than the value needs.
  EXPECT_EQ(measureText(0.05), "0.05");
  EXPECT_EQ(measureText(-2.5e-9), "-2.5e-09");
}

}  // namespace

}  // namespace measureTextTest
