#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"
#include "mesh/io/MLines.h"

using namespace Tessary;

namespace {

TEST(MLines, SplitsKeywordFieldsAndAttributeText) {
  struct Case {
    const char* line;
    MTokens tokens;
    MLineKind kind;
    std::vector<std::string_view> fields;
    bool hasText;
    bool unclosed;
    const char* text;
  };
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
  MLine m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    splitMLine(c.line, c.tokens, m);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(mLineKind(c.line, c.tokens), c.kind);
    if (c.kind == MLineKind::Other) continue;
    EXPECT_EQ(m.fields, c.fields);
    EXPECT_EQ(m.hasText, c.hasText);
    EXPECT_EQ(m.unclosedText, c.unclosed);
    EXPECT_EQ(m.text, c.text);
  }
}

TEST(MLines, IdsReadAsAtoiAndRefuseWhatDoesNotFitAnInt) {
  const MComplaints complain("t.m");
  MLine m;
  int ids[4] = {0, 0, 0, 0};
  splitMLine("Face 12abc -2147483648 +7 x", MTokens::File, m);
  ASSERT_TRUE(enoughMFields(m, 1, complain));
  ASSERT_TRUE(mLineIds(m, ids, 1, complain));
  EXPECT_EQ(ids[0], 12);
  EXPECT_EQ(ids[1], -2147483648);
  EXPECT_EQ(ids[2], 7);
  EXPECT_EQ(ids[3], 0);

  testing::internal::CaptureStderr();
  splitMLine("Edge 1 2147483648", MTokens::File, m);
  EXPECT_FALSE(mLineIds(m, ids, 3, complain));
  splitMLine("Vertex 1 2 3", MTokens::File, m);
  EXPECT_FALSE(enoughMFields(m, 4, complain));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t.m:3: id 2147483648 does not fit in an int; line skipped\n"
            "t.m:4: Vertex line with too few fields; line skipped\n");

  EXPECT_EQ(mCoordinate("2.5e1x"), 25.0);
  EXPECT_EQ(mCoordinate("+0x10"), 16.0);
  EXPECT_EQ(mCoordinate("abc"), 0.0);
}

// The plain and the filtered file readers tokenise alike, so a file with
// tabs, carriage returns and vertical tabs gives them the same mesh.
TEST(MLines, PlainAndFilteredFileReadersAgree) {
  const std::string text =
      "Vertex 1 0 0 0\r\n"
      "Vertex\t2\t1 0 0 {t=(1)}\r\n"
      "Vertex 3 0 1 0\n"
      "Vertex 4\v9 1 1 0\n"
      "Vertex\v5 2 2 2\n"
      "Face 1 1 2 3 {f}\n"
      "Face 2 2 4 3\n";
  Solid plain, filtered;
  formattest::readText(plain, "agree.m", text, formattest::readAny);
  formattest::readText(filtered, "agree.m", text,
                       [](Solid& s, const char* p) { return s.read_NM(p, nullptr, 0); });
  EXPECT_EQ(formattest::faceTable(plain), formattest::faceTable(filtered));
  ASSERT_EQ(plain.numVertices(), 4);
  ASSERT_EQ(filtered.numVertices(), 4);
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(plain.idVertex(id)->point.x, filtered.idVertex(id)->point.x);
    EXPECT_EQ(plain.idVertex(id)->point.y, filtered.idVertex(id)->point.y);
    EXPECT_EQ(plain.idVertex(id)->string, filtered.idVertex(id)->string);
  }
  EXPECT_EQ(plain.idVertex(4)->point.x, 1.0);  // "4\v9" is one token, read as 4
  EXPECT_EQ(filtered.idFace(1)->string, "f");
}

}  // namespace
