// Every text mesh reader reads a file as written: a field that is not wholly
// a number, a vertex id given twice or beyond an int, and a polygon in a
// format of triangles refuse the file, naming it, the line and the field;
// lines ended by carriage returns alone and a leading byte-order mark read as
// the plain file does; vertices no face uses are dropped and counted.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"

namespace textFieldsTest {

using namespace Tessary;
using formattest::faceTable;
using formattest::readText;

namespace {

using Read = std::function<bool(Solid&, const char*)>;

struct Reader {
  const char* name;
  const char* file;  // the name of the file the text goes into
  Read read;
};

bool readStream(Solid& mesh, const char* path) {
  std::ifstream in(path, std::ios::binary);
  return mesh.read(in, path);
}

bool readByu(Solid& mesh, const char* path) {
  std::ifstream in(path, std::ios::binary);
  return mesh.readBYU(in, path);
}

const Reader kMPath = {"m by path", "t.m", formattest::readAny};
const Reader kMFiltered = {"m filtered", "t.m",
                           [](Solid& m, const char* p) { return m.read_NM(p, nullptr, 0); }};
const Reader kMStream = {"m by stream", "t.m", readStream};
const Reader kOff = {"off", "t.off", [](Solid& m, const char* p) { return m.readOFF(p); }};
const Reader kPly = {"ply", "t.ply", [](Solid& m, const char* p) { return m.readPLY_NM(p); }};
const Reader kPlyPlain = {"ply unfiltered", "t.ply",
                          [](Solid& m, const char* p) { return m.readPLY(p); }};
const Reader kObj = {"obj", "t.obj", [](Solid& m, const char* p) { return m.readOBJ(p); }};
const Reader kByu = {"byu", "t.byu", readByu};

const std::vector<Reader> kMReaders = {kMPath, kMFiltered, kMStream};

// One closed tetrahedron (vertices (0,0,0), (1,0,0), (0,1,0), (0,0,1)) in
// each format.
const std::string kM =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
    "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";
const std::string kOffText =
    "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
const std::string kPlyText =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
    "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
const std::string kObjText =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const std::string kByuText =
    "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n2 3 -4\n1 4 -3\n";

struct Format {
  std::vector<Reader> readers;
  std::string text;
};

const std::vector<Format> kFormats = {{kMReaders, kM},
                                      {{kOff}, kOffText},
                                      {{kPly, kPlyPlain}, kPlyText},
                                      {{kObj}, kObjText},
                                      {{kByu}, kByuText}};

// `text` with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads `text` with `reader` and expects the file refused with
// "<path>:<line>: <what>; file refused" on standard error.
void expectRefused(const Reader& reader, const std::string& text, int line,
                   const std::string& what) {
  SCOPED_TRACE(reader.name);
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, reader.file, text, reader.read);
  EXPECT_FALSE(r.ok);
  const std::string says = support::tempPath(reader.file) + ":" + std::to_string(line) + ": " +
                           what + "; file refused\n";
  EXPECT_NE(r.err.find(says), std::string::npos) << "expected " << says << "got " << r.err;
  meshtest::expectSound(mesh);
}

struct Damage {
  std::vector<Reader> readers;
  std::string text;
  int line;
  std::string what;
};

// A field was read as far as it looked like a number ("1,5" as 1, "0.5x" as
// 0.5, "abc" as 0, an id "4.9" as 4), with no word said.
TEST(TextFields, AFieldThatIsNotWhollyANumberRefusesTheFile) {
  const auto m = [](const std::string& from, const std::string& to) {
    return edited(kM, from, to);
  };
  const std::vector<Damage> cases = {
      {kMReaders, m("Vertex 4 0 0 1", "Vertex 4 0 0 abc"), 4, "field 5 'abc' is not a number"},
      {kMReaders, m("Vertex 4 0 0 1", "Vertex 4 0 0 1,5"), 4, "field 5 '1,5' is not a number"},
      {kMReaders, m("Vertex 3 0 1 0", "Vertex 3 0.5x 1 0"), 3, "field 3 '0.5x' is not a number"},
      {kMReaders, m("Vertex 3 0 1 0", "Vertex 3 0 1e 0"), 3, "field 4 '1e' is not a number"},
      {kMReaders, m("Vertex 3 0 1 0", "Vertex 3 - 1 0"), 3, "field 3 '-' is not a number"},
      {kMReaders, m("Vertex 3 0 1 0", "Vertex 3 0 . 0"), 3, "field 4 '.' is not a number"},
      {kMReaders, m("Vertex 3 0 1 0", "Vertex 3 0 1/2 0"), 3, "field 4 '1/2' is not a number"},
      {kMReaders, m("Vertex 4 0 0 1", "Vertex 4.9 0 0 1"), 4,
       "field 2 '4.9' is not a whole number"},
      {kMReaders, m("Face 4 2 3 4", "Face 4 2 3 4x"), 8, "field 5 '4x' is not a whole number"},
      {kMReaders, m("Face 2 1 2 4", "Face 2x 1 2 4"), 6, "field 2 '2x' is not a whole number"},
      {{kOff}, edited(kOffText, "\n0 0 1\n", "\n0 0 1,5\n"), 6, "field 3 '1,5' is not a number"},
      {{kOff}, edited(kOffText, "\n1 0 0\n", "\n1.5x 0 0\n"), 4, "field 1 '1.5x' is not a number"},
      {{kOff}, edited(kOffText, "3 1 2 3", "3 1 2 3x"), 10, "field 4 '3x' is not a whole number"},
      {{kOff}, edited(kOffText, "3 1 2 3", "3.0 1 2 3"), 10, "field 1 '3.0' is not a whole number"},
      {{kPly, kPlyPlain},
       edited(kPlyText, "\n0 0 1\n", "\n0 0 1x\n"),
       13,
       "field 3 '1x' is not a number"},
      {{kPly, kPlyPlain},
       edited(kPlyText, "3 1 2 3", "3 1 2 3.5"),
       17,
       "field 4 '3.5' is not a whole number"},
      {{kObj}, edited(kObjText, "v 0 0 1", "v 0 0 1x"), 4, "field 4 '1x' is not a number"},
      {{kObj}, edited(kObjText, "f 2 3 4", "f 2 3 4/x"), 8, "field 4 '4/x' is not a whole number"},
      {{kObj}, edited(kObjText, "f 2 3 4", "f 2 3 4.0"), 8, "field 4 '4.0' is not a whole number"},
      {{kObj}, kObjText + "vn 0 0 abc\n", 9, "field 4 'abc' is not a number"},
      {{kByu}, edited(kByuText, "\n0 0 1\n", "\n0 0 1x\n"), 6, "field 3 '1x' is not a number"},
      {{kByu}, edited(kByuText, "1 4 -3", "1 4x -3"), 10, "field 2 '4x' is not a number"},
      {{kByu},
       edited(kByuText, "\n0 1 0\n", "\nabc def ghi\n"),
       5,
       "field 1 'abc' is not a number"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.text);
    for (const Reader& reader : c.readers) expectRefused(reader, c.text, c.line, c.what);
  }
}

// Numbers written in any of the forms a number takes, and lines laid out with
// tabs, trailing blanks and CR LF ends, read as before, to the bit.
TEST(TextFields, NumbersInEveryFormStillRead) {
  struct Case {
    std::vector<Reader> readers;
    std::string text;
  };
  const std::vector<Case> cases = {
      // The stream reader takes a tab as part of a token.
      {{kMPath, kMFiltered}, edited(kM, "Vertex 3 0 1 0\n", "Vertex +3\t1E-3 +1 1e+02 \r\n")},
      {{kMPath, kMFiltered},
       edited(kM, "Vertex 3 0 1 0\nVertex 4 0 0 1\nFace 1 1 3 2\n",
              "Vertex 3 1E-3 +1 1e+02\r\n\tVertex 4 0 0 1 \nFace\t1 1\t3 +2\n")},
      {kMReaders, edited(kM, "Vertex 3 0 1 0\n", "Vertex +3 1E-3 +1 1e+02 \r\n")},
      {kMReaders, edited(edited(kM, "Vertex 3 0 1 0\n", "Vertex 3 1E-3 +1 1e+02\n"),
                         "Face 4 2 3 4\n", "Face 4 +2 3 4  \r\n")},
      {{kOff}, edited(kOffText, "\n0 1 0\n", "\n1E-3\t+1 1e+02  \r\n")},
      {{kPly, kPlyPlain}, edited(kPlyText, "\n0 1 0\n", "\n1E-3\t+1 1e+02  \r\n")},
      {{kObj}, edited(kObjText, "v 0 1 0\n", "v 1E-3\t+1 1e+02  \r\n")},
      {{kByu}, edited(kByuText, "\n0 1 0\n", "\n1E-3\t+1 1e+02  \r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const Reader& reader : c.readers) {
      SCOPED_TRACE(reader.name);
      Solid mesh;
      const formattest::ReadResult r = readText(mesh, reader.file, c.text, reader.read);
      EXPECT_TRUE(r.ok) << r.err;
      EXPECT_EQ(r.err, "");
      ASSERT_EQ(mesh.numVertices(), 4);
      EXPECT_EQ(mesh.numFaces(), 4);
      const Point p = mesh.idVertex(3)->point;
      EXPECT_EQ(p.x, 1e-3);
      EXPECT_EQ(p.y, 1.0);
      EXPECT_EQ(p.z, 100.0);
    }
  }
}

// A second line for a vertex id replaced the first one's vertex without a
// word (a unit cube read so had an area of 16.73).
TEST(TextFields, AVertexIdGivenTwiceRefusesTheFileNamingBothLines) {
  const std::vector<Damage> cases = {
      {kMReaders, kM + "Vertex 3 5 5 5\n", 9, "Vertex 3 was given already on line 3"},
      {kMReaders, edited(kM, "Face 1", "Vertex -7 0 0 0\nVertex -7 0 0 0\nFace 1"), 6,
       "Vertex -7 was given already on line 5"},
  };
  for (const Damage& c : cases)
    for (const Reader& reader : c.readers) expectRefused(reader, c.text, c.line, c.what);

  // Renumbering gives the lines new ids, but the file still names one vertex twice.
  Solid mesh;
  const formattest::ReadResult r =
      readText(mesh, "t.m", kM + "Vertex 3 5 5 5\n",
               [](Solid& s, const char* p) { return s.read(p, true, 10, 0); });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find(":9: Vertex 3 was given already on line 3; file refused"), std::string::npos)
      << r.err;

  // A face id given twice is read as before: both faces are made.
  for (const Reader& reader : kMReaders) {
    SCOPED_TRACE(reader.name);
    Solid twice;
    const formattest::ReadResult f =
        readText(twice, "t.m", edited(kM, "Face 4 2 3 4", "Face 3 2 3 4"), reader.read);
    EXPECT_TRUE(f.ok) << f.err;
    EXPECT_EQ(twice.numVertices(), 4);
  }
}

// An id beyond an int was skipped with its line ("line skipped"), and the
// faces naming it with it: a surface with a hole, status 0.
TEST(TextFields, AnIdThatDoesNotFitAnIntRefusesTheFile) {
  const std::vector<Damage> cases = {
      {kMReaders, edited(kM, "Vertex 2 ", "Vertex 2147483648 "), 2,
       "id 2147483648 does not fit in an int"},
      {kMReaders, edited(kM, "Face 3 1 4 3", "Face 3 1 -2147483649 3"), 7,
       "id -2147483649 does not fit in an int"},
      {kMReaders, edited(kM, "Face 2 ", "Face 99999999999999999999 "), 6,
       "id 99999999999999999999 does not fit in an int"},
  };
  for (const Damage& c : cases)
    for (const Reader& reader : c.readers) expectRefused(reader, c.text, c.line, c.what);

  // Ids that fit, but not with the offset they are read with.
  Solid mesh;
  const formattest::ReadResult r =
      readText(mesh, "t.m", edited(kM, "Vertex 4 ", "Vertex 2147483647 "),
               [](Solid& s, const char* p) { return s.read(p, false, 1, 0); });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find(":4: id 2147483647 with offset 1 does not fit in an int; file refused"),
            std::string::npos)
      << r.err;
}

// A face of four corners was read as the triangle of its first three.
TEST(TextFields, AFaceOfMoreThanThreeCornersRefusesAnMFile) {
  const std::vector<Damage> cases = {
      {kMReaders, edited(kM, "Face 4 2 3 4", "Face 4 2 3 4 1"), 8,
       "Face 4 has more than three corners"},
      {kMReaders, edited(kM, "Face 1 1 3 2", "Face 1 1 3 2 4 {rgb=(1 0 0)}"), 5,
       "Face 1 has more than three corners"},
  };
  for (const Damage& c : cases)
    for (const Reader& reader : c.readers) expectRefused(reader, c.text, c.line, c.what);
}

// Reads `text` with `reader` and expects the tetrahedron, read silently.
void expectTetrahedron(const Reader& reader, const std::string& text) {
  SCOPED_TRACE(reader.name);
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, reader.file, text, reader.read);
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(mesh.numVertices(), 4);
  EXPECT_EQ(mesh.numFaces(), 4);
  ASSERT_NE(mesh.idVertex(4), nullptr);
  EXPECT_EQ(mesh.idVertex(4)->point.z, 1.0);
  meshtest::expectSound(mesh);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Lines ended by a carriage return alone (an old convention some editors
// keep) were one line: an empty mesh with status 0, or a refusal that did
// not say why.
TEST(TextFields, LinesEndedByCarriageReturnsAloneAreLines) {
  for (const Format& format : kFormats) {
    const std::string cr = replaceAll(format.text, "\n", "\r");
    for (const Reader& reader : format.readers) {
      expectTetrahedron(reader, cr);
      // The last line without its end, and the ends mixed.
      expectTetrahedron(reader, cr.substr(0, cr.size() - 1));
      std::string mixed = format.text;
      bool alone = true;
      for (size_t at = mixed.find('\n'); at != std::string::npos; at = mixed.find('\n', at + 2)) {
        mixed.replace(at, 1, alone ? "\r" : "\r\n");
        alone = !alone;
      }
      expectTetrahedron(reader, mixed);
    }
  }
  // The line numbers of messages count such lines.
  expectRefused(kOff, replaceAll(edited(kOffText, "3 1 2 3", "3 1 2 x"), "\n", "\r"), 10,
                "field 4 'x' is not a whole number");
  for (const Reader& reader : kMReaders)
    expectRefused(reader, replaceAll(kM + "Vertex 2 0 0 0\n", "\n", "\r"), 9,
                  "Vertex 2 was given already on line 2");
}

// A leading UTF-8 byte-order mark made the first line of a .m file unknown
// (its vertex lost, then "Face 1 names vertex 1, which does not exist").
TEST(TextFields, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  for (const Format& format : kFormats) {
    for (const Reader& reader : format.readers) {
      expectTetrahedron(reader, mark + format.text);
      expectTetrahedron(reader, mark + replaceAll(format.text, "\n", "\r\n"));
    }
  }
  // Only at the start.
  for (const Reader& reader : kMReaders)
    expectRefused(reader, edited(kM, "Vertex 2", mark + "Vertex 2"), 5,
                  "Face 1 names vertex 2, which does not exist");
}

// The path reader reads a large file in blocks: a CR LF, or a carriage return
// alone, cut by the end of a block still ends one line.
TEST(TextFields, LineEndsAtTheEndOfABlockCountOnce) {
  const size_t block = size_t(1) << 20;
  for (const std::string& end : {std::string("\r\n"), std::string("\r")}) {
    for (size_t last : {block - 2, block - 1, block}) {
      SCOPED_TRACE(testing::Message() << end.size() << " " << last);
      // Vertex lines, then a comment line whose '\r' falls at `last`.
      std::string text;
      int lines = 0;
      for (int id = 1; text.size() + 64 < block; ++id, ++lines)
        text += "Vertex " + std::to_string(id) + " 0 0 0" + end;
      text += "#" + std::string(last - text.size() - 1, ' ') + end;
      text += "Vertex 0 0 x 0" + end;
      lines += 2;
      expectRefused(kMPath, text, lines, "field 4 'x' is not a number");
    }
  }
}

struct Unused {
  Reader reader;
  std::string text;
};

// Vertices no face uses go (stored files, and the per-vertex arrays beside
// them, count on it), but the count is said: an array then holds fewer values
// than the file has vertices.
TEST(TextFields, UnusedVerticesAreDroppedAndCounted) {
  std::vector<Unused> cases;
  for (const Reader& reader : kMReaders) cases.push_back({reader, kM + "Vertex 9 5 5 5\n"});
  cases.push_back(
      {kOff, edited(edited(kOffText, "4 4 0", "6 4 0"), "3 0 2 1", "5 5 5\n5 5 6\n3 0 2 1")});
  cases.push_back(
      {kPly, edited(edited(kPlyText, "vertex 4", "vertex 6"), "0 0 1\n", "0 0 1\n5 5 5\n5 5 6\n")});
  cases.push_back({kPlyPlain, edited(edited(kPlyText, "vertex 4", "vertex 6"), "0 0 1\n",
                                     "0 0 1\n5 5 5\n5 5 6\n")});
  cases.push_back({kObj, kObjText + "v 5 5 5\nv 5 5 6\n"});
  cases.push_back(
      {kByu, edited(edited(kByuText, "1 4 4 12", "1 6 4 12"), "0 0 1\n", "0 0 1\n5 5 5\n5 5 6\n")});
  for (const Unused& c : cases) {
    SCOPED_TRACE(c.reader.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, c.reader.file, c.text, c.reader.read);
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(mesh.numVertices(), 4);
    const bool m = std::string(c.reader.file) == "t.m";
    EXPECT_EQ(r.err, support::tempPath(c.reader.file) + (m ? ": 1" : ": 2") +
                         " vertices dropped: no face uses them\n");
  }
  // Every vertex used: nothing said.
  for (const Format& format : kFormats)
    for (const Reader& reader : format.readers) expectTetrahedron(reader, format.text);
}

}  // namespace

}  // namespace textFieldsTest
