// End-to-end tests of vellum, the BYU orientation reverser.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "tools/ToolRun.h"

namespace vellumTest {

using toolrun::Outcome;
using toolrun::ScratchDir;

namespace {

// VELLUM_BIN has to be defined by the build as a string. toolrun::run changes into the scratch
// folder before it starts the program, so a relative path would be looked up from there and not
// from where the tests were started. The usage test also expects this same path back in the
// program's output.
const std::string vellum = VELLUM_BIN;

// Corners are kept as the file numbers them, counting from 1, with the last corner of each
// triangle negative. Code that indexes vertices has to undo both, while comparisons of triangles
// can then check the end mark too.
struct Surface {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> triangles;  // as written, end mark included
};

// Reads a BYU text of triangles the simple way, for checking outputs.
Surface parseByu(const std::string& text) {
  // Only for one-line part tables and polygons of exactly three corners. A table spread over
  // several lines would leave its later lines to be read as vertex coordinates.
  std::istringstream in(text);
  int parts, nv, np, ne;
  in >> parts >> nv >> np >> ne;
  std::string partLine;
  // The first getline only finishes the header line, because the extraction above stops right
  // after the fourth number. The second one drops the part line itself.
  std::getline(in, partLine);
  std::getline(in, partLine);
  Surface s;
  s.vertices.resize(nv);
  for (auto& v : s.vertices) in >> v[0] >> v[1] >> v[2];
  s.triangles.resize(np);
  for (auto& t : s.triangles) in >> t[0] >> t[1] >> t[2];
  // Catches a text with fewer numbers than its header announces, or with a word where a number
  // belongs. Text after the last triangle is not looked at.
  EXPECT_FALSE(in.fail());
  return s;
}

// Six times the signed volume enclosed by the triangles: its sign tells the
// orientation of a closed surface.
double sixVolume(const Surface& s) {
  // Each triangle adds the determinant of its three corners, six times the signed volume of the
  // tetrahedron it forms with the origin. Swapping two corners flips the sign of every term, so a
  // reversed surface gives the exact negative. For the octahedron's first triangle, 1 3 -5, the
  // corners are the three unit axes and the term is 1.
  double sum = 0;
  for (const auto& t : s.triangles) {
    const auto& a = s.vertices[t[0] - 1];
    const auto& b = s.vertices[t[1] - 1];
    // The last corner carries the end mark, so -5 becomes index 4. A positive third corner would
    // index before the start of the vector; nothing here checks for that.
    const auto& c = s.vertices[-t[2] - 1];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum;
}

// Corners on the axes at distance 1, with the triangles facing outward. The text is already in the
// form vellum writes, fifteen decimals and one part line from 1 to the polygon count, so a double
// reversal can be compared with it byte for byte. A change of layout here would break that
// comparison.
const char* const octahedron =
    "1 6 8 12\n"
    "1 8\n"
    "1.000000000000000 0.000000000000000 0.000000000000000\n"
    "-1.000000000000000 0.000000000000000 0.000000000000000\n"
    "0.000000000000000 1.000000000000000 0.000000000000000\n"
    "0.000000000000000 -1.000000000000000 0.000000000000000\n"
    "0.000000000000000 0.000000000000000 1.000000000000000\n"
    "0.000000000000000 0.000000000000000 -1.000000000000000\n"
    "1 3 -5\n3 2 -5\n2 4 -5\n4 1 -5\n3 1 -6\n2 3 -6\n4 2 -6\n1 4 -6\n";

// Nine points along the x axis, enough for a polygon to use corner numbers as high as 9. This is
// the short input form; nineVerticesWritten gives the same points as the output must show them,
// and the two have to change together.
std::string nineVertices() {
  std::string s;
  for (int i = 1; i <= 9; ++i) s += std::to_string(i) + " 0 0\n";
  return s;
}

std::string nineVerticesWritten() {
  std::string s;
  for (int i = 1; i <= 9; ++i)
    s += std::to_string(i) + ".000000000000000 0.000000000000000 0.000000000000000\n";
  return s;
}

}  // namespace

TEST(Vellum, ReversesEveryTriangleAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A part line of over 600 characters. If only a first stretch of it were skipped, the remainder
  // with its word would be taken for the first vertex. Its range, 1 2, also disagrees with the
  // single polygon, so the expected output says 1 1.
  const std::string longPartLine = "1 2" + std::string(600, ' ') + "junk\n";
  // Reversal swaps the first and third corners and keeps the end mark on whichever comes last: 4 7
  // -9 becomes 9 7 -4. With a single part the output's part line is always 1 and the polygon
  // count, whatever the input said, so 1 5 over one polygon comes out as 1 1 and an empty list
  // gives 1 0.
  const Case cases[] = {
      {"end mark moves to the first corner", "1 9 1 3\n1 1\n" + nineVertices() + "4 7 -9\n",
       "1 9 1 3\n1 1\n" + nineVerticesWritten() + "9 7 -4\n"},
      {"header and part line kept, vertices with fifteen decimals",
       "1 4 2 6\n1 2\n0.5 1 -2\n1 0 0\n0 1 0\n0 0 1\n1 2 -3\n4 3 -2\n",
       "1 4 2 6\n1 2\n0.500000000000000 1.000000000000000 -2.000000000000000\n"
       "1.000000000000000 0.000000000000000 0.000000000000000\n"
       "0.000000000000000 1.000000000000000 0.000000000000000\n"
       "0.000000000000000 0.000000000000000 1.000000000000000\n"
       "3 2 -1\n2 3 -4\n"},
      {"part line rewritten from the part and polygon counts",
       "1 3 1 3\n1 5\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n",
       "1 3 1 3\n1 1\n0.000000000000000 0.000000000000000 0.000000000000000\n"
       "1.000000000000000 0.000000000000000 0.000000000000000\n"
       "0.000000000000000 1.000000000000000 0.000000000000000\n3 2 -1\n"},
      {"no polygons", "1 2 0 0\n1 0\n-1.25 2e3 0.1\n3 4 5\n",
       "1 2 0 0\n1 0\n-1.250000000000000 2000.000000000000000 0.100000000000000\n"
       "3.000000000000000 4.000000000000000 5.000000000000000\n"},
      {"part line of any length skipped to its end",
       "1 3 1 3\n" + longPartLine + "0 0 0\n1 0 0\n0 1 0\n1 2 -3\n",
       "1 3 1 3\n1 1\n0.000000000000000 0.000000000000000 0.000000000000000\n"
       "1.000000000000000 0.000000000000000 0.000000000000000\n"
       "0.000000000000000 1.000000000000000 0.000000000000000\n3 2 -1\n"},
      {"free layout: header over two lines, blanks before the part line, values on one line",
       "  1 3\n 1 3\n   1 1\n0 0 0 1 0 0 0 1 0 1\n2\n-3\n",
       "1 3 1 3\n1 1\n0.000000000000000 0.000000000000000 0.000000000000000\n"
       "1.000000000000000 0.000000000000000 0.000000000000000\n"
       "0.000000000000000 1.000000000000000 0.000000000000000\n3 2 -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so an out.byu left by an earlier case can't pass for this one's
    // result.
    ScratchDir dir;
    toolrun::writeText(dir.file("in.byu"), c.input);
    const Outcome o = toolrun::run(vellum, {"in.byu", "out.byu"}, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(toolrun::readText(dir.file("out.byu")), c.expected);
  }
}

// The polygons of every part follow the vertices as one list; the part
// table in front of them is read whole, on as many lines as its writer
// used, and written back as read.
TEST(Vellum, ReadsEveryPartOfASurfaceOfSeveralParts) {
  const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  std::string written;
  for (const char* v : {"0 0 0", "1 0 0", "0 1 0", "0 0 1"}) {
    std::istringstream in(v);
    double x, y, z;
    in >> x >> y >> z;
    char line[128];
    // Builds the expected vertex lines with printf's rounding. The width of 4 never pads, since
    // fifteen decimals already take at least 17 characters.
    std::snprintf(line, sizeof line, "%4.15f %4.15f %4.15f\n", x, y, z);
    written += line;
  }
  // Two polygons for each of the two parts, so the table reads 1 2 for the first and 3 4 for the
  // second. Each line of the reversed list below is the line at the same place here, turned round:
  // 1 3 -2 gives 2 3 -1.
  const std::string polygons = "1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n";
  const std::string reversed = "2 3 -1\n4 2 -1\n3 4 -1\n4 3 -2\n";
  const std::string expected = "2 4 4 12\n1 2 3 4\n" + written + reversed;
  // The same four numbers on two lines, on one, and scattered with blanks. All three must give the
  // same output, with the table on one line.
  for (const char* table : {"1 2\n3 4\n", "1 2 3 4\n", "  1\n2\n 3 4   \n"}) {
    SCOPED_TRACE(table);
    ScratchDir dir;
    toolrun::writeText(dir.file("in.byu"), "2 4 4 12\n" + std::string(table) + vertices + polygons);
    const Outcome o = toolrun::run(vellum, {"in.byu", "out.byu"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(toolrun::readText(dir.file("out.byu")), expected);
    // Reversed twice, the surface is the input again.
    ASSERT_EQ(toolrun::run(vellum, {"out.byu", "back.byu"}, dir).status, 0);
    const Surface back = parseByu(toolrun::readText(dir.file("back.byu")));
    // parseByu skips just one part line, so the original is restated as a single part here. The
    // header and table differ from the input file, but the triangles compared are the same.
    const Surface in = parseByu("1 4 4 12\n1 4\n" + vertices + polygons);
    EXPECT_EQ(back.triangles, in.triangles);
  }
}

TEST(Vellum, ReversingTwiceGivesTheInputBackAndFlipsTheVolume) {
  ScratchDir dir;
  toolrun::writeText(dir.file("a.byu"), octahedron);
  ASSERT_EQ(toolrun::run(vellum, {"a.byu", "b.byu"}, dir).status, 0);
  ASSERT_EQ(toolrun::run(vellum, {"b.byu", "c.byu"}, dir).status, 0);

  const Surface a = parseByu(octahedron);
  const Surface b = parseByu(toolrun::readText(dir.file("b.byu")));
  const Surface c = parseByu(toolrun::readText(dir.file("c.byu")));
  // An outward octahedron of radius 1 holds 4/3.
  EXPECT_DOUBLE_EQ(sixVolume(a), 8.0);
  // Eight triangles each contribute 1 before the reversal and -1 after it.
  EXPECT_DOUBLE_EQ(sixVolume(b), -8.0);
  // Must stop the test on a mismatch, because the loop indexes both lists by the same counter.
  ASSERT_EQ(b.triangles.size(), a.triangles.size());
  for (std::size_t j = 0; j < a.triangles.size(); ++j) {
    const auto& t = a.triangles[j];
    // The end mark moves with the last place: {1, 3, -5} becomes {5, 3, -1}.
    EXPECT_EQ(b.triangles[j], (std::array<int, 3>{-t[2], t[1], -t[0]}));
  }
  EXPECT_EQ(c.triangles, a.triangles);
  // Exact comparison of doubles holds because the coordinates are only 0, 1 and -1, which fifteen
  // decimals write without loss.
  EXPECT_EQ(c.vertices, a.vertices);
  EXPECT_EQ(toolrun::readText(dir.file("c.byu")), octahedron);
}

TEST(Vellum, ReversesAFileInPlace) {
  ScratchDir dir;
  toolrun::writeText(dir.file("a.byu"), octahedron);
  // Input and output are the same file, so the input has to be read completely before the output
  // is opened for writing; truncating it earlier would lose the surface.
  ASSERT_EQ(toolrun::run(vellum, {"a.byu", "a.byu"}, dir).status, 0);
  EXPECT_DOUBLE_EQ(sixVolume(parseByu(toolrun::readText(dir.file("a.byu")))), -8.0);
}

// The usage on standard output, and on standard error one line saying what
// the line lacks or holds too many of.
TEST(Vellum, WrongArgumentCountPrintsUsageWithStatus1) {
  ScratchDir dir;
  struct Call {
    std::vector<std::string> args;
    std::string err;
  };
  // None of the named files exist in the folder. The three-argument call must still complain about
  // the count, so the count has to be checked before any file is opened.
  const std::vector<Call> calls = {
      {{}, "vellum: no arguments given; the usage on standard output lists them\n"},
      {{"a.byu"}, "vellum: argument 2 (output BYU file) is missing\n"},
      {{"a.byu", "b.byu", "c.byu"}, "vellum: argument 3 'c.byu' is more than vellum reads\n"},
  };
  for (const Call& c : calls) {
    const Outcome o = toolrun::run(vellum, c.args, dir);
    EXPECT_EQ(o.status, 1);
    // The usage line repeats the path the program was started with, while the error lines begin
    // with the plain name vellum.
    EXPECT_EQ(o.out, "Usage: " + vellum + " infile.byu outfile.byu\n");
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(Vellum, UnusableInputIsReportedAndNoOutputIsWritten) {
  struct Case {
    const char* name;
    std::string input;
    std::string message;  // after the program's name
  };
  const Case cases[] = {
      {"fewer vertices than announced", "1 4 0 0\n1 0\n0 0 0\n1 0 0\n0 1 0\n",
       "in.byu holds fewer vertices than its header announces\n"},
      {"fewer triangles than announced", "1 3 2 3\n1 2\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n",
       "in.byu holds fewer triangles than its header announces\n"},
      {"triangle cut short", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2\n",
       "in.byu holds fewer triangles than its header announces\n"},
      {"vertex value not a number", "1 3 1 3\n1 1\n0 0 0\n1 x 0\n0 1 0\n1 2 -3\n",
       "in.byu:4: 'x' is not a number\n"},
      // A real where a vertex number belongs is a number, but not one of a
      // vertex.
      {"corner written as a real", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3.000000\n",
       "in.byu:6: '-3.000000' is not an integer\n"},
      {"part table of two parts holding a coordinate",
       "2 3 1 3\n1 1\n0.5 0 0\n1 0 0\n0 1 0\n1 2 -3\n",
       "in.byu:3: '0.5' is not an integer in the part table of the 2 parts its header "
       "declares\n"},
      {"file ending inside the part table", "3 3 1 3\n1 1 2 2\n",
       "in.byu: the file ends inside the part table of the 3 parts its header declares\n"},
      {"empty file", "", "Could not read the header of in.byu\n"},
      {"header cut short", "1 3 1\n", "Could not read the header of in.byu\n"},
      // Counts named as every reader of counts names them.
      {"count beyond int", "1 99999999999 1 3\n1 1\n",
       "in.byu: invalid BYU file: vertex count '99999999999' is more than a mesh holds (at most "
       "2,147,483,647)\n"},
      {"negative vertex count", "1 -3 1 3\n1 1\n",
       "in.byu: invalid BYU file: vertex count '-3' is not a count: it is below 0\n"},
      {"negative polygon count", "1 3 -1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n",
       "in.byu: invalid BYU file: polygon count '-1' is not a count: it is below 0\n"},
      {"count written as a real", "1 3.0 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n",
       "in.byu: invalid BYU file: vertex count '3.0' is not a whole number as written: write 3\n"},
      {"quadrilateral", "1 4 1 4\n1 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n1 2 3 -4\n",
       "Polygon 1 of in.byu is not a triangle of its vertices\n"},
      {"corner beyond the vertices", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -4\n",
       "Polygon 1 of in.byu is not a triangle of its vertices\n"},
      {"corner zero", "1 3 2 3\n1 2\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n0 2 -3\n",
       "Polygon 2 of in.byu is not a triangle of its vertices\n"},
      // Content the header's counts disagree with, and coordinates that are
      // not finite, are refused as gyrant refuses them.
      {"more triangles than announced", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n2 1 -3\n",
       "in.byu:7: more than the vertices and polygons its header announces; file refused\n"},
      {"coordinate nan", "1 3 1 3\n1 1\n0 0 0\n1 nan 0\n0 1 0\n1 2 -3\n",
       "mesh file in.byu holds a number that is not finite (line 4)\n"},
      {"coordinate inf", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 -inf\n1 2 -3\n",
       "mesh file in.byu holds a number that is not finite (line 5)\n"},
      // A number field is read whole, not as its leading digits.
      {"coordinate with a comma", "1 3 1 3\n1 1\n0 0 0\n1,5 0 0\n0 1 0\n1 2 -3\n",
       "in.byu:4: '1,5' is not a number\n"},
      {"last corner with a tail", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3x\n",
       "in.byu:6: '-3x' is not a number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    toolrun::writeText(dir.file("in.byu"), c.input);
    const Outcome o = toolrun::run(vellum, {"in.byu", "out.byu"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "vellum: " + c.message);
    // Several cases go wrong only at the end of the input, such as a bad second polygon or one
    // triangle too many. The output may therefore not be created until the whole input has been
    // read and checked.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.byu")));
    EXPECT_EQ(toolrun::readText(dir.file("in.byu")), c.input);
  }
}

// A compressed surface is named as such; an output named as another kind,
// or holding a file of another kind, is refused before anything is read,
// and every file stays as it was.
TEST(Vellum, CompressedInputsAndOutputsOfAnotherKindAreNamed) {
  // Written to v.txt, whose ending says nothing about its kind, so the refusal has to come from
  // the content.
  const std::string curves = "<width=>\n0\n<height>\n0\n<levels>\n1\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"a gzip stream",
       {"gz.byu", "out.byu"},
       "vellum: gz.byu is compressed (gzip): decompress it first\n"},
      {"a curve-set name",
       {"in.byu", "v.ucf"},
       "vellum: argument 2 'v.ucf' ends in .ucf, which names a curve set, but vellum writes a BYU "
       "mesh there\n"},
      {"a curve set under another name",
       {"in.byu", "v.txt"},
       "vellum: argument 2 'v.txt' holds a UCF curve set; vellum would write a BYU mesh there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // All the files are written for every case, whichever the arguments name. The gzip bytes below
    // are given with their length of 12, because a string built from the bare literal would end at
    // the first zero byte, after three bytes.
    toolrun::writeText(dir.file("in.byu"), octahedron);
    // The gzip header and a few bytes after it: only a file's start is looked at.
    toolrun::writeText(dir.file("gz.byu"),
                       std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03\xab\x01", 12));
    toolrun::writeText(dir.file("v.txt"), curves);
    const Outcome o = toolrun::run(vellum, c.args, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    // The existing file must be neither truncated nor replaced, which means its start is examined
    // before it is opened for writing.
    EXPECT_EQ(toolrun::readText(dir.file("v.txt")), curves);
    EXPECT_FALSE(std::filesystem::exists(dir.file("v.ucf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.byu")));
  }
}

// Files written on other systems: a byte-order mark and line ends of any
// kind give the same surface as the plain file.
TEST(Vellum, LineEndsOfAnySystemAndAByteOrderMarkReadAsThePlainFile) {
  // A std::string copy, so that the text can be walked character by character and joined to the
  // byte-order mark with +.
  const std::string plain = octahedron;
  ScratchDir dir;
  toolrun::writeText(dir.file("in.byu"), plain);
  ASSERT_EQ(toolrun::run(vellum, {"in.byu", "plain.byu"}, dir).status, 0);
  // The reference is vellum's own output for the plain file. Whether that output is right is left
  // to the other tests; here only the sameness counts.
  const std::string expected = toolrun::readText(dir.file("plain.byu"));
  // Puts the given line end in place of each newline. writeText opens files in binary mode, so the
  // bytes reach the program unchanged.
  const auto ended = [&](const std::string& end) {
    std::string text;
    for (const char c : plain) text += c == '\n' ? end : std::string(1, c);
    return text;
  };
  // With lone carriage returns the file holds no newline at all. Skipping the part line up to a
  // newline would then swallow every vertex and polygon.
  for (const std::string& text : {ended("\r"), ended("\r\n"), "\xEF\xBB\xBF" + plain}) {
    toolrun::writeText(dir.file("in.byu"), text);
    const Outcome o = toolrun::run(vellum, {"in.byu", "out.byu"}, dir);
    // The folder is shared by all three passes, so after a failed run out.byu could still hold the
    // matching result of the pass before. The status check is what tells the two apart.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(toolrun::readText(dir.file("out.byu")), expected);
  }
}

TEST(Vellum, FilesThatCannotBeOpenedAreNamed) {
  ScratchDir dir;
  Outcome o = toolrun::run(vellum, {"missing.byu", "out.byu"}, dir);
  EXPECT_EQ(o.status, 1);
  // The last part is the system's own text for a missing path, so the expectation depends on the
  // platform's wording.
  EXPECT_EQ(o.err, "vellum: Could not open file missing.byu: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.byu")));

  // The input is now valid, so the failure can only come from the output path, whose folders don't
  // exist. vellum is expected to report this and not to create them.
  toolrun::writeText(dir.file("in.byu"), octahedron);
  o = toolrun::run(vellum, {"in.byu", "no/such/dir/out.byu"}, dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vellum: Could not open file no/such/dir/out.byu: No such file or directory\n");
}

}  // namespace vellumTest
