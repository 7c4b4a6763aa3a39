/*
 * Checks a converter between meshes and a text object format in both directions. The key passed to
 * Convert picks the direction: "-mesh2obj" takes a mesh and an output path, "-obj2mesh" an input
 * and an output path, with null for the argument that plays no part. The writer is held against
 * the exact layout; then its output goes back through the reader, and the mesh text that results
 * is parsed and compared with the source mesh. Malformed input and unwritable output must end the
 * process with status 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "MeshprocFixtures.h"
#include "meshproc/Mesh2Obj.h"

namespace mesh2ObjTest {

using namespace Tessary;
using namespace meshproctest;

TEST(Mesh2Obj, WritesTheObjectLayout) {
  struct Case {
    int faces;
    std::string ends;
  };
  // The running corner totals, one per triangle, up to 3F. Five faces have 15 corners, written as
  // lines of 8 and 7; eight faces have 24, which fill three lines.
  const Case cases[] = {{5, " 3 6 9 12 15\n"}, {8, " 3 6 9 12 15 18 21 24\n"}};
  for (const Case& c : cases) {
    Solid mesh;
    SphereData d = sphereData(0, 1.0);
    // Dropping faces leaves the points alone, so the header still counts 6 vertices.
    d.tris.resize(static_cast<std::size_t>(c.faces));
    buildMesh(mesh, d.points, d.tris);
    const std::string path = tempPath(std::to_string(c.faces) + ".obj");
    Mesh2Obj().Convert(const_cast<char*>("-mesh2obj"), nullptr, path.c_str(), &mesh);
    const std::string text = readFile(path);
    EXPECT_EQ(0u, text.find("P 0.3 0.7 0.5 100 1 6\n0 0 1\n1 0 0\n"));
    EXPECT_NE(std::string::npos, text.find("\n\n " + std::to_string(c.faces) +
                                           "\n 0 1 0.7 0.5 1\n\n" + c.ends + "\n"));
    // Corner indices: 0-based positions, creation order, eight per line.
    const std::string corners = text.substr(text.find(c.ends + "\n") + c.ends.size() + 1);
    std::istringstream in(corners);
    for (const Tri& t : d.tris)
      for (int k : t) {
        // Mesh ids count from 1, the file's indices from 0. Once the text runs out the extraction
        // leaves -1 in place, which no corner equals, so a short list fails.
        int got = -1;
        in >> got;
        EXPECT_EQ(k - 1, got);
      }
    // A last line break only when 3F is a multiple of 8.
    EXPECT_EQ(c.faces == 8, corners.back() == '\n');
  }
}

TEST(Mesh2Obj, RoundTripKeepsPositionsNormalsColoursAndFaces) {
  Solid mesh;
  SphereData d = sphereData(1, 1.0);
  buildMesh(mesh, d.points, d.tris);
  // Gives each vertex its own red; vertex 3 has k = 2, hence the 0.100000 looked for below.
  int k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++k) {
    char rgb[64];
    std::snprintf(rgb, sizeof rgb, "rgb=(%g 0.5 0.25)", k * 0.05);
    it.value()->string = rgb;
  }
  const std::string obj = tempPath("round.obj"), m = tempPath("round.m");
  Mesh2Obj converter;
  converter.Convert(const_cast<char*>("-mesh2obj"), nullptr, obj.c_str(), &mesh);
  converter.Convert(const_cast<char*>("-obj2mesh"), obj.c_str(), m.c_str(), nullptr);
  const std::string text = readFile(m);
  EXPECT_EQ(
      0u,
      text.find(
          "# QELVA 1.0\nVertex 1  0.000000 0.000000 1.000000 {normal=(0.000000 0.000000 1.000000) "
          "rgb=(0.000000 0.500000 0.250000)}\n"));
  EXPECT_NE(std::string::npos, text.find("Vertex 3  0.000000 1.000000 0.000000 {normal=("));
  EXPECT_NE(std::string::npos, text.find("rgb=(0.100000 0.500000 0.250000)}\n"));
  Solid back;
  std::istringstream in(text);
  ASSERT_TRUE(back.read(in));
  ASSERT_EQ(mesh.numVertices(), back.numVertices());
  ASSERT_EQ(mesh.numFaces(), back.numFaces());
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_NEAR(0.0, (it.value()->point - back.idVertex(it.value()->id)->point).norm(), 1e-5);
  int f = 1;
  for (const Tri& t : d.tris) {
    // Faces get ids from 1 in list order. The face's own halfedge must end at the first listed
    // corner, so the starting corner is kept along with the orientation.
    const HalfEdge* h = back.idFace(f++)->halfedge();
    EXPECT_EQ(t[0], h->target()->id);
    EXPECT_EQ(t[1], h->next()->target()->id);
  }
}

TEST(Mesh2Obj, ReaderIgnoresLayoutAndSpreadsASingleColour) {
  const std::string in = tempPath("odd.obj"), out = tempPath("odd.m");
  // After the P this reads as 3 vertices, three positions, three normals, 1 face, flag 0 with the
  // single colour 0.2 0.4 0.6 1, the corner total 3 and the corners 0 1 2.
  writeFile(
      in,
      "junk P 0.3 0.7\n0.5 100 1 3 0 0 0 1 0 0\n0 1 0 0 0 1 0 0 1 0 0 1\n 1 0 0.2 0.4 0.6 1 3 0 1 2");
  Mesh2Obj().Convert(const_cast<char*>("-obj2mesh"), in.c_str(), out.c_str(), nullptr);
  EXPECT_EQ(
      "# QELVA 1.0\n"
      "Vertex 1  0.000000 0.000000 0.000000 {normal=(0.000000 0.000000 1.000000) rgb=(0.200000 0.400000 0.600000)}\n"
      "Vertex 2  1.000000 0.000000 0.000000 {normal=(0.000000 0.000000 1.000000) rgb=(0.200000 0.400000 0.600000)}\n"
      "Vertex 3  0.000000 1.000000 0.000000 {normal=(0.000000 0.000000 1.000000) rgb=(0.200000 0.400000 0.600000)}\n"
      "Face 1 1 2 3\n",
      readFile(out));
}

TEST(Mesh2ObjDeathTest, MalformedFilesAndPathsEndTheRun) {
  const std::string out = tempPath("bad.m");
  struct Case {
    const char* what;
    const char* contents;
  };
  // In "short file" six of nine coordinates follow the count 3; in the index case corner 7 refers
  // to a list of one vertex. The last count does not fit in 32 bits and must still end in the same
  // message.
  const Case cases[] = {
      {"no header", "nothing here at all"},
      {"colour flag", "P 0.3 0.7 0.5 100 1 0 0 1"},
      {"short file", "P 0.3 0.7 0.5 100 1 3 0 0 0 1 0 0"},
      {"index beyond the vertices", "P 0.3 0.7 0.5 100 1 1 0 0 0 0 0 1 1 0 1 1 1 1 3 0 0 7"},
      {"octal is not read", "P 0.3 0.7 0.5 100 1 0x1 0 0 0"},
      {"count beyond the file", "P 0.3 0.7 0.5 100 1 99999999999 0"},
  };
  for (const Case& c : cases) {
    const std::string in = tempPath("bad.obj");
    writeFile(in, c.contents);
    EXPECT_EXIT(
        Mesh2Obj().Convert(const_cast<char*>("-obj2mesh"), in.c_str(), out.c_str(), nullptr),
        ::testing::ExitedWithCode(1), "invalid obj file")
        << c.what;
  }
  // An empty pattern matches whatever is printed, so the exit status alone is tested here.
  const std::string missing = tempPath("missing.obj");
  EXPECT_EXIT(
      Mesh2Obj().Convert(const_cast<char*>("-obj2mesh"), missing.c_str(), out.c_str(), nullptr),
      ::testing::ExitedWithCode(1), "");
  Solid mesh;
  buildTetrahedron(mesh);
  EXPECT_EXIT(
      Mesh2Obj().Convert(const_cast<char*>("-mesh2obj"), nullptr, "/nonexistent/dir/x.obj", &mesh),
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(Mesh2Obj().Convert(const_cast<char*>("-mesh2nothing"), nullptr, out.c_str(), &mesh),
              ::testing::ExitedWithCode(1), "invalid convert key");
  // Output that cannot be written in full is a failure too, on both sides.
  if (access("/dev/full", W_OK) == 0) {
    // This device opens normally and refuses the data with "no space left", so the failure appears
    // only on writing or flushing.
    EXPECT_EXIT(Mesh2Obj().Convert(const_cast<char*>("-mesh2obj"), nullptr, "/dev/full", &mesh),
                ::testing::ExitedWithCode(1), "");
    const std::string in = tempPath("good.obj");
    // Written to a regular file first, so that the conversion back has valid input and fails on
    // its output.
    Mesh2Obj().Convert(const_cast<char*>("-mesh2obj"), nullptr, in.c_str(), &mesh);
    EXPECT_EXIT(
        Mesh2Obj().Convert(const_cast<char*>("-obj2mesh"), in.c_str(), "/dev/full", nullptr),
        ::testing::ExitedWithCode(1), "");
  }
}

}  // namespace mesh2ObjTest
