// Mesh files that say something other than what the programs used to read
// from them: a damaged number, a vertex id given twice or beyond an int, a
// polygon in a .m file. They were read with status 0 as a different surface;
// now each is refused with status 1, naming the file, the line and the field,
// and nothing is written. Files written by other systems' editors (lines
// ended by carriage returns alone, a byte-order mark) are read as they read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace meshTextInputsTest {

namespace {

using namespace clitest;

// The cube's text with its first `from` replaced by `to`.
std::string cubeWith(const std::string& from, const std::string& to) {
  std::string text = cubeText();
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string replaceAll(std::string text, char from, const std::string& to) {
  std::string out;
  for (char c : text) out += c == from ? to : std::string(1, c);
  return out;
}

TEST(MeshTextInputs, DamagedFieldsAndIdsRefuseTheFile) {
  TempDir dir;
  struct Row {
    const char* file;
    std::string text;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"abc.m", cubeWith("Vertex 7 1 1 1", "Vertex 7 1 1 abc"),
       "abc.m:7: field 5 'abc' is not a number; file refused\n"},
      {"comma.m", cubeWith("Vertex 7 1 1 1", "Vertex 7 1,5 1 1"),
       "comma.m:7: field 3 '1,5' is not a number; file refused\n"},
      {"id.m", cubeWith("Vertex 7 ", "Vertex 7.9 "),
       "id.m:7: field 2 '7.9' is not a whole number; file refused\n"},
      {"corner.m", cubeWith("Face 12 2 7 6", "Face 12 2 7 6x"),
       "corner.m:20: field 5 '6x' is not a whole number; file refused\n"},
      {"twice.m", cubeText() + "Vertex 3 5 5 5\n",
       "twice.m:21: Vertex 3 was given already on line 3; file refused\n"},
      {"large.m", cubeWith("Vertex 2 ", "Vertex 2147483648 "),
       "large.m:2: id 2147483648 does not fit in an int; file refused\n"},
      {"quad.m", cubeText() + "Face 13 1 2 3 4\n",
       "quad.m:21: Face 13 has more than three corners; file refused\n"},
      {"bad.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1,5 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
       "bad.off:5: field 2 '1,5' is not a number; file refused\n"},
      {"bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4x\n",
       "bad.obj:8: field 4 '4x' is not a whole number; file refused\n"},
  };
  for (const Row& row : rows) writeText(dir, row.file, row.text);
  for (const Row& row : rows) {
    const std::string file = row.file;
    const bool m = file.substr(file.size() - 2) == ".m";
    std::vector<std::vector<std::string>> runs = {{"-printarea", file},
                                                  {"-mesh2byu", file, "o.byu"}};
    if (m) runs.push_back({"-readtest", file, "o.m"});
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(join(args));
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
      EXPECT_FALSE(exists(dir, "o.m"));
      EXPECT_FALSE(exists(dir, "o.byu"));
    }
  }
  // The BYU reader of -byu2mesh alike.
  writeText(dir, "bad.byu",
            "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1x\n1 3 -2\n1 2 -4\n2 3 -4\n1 4 -3\n");
  const RunResult r = gyrant(dir, {"-byu2mesh", "bad.byu", "o.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.byu:6: field 3 '1x' is not a number; file refused\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir, "o.m"));
}

// Lines ended by a carriage return alone were read as one line (an empty
// mesh, area 0); a byte-order mark lost the first vertex.
TEST(MeshTextInputs, CarriageReturnEndsAndAByteOrderMarkReadAsThePlainFile) {
  TempDir dir;
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
      "f 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
  writeText(dir, "cr.m", replaceAll(cubeText(), '\n', "\r"));
  writeText(dir, "cr.obj", replaceAll(obj, '\n', "\r"));
  writeText(dir, "mark.m", "\xEF\xBB\xBF" + cubeText());
  writeText(dir, "mark-crlf.m", "\xEF\xBB\xBF" + replaceAll(cubeText(), '\n', "\r\n"));
  for (const char* file : {"cr.m", "cr.obj", "mark.m", "mark-crlf.m"}) {
    SCOPED_TRACE(file);
    const RunResult r = gyrant(dir, {"-printarea", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find("area")), "area = 6.000000\n");
    EXPECT_EQ(r.err, "");
  }
}

// A vertex no face uses is still dropped, so per-vertex arrays have fewer
// values than the file has vertex lines; the run now says so.
TEST(MeshTextInputs, DroppedVerticesAreCountedOnStandardError) {
  TempDir dir;
  writeText(dir, "extra.m", cubeText() + "Vertex 9 5 5 5\nVertex 10 5 5 6\n");
  const RunResult r = gyrant(dir, {"-store_att_area", "extra.m", "area.raw"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "gyrant -store_att_area: extra.m: 2 vertices dropped: no face uses them\n");
  EXPECT_EQ(readFloats(dir, "area.raw").size(), 8u);
}

}  // namespace

}  // namespace meshTextInputsTest
