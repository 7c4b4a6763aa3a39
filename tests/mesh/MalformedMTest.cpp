#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "MeshFixtures.h"
#include "mesh/VertexIterators.h"

namespace malformedMTest {

using namespace Tessary;

namespace {

// A sound triangle (vertices 1, 2, 3, face 1) that every case starts from.
const char* const kBase = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n";

struct Case {
  const char* name;
  std::string text;  // appended after kBase
  bool renumber;
  std::string message;  // expected on standard error ("" for silence)
  int vertices, faces;  // counts after the read
  int vertexOffset = 0;
};

// Lines that carry only text are skipped with a message; a Vertex or Face
// line that cannot be read whole (a cut or damaged file) refuses the file,
// and the lines after it are not read.
TEST(MalformedM, LinesAreSkippedOrRefuseTheFileWithAMessage) {
  const Case cases[] = {
      {"truncated vertex", "Vertex 4 1.0\nVertex 5 0 0 1\n", false,
       ":5: Vertex line with too few fields; file refused", 3, 1},
      {"truncated face", "Face 2 1 2\n", false, ":5: Face line with too few fields; file refused",
       3, 1},
      {"keyword only", "Edge\n", false, ":5: Edge line with too few fields; line skipped", 3, 1},
      {"fields inside braces", "Vertex 4 {0 0 0}\nFace 2 1 3 4\n", false,
       ":5: Vertex line with too few fields; file refused", 3, 1},
      {"absent vertex", "Face 2 1 3 99\nVertex 4 0 0 1\n", false,
       ":5: Face 2 names vertex 99, which does not exist; file refused", 3, 1},
      {"absent vertex renumbered", "Face 2 3 1 7\n", true,
       ":5: Face 2 names vertex 7, which does not exist; file refused", 3, 1},
      {"unclosed brace", "Vertex 4 0 0 1 {rgb=(1 2 3)\nFace 2 1 3 4\n", false,
       ":5: attribute text without a closing brace", 4, 2},
      {"no opening brace", "Vertex 4 0 0 1 rgb=(1 2 3)}\nFace 2 1 3 4\n", false, "", 4, 2},
      {"edge absent", "Edge 1 99 {x=(1)}\n", false, ":5: Edge 1 99 names no edge", 3, 1},
      {"edge not joined", "Vertex 4 0 0 1\nEdge 1 4 {x=(1)}\n", false, ":6: Edge 1 4 names no edge",
       3, 1},
      {"corner face absent", "Corner 1 99 {x=(1)}\n", false,
       ":5: Corner 1 99 names face 99, which does not exist", 3, 1},
      {"corner not on face", "Vertex 4 0 0 1\nCorner 4 1 {x=(1)}\n", false,
       ":6: Corner 4 1: vertex 4 is not a corner of face 1", 3, 1},
      {"huge vertex id", "Vertex 99999999999 0 0 0\n", false,
       ":5: id 99999999999 does not fit in an int; file refused", 3, 1},
      {"huge corner id", "Face 2 1 3 -99999999999\n", false,
       ":5: id -99999999999 does not fit in an int; file refused", 3, 1},
      {"offset overflow", "Vertex 2147483647 0 0 0\n", false,
       ":5: id 2147483647 with offset 1 does not fit in an int; file refused", 3, 1, 1},
      {"offset overflow of a corner", "Vertex 2147483647 0 0 0\nFace 2 1 2 2147483647\n", false,
       ":5: id 2147483647 with offset 1 does not fit in an int; file refused", 3, 1, 1},
      {"large and negative ids",
       "Vertex 2000000000 0 0 1\nVertex -5 1 1 1\nFace -8 1 -5 2000000000\n", false, "", 5, 2},
      {"large ids renumbered", "Vertex 2000000000 0 0 1\nFace 77 3 2 2000000000\n", true, "", 4, 2},
      {"ids with junk", "Vertex 4x 0 0 1\nFace 2y 1 3 4z\n", false,
       ":5: field 2 '4x' is not a whole number; file refused", 3, 1},
      {"coordinates not numbers", "Vertex 4 abc 0x10 +2\nFace 2 1 3 4\n", false,
       ":5: field 3 'abc' is not a number; file refused", 3, 1},
      {"wrong case keyword", "vertex 4 0 0 0\nFACE 2 1 3 4\n", false, "", 3, 1},
      // The same face again doubled the area without a word.
      {"same face twice", "Face 2 1 2 3\n", false,
       ":5: Face 2 repeats a face already read; line skipped", 3, 1},
      {"same face from another corner", "Face 2 3 1 2\n", false,
       ":5: Face 2 repeats a face already read; line skipped", 3, 1},
      {"nul bytes", std::string("Vertex 4 0 0 1 {a\0b}\nFace 2 1 3 4\0\n", 34), false,
       ":6: field 5 '4?' is not a whole number; file refused", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = meshtest::tempPath("bad.m");
    meshtest::writeFile(path, kBase + c.text);
    Solid mesh;
    testing::internal::CaptureStderr();
    const bool refused = c.message.find("; file refused") != std::string::npos;
    EXPECT_EQ(mesh.read(path.c_str(), c.renumber, c.vertexOffset, 0), !refused);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(path + c.message), std::string::npos) << err;
    }
    EXPECT_EQ(mesh.numVertices(), c.vertices);
    EXPECT_EQ(mesh.numFaces(), c.faces);
    meshtest::expectSound(mesh);
  }
}

TEST(MalformedM, SpecialValuesAreKept) {
  const std::string path = meshtest::tempPath("values.m");
  meshtest::writeFile(path, std::string(kBase) +
                                "Vertex 4 0 0x10 +2\nVertex 5 1e300 -1e-999 -0\n"
                                "Face 2 1 3 4\nFace 3 4 3 5\n");
  Solid mesh;
  ASSERT_TRUE(mesh.read(path.c_str()));
  const Point p4 = mesh.idVertex(4)->point;
  EXPECT_EQ(p4.x, 0.0);
  EXPECT_EQ(p4.y, 16.0);  // strtod reads hexadecimal
  EXPECT_EQ(p4.z, 2.0);
  const Point p5 = mesh.idVertex(5)->point;
  EXPECT_EQ(p5.x, 1e300);
  EXPECT_EQ(p5.y, 0.0);
  EXPECT_TRUE(std::signbit(p5.z));
}

// A coordinate that is not finite (written so, or beyond a double) was read
// as data: every measure of the mesh came out NaN with status 0. Each .m
// reader refuses the file, naming it and the line.
TEST(MalformedM, CoordinatesThatAreNotFiniteRefuseTheFile) {
  for (const char* vertex : {"Vertex 4 nan 0 1\n", "Vertex 4 0 -inf 1\n", "Vertex 4 0 0 1e999\n",
                             "Vertex 4 0 0 INF {rgb=(1 0 0)}\n"}) {
    SCOPED_TRACE(vertex);
    const std::string path = meshtest::tempPath("nan.m");
    const std::string text = std::string(kBase) + vertex + "Face 2 1 3 4\n";
    meshtest::writeFile(path, text);
    const std::string says = "mesh file " + path + " holds a number that is not finite (line 5)\n";
    Solid fromPath, filtered, fromStream;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fromPath.read(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), says);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(filtered.read_NM(path.c_str(), nullptr, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), says);
    testing::internal::GetCapturedStdout();
    std::istringstream in(text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fromStream.read(in, path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), says);
    for (const Solid* mesh : {&fromPath, &filtered, &fromStream}) {
      for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
        const Point p = it.value()->point;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      }
    }
  }
}

TEST(MalformedM, ValuesWithNulKeepTheirBytes) {
  const std::string path = meshtest::tempPath("nul.m");
  meshtest::writeFile(
      path, std::string(kBase) + std::string("Vertex 4 0 0 1 {a\0b}\nFace 2 3 2 4\n", 33));
  Solid mesh;
  ASSERT_TRUE(mesh.read(path.c_str()));
  EXPECT_EQ(mesh.idVertex(4)->string, std::string("a\0b", 3));
  mesh.write(path.c_str());
  Solid back;
  ASSERT_TRUE(back.read(path.c_str()));
  EXPECT_EQ(back.idVertex(4)->string, std::string("a\0b", 3));
}

TEST(MalformedM, ThirdFaceOnAnEdgeStopsTheRead) {
  const std::string path = meshtest::tempPath("nonmanifold.m");
  meshtest::writeFile(
      path, std::string(kBase) + "Vertex 4 0 0 1\nVertex 5 1 1 1\nFace 2 2 1 4\nFace 3 1 2 5\n");
  Solid mesh;
  testing::internal::CaptureStdout();
  EXPECT_THROW(mesh.read(path.c_str()), TopologyException);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "edge 2 1 already has two halfedges\n");
  EXPECT_EQ(mesh.numFaces(), 2);
  MeshCheckOptions noFlags;
  noFlags.boundaryFlags = false;  // the read did not get to its finishing steps
  std::string report;
  EXPECT_TRUE(meshIsSound(mesh, &report, noFlags)) << report;
}

// No byte, or blanks alone, is the usual product of a failed earlier step: it
// is refused, by path and by stream. A comment alone is a mesh of nothing.
TEST(MalformedM, BlankInputsAreRefusedAndACommentAloneReadsAsNoVertices) {
  struct Case {
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {"", false}, {"\n\n\n", false}, {"   \t \r\n", false}, {"# QELVA 1.0\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = meshtest::tempPath("empty.m");
    meshtest::writeFile(path, c.text);
    Solid mesh;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mesh.read(path.c_str()), c.read);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.read ? "" : path + " is empty\n");
    EXPECT_EQ(mesh.numVertices(), 0);
    std::istringstream in(c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mesh.read(in), c.read);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.read ? "" : "(stream) is empty\n");
    EXPECT_EQ(mesh.numVertices(), 0);
  }
}

// Content of another format read as .m gave an empty mesh and status 0.
TEST(MalformedM, ForeignContentIsRefused) {
  static const char kBmpStart[] = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0(\0\0\0\x01\0\0\0";
  const std::string bmp(kBmpStart, sizeof kBmpStart - 1);
  for (const std::string& text : {std::string("1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n"), bmp,
                                  std::string("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")}) {
    // Under a .m name (a .byu path holding BYU text is read as BYU).
    const std::string path = meshtest::tempPath("ico_byu.m");
    meshtest::writeFile(path, text);
    Solid mesh;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mesh.read(path.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    // A picture is named as one.
    const std::string told = text == bmp ? path + " is a BMP picture, not text"
                                         : path + ": not a mesh file of this format: no vertex";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    std::istringstream in(text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mesh.read(in));
    testing::internal::GetCapturedStderr();
  }
}

// Every walk around every vertex ends (on flipped or degenerate faces too);
// returns the number of steps taken.
long walkEverywhere(Solid& mesh) {
  long steps = 0;
  for (AVL::TreeIterator<Vertex> vi(mesh.vertices); !vi.end(); ++vi) {
    Vertex* v = vi.value();
    try {
      for (VertexOutHalfedgeIterator it(&mesh, v); !it.end(); ++it) ++steps;
      for (VertexEdgeIterator it(v); !it.end(); ++it) ++steps;
      for (VertexFaceIterator it(v); !it.end(); ++it) ++steps;
      for (VertexVertexIterator it(v); !it.end(); ++it) ++steps;
      for (VertexInHalfedgeIterator it(&mesh, v); !it.end(); ++it) ++steps;
    } catch (const TopologyException&) {
      // the in-halfedge walk meets a halfedge without a twin before its end
    }
  }
  return steps;
}

// Random bytes, and a valid file with random bytes flipped: the readers
// never crash, and whatever they build is a sound mesh.
TEST(MalformedM, BinaryGarbage) {
  std::mt19937 rng(1234);
  Solid source;
  meshtest::buildTorus(source, 6, 5);
  source.idVertex(3)->string = "rgb=(1 2 3)";
  source.idEdge(1, 2)->string = "e=(1)";
  source.idHalfedge(1, 2)->string = "c=(1)";
  const std::string good = meshtest::tempPath("good.m");
  source.write(good.c_str());
  const std::string valid = meshtest::readFile(good);

  const std::string alphabet = "VertexFaceEdgeCorner{}()= \t\r\n0123456789-+.e";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    if (round % 3 == 0) {
      text.resize(rng() % 4000);
      for (char& ch : text) ch = static_cast<char>(rng() & 0xff);
    } else if (round % 3 == 1) {
      text.resize(rng() % 4000);
      for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
    } else {
      text = valid;
      for (int k = 0; k < 20; ++k) text[rng() % text.size()] = static_cast<char>(rng() & 0xff);
    }
    const std::string path = meshtest::tempPath("garbage.m");
    meshtest::writeFile(path, text);
    for (bool renumber : {false, true}) {
      Solid mesh;
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      bool finished = true;
      try {
        // Garbage may also be refused as not a mesh file at all.
        mesh.read(path.c_str(), renumber, 3, 4);
      } catch (const TopologyException&) {
        finished = false;  // a face on an edge that already has two
      }
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      MeshCheckOptions options;
      options.boundaryFlags = finished;
      options.consistentTwins = false;  // flipped or degenerate faces are accepted
      std::string report;
      EXPECT_TRUE(meshIsSound(mesh, &report, options)) << "round " << round << "\n" << report;
      walkEverywhere(mesh);
    }
    std::istringstream in(text);
    Solid viaStream;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
      viaStream.read(in);
    } catch (const TopologyException&) {
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace

}  // namespace malformedMTest
