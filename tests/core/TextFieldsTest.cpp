// Whole-field numbers, lines of any system and the names of list files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextFields.h"

namespace textFieldsTest {

using namespace Tessary;

namespace {

TEST(TextFields, NumbersAreReadWholeOrNotAtAll) {
  struct Case {
    const char* token;
    bool whole;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1.0},     {"-2.5", true, -2.5}, {"+1", true, 1.0},    {"1e-3", true, 1e-3},
      {"1E+02", true, 100}, {".5", true, 0.5},    {"0x10", true, 16.0}, {"1,5", false, 0},
      {"0.5x", false, 0},   {"1e", false, 0},     {"1/2", false, 0},    {"abc", false, 0},
      {"-", false, 0},      {".", false, 0},      {"", false, 0},       {" 1", false, 0},
  };
  for (const Case& c : cases) {
    // The start value -7 is the value of no case, so a refused token that still wrote to its
    // output would show in the two checks that follow.
    double d = -7.0;
    float f = -7.0f;
    EXPECT_EQ(wholeNumber(c.token, d), c.whole) << c.token;
    EXPECT_EQ(wholeNumber(c.token, f), c.whole) << c.token;
    EXPECT_EQ(d, c.whole ? c.value : -7.0) << c.token;  // untouched when refused
    EXPECT_EQ(f, c.whole ? static_cast<float>(c.value) : -7.0f) << c.token;
  }
  double x = 0.0;
  EXPECT_TRUE(wholeNumber("inf", x) && std::isinf(x));
  EXPECT_TRUE(wholeNumber("nan", x) && std::isnan(x));

  struct IntegerCase {
    const char* token;
    int base;
    bool whole;
    long long value;
  };
  // Base 0 takes the base from the prefix, as strtoll does: "010" is octal 8 and "0x1f" is 31,
  // while "08" is refused because 8 is no octal digit. The twenty nines exceed long long, and such
  // an overflow is refused too instead of being clamped.
  const IntegerCase integers[] = {
      {"42", 10, true, 42},  {"-7", 10, true, -7},  {"010", 0, true, 8},
      {"0x1f", 0, true, 31}, {"7.9", 10, false, 0}, {"6x", 10, false, 0},
      {"08", 0, false, 0},   {"", 10, false, 0},    {"99999999999999999999", 10, false, 0},
  };
  for (const IntegerCase& c : integers) {
    long long v = -1;
    EXPECT_EQ(wholeInteger(c.token, v, c.base), c.whole) << c.token;
    if (c.whole) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(TextFields, LinesEndAsAnySystemEndsThem) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(textLines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(textLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(textLines("a\rb\r"), (Lines{"a", "b"}));
  EXPECT_EQ(textLines("a\n\nb"), (Lines{"a", "", "b"}));
  // Two carriage returns are two line ends with an empty line between them, whereas "\r\n" above
  // counts as one.
  EXPECT_EQ(textLines("a\r\rb"), (Lines{"a", "", "b"}));
  // The literal is split because a hex escape takes in every hex digit that follows: the 'a' would
  // otherwise become part of \xBF.
  EXPECT_EQ(textLines("\xEF\xBB\xBF"
                      "a\nb"),
            (Lines{"a", "b"}));
  EXPECT_EQ(textLines(""), Lines{});

  // A stream read a line at a time gives the same lines.
  for (const char* text :
       {"a\nb\n", "a\r\nb\r\n", "a\rb\r", "a\n\nb", "a\r\rb", "a\r\n\rb\n\r", "", "one line"}) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    std::vector<std::string> read;
    for (std::string line; readTextLine(in, line);) read.push_back(line);
    // These views point into text, which outlives them. They are copied into strings below because
    // the two vector types don't compare directly.
    const Lines whole = textLines(text);
    EXPECT_EQ(read, std::vector<std::string>(whole.begin(), whole.end()));
  }

  using Names = std::vector<std::string>;
  // Empty lines and lines of blanks alone give no name, but blanks inside or before a name belong
  // to it.
  EXPECT_EQ(listedNames("a.raw\r\nb.raw\r\n\r\n"), (Names{"a.raw", "b.raw"}));
  EXPECT_EQ(listedNames("\n a b.raw\n \t\n"), (Names{" a b.raw"}));
  EXPECT_EQ(listedNames("\xEF\xBB\xBF"
                        "a.raw"),
            (Names{"a.raw"}));
}

// The stream reader steps through fields as scanf does, but each whole, and
// names the line a field stands on.
TEST(TextFields, FieldReaderNamesTheLineOfAFieldThatIsNotANumber) {
  struct Case {
    std::string text;
    int numbers;  // read before the end or the bad field
    long line;    // of the bad field, or 0
  };
  const Case cases[] = {
      {"1 2\n3\n", 3, 0},
      {"\xEF\xBB\xBF"
       "1 2\r\n3",
       3, 0},
      {"1\r2\r3x\r", 2, 3},
      {"1\r\n2\r\n\r\n0,5\r\n", 2, 4},
      {"1 2 abc", 2, 1},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(c.text.c_str(), f);
    // A stream that was just written must be repositioned before it is read.
    std::rewind(f);
    FieldReader fields(f);
    int read = 0;
    double v = 0.0;
    FieldReader::Result r;
    while ((r = fields.number(v)) == FieldReader::Read) ++read;
    EXPECT_EQ(read, c.numbers) << c.text;
    // r still holds the result that stopped the loop, which tells a clean end from a bad field.
    EXPECT_EQ(r, c.line ? FieldReader::NotNumber : FieldReader::End) << c.text;
    if (c.line) {
      EXPECT_EQ(fields.line(), c.line) << c.text;
      EXPECT_EQ(fields.notNumberMessage("p.txt"),
                "p.txt:" + std::to_string(c.line) + ": '" + fields.field() + "' is not a number\n");
    }
    std::fclose(f);
  }
}

}  // namespace

}  // namespace textFieldsTest
