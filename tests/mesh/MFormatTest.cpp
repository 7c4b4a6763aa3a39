#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MeshFixtures.h"

namespace mFormatTest {

using namespace Tessary;
using meshtest::readFile;
using meshtest::tempPath;
using meshtest::writeFile;

namespace {

// Vertices 1, 2, 3, 12; faces 7 (1,2,3) and 8 (3,2,12); strings on some of
// every kind of element.
void buildSample(Solid& mesh) {
  const struct {
    int id;
    double x, y, z;
  } vs[] = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {12, 0.5, -1.25, 3}};
  for (const auto& v : vs) mesh.createVertex(v.id)->point = Point(v.x, v.y, v.z);
  int f7[3] = {1, 2, 3}, f8[3] = {3, 2, 12};
  mesh.createFace(f7, 7);
  mesh.createFace(f8, 8);
  mesh.labelBoundaryEdges();
  mesh.idVertex(2)->string = "rgb=(1 0 0)";
  mesh.idFace(7)->string = "fill=( )";
  mesh.idEdge(2, 3)->string = "sharp=(1)";
  mesh.idEdge(3, 12)->string = "t=(1)";
  mesh.corner(mesh.idVertex(2), mesh.idFace(7))->string = "uv=(0 1)";
  mesh.corner(mesh.idVertex(12), mesh.idFace(8))->string = "c=(x)";
  mesh.corner(mesh.idVertex(3), mesh.idFace(8))->string = "c=(y)";
}

const char* const kSampleFile =
    "# QELVA 1.0\n"
    "Vertex 1 0 0 0 \n"
    "Vertex 2 1 0 0 {rgb=(1 0 0)}\n"
    "Vertex 3 0 1 0 \n"
    "Vertex 12 0.5 -1.25 3 \n"
    "Face 7 1 2 3 {fill=( )}\n"
    "Face 8 3 2 12\n"
    "Edge 2 3 {sharp=(1)} \n"
    "Edge 12 3 {t=(1)} \n"
    "Corner 2 7 {uv=(0 1)}\n"
    "Corner 3 8 {c=(y)}\n"
    "Corner 12 8 {c=(x)}\n";

const char* const kSampleStream =
    "Vertex 1 0 0 0\n"
    "Vertex 2 1 0 0 {rgb=(1 0 0)}\n"
    "Vertex 3 0 1 0\n"
    "Vertex 12 0.5 -1.25 3\n"
    "Face 7 1 2 3 {fill=( )}\n"
    "Face 8 3 2 12\n"
    "Edge 2 3 {sharp=(1)}\n"
    "Edge 12 3 {t=(1)}\n"
    "Corner 2 7 {uv=(0 1)}\n"
    "Corner 3 8 {c=(y)}\n"
    "Corner 12 8 {c=(x)}\n";

// Everything a .m file carries, in a form that compares exactly.
std::string describe(Solid& mesh) {
  std::ostringstream os;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    char xyz[128];
    std::snprintf(xyz, sizeof xyz, "%g %g %g", v->point.x, v->point.y, v->point.z);
    os << "V" << v->id << "/" << v->id2 << " " << xyz << " [" << v->string << "] b" << v->boundary
       << "\n";
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Face* f = it.value();
    HalfEdge* h = f->halfedge();
    os << "F" << f->id << " [" << f->string << "]";
    for (int i = 0; i < 3; ++i, h = h->next())
      os << " " << h->target()->id << "[" << h->string << "]";
    os << "\n";
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    os << "E" << it.value()->vertex(0) << "," << it.value()->vertex(1) << " [" << it.value()->string
       << "]\n";
  return os.str();
}

TEST(MFormat, WrittenBytesAreExact) {
  Solid mesh;
  buildSample(mesh);
  const std::string path = tempPath("sample.m");
  mesh.write(path.c_str());
  EXPECT_EQ(readFile(path), kSampleFile);
  EXPECT_EQ(mesh.idVertex(12)->id2, 4);
}

TEST(MFormat, StreamWriterUsesStreamFormatting) {
  Solid mesh;
  buildSample(mesh);
  std::ostringstream os;
  mesh.write(os);
  EXPECT_EQ(os.str(), kSampleStream);
  std::ostringstream precise;
  precise.precision(3);
  mesh.idVertex(1)->point = Point(1.0 / 3.0, 2e-9, 1234567.0);
  mesh.write(precise);
  EXPECT_EQ(precise.str().substr(0, precise.str().find('\n')), "Vertex 1 0.333 2e-09 1.23e+06");
}

TEST(MFormat, FileRoundTripKeepsIdsOrderAndStrings) {
  Solid mesh;
  buildSample(mesh);
  // Strings with blanks, parentheses, an inner brace and non-ASCII bytes.
  mesh.idVertex(3)->string = "a=(1 2) odd{=(\xc3\xa9) fill=( )";
  mesh.idFace(8)->string = "k=( ( )";
  const std::string path = tempPath("roundtrip.m");
  mesh.write(path.c_str());
  Solid back;
  ASSERT_TRUE(back.read(path.c_str()));
  meshtest::expectSound(back);
  EXPECT_EQ(describe(back), describe(mesh));

  std::stringstream ss;
  mesh.write(ss);
  Solid viaStream;
  ASSERT_TRUE(viaStream.read(ss));
  EXPECT_EQ(describe(viaStream), describe(mesh));
}

// Coordinates are written exactly as printf's "%g" writes them, so a read
// gives strtod of that text back.
TEST(MFormat, CoordinatesMatchPrintfG) {
  std::mt19937_64 rng(20240607);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 308);
  Solid mesh;
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-5,
                                1e-4,
                                123456.5,
                                999999.5,
                                1e6,
                                0.1,
                                5e-324,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  while (values.size() < 3000) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
  const int n = static_cast<int>(values.size() / 3);
  for (int i = 0; i < n; ++i)
    mesh.createVertex(i + 1)->point = Point(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
  const std::string path = tempPath("coords.m");
  mesh.write(path.c_str());

  std::string expected = "# QELVA 1.0\n";
  for (int i = 0; i < n; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "Vertex %d %g %g %g \n", i + 1, values[3 * i],
                  values[3 * i + 1], values[3 * i + 2]);
    expected += line;
  }
  EXPECT_EQ(readFile(path), expected);
}

TEST(MFormat, MaskedWriteLeavesOutVerticesAtOrBelowThreshold) {
  Solid mesh;
  buildSample(mesh);
  // id2 order: 1, 2, 3, 12. Vertex 12 sits exactly at the threshold.
  float mask[4] = {1.0f, 0.9f, 0.7f, 0.5f};
  const std::string path = tempPath("masked.m");
  mesh.write(path.c_str(), mask, 0.5f);
  EXPECT_EQ(readFile(path),
            "# QELVA 1.0\n"
            "Vertex 1 0 0 0 \n"
            "Vertex 2 1 0 0 {rgb=(1 0 0)}\n"
            "Vertex 3 0 1 0 \n"
            "Face 7 1 2 3 {fill=( )}\n"
            "Edge 2 3 {sharp=(1)} \n"
            "Corner 2 7 {uv=(0 1)}\n");
  mask[1] = 0.5f;
  mesh.write(path.c_str(), mask, 0.5f);
  EXPECT_EQ(readFile(path),
            "# QELVA 1.0\n"
            "Vertex 1 0 0 0 \n"
            "Vertex 3 0 1 0 \n");
}

TEST(MFormat, RenumberingWithOffsets) {
  const std::string path = tempPath("renumber.m");
  writeFile(path,
            "Vertex 10 0 0 0\n"
            "Vertex 30 0 1 0 {top=(1)}\n"
            "Vertex 20 1 0 0\n"
            "Face 9 10 20 30 {f=(9)}\n"
            "Edge 30 20 {e=(1)}\n"
            "Corner 30 9 {c=(1)}\n");
  Solid mesh;
  ASSERT_TRUE(mesh.read(path.c_str(), true, 100, 50));
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{101, 102, 103}));
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{51}));
  EXPECT_EQ(mesh.idVertex(102)->string, "top=(1)");
  EXPECT_EQ(mesh.idVertex(103)->point.x, 1.0);
  Face* f = mesh.idFace(51);
  EXPECT_EQ(f->string, "f=(9)");
  EXPECT_EQ(f->halfedge()->target()->id, 101);
  EXPECT_EQ(f->halfedge()->next()->target()->id, 103);
  EXPECT_EQ(mesh.idEdge(102, 103)->string, "e=(1)");
  EXPECT_EQ(mesh.corner(mesh.idVertex(102), f)->string, "c=(1)");
  EXPECT_EQ(mesh.idVertex(103)->id2, 3);

  // A face naming a vertex the file does not hold refuses it, renumbered too.
  writeFile(path, "Vertex 10 0 0 0\nVertex 30 0 1 0\nVertex 20 1 0 0\nFace 5 20 10 40\n");
  Solid refused;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(refused.read(path.c_str(), true, 100, 50));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            path + ":4: Face 5 names vertex 40, which does not exist; file refused\n");
}

TEST(MFormat, RenumberedMeshesCombineWithoutClashes) {
  Solid first, second;
  meshtest::buildOctahedron(first);
  meshtest::buildTorus(second, 5, 4);
  const std::string a = tempPath("a.m"), b = tempPath("b.m");
  first.write(a.c_str());
  second.write(b.c_str());

  Solid all, more;
  ASSERT_TRUE(all.read(a.c_str(), true, 0, 0));
  ASSERT_TRUE(more.read(b.c_str(), true, all.numVertices(), all.numFaces()));
  all.add(more);
  meshtest::expectSound(all);
  EXPECT_EQ(all.numVertices(), 6 + 20);
  EXPECT_EQ(all.numFaces(), 8 + 40);
  EXPECT_EQ(meshtest::treeIds(all.vertices).back(), 26);
  EXPECT_EQ(meshtest::treeIds(all.faces).back(), 48);
}

TEST(MFormat, ReaderFinishesTheMesh) {
  const std::string path = tempPath("finish.m");
  // No header, kinds interleaved, a dangling vertex, no final line feed.
  writeFile(path,
            "Vertex 5 0 0 0\n"
            "Vertex 2 1 0 0\n"
            "# a comment\n"
            "\n"
            "   \n"
            "Vertices 9 9 9 9\n"
            "vertex 8 0 0 0\n"
            "Vertex 9 2 2 2\n"
            "Vertex 7 0 1 0\n"
            "Face 1 5 2 7");
  Solid mesh;
  ASSERT_TRUE(mesh.read(path.c_str()));
  meshtest::expectSound(mesh);
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(mesh.numFaces(), 1);
  for (int id : {2, 5, 7}) EXPECT_TRUE(mesh.idVertex(id)->boundary);
  EXPECT_EQ(mesh.idVertex(5)->id2, 2);
  EXPECT_EQ(mesh.idVertex(7)->id2, 3);
}

TEST(MFormat, TabsLineEndsAndLongLines) {
  const std::string attribute = "long=(" + std::string(10000, '9') + ")";
  const std::string text =
      "Vertex\t1 0 0 0\r\n"
      "Vertex 2 1 0 0 {" +
      attribute +
      "}\r\n"
      "Vertex 3 0 1 0\r\n"
      "Vertex 4 0 0 1\r\n"
      "Face 1 2 3 4\r\n";
  const std::string path = tempPath("tabs.m");
  writeFile(path, text);
  Solid fromFile;
  ASSERT_TRUE(fromFile.read(path.c_str()));
  // The file reader splits at tabs and carriage returns.
  EXPECT_EQ(fromFile.numFaces(), 1);
  EXPECT_EQ(fromFile.numVertices(), 3);
  EXPECT_EQ(fromFile.idVertex(2)->string, attribute);

  Solid fromStream;
  std::istringstream in(text + "Face 2 1 3 2\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fromStream.read(in));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(stream):6: Face 2 names vertex 1, which does not exist; file refused\n");
  // The stream reader keeps the tab inside the first token, so vertex 1 is
  // missing and face 2 refuses the text; long lines are read whole.
  EXPECT_EQ(fromStream.idVertex(1), nullptr);
  EXPECT_EQ(fromStream.numFaces(), 1);
  EXPECT_EQ(fromStream.idVertex(2)->string, attribute);
  EXPECT_EQ(fromStream.idVertex(4)->point.z, 1.0);
}

// The file reader takes the text block by block: lines that straddle a
// block's end, line numbers past it and a last line without a line end must
// come out as from the whole text at once (the stream reader's result).
TEST(MFormat, FileReadAcrossBlocksMatchesStreamRead) {
  std::string text = "# QELVA 1.0\n";
  const int n = 40001;  // well over one 1 MiB block; odd, so that every vertex has a face
  for (int i = 1; i <= n; ++i) {
    text += "Vertex " + std::to_string(i) + " " + std::to_string(i % 97) + ".5 " +
            std::to_string(i % 13) + " 0.25";
    if (i % 3 == 0) text += " {rgb=(" + std::to_string(i) + " 0 1)}";
    text += "\n";
  }
  for (int i = 1; i + 2 <= n; i += 2)
    text += "Face " + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) +
            " " + std::to_string(i + 2) + (i % 5 == 0 ? " {f=(1)}\n" : "\n");
  const long badLine = 1 + n + (n - 1) / 2 + 1;
  text += "Edge 1 " + std::to_string(n + 7) + " {e=(1)}\n";
  text += "Corner 3 1 {c=(last)}";  // no line end
  ASSERT_GT(text.size(), size_t(3) << 19);

  const std::string path = tempPath("blocks.m");
  writeFile(path, text);
  Solid fromFile;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(fromFile.read(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            path + ":" + std::to_string(badLine) + ": Edge 1 " + std::to_string(n + 7) +
                " names no edge of the mesh; line skipped\n");
  Solid fromStream;
  std::istringstream in(text);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(fromStream.read(in));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fromFile.numVertices(), n);
  EXPECT_EQ(fromFile.corner(fromFile.idVertex(3), fromFile.idFace(1))->string, "c=(last)");
  EXPECT_TRUE(describe(fromFile) == describe(fromStream));
}

// A line longer than two blocks makes the file reader's buffer grow while it
// holds the line's first part; the lines after it are read as usual.
TEST(MFormat, FileReadOfALineLongerThanTwoBlocks) {
  const std::string attribute = "note=(" + std::string(size_t(5) << 19, 'x') + ")";
  std::string text = "Vertex 1 0 0 0\nVertex 2 1 0 0 {" + attribute + "}\nVertex 3 0 1 0\n";
  for (int i = 4; i < 60000; ++i) text += "Vertex " + std::to_string(i) + " 0 0 1\n";
  text += "Face 1 1 2 3\nCorner 2 1 {" + attribute + "}\n";
  const std::string path = tempPath("longline.m");
  writeFile(path, text);
  Solid fromFile;
  ASSERT_TRUE(fromFile.read(path.c_str()));
  Solid fromStream;
  std::istringstream in(text);
  ASSERT_TRUE(fromStream.read(in));
  EXPECT_EQ(fromFile.idVertex(2)->string, attribute);
  EXPECT_EQ(fromFile.corner(fromFile.idVertex(2), fromFile.idFace(1))->string, attribute);
  EXPECT_TRUE(describe(fromFile) == describe(fromStream));
}

TEST(MFormat, UnopenableFileLeavesMeshUnchanged) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  const std::string path = tempPath("missing.m");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mesh.read(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error is opening file " + path + ": No such file or directory\n");
  EXPECT_EQ(mesh.numFaces(), 8);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mesh.read(testing::TempDir().c_str()));  // a folder
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mesh.numVertices(), 6);
}

TEST(MFormat, WriteFailuresThrow) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  mesh.idVertex(4)->id2 = 77;
  const std::string bad = tempPath("no_such_folder/out.m");
  try {
    mesh.write(bad.c_str());
    ADD_FAILURE() << "no exception";
  } catch (const FException& e) {
    EXPECT_STREQ(e.what(), "failed to open file");
    EXPECT_EQ(e.file(), bad);
  }
  EXPECT_EQ(mesh.idVertex(4)->id2, 4);  // renumbered all the same
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_THROW(mesh.write("/dev/full"), FException);
  }
}

TEST(MFormat, DispatchByLastThreeCharacters) {
  // .m text under other names: the OFF and OBJ readers refuse it (a PLY
  // reader would refuse it and end the run; ForeignFormatsTest covers it).
  struct Case {
    std::string name;
    bool asM;
    const char* banner;
  };
  const Case cases[] = {{"x.off", false, "reading off file...\n"},
                        {"meshoff", false, "reading off file...\n"},
                        {"x.obj", false, "reading ascii mtl obj file...\n"},
                        {"x.OFF", false, "reading off file...\n"},
                        {"x.m", true, ""},
                        {"x.M", true, ""}};
  for (const Case& c : cases) {
    const std::string path = tempPath(c.name);
    writeFile(path, "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
    Solid mesh;
    testing::internal::CaptureStdout();
    const bool ok = mesh.read(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    // .m lines are no OBJ lines: that reader refuses the file as foreign;
    // the OFF reader takes "Vertex 1 0" for its counts and refuses the next
    // line, which holds no coordinates.
    EXPECT_EQ(ok, c.asM) << c.name;
    EXPECT_EQ(mesh.numFaces(), c.asM ? 1 : 0) << c.name;
    EXPECT_EQ(out.rfind(c.banner, 0), 0u) << c.name << ": " << out;
  }
}

TEST(MFormat, ShortPathsReadAsM) {
  support::InTempDir dir;
  writeFile("m1", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
  Solid mesh;
  EXPECT_TRUE(mesh.read("m1"));
  EXPECT_EQ(mesh.numFaces(), 1);
}

TEST(MFormat, ReaderAddsToANonEmptyMesh) {
  Solid mesh;
  meshtest::build(mesh, 3, {{1, 1, 2, 3}});
  const std::string path = tempPath("more.m");
  // Face 2 uses vertices 2 and 3 already in the mesh.
  writeFile(path, "Vertex 4 5 5 5\nFace 2 3 2 4\nCorner 1 1 {c=(1)}\n");
  ASSERT_TRUE(mesh.read(path.c_str()));
  meshtest::expectSound(mesh);
  EXPECT_EQ(mesh.numFaces(), 2);
  EXPECT_EQ(mesh.corner(mesh.idVertex(1), mesh.idFace(1))->string, "c=(1)");
}

// Readers flag the ends of every edge with a single halfedge, and only
// those; a closed surface read into an empty mesh flags nothing, and flags
// already in a mesh stay.
TEST(MFormat, BoundaryFlagsAfterReading) {
  const char* const tetraVertices =
      "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n";
  const char* const tetraFaces = "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 2 3 4\nFace 4 3 1 4\n";
  const char* const offTetra =
      "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
      "3 0 2 1\n3 0 1 3\n3 1 2 3\n3 2 0 3\n";
  const char* const offOpen =
      "OFF\n4 3 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
      "3 0 1 3\n3 1 2 3\n3 2 0 3\n";
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    bool startWithTriangle;  // an open triangle 7, 8, 9 in the mesh first
    std::vector<int> flagged;
  };
  const Case cases[] = {
      {"closed .m", "c.m", std::string(tetraVertices) + tetraFaces, false, {}},
      {"closed OFF", "c.off", offTetra, false, {}},
      // Without face 1 (1 3 2) its three sides are the boundary.
      {"open .m", "o.m", std::string(tetraVertices) + (tetraFaces + 13), false, {1, 2, 3}},
      {"open OFF", "o.off", offOpen, false, {1, 2, 3}},
      // A face whose corners repeat a vertex: the two halfedges of side 1-2
      // share one edge, side 1-1 has one halfedge.
      {"repeated corner", "r.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\nFace 1 1 2 1\n", false, {1}},
      {"closed into a mesh with a boundary",
       "n.m",
       std::string(tetraVertices) + tetraFaces,
       true,
       {7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath(c.file);
    writeFile(path, c.text);
    Solid mesh;
    if (c.startWithTriangle) {
      for (int id : {7, 8, 9}) mesh.createVertex(id);
      int ids[3] = {7, 8, 9};
      mesh.createFace(ids, 20);
    }
    ASSERT_TRUE(mesh.read(path.c_str()));
    std::vector<int> flagged;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      if (it.value()->boundary) flagged.push_back(it.value()->id);
    EXPECT_EQ(flagged, c.flagged);
  }
}

// Texts longer than the writer's block go out whole, and a corner text on
// the last face walked is written although no face before it has one.
TEST(MFormat, LongTextsAndALateCornerText) {
  Solid mesh;
  buildSample(mesh);
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) h->string = "";
  }
  mesh.corner(mesh.idVertex(12), mesh.idFace(8))->string = "c=(" + std::string(70000, 'c') + ")";
  mesh.idVertex(3)->string = "v=(" + std::string(200000, 'v') + ")";
  mesh.idFace(7)->string = "f=(" + std::string(65530, 'f') + ")";
  mesh.idEdge(3, 12)->string = "e=(" + std::string(131072, 'e') + ")";
  const std::string path = tempPath("long.m");
  mesh.write(path.c_str());
  const std::string text = readFile(path);
  const std::string lastLine = "Corner 12 8 {c=(" + std::string(70000, 'c') + ")}\n";
  ASSERT_GE(text.size(), lastLine.size());
  EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
  Solid back;
  ASSERT_TRUE(back.read(path.c_str()));
  EXPECT_EQ(describe(back), describe(mesh));

  // With vertex 12 masked out, face 8 and its corner text are not written.
  float mask[4] = {1, 1, 1, 0};
  mesh.write(path.c_str(), mask, 0.5f);
  EXPECT_EQ(readFile(path).find("Corner"), std::string::npos);
}

}  // namespace

}  // namespace mFormatTest
