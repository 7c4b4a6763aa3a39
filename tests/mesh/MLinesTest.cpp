/*
 * Checks how mesh text lines are split into keyword, fields and brace text, and how those fields
 * are read as ids and coordinates. splitMLine fills a caller's MLine; enoughMFields and mLineIds
 * then work on that MLine and report refusals on stderr, while mCoordinate takes one field.
 * Hand-picked lines with expected results are backed by seeded random input compared with
 * referenceSplit, strtoll or strtod. An MLine holds views into the line it was split from, so that
 * line must outlive the checks on it. The last test reads one text into two Solids by different
 * readers and compares the meshes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"
#include "mesh/io/MLines.h"

namespace mLinesTest {

using namespace Tessary;

namespace {

TEST(MLines, SplitsKeywordFieldsAndAttributeText) {
  struct Case {
    const char* line;
    MTokens tokens;
    MLineKind kind;
    std::vector<std::string_view> fields;
    bool hasText;
    // True when a '{' has no '}' after it; hasText is then false and text stays empty, as in "Edge
    // 1 2 {open".
    bool unclosed;
    const char* text;
  };
  // Only the first brace pair counts: "2 3{a}{b}" gives the text "a", and the 4 in "Vertex 3 1
  // 2{x} 4" is not a field because it follows the brace. A '}' before any '{' is an ordinary
  // token.
  const Case cases[] = {
      {"Vertex 1 0.5 -1 2 {rgb=(1 0 0)}",
       MTokens::File,
       MLineKind::Vertex,
       {"1", "0.5", "-1", "2"},
       true,
       false,
       "rgb=(1 0 0)"},
      {"  Face\t7 1\t2 3{a}{b}\r",
       MTokens::File,
       MLineKind::Face,
       {"7", "1", "2", "3"},
       true,
       false,
       "a"},
      // The stream reader keeps tabs and carriage returns inside tokens.
      {"Face\t7 1 2 3", MTokens::Stream, MLineKind::Other, {}, false, false, ""},
      {"Face 7 1\t2 3\r", MTokens::Stream, MLineKind::Face, {"7", "1\t2", "3\r"}, false, false, ""},
      {"Edge 1 2 {open", MTokens::File, MLineKind::Edge, {"1", "2"}, false, true, ""},
      {"Corner 4 9 } {c d}", MTokens::File, MLineKind::Corner, {"4", "9", "}"}, true, false, "c d"},
      {"Vertex 3 1 2{x} 4", MTokens::File, MLineKind::Vertex, {"3", "1", "2"}, true, false, "x"},
      // Vertical tabs and form feeds belong to tokens in both modes.
      {"Vertex\v1 2 3 4", MTokens::File, MLineKind::Other, {}, false, false, ""},
      {"Vertex 5\v7 8 9 10",
       MTokens::File,
       MLineKind::Vertex,
       {"5\v7", "8", "9", "10"},
       false,
       false,
       ""},
      {"vertex 1 2 3 4", MTokens::File, MLineKind::Other, {}, false, false, ""},
      {"# QELVA 1.0", MTokens::File, MLineKind::Other, {}, false, false, ""},
      {"", MTokens::File, MLineKind::Other, {}, false, false, ""},
  };
  // One MLine serves all rows, so the test also fails if a split leaves fields, text or flags
  // behind from the line before. The Corner row, for instance, follows a row with unclosed text
  // and expects that flag to be false.
  MLine m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    splitMLine(c.line, c.tokens, m);
    EXPECT_EQ(m.kind, c.kind);
    // mLineKind classifies a line without an MLine and has to agree with the kind splitMLine
    // stores.
    EXPECT_EQ(mLineKind(c.line, c.tokens), c.kind);
    // For an Other line only the kind is checked; the remaining columns of such rows are
    // placeholders.
    if (c.kind == MLineKind::Other) continue;
    EXPECT_EQ(m.fields, c.fields);
    EXPECT_EQ(m.hasText, c.hasText);
    EXPECT_EQ(m.unclosedText, c.unclosed);
    EXPECT_EQ(m.text, c.text);
  }
}

TEST(MLines, IdsAreWholeIntegersThatFitAnInt) {
  const MComplaints complain("t.m");
  MLine m;
  // Room for the four ids of the Face line below, the longest list of ids read in this test.
  int ids[4] = {0, 0, 0, 0};
  splitMLine("Face 12 -2147483648 +7 0", MTokens::File, m);
  ASSERT_TRUE(enoughMFields(m, 1, complain));
  // The second id is the smallest 32-bit int and the third has a plus sign; both forms must be
  // accepted.
  ASSERT_TRUE(mLineIds(m, ids, 1, complain));
  EXPECT_EQ(ids[0], 12);
  EXPECT_EQ(ids[1], -2147483648);
  EXPECT_EQ(ids[2], 7);
  EXPECT_EQ(ids[3], 0);

  // Everything written to stderr from here to GetCapturedStderr is collected, so the order of the
  // calls below is the order of the expected messages. The numbers 2 to 7 passed in are the line
  // numbers those messages show.
  testing::internal::CaptureStderr();
  splitMLine("Face 12abc 1 2 3", MTokens::File, m);
  EXPECT_FALSE(mLineIds(m, ids, 2, complain));
  splitMLine("Edge 1 2147483648", MTokens::File, m);
  EXPECT_FALSE(mLineIds(m, ids, 3, complain));
  splitMLine("Vertex 1 2 3", MTokens::File, m);
  EXPECT_FALSE(enoughMFields(m, 4, complain));
  splitMLine("Corner 1", MTokens::File, m);
  EXPECT_FALSE(enoughMFields(m, 5, complain));
  // An exponent is fine in a coordinate but not in an id, so "1e3" is refused rather than read as
  // 1000.
  splitMLine("Vertex 1e3 0 0 0", MTokens::File, m);
  EXPECT_FALSE(mLineIds(m, ids, 6, complain));
  // Messages count the keyword as field 1. The 1 is therefore field 2 and the x is field 3,
  // although x is only the second entry of m.fields.
  splitMLine("Corner 1 x {a}", MTokens::File, m);
  EXPECT_FALSE(mLineIds(m, ids, 7, complain));
  // A lost Vertex or Face line loses part of the mesh; a lost Edge or Corner
  // line only its text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t.m:2: field 2 '12abc' is not a whole number; file refused\n"
            "t.m:3: id 2147483648 does not fit in an int; line skipped\n"
            "t.m:4: Vertex line with too few fields; file refused\n"
            "t.m:5: Corner line with too few fields; line skipped\n"
            "t.m:6: field 2 '1e3' is not a whole number; file refused\n"
            "t.m:7: field 3 'x' is not a whole number; line skipped\n");

  double x = 0.0;
  // A number followed by other characters is refused whole; the leading 2.5e1 is not taken as 25.
  EXPECT_FALSE(mCoordinate("2.5e1x", x));
  EXPECT_FALSE(mCoordinate("abc", x));
  // Hexadecimal is accepted for coordinates, unlike ids, where "0x10" is refused.
  EXPECT_TRUE(mCoordinate("+0x10", x));
  EXPECT_EQ(x, 16.0);
}

// Lines whose split is easy to get wrong: the keyword ends only at a
// separator, the fields end at the first '{' even inside a token, and a line
// is Other unless its first token is exactly a keyword.
TEST(MLines, TrickyLinesSplitAsDocumented) {
  struct Case {
    std::string line;
    MTokens tokens;
    MLineKind kind;
    // The first token even when it is no keyword, and empty for a line made only of separators.
    std::string_view keyword;
    std::vector<std::string_view> fields;
    bool hasText;
    bool unclosed;
    const char* text;
  };
  // Must outlive cases, whose last row keeps a pointer to its characters. With 80 characters of
  // text the closing brace lies more than 64 bytes into the line.
  const std::string longText(80, 'x');
  // The mode decides some rows that look alike. "Face \r\t" has no fields in File mode, where both
  // trailing characters separate, but one field "\r\t" in Stream mode. A newline separates in
  // Stream mode too, so "1\n2" is two fields. A brace does not end the keyword, which makes
  // "Vertex{a}" an Other line.
  const Case cases[] = {
      {"\t \r Vertex 1 2 3 4",
       MTokens::File,
       MLineKind::Vertex,
       "Vertex",
       {"1", "2", "3", "4"},
       false,
       false,
       ""},
      {"\tVertex 1 2 3 4", MTokens::Stream, MLineKind::Other, "\tVertex", {}, false, false, ""},
      {"Vertex{a} 1 2 3 4", MTokens::File, MLineKind::Other, "Vertex{a}", {}, false, false, ""},
      {"Face 1 2{3 4} 5", MTokens::File, MLineKind::Face, "Face", {"1", "2"}, true, false, "3 4"},
      {"Face 1 2 3 4{}",
       MTokens::File,
       MLineKind::Face,
       "Face",
       {"1", "2", "3", "4"},
       true,
       false,
       ""},
      {"Edge 1 2 {}", MTokens::File, MLineKind::Edge, "Edge", {"1", "2"}, true, false, ""},
      {"Edge 1 2 }{x", MTokens::File, MLineKind::Edge, "Edge", {"1", "2", "}"}, false, true, ""},
      {"Edge 1 2 {", MTokens::File, MLineKind::Edge, "Edge", {"1", "2"}, false, true, ""},
      {"Edge 1 2 {t}\r", MTokens::File, MLineKind::Edge, "Edge", {"1", "2"}, true, false, "t"},
      {"Edge {1 2}", MTokens::File, MLineKind::Edge, "Edge", {}, true, false, "1 2"},
      {"Corner", MTokens::File, MLineKind::Corner, "Corner", {}, false, false, ""},
      {"Face \r\t", MTokens::File, MLineKind::Face, "Face", {}, false, false, ""},
      {"Face \r\t", MTokens::Stream, MLineKind::Face, "Face", {"\r\t"}, false, false, ""},
      {"Vertexx 1 2 3 4", MTokens::File, MLineKind::Other, "Vertexx", {}, false, false, ""},
      {"Vert 1 2 3 4", MTokens::File, MLineKind::Other, "Vert", {}, false, false, ""},
      {"Faces 1 2 3 4 5 6 7 8 9 10 11 12",
       MTokens::File,
       MLineKind::Other,
       "Faces",
       {},
       false,
       false,
       ""},
      {"Corner: 1 2", MTokens::File, MLineKind::Other, "Corner:", {}, false, false, ""},
      {"   \t \r  ", MTokens::File, MLineKind::Other, "", {}, false, false, ""},
      {"                    \t\t\t\t\t\r",
       MTokens::File,
       MLineKind::Other,
       "",
       {},
       false,
       false,
       ""},
      {"Vertex 1\n2 3 4",
       MTokens::Stream,
       MLineKind::Vertex,
       "Vertex",
       {"1", "2", "3", "4"},
       false,
       false,
       ""},
      // Around the lengths where the split changes method (16 and 64 bytes).
      {"Face 1 2 3 {ab}",
       MTokens::File,
       MLineKind::Face,
       "Face",
       {"1", "2", "3"},
       true,
       false,
       "ab"},
      {"Face 1 2 3 4 {ab}",
       MTokens::File,
       MLineKind::Face,
       "Face",
       {"1", "2", "3", "4"},
       true,
       false,
       "ab"},
      {"Vertex 123456789 -1.25e-300 +0x1p4 99999999999999999999999999 {k}",
       MTokens::File,
       MLineKind::Vertex,
       "Vertex",
       {"123456789", "-1.25e-300", "+0x1p4", "99999999999999999999999999"},
       true,
       false,
       "k"},
      {"Vertex 123456789 -1.25e-300 +0x1p4 99999999999999999999999999 {kl}",
       MTokens::File,
       MLineKind::Vertex,
       "Vertex",
       {"123456789", "-1.25e-300", "+0x1p4", "99999999999999999999999999"},
       true,
       false,
       "kl"},
      {"Vertex 1 2 3 4 {" + longText + "} 5",
       MTokens::File,
       MLineKind::Vertex,
       "Vertex",
       {"1", "2", "3", "4"},
       true,
       false,
       longText.c_str()},
  };
  MLine m;
  for (const Case& c : cases) {
    // PrintToString escapes tabs and carriage returns, which would be invisible in the trace if
    // the line were printed raw.
    SCOPED_TRACE(testing::PrintToString(c.line));
    splitMLine(c.line, c.tokens, m);
    EXPECT_EQ(m.kind, c.kind);
    // Compared before Other lines are skipped, because the keyword is set for them as well.
    EXPECT_EQ(m.keyword, c.keyword);
    if (c.kind == MLineKind::Other) continue;
    EXPECT_EQ(m.fields, c.fields);
    EXPECT_EQ(m.hasText, c.hasText);
    EXPECT_EQ(m.unclosedText, c.unclosed);
    EXPECT_EQ(m.text, c.text);
  }
}

// The documented split written the plain way, as the oracle for random lines
// of every length (the fast split treats short, middle and long lines apart).
void referenceSplit(std::string_view line, MTokens tokens, MLine& out) {
  // Space and newline separate in both modes, tab and carriage return only in File mode. Vertical
  // tab and form feed are absent on purpose: they belong to tokens.
  const auto separates = [tokens](char c) {
    return c == ' ' || c == '\n' || (tokens == MTokens::File && (c == '\t' || c == '\r'));
  };
  // Starts from a fresh MLine, so kind is Other and the flags are false unless a step below sets
  // them.
  out = MLine();
  size_t i = 0;
  while (i < line.size() && separates(line[i])) ++i;
  size_t j = i;
  while (j < line.size() && !separates(line[j])) ++j;
  // For a blank line i and j both equal the line's size, giving an empty view at the end of the
  // line. Its position matters, since the random test compares the pointers.
  out.keyword = line.substr(i, j - i);
  const std::string_view names[] = {"Vertex", "Face", "Edge", "Corner"};
  const MLineKind kinds[] = {MLineKind::Vertex, MLineKind::Face, MLineKind::Edge,
                             MLineKind::Corner};
  for (int k = 0; k < 4; ++k)
    if (out.keyword == names[k]) out.kind = kinds[k];
  if (out.kind == MLineKind::Other) return;
  // With no brace, find returns npos, the largest size_t, and min turns it into the line's size,
  // so the fields run to the end of the line.
  const size_t brace = std::min(line.find('{', j), line.size());
  // For "Face 1 2{3 4} 5", j is 4 and brace is 8, so rest is " 1 2" and the fields are 1 and 2.
  // The close is then found at 12, and the text is the 3 characters from 9, "3 4".
  std::string_view rest = line.substr(j, brace - j);
  while (!rest.empty()) {
    size_t a = 0;
    while (a < rest.size() && separates(rest[a])) ++a;
    size_t b = a;
    while (b < rest.size() && !separates(rest[b])) ++b;
    // Trailing separators leave a and b equal at the end of rest, and no empty field is added.
    // Since rest is not empty, b is at least 1 here, so each pass shortens rest and the loop ends.
    if (b > a) out.fields.push_back(rest.substr(a, b - a));
    rest.remove_prefix(b);
  }
  if (brace == line.size()) return;
  // The search starts after the opening brace, so an earlier '}' cannot close the text. Braces do
  // not nest: "{x{y}z}" gives the text "x{y".
  const size_t close = line.find('}', brace + 1);
  out.unclosedText = close == std::string_view::npos;
  out.hasText = !out.unclosedText;
  if (out.hasText) out.text = line.substr(brace + 1, close - brace - 1);
}

TEST(MLines, RandomLinesSplitLikeTheReference) {
  // The four keywords must stay first, because the loop picks a leading keyword with an index from
  // 0 to 3. "Vertexx" and "Fac" are near misses, and "x{y}z" puts braces inside a token.
  const char* const pieces[] = {"Vertex", "Face", "Edge", "Corner", "Vertexx", "Fac", " ",
                                " ",      "  ",   "\t",   "\r",     "\n",      "{",   "}",
                                "1",      "-23",  "+4.5", "6e7",    "abc",     "\v",  "x{y}z"};
  // The seed is fixed and mt19937 yields the same sequence everywhere, so a failing line turns up
  // again on the next run.
  std::mt19937 random(2718);
  MLine fast, slow;
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    // A keyword first most of the time, so that the fields are split too.
    if (random() % 4 != 0) line += pieces[random() % 4];
    const int count = static_cast<int>(random() % 30);
    // Pieces are joined with nothing between them, so a keyword may run into the next piece, as in
    // "Face1", and become Other.
    for (int k = 0; k < count; ++k) line += pieces[random() % (sizeof pieces / sizeof *pieces)];
    for (MTokens tokens : {MTokens::File, MTokens::Stream}) {
      SCOPED_TRACE(testing::PrintToString(line));
      splitMLine(line, tokens, fast);
      referenceSplit(line, tokens, slow);
      // The fatal ASSERT forms end the test at the first mismatch instead of reporting thousands
      // of lines.
      ASSERT_EQ(fast.kind, slow.kind);
      ASSERT_EQ(mLineKind(line, tokens), slow.kind);
      // Compares addresses, not characters: both keywords must be views of the same place in line,
      // which a copy with equal contents would not satisfy.
      ASSERT_EQ(fast.keyword.data(), slow.keyword.data());
      ASSERT_EQ(fast.keyword.size(), slow.keyword.size());
      if (slow.kind == MLineKind::Other) continue;
      ASSERT_EQ(fast.fields, slow.fields);
      ASSERT_EQ(fast.hasText, slow.hasText);
      ASSERT_EQ(fast.unclosedText, slow.unclosedText);
      // This also covers empty text. For "{}" the view must start just after the brace, while with
      // no text or unclosed text it must equal the view of a fresh MLine.
      ASSERT_EQ(fast.text.data(), slow.text.data());
      ASSERT_EQ(fast.text.size(), slow.text.size());
    }
  }
}

// Ids are what strtoll reads when it reads the whole field (white space the
// split leaves around it aside), refused when it does not or when the value
// does not fit an int.
TEST(MLines, IdsAgreeWithStrtollOnEveryForm) {
  // Several forms aim at shortcuts in a digit loop. 4294967296 and 4294967301 would become 0 and 5
  // if cut to 32 bits, and the long run of zeros before 12 shows that a digit count alone does not
  // mean overflow. "-00002147483648" is exactly the smallest int.
  const std::string cases[] = {"0",
                               "007",
                               "+0",
                               "-0",
                               "123456789",
                               "999999999",
                               "1000000000",
                               "2147483647",
                               "-2147483647",
                               "2147483648",
                               "-2147483649",
                               "4294967296",
                               "4294967301",
                               "99999999999999999999999999",
                               "00000000000000000000012",
                               "12-3",
                               "-",
                               "+-1",
                               "\v5",
                               "\f-6x",
                               "x9",
                               "1.5",
                               "0x10",
                               "-00002147483648"};
  std::mt19937 random(31);
  std::vector<std::string> tokens(std::begin(cases), std::end(cases));
  for (int n = 0; n < 3000; ++n) {
    std::string token = random() % 3 == 0 ? "-" : "";
    // One to 12 digits, so that values fall on both sides of the int limits, which have 10.
    const int digits = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < digits; ++k) token += static_cast<char>('0' + random() % 10);
    tokens.push_back(token);
  }
  MLine m;
  for (const std::string& token : tokens) {
    SCOPED_TRACE(testing::PrintToString(token));
    const std::string line = "Edge " + token + " 1";
    // No token contains a space or newline, the only separators in Stream mode, so each stays one
    // field and the line has two.
    splitMLine(line, MTokens::Stream, m);
    ASSERT_EQ(m.fields.size(), 2u);
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for this token's.
    errno = 0;
    char* end = nullptr;
    const long long expected = std::strtoll(token.c_str(), &end, 10);
    const bool range = errno == ERANGE;
    // Whole means that digits were read and only white space is left. "-" fails the first part;
    // "12-3" stops at "-3" and fails the second; "\v5" passes because strtoll skips leading white
    // space.
    const bool whole = end != token.c_str() && std::strspn(end, " \t\v\f\r") == std::strlen(end);
    // A number too big even for long long is still whole, so it is reported as not fitting rather
    // than as not a number.
    const bool fits = whole && !range && expected >= INT_MIN && expected <= INT_MAX;
    int ids[4] = {-1, -1, -1, -1};
    // One capture for each token, ended before the next begins, since gtest allows only one stderr
    // capture at a time. The inner block destroys complain before the captured output is read.
    testing::internal::CaptureStderr();
    {
      const MComplaints complain("ids.m");
      EXPECT_EQ(mLineIds(m, ids, 9, complain), fits);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (fits) {
      EXPECT_EQ(ids[0], expected);
      EXPECT_EQ(ids[1], 1);
      EXPECT_EQ(err, "");
    } else if (whole) {
      EXPECT_EQ(err, "ids.m:9: id " + token + " does not fit in an int; line skipped\n");
    } else {
      std::string shown = token;  // control characters shown as '?'
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
      EXPECT_EQ(err, "ids.m:9: field 2 '" + shown + "' is not a whole number; line skipped\n");
    }
  }
}

// Coordinates are what strtod reads, to the bit, when it reads the whole
// field (white space the split leaves around it aside); refused otherwise.
TEST(MLines, CoordinatesAgreeWithStrtodToTheBit) {
  // The fixed forms cover ends of input that strtod leaves unread ("1e", "0x"), values at or past
  // the range of double, and rounding. 9007199254740993 is 2^53 + 1, which lies halfway between
  // two doubles and rounds to 9007199254740992.
  std::vector<std::string> fields = {
      "0",
      "-0",
      "-0.0e5",
      "0.1",
      "5.",
      ".5",
      "+.5e-1",
      "1e22",
      "1e23",
      "-1e-22",
      "1.5E+2",
      "1e",
      "1e+",
      "1e-x",
      ".",
      "-",
      "+",
      "e5",
      "1..2",
      "1.2.3",
      "2.5e1x",
      "0x1p3",
      "-0x10",
      "0x",
      "0xg",
      "00x1",
      "1e999",
      "-1e999",
      "1e-400",
      "4.9e-324",
      "inf",
      "-Infinity",
      "nan",
      "-nan(1)",
      "\v3.5",
      "9007199254740992",
      "9007199254740993",
      "123456789012345678901",
      "0.000000000000000000000000123",
      "179769313486231570814527423731704356798070e268",
      "-26.5814",
      "43.0095",
      "1e0000000000000000000000000000000000000000000000000000000001"};
  std::mt19937 random(1618);
  for (int n = 0; n < 20000; ++n) {
    std::string field = random() % 2 ? "-" : (random() % 8 == 0 ? "+" : "");
    // Zero digits are possible here and in the fraction, so fields such as "-", "." or an empty
    // one occur and must be refused.
    const int whole = static_cast<int>(random() % 12);
    for (int k = 0; k < whole; ++k) field += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) {
      field += '.';
      const int fraction = static_cast<int>(random() % 12);
      for (int k = 0; k < fraction; ++k) field += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) {
      field += random() % 2 ? "e" : "E-";
      field += std::to_string(random() % 40);
    }
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    SCOPED_TRACE(testing::PrintToString(field));
    char* end = nullptr;
    const double expected = std::strtod(field.c_str(), &end);
    // Only the unread rest decides, not errno: "1e999" is read to its end and is therefore
    // accepted as infinity.
    const bool whole = end != field.c_str() && std::strspn(end, " \t\v\f\r") == std::strlen(end);
    double got = 0.0;
    EXPECT_EQ(mCoordinate(field, got), whole);
    if (!whole) continue;
    // A NaN is unequal even to itself, and its sign and payload bits are left unchecked.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      // Comparing bytes tells -0.0 from 0.0, which == would treat as equal, and allows no
      // difference in the last bit.
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
    }
  }
}

// The plain and the filtered file readers tokenise alike, so a file with
// tabs, carriage returns and vertical tabs gives them the same mesh.
TEST(MLines, PlainAndFilteredFileReadersAgree) {
  // The text defines four vertices, not five: "Vertex\v5" is a single token and so no keyword.
  // Vertex 2 is split by tabs, and the carriage returns end the first two lines as separators.
  const std::string text =
      "Vertex 1 0 0 0\r\n"
      "Vertex\t2\t1 0 0 {t=(1)}\r\n"
      "Vertex 3 0 1 0\n"
      "Vertex 4\v 1 1 0\n"
      "Vertex\v5 2 2 2\n"
      "Face 1 1 2 3 {f}\n"
      "Face 2 2 4 3\n";
  Solid plain, filtered;
  formattest::readText(plain, "agree.m", text, formattest::readAny);
  formattest::readText(filtered, "agree.m", text,
                       [](Solid& s, const char* p) { return s.read_NM(p, nullptr, 0); });
  EXPECT_EQ(formattest::faceTable(plain), formattest::faceTable(filtered));
  // Fatal checks, because the loop below dereferences what idVertex returns for ids 1 to 4.
  ASSERT_EQ(plain.numVertices(), 4);
  ASSERT_EQ(filtered.numVertices(), 4);
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(plain.idVertex(id)->point.x, filtered.idVertex(id)->point.x);
    EXPECT_EQ(plain.idVertex(id)->point.y, filtered.idVertex(id)->point.y);
    EXPECT_EQ(plain.idVertex(id)->string, filtered.idVertex(id)->string);
  }
  EXPECT_EQ(plain.idVertex(4)->point.x, 1.0);  // "4\v" is one token, the id 4
  EXPECT_EQ(filtered.idFace(1)->string, "f");
}

}  // namespace

}  // namespace mLinesTest
