#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/MessageText.h"

TEST(MessageText, GroupedDigitsPutACommaBeforeEachGroupOfThree) {
  struct Case {
    long long n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},          {999, "999"},      {1000, "1,000"},
      {4098, "4,098"},   {16386, "16,386"}, {1234567, "1,234,567"},
      {-1234, "-1,234"}, {-999, "-999"},    {LLONG_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tessary::groupedDigits(c.n), c.text) << c.n;
}
