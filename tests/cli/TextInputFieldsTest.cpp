// Text inputs that are not meshes (angle files, value and vertex lists, radii,
// matrices): a field that is not entirely a number refuses the file, naming
// the file, the line and the field, instead of being read as its leading
// digits; line ends of any system and a byte-order mark read as the plain
// file does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace textInputFieldsTest {

namespace {

using namespace clitest;

struct NotNumber {
  std::vector<std::string> args;
  const char* file;
  std::string text;
  const char* says;
};

TEST(TextInputFields, AFieldThatIsNotANumberRefusesTheFile) {
  const std::vector<NotNumber> cases = {
      {{"-rotate", "cube.m", "in.txt", "out.m"}, "in.txt", "0.1x 0.2 0.3\n", "in.txt:1: '0.1x'"},
      {{"-rotate", "cube.m", "in.txt", "out.m"}, "in.txt", "0.1\n0.2\n1/2\n", "in.txt:3: '1/2'"},
      {{"-set_scalar_attribute2", "cube.m", "in.txt", "k", "out.m"},
       "in.txt",
       "0.5\n1,5\n",
       "value 2 is not a number (line 2: '1,5')"},
      {{"-color_pvals", "cube.m", "in.txt", "out.m"},
       "in.txt",
       "p-values\n0.5\n0.5x\n",
       "in.txt:3: '0.5x'"},
      {{"-mark_verts", "cube.m", "in.txt", "out.m"}, "in.txt", "1 0.5\n2x 0.5\n", "in.txt:2: '2x'"},
      {{"-mark_verts", "cube.m", "in.txt", "out.m"},
       "in.txt",
       "1 0.5\n7.9 0.5\n",
       "in.txt:2: '7.9'"},
      {{"-transform", "cube.m", "in.txt", "out.m"},
       "in.txt",
       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1e\n",
       "in.txt:4: '1e'"},
  };
  for (const NotNumber& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.text);
    TempDir dir;
    writeCube(dir);
    writeText(dir, c.file, c.text);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

TEST(TextInputFields, LineEndsOfAnySystemAndAByteOrderMarkReadAsThePlainFile) {
  struct Case {
    std::vector<std::string> args;
    std::string plain;
    std::string output = "out.m";
  };
  // A p-value list: a header line, then one value a vertex.
  const std::string pvalues =
      "p-values of 8 vertices\n0.01\n0.2\n0.03\n0.5\n0.04\n0.6\n0.07\n0.8\n";
  const std::vector<Case> cases = {
      {{"-rotate", "cube.m", "in.txt", "out.m"}, "0.1\n0.2\n0.3\n"},
      {{"-transform", "cube.m", "in.txt", "out.m"}, "0 -1 0 1\n1 0 0 2\n0 0 1 3\n0 0 0 1\n"},
      {{"-mark_verts", "cube.m", "in.txt", "out.m"}, "1 0.5\n3 0.5\n"},
      {{"-set_pvals", "cube.m", "in.txt", "p", "out.m"}, pvalues},
      {{"-color_pvals", "cube.m", "in.txt", "out.m"}, pvalues},
      // Three lines ignored, the type on the fourth.
      {{"-lmw2air", "in.txt", "out.air"},
       "warp\nof landmarks\n\nEuclideanTransform 3D\n1 2 3\n0 -1 0\n1 0 0\n0 0 1\n",
       "out.air"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeCube(dir);
    writeText(dir, "in.txt", c.plain);
    ASSERT_EQ(gyrant(dir, c.args).status, 0);
    const std::string expected = readText(dir, c.output);
    std::string cr = c.plain, crlf;
    for (char& ch : cr)
      if (ch == '\n') ch = '\r';
    for (const char ch : c.plain) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const std::string& text : {cr, crlf, "\xEF\xBB\xBF" + c.plain}) {
      writeText(dir, "in.txt", text);
      const RunResult r = gyrant(dir, c.args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(readText(dir, c.output), expected);
    }
  }
}

}  // namespace

}  // namespace textInputFieldsTest
