/*
 * Feeds damaged, cut short and random files to the OFF, BYU, PLY, OBJ and filtered .m readers,
 * then checks what they report and what mesh they leave. Each format has a table of texts that
 * runTable writes out, reads into a fresh Solid and compares with the expected messages and
 * counts. Files that end too early have their own table, and PLY input that ends the process has a
 * death test. Expected line numbers rest on the length of the shared headers and vertex blocks, so
 * a line added to one of those shifts them.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace malformedForeignTest {

using namespace Tessary;
using formattest::readText;

namespace {

// Seeded bytes of every value, line feeds and NULs included.
std::string garbage(unsigned seed, size_t n) {
  // The standard fixes the output of mt19937 for a given seed, and the bytes are taken from it
  // without a distribution, whose results may differ between libraries. A failing garbage case can
  // therefore be repeated from its seed.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// One input and what must come of it. The counts also hold for a refused file, where they give
// what was built before the bad line. An empty message list with counts of 0 or more demands
// silence.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> messages;  // each expected on standard error
  // A negative value here turns off the comparison of both counts as well as the demand for
  // silence; `faces` is not looked at by itself.
  int vertices;
  int faces;
};

// Reads each case through `read` from a file named `fileName`; no case may
// crash, hang or leave a broken mesh, and each reports what it says.
template <class Reader>
void runTable(const char* fileName, const std::vector<Case>& cases, Reader read) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, fileName, c.text, read);
    // Whether the reader must return false is worked out from the expected messages, not from a
    // field of its own. Only the full endings "; file refused" and " is empty\n" ask for it: a
    // case that expects just ":7: a face line with fewer" checks the message and the counts but
    // not the return value.
    bool refused = false;
    for (const std::string& m : c.messages) {
      // A part of the output is enough, so a case may list several messages or leave out the tail
      // of one.
      EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
      refused = refused || m.find("; file refused") != std::string::npos ||
                m.find(" is empty\n") != std::string::npos;
    }
    if (refused) {
      EXPECT_FALSE(r.ok);
    }
    // Garbage cases (counts -1) may report anything.
    if (c.messages.empty() && c.vertices >= 0) {
      EXPECT_EQ(r.err, "");
    }
    if (c.vertices >= 0) {
      EXPECT_EQ(mesh.numVertices(), c.vertices);
      EXPECT_EQ(mesh.numFaces(), c.faces);
    }
    // Runs for refused and garbage input too: a reader that stops halfway must still leave
    // consistent links between the parts it has built.
    meshtest::expectSound(mesh);
  }
}

// The corners of a unit square in order around it, one to a line. It takes up four lines, which
// the line numbers in the messages count on. OFF and PLY faces number these corners from 0, BYU
// faces from 1.
const std::string kSquare = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

TEST(MalformedOff, Table) {
  // Put before and after the numbers, this makes lines of over 200,000 characters, so a reader
  // with a line buffer of fixed size would split them and miscount.
  std::string longLine(100000, ' ');
  const std::vector<Case> cases = {
      {"empty", "", {"bad.off is empty\n"}, 0, 0},
      {"blanks only", " \n\t\r\n", {"bad.off is empty\n"}, 0, 0},
      {"keyword only", "OFF\n", {"no valid vertex and face counts"}, 0, 0},
      {"negative count",
       "OFF\n-4 2 0\n" + kSquare,
       {"invalid off file: vertex count '-4' is not a count: it is below 0"},
       0,
       0},
      {"count beyond int",
       "OFF\n99999999999 1 0\n" + kSquare,
       {"invalid off file: vertex count '99999999999' is more than a mesh holds (at most "
        "2,147,483,647)"},
       0,
       0},
      {"count not a number",
       "OFF\nfour 2 0\n" + kSquare,
       {"invalid off file: vertex count 'four' is not a number"},
       0,
       0},
      // A face line that cannot be read whole refuses the file (it was
      // dropped, and the rest read as the whole).
      {"out-of-range index",
       "OFF\n4 2 0\n" + kSquare + "3 0 1 2\n3 0 1 4\n",
       {":8: a face with a corner outside the 4 vertices read; file refused"},
       3,
       1},
      {"negative index",
       "OFF\n4 2 0\n" + kSquare + "3 -1 0 1\n3 0 1 2\n",
       {":7: a face with a corner outside the 4 vertices read; file refused"},
       0,
       0},
      {"short face line",
       "OFF\n4 2 0\n" + kSquare + "3 0 1\n3 0 1 2\n",
       {":7: a face line with fewer than three corners, or a corner that is not a number; file "
        "refused"},
       0,
       0},
      {"too few corners",
       "OFF\n4 1 0\n" + kSquare + "2 0 1\n",
       {":7: a face line with fewer"},
       0,
       0},
      {"non-numeric corners",
       "OFF\n4 1 0\n" + kSquare + "3 a b c\n",
       {":7: field 2 'a' is not a whole number; file refused"},
       0,
       0},
      {"corner count beyond the line",
       "OFF\n4 1 0\n" + kSquare + "1000000000 0 1 2\n",
       {":7: a face line with fewer"},
       0,
       0},
      {"short vertex line",
       "OFF\n4 1 0\n0 0 0\n1 0\n1 1 0\n0 1 0\n3 0 1 2\n",
       {":4: a vertex line with fewer than three coordinates; file refused"},
       0,
       0},
      {"a face running a side the same way as its neighbour",
       "OFF\n4 2 0\n" + kSquare + "3 0 1 2\n3 0 1 3\n",
       {"1 faces dropped: a side that runs the same way as the face already on it"},
       3,
       1},
      {"repeated corner",
       "OFF\n4 2 0\n" + kSquare + "3 0 0 1\n3 0 1 2\n",
       {"1 faces dropped: a repeated corner"},
       3,
       1},
      {"a line of any length",
       "OFF\n4 1 0\n" + longLine + "0 0 0" + longLine + "\n1 0 0\n0 1 0\n1 1 1\n" + longLine +
           "3 0 1 2" + longLine + "\n",
       {"bad.off: 1 vertices dropped: no face uses them\n"},
       3,
       1},
      {"binary garbage", garbage(1, 5000), {}, -1, -1},
      {"garbage after a header", "OFF\n20 20 0\n" + garbage(2, 5000), {}, -1, -1},
  };
  runTable("bad.off", cases, [](Solid& m, const char* p) { return m.readOFF(p); });
}

TEST(MalformedByu, Table) {
  const std::vector<Case> cases = {
      {"empty", "", {"bad.byu is empty\n"}, 0, 0},
      {"blanks only", " \n\t\r\n", {"bad.byu is empty\n"}, 0, 0},
      // Other writers put two vertices on a line (the last line may hold one).
      {"two vertices a line",
       "1 4 2 6\n1 2\n0 0 0 1 0 0\n1 1 0 0 1 0\n1 2 -3\n1 3 -4\n",
       {"bad.byu line 3 holds 6 numbers: this reader takes one vertex a line\n"},
       0,
       0},
      {"two vertices a line after one",
       "1 5 1 3\n1 1\n0 0 0\n1 0 0 1 1 0\n0 1 0 2 2 0\n1 2 -3\n",
       {"bad.byu line 4 holds 6 numbers: this reader takes one vertex a line\n"},
       0,
       0},
      {"two numbers on line 1", "1 3\n1 1\n0 0 0\n", {"not a BYU file"}, 0, 0},
      {"negative count",
       "1 -3 1 3\n1 1\n0 0 0\n",
       {"invalid BYU file: vertex count '-3' is not a count: it is below 0"},
       0,
       0},
      {"fractional count",
       "1 2.5 1 3\n1 1\n0 0 0\n",
       {"invalid BYU file: vertex count '2.5' is not a whole number"},
       0,
       0},
      // A face or vertex line that cannot be read whole refuses the file.
      {"out-of-range index",
       "1 4 2 6\n1 2\n" + kSquare + "1 2 -3\n1 2 -9\n",
       {":8: a face with a corner outside the 4 vertices read; file refused"},
       3,
       1},
      {"zero index",
       "1 4 1 3\n1 1\n" + kSquare + "0 1 -2\n",
       {":7: a face with a corner outside"},
       0,
       0},
      {"nan index",
       "1 4 1 3\n1 1\n" + kSquare + "nan 1 -2\n",
       {":7: a face with a corner outside"},
       0,
       0},
      {"fractional index",
       "1 4 2 6\n1 2\n" + kSquare + "1.5 2 -3\n1 3 -4\n",
       {":7: a face with a corner outside"},
       0,
       0},
      {"too few numbers",
       "1 4 2 6\n1 2\n" + kSquare + "1 -2\n1 2 -3\n",
       {":7: a face line with fewer than three corners, or a corner that is not a number; file "
        "refused"},
       0,
       0},
      {"short vertex line",
       "1 4 1 3\n1 1\n0 0 0\n1 0\n1 1 0\n0 1 0\n1 2 -3\n",
       {":4: a vertex line with fewer than three coordinates; file refused"},
       0,
       0},
      // The part table of two or more parts is read whole before the vertices.
      {"part table of two parts holding a coordinate",
       "2 4 1 3\n1 1\n0.5 0 0\n1 0 0\n1 1 0\n0 1 0\n1 2 -3\n",
       {"bad.byu:3: field 1 '0.5' is not a whole number in the part table of the 2 parts its "
        "header declares; file refused\n"},
       0,
       0},
      {"file ending inside the part table",
       "3 4 1 3\n1 1 2 2\n",
       {"bad.byu: the file ends inside the part table of the 3 parts its header declares\n"},
       0,
       0},
      {"a face running a side the same way as its neighbour",
       "1 4 2 6\n1 2\n" + kSquare + "1 2 -3\n1 4 -3\n",
       {"1 faces dropped: a side that runs the same way"},
       3,
       1},
      {"binary garbage", garbage(3, 5000), {}, -1, -1},
      {"garbage after a header", "1 20 20 60\n1 20\n" + garbage(4, 5000), {}, -1, -1},
  };
  runTable("bad.byu", cases, [](Solid& m, const char* p) {
    // This reader takes a stream, so the file is loaded into a string first and the path is passed
    // along only to be named in messages.
    std::istringstream in(meshtest::readFile(p));
    return m.readBYU(in, p);
  });
}

std::string ply(const std::string& vertices, const std::string& faces, const std::string& body) {
  return "ply\nformat ascii 1.0\nelement vertex " + vertices +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face " + faces +
         "\nproperty list uchar int vertex_indices\nend_header\n" + body;
}

TEST(MalformedPly, Table) {
  const std::vector<Case> cases = {
      // A face or vertex line that cannot be read whole refuses the file.
      {"out-of-range index",
       ply("4", "2", kSquare + "3 0 1 2\n3 0 1 4\n"),
       {":15: a face with a corner outside the 4 vertices read; file refused"},
       0,
       0},
      {"negative index",
       ply("4", "1", kSquare + "3 -1 0 1\n"),
       {":14: a face with a corner outside"},
       0,
       0},
      {"list count beyond the line",
       ply("4", "1", kSquare + "9 0 1 2\n"),
       {":14: a face line with fewer"},
       0,
       0},
      {"too few corners",
       ply("4", "1", kSquare + "2 0 1\n"),
       {":14: a face line with fewer"},
       0,
       0},
      {"non-numeric corners",
       ply("4", "1", kSquare + "3 a b c\n"),
       {":14: field 2 'a' is not a whole number; file refused"},
       0,
       0},
      {"negative list count",
       ply("4", "1", kSquare + "-3 0 1 2\n"),
       {":14: a face line with fewer"},
       0,
       0},
      {"short vertex line",
       ply("4", "1", "0 0 0\n1 0\n1 1 0\n0 1 0\n3 0 1 2\n"),
       {":11: a vertex line with fewer than three coordinates; file refused"},
       0,
       0},
      {"binary body", ply("4", "2", garbage(5, 3000)), {}, -1, -1},
  };
  // A lone triangle is a stray face for the filter: the last case keeps none.
  runTable("bad.ply", cases, [](Solid& m, const char* p) { return m.readPLY_NM(p); });
}

// Without "ply" on its first line a file ends the process with status 1, which would stop a table
// run, so that read is tested apart. An empty or blank file only makes the reader return false.
TEST(MalformedPlyDeathTest, GarbageEndsTheRunAndAnEmptyFileIsRefused) {
  const std::string path = meshtest::tempPath("garbage.ply");
  meshtest::writeFile(path, garbage(6, 5000));
  EXPECT_EXIT_PRINTING(
      {
        Solid mesh;
        mesh.readPLY_NM(path.c_str());
      },
      1, path + " is not a PLY file: its first line is not \"ply\"\n");
  for (const char* text : {"", " \n\t\r\n"}) {
    meshtest::writeFile(path, text);
    Solid mesh;
    // Both captures are fetched again before the next round, since googletest allows one active
    // capture for each stream.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(mesh.readPLY_NM(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reading ascii ply file...\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + " is empty\n");
    EXPECT_EQ(mesh.numVertices(), 0);
  }
  std::remove(path.c_str());
}

TEST(MalformedObj, Table) {
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  const std::vector<Case> cases = {
      {"empty", "", {"bad.obj is empty\n"}, 0, 0},
      {"blanks only", " \n\t\r\n", {"bad.obj is empty\n"}, 0, 0},
      // A face or vertex line that cannot be read whole refuses the file.
      {"faces without vertices",
       "f 1 2 3\nf 1 3 4\n",
       {":1: a face with a corner outside the 0 vertices read; file refused"},
       0,
       0},
      {"out-of-range index",
       square + "f 1 2 3\nf 1 2 9\n",
       {":6: a face with a corner outside the 4 vertices read"},
       0,
       0},
      {"zero index", square + "f 0 1 2\n", {":5: a face with a corner outside"}, 0, 0},
      {"far-back index", square + "f -9 1 2\n", {":5: a face with a corner outside"}, 0, 0},
      {"too few corners",
       square + "f 1 2\nf 1 2 3\n",
       {":5: a face line with fewer than three corners, or a corner that is not a number; file "
        "refused"},
       0,
       0},
      {"no corners", square + "f\n", {":5: a face line with fewer"}, 0, 0},
      {"non-numeric corners",
       square + "f a b c\n",
       {":5: field 2 'a' is not a whole number; file refused"},
       0,
       0},
      {"empty corner",
       square + "f 1 2 /3\n",
       {":5: field 4 '/3' is not a whole number; file refused"},
       0,
       0},
      {"corner beyond long long",
       square + "f 99999999999999999999 1 2\n",
       {":5: a face with a corner outside the 4 vertices read; file refused"},
       0,
       0},
      {"repeated corner",
       square + "f 1 1 2\nf 1 2 3\nf 1 3 4\n",
       {"1 faces dropped: a repeated corner"},
       4,
       2},
      {"short texture line", square + "vt\nf 1/1 2/1 3/1\nf 1 3 4\n", {}, 4, 2},
      {"short vertex line",
       "v 1\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n",
       {":1: a vertex line with fewer than three coordinates; file refused"},
       0,
       0},
      {"vertex line without numbers",
       "v 0 0 0\nv\nv 1 1 0\nv 0 1 0\nf 1 3 4\n",
       {":2: a vertex line with fewer than three coordinates; file refused"},
       0,
       0},
      {"another format",
       "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       {"bad.obj: not a mesh file of this format: no vertex, and 6 lines"},
       0,
       0},
      {"binary garbage", garbage(7, 5000), {}, -1, -1},
      {"garbage after vertices", square + garbage(8, 5000), {}, -1, -1},
  };
  runTable("bad.obj", cases, [](Solid& m, const char* p) { return m.readOBJ(p); });
}

TEST(MalformedFilteredM, Table) {
  const std::string base = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\n";
  // The first number is the face id. The two faces share the diagonal and run along it in opposite
  // directions, 3 to 1 and 1 to 3, so neither is dropped.
  const std::string faces = "Face 1 1 2 3\nFace 2 1 3 4\n";
  const std::vector<Case> cases = {
      {"empty", "", {"bad.m is empty\n"}, 0, 0},
      {"blanks only", " \n\t\r\n", {"bad.m is empty\n"}, 0, 0},
      // A Vertex or Face line that cannot be read whole refuses the file.
      {"truncated vertex line",
       base + "Vertex 5 1.0\n" + faces,
       {":5: Vertex line with too few fields; file refused"},
       0,
       0},
      {"truncated face line",
       base + "Face 3 1 2\n" + faces,
       {":5: Face line with too few fields; file refused"},
       0,
       0},
      {"ids beyond int",
       base + "Vertex 99999999999 0 0 0\nFace 3 1 2 -99999999999\n" + faces,
       {":5: id 99999999999 does not fit in an int; file refused"},
       0,
       0},
      {"negative corner id",
       base + "Face 3 1 2 -4\n" + faces,
       {":5: Face 3 names vertex -4, which does not exist; file refused"},
       0,
       0},
      {"unknown corner id",
       base + faces + "Face 4 1 2 5\n",
       {":7: Face 4 names vertex 5, which does not exist; file refused"},
       0,
       0},
      {"repeated corner",
       base + "Face 3 1 1 2\n" + faces,
       {"1 faces dropped: a repeated corner"},
       4,
       2},
      {"edge and corner lines naming nothing",
       base + faces + "Edge 1 99 {a=(1)}\nEdge\nCorner 2 77 {b=(1)}\nCorner 2 2 {c=(1)}\n",
       {":7: Edge 1 99 names no edge", ":8: Edge line with too few fields",
        ":9: Corner 2 77 names face 77", ":10: Corner 2 2: vertex 2 is not a corner of face 2"},
       4,
       2},
      {"binary garbage", garbage(9, 5000), {}, -1, -1},
      {"garbage after the mesh", base + faces + garbage(10, 5000), {}, -1, -1},
  };
  runTable("bad.m", cases, [](Solid& m, const char* p) { return m.read_NM(p, nullptr, 0); });
}

// A file shorter than its header says is refused whole: it was read "as far
// as it goes" and its output written with status 0.
TEST(MalformedForeign, TruncatedFilesAreRefused) {
  using Read = bool (*)(Solid&, const char*);
  // Lambdas without captures convert to plain function pointers, which lets one table hold readers
  // of different signatures.
  const Read off = [](Solid& m, const char* p) { return m.readOFF(p); };
  const Read byu = [](Solid& m, const char* p) {
    std::istringstream in(meshtest::readFile(p));
    return m.readBYU(in, p);
  };
  const Read plyNM = [](Solid& m, const char* p) { return m.readPLY_NM(p); };
  const Read plyPlain = [](Solid& m, const char* p) { return m.readPLY(p); };
  struct Short {
    const char* name;
    const char* file;
    std::string text;
    Read read;
    const char* message;
  };
  // The huge counts fit in an int and so pass the range check; room reserved for them in advance
  // would take 48 GB at three doubles a vertex. With so many vertices declared, the face line
  // after the square is read as a fifth vertex, hence "after 5"; the PLY body has no face line,
  // hence "after 4".
  const std::vector<Short> cases = {
      {"OFF vertices", "short.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n", off,
       "the file ends after 2 of 4 vertices; file refused"},
      {"OFF faces", "short.off", "OFF\n4 3 0\n" + kSquare + "3 0 1 2\n3 0 2 3\n", off,
       "the file ends after 2 of 3 faces; file refused"},
      {"OFF huge counts", "short.off", "OFF\n2000000000 2000000000 0\n" + kSquare + "3 0 1 2\n",
       off, "the file ends after 5 of 2000000000 vertices"},
      {"BYU vertices", "short.byu", "1 4 2 6\n1 2\n0 0 0\n1 0 0\n", byu,
       "the file ends after 2 of 4 vertices; file refused"},
      {"BYU faces", "short.byu", "1 4 2 6\n1 2\n" + kSquare + "1 2 -3\n", byu,
       "the file ends after 1 of 2 faces; file refused"},
      {"BYU huge count", "short.byu", "1 2000000000 1 3\n1 1\n" + kSquare + "1 2 -3\n", byu,
       "the file ends after 5 of 2000000000 vertices"},
      {"PLY vertices", "short.ply", ply("4", "2", "0 0 0\n1 0 0\n"), plyNM,
       "the file ends after 2 of 4 vertices; file refused"},
      {"PLY faces", "short.ply", ply("4", "3", kSquare + "3 0 1 2\n3 0 2 3\n"), plyNM,
       "the file ends after 2 of 3 faces; file refused"},
      {"PLY faces, plain reader", "short.ply", ply("4", "3", kSquare + "3 0 1 2\n3 0 2 3\n"),
       plyPlain, "the file ends after 2 of 3 faces; file refused"},
      {"PLY huge counts", "short.ply", ply("2000000000", "2000000000", kSquare), plyNM,
       "the file ends after 4 of 2000000000 vertices"},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, c.file, c.text, c.read);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Counts are not compared here: how much is left after a refusal is open, as long as it is
    // sound.
    meshtest::expectSound(mesh);
  }
}

}  // namespace

}  // namespace malformedForeignTest
