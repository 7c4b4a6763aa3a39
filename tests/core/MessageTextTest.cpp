/*
 * Checks the texts that go into messages: numbers with grouped digits, file names joined to a
 * cause, unprintable bytes escaped. These compare exact strings, while the emptiness test first
 * writes files to temporary paths.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/MessageText.h"

TEST(MessageText, GroupedDigitsPutACommaBeforeEachGroupOfThree) {
  struct Case {
    long long n;
    const char* text;
  };
  // The minus sign is no digit: -999 must not turn into "-,999". The negation of LLONG_MIN does
  // not fit a long long, so negating before grouping would overflow.
  const Case cases[] = {
      {0, "0"},          {999, "999"},      {1000, "1,000"},
      {4098, "4,098"},   {16386, "16,386"}, {1234567, "1,234,567"},
      {-1234, "-1,234"}, {-999, "-999"},    {LLONG_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tessary::groupedDigits(c.n), c.text) << c.n;
}

#include <cerrno>
#include <cstdio>

#include "core/FileMessages.h"
#include "support/TempFiles.h"

namespace messageTextTest {

TEST(FileMessages, NameTheFileAsGivenThenTheCause) {
  EXPECT_EQ(Tessary::fileCause("subject.air", "No such file or directory"),
            "subject.air: No such file or directory");
  EXPECT_EQ(Tessary::openCause("x.m", ENOENT), "x.m: No such file or directory");
  EXPECT_EQ(Tessary::fileIs("empty.m", "empty"), "empty.m is empty");
  // A name read out of a binary file prints no raw bytes.
  EXPECT_EQ(Tessary::printableText(std::string("a\x01\xff"
                                               "b",
                                               4)),
            "a\\x01\\xffb");
  // The limit counts only the characters kept: 10 of the 300 stay and the three dots come on top.
  EXPECT_EQ(Tessary::printableText(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(FileMessages, AFileOfNoByteIsEmptyAndAMissingOneIsNot) {
  const std::string empty = support::tempPath("empty.m"), full = support::tempPath("full.m");
  support::writeFile(empty, "");
  support::writeFile(full, "x");
  EXPECT_TRUE(Tessary::pathIsEmptyFile(empty.c_str()));
  EXPECT_FALSE(Tessary::pathIsEmptyFile(full.c_str()));
  EXPECT_FALSE(Tessary::pathIsEmptyFile(support::tempPath("missing.m").c_str()));
  // The same question asked of an open stream, which the caller still closes.
  std::FILE* f = std::fopen(empty.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Tessary::fileIsEmpty(f));
  std::fclose(f);
}

}  // namespace messageTextTest
