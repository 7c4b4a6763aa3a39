/*
 * Checks read_NM, the reader that filters a .m file while loading it. Each test writes a text,
 * mostly the octahedron below plus some awkward lines, reads it through the fixture's readText and
 * compares the captured output, the face table and the attached strings. Covered are repeated
 * faces, unknown vertices, faces that the surface cannot take, and the selection of a
 * neighbourhood around a point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"

namespace filteredMTest {

using namespace Tessary;
using formattest::FaceRow;
using formattest::faceTable;
using formattest::readText;

namespace {

// With no points given the whole file is read; the last test passes points to select a part of it.
bool readFiltered(Solid& m, const char* p) { return m.read_NM(p, nullptr, 0); }

// An octahedron with sparse ids (vertices 10..60, faces 101..108) and strings.
const char* const kOctahedron =
    "# QELVA 1.0\n"
    "Vertex 10 0 0 1 {rgb=(1 0 0)}\n"
    "Vertex 20 1 0 0\n"
    "Vertex 30 0 1 0\n"
    "Vertex 40 -1 0 0\n"
    "Vertex 50 0 -1 0\n"
    "Vertex 60 0 0 -1\n"
    "Face 101 10 20 30 {tag=(a)}\n"
    "Face 102 10 30 40\n"
    "Face 103 10 40 50\n"
    "Face 104 10 50 20\n"
    "Face 105 60 30 20\n"
    "Face 106 60 40 30\n"
    "Face 107 60 50 40\n"
    "Face 108 60 20 50\n";

TEST(FilteredMFile, RepeatedFacesAreFilteredAndIdsAndStringsKept) {
  // Faces 101, 200 and 201 have the same three corners in the same cyclic order. Just the last
  // copy survives, with its own id, corner order and string.
  const std::string text = std::string(kOctahedron) +
                           "Face 200 20 30 10 {copy=(1)}\n"
                           "Face 201 30 10 20 {copy=(2)}\n"
                           "Edge 10 30 {sharp=(1)}\n"
                           "Corner 30 201 {uv=(0.5)}\n"
                           "Corner 30 101 {uv=(0.25)}\n";
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, "dup.m", text, readFiltered);
  EXPECT_TRUE(r.ok);
  // Edge 0 is (10, 20); of its faces 101, 104, 200, 201 the first and third go.
  EXPECT_EQ(r.out,
            "past vertex reading\npast face reading\nverts, faces: \nduplicate 0 0\n"
            "duplicate 0 2\n");
  EXPECT_NE(r.err.find(":20: Corner 30 101 names face 101, which does not exist; line skipped"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(faceTable(mesh), (std::vector<FaceRow>{{102, 10, 30, 40},
                                                   {103, 10, 40, 50},
                                                   {104, 10, 50, 20},
                                                   {105, 60, 30, 20},
                                                   {106, 60, 40, 30},
                                                   {107, 60, 50, 40},
                                                   {108, 60, 20, 50},
                                                   {201, 30, 10, 20}}));
  EXPECT_EQ(mesh.idFace(201)->string, "copy=(2)");
  EXPECT_EQ(mesh.idVertex(10)->string, "rgb=(1 0 0)");
  EXPECT_EQ(mesh.idEdge(10, 30)->string, "sharp=(1)");
  EXPECT_EQ(mesh.corner(mesh.idVertex(30), mesh.idFace(201))->string, "uv=(0.5)");
  meshtest::expectSound(mesh);
  formattest::expectNumbered(mesh);
}

// A face naming a vertex the file does not hold refuses the file: the mesh
// read without it would pass for the whole.
TEST(FilteredMFile, UnknownCornerIdsRefuseTheFile) {
  const std::string text = std::string(kOctahedron) + "Face 300 10 20 99\nFace 301 77 20 99\n";
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, "unknown.m", text, readFiltered);
  EXPECT_FALSE(r.ok);
  // The face number printed is a position counted from 0: the octahedron's faces are 0 to 7, so
  // Face 300 is 8. Reading stops there, and vertex 77 of Face 301 is not reported.
  EXPECT_EQ(r.out, "past vertex reading\norig_vids[99] is 0, face 8\n");
  EXPECT_NE(r.err.find(": Face 300 names vertex 99, which does not exist; file refused\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(mesh.numFaces(), 0);
  meshtest::expectSound(mesh);
}

TEST(FilteredMFile, ReorientsAndDropsWhatTheMeshCannotHold) {
  // Face 102 reversed, a fin on edge (10, 20) and a lone triangle.
  std::string text = kOctahedron;
  // The length 17 is that of the text being replaced, and the new text is equally long, so the
  // lines after it are unchanged.
  text.replace(text.find("Face 102 10 30 40"), 17, "Face 102 10 40 30");
  text +=
      "Vertex 70 2 2 2\nVertex 80 3 3 3\nVertex 90 4 4 4\nFace 400 10 20 70\nFace 401 70 "
      "80 90\n";
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, "messy.m", text, readFiltered);
  // Edge (10, 20) already has faces 101 and 104, so face 400 would be its third. Face 401 touches
  // the octahedron nowhere. The original eight remain.
  EXPECT_EQ(mesh.numFaces(), 8);
  EXPECT_EQ(mesh.idFace(400), nullptr);
  EXPECT_EQ(mesh.idFace(401), nullptr);
  // Reached from face 101 across edge (10, 30): 10 and 30 swap places.
  EXPECT_EQ(faceTable(mesh)[1], (FaceRow{102, 30, 40, 10}));
  EXPECT_EQ(mesh.numVertices(), 6);  // 70, 80, 90 no longer used
  meshtest::expectSound(mesh);
}

TEST(FilteredMFile, TestSelectionKeepsTheNeighbourhoodOfThePoint) {
  // A strip: vertex 2k+1 at (k, 0), 2k+2 at (k, 1); face j on j+1, j+2, j+3.
  std::string text;
  for (int k = 0; k < 6; ++k)
    text += "Vertex " + std::to_string(2 * k + 1) + " " + std::to_string(k) + " 0 0\nVertex " +
            std::to_string(2 * k + 2) + " " + std::to_string(k) + " 1 0\n";
  // Every second face swaps its last two corners so that neighbours run their shared edge in
  // opposite directions: face 1 is 1 2 3 and face 2 is 2 4 3, with edge 2-3 run both ways.
  for (int j = 0; j < 10; ++j)
    text += "Face " + std::to_string(j + 1) + " " + std::to_string(j + 1) + " " +
            std::to_string(j % 2 ? j + 3 : j + 2) + " " + std::to_string(j % 2 ? j + 2 : j + 3) +
            "\n";
  Point near[2] = {{5.1, 1.2, 0}, {0, 0, 0}};  // the first point decides: vertex 12
  Solid mesh;
  const formattest::ReadResult r = readText(
      mesh, "strip.m", text, [&near](Solid& m, const char* p) { return m.read_NM(p, near, 2); });
  // The index counts from 0, so 11 is vertex 12 at (5, 1), the closest to (5.1, 1.2). The second
  // point would have picked vertex 1 at the other end.
  EXPECT_NE(r.out.find("ind = 11\n"), std::string::npos) << r.out;
  std::vector<int> ids;
  for (const FaceRow& row : faceTable(mesh)) ids.push_back(row.id);
  // Face 10 is the only one at vertex 12. Faces 9, 8 and 7 follow across shared edges, and face 6
  // is already outside the selection.
  EXPECT_EQ(ids, (std::vector<int>{7, 8, 9, 10}));
  meshtest::expectSound(mesh);
}

}  // namespace

}  // namespace filteredMTest
