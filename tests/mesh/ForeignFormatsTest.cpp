/*
 * Checks how meshes are read from and written to BYU, OFF, PLY and OBJ text, how a reader is
 * chosen from the file name, and which inputs are refused. Most tests pass a small text literal
 * and a reader to readText, then compare its success flag, captured output and the resulting face
 * table with expected values; the BYU tests mostly use string streams directly. Table-driven tests
 * build a fresh Solid for each case and name the case with SCOPED_TRACE. OFF and PLY indices start
 * at 0 while mesh ids start at 1, so index 0 in a text appears as corner 1 in the expected rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace foreignFormatsTest {

using namespace Tessary;
using formattest::FaceRow;
using formattest::faceTable;
using formattest::readText;

namespace {

// These wrappers give the member readers one common signature, so that any of them can be handed
// to readText. The two PLY readers differ on an edge with a third face: readPLY, used by
// readPlyUnfiltered, throws TopologyException there.
bool readOff(Solid& m, const char* p) { return m.readOFF(p); }
bool readPly(Solid& m, const char* p) { return m.readPLY_NM(p); }
bool readPlyUnfiltered(Solid& m, const char* p) { return m.readPLY(p); }
bool readObj(Solid& m, const char* p) { return m.readOBJ(p); }

// Lists positions in the order of the vertex tree, which is id order. An index into the result is
// therefore a rank and not an id: with ids 3, 13 and 23, entry 1 is the position of vertex 13.
std::vector<Point> vertexPoints(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

// With the default tolerance of 0, EXPECT_NEAR passes only when the difference is exactly 0, so
// values read from short decimals must match to the last bit. A coordinate of -0.0 still passes
// for 0, because their difference is 0.
void expectPoint(const Point& p, double x, double y, double z, double tolerance = 0.0) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
}

// ---------------------------------------------------------------- BYU

TEST(ByuFile, WritesHeaderVerticesAndFacesByPosition) {
  // The ids 5, 7 and 9 differ from the positions 1, 2 and 3, so a writer that put ids in the file
  // would fail here. The face must come out as 1 2 -3, the minus sign marking its last corner. The
  // header counts one part, three vertices, one face and three corner entries, and the second line
  // gives the part's faces, 1 to 1.
  Solid mesh;
  mesh.createVertex(5)->point = Point(0, 0, 0);
  mesh.createVertex(7)->point = Point(1, 0.5, 0);
  mesh.createVertex(9)->point = Point(0, 1, -2.25);
  int corners[3] = {5, 7, 9};
  mesh.createFace(corners, 3);
  // id2 was never numbered: corners are still written as positions.
  std::ostringstream out;
  mesh.writeBYU(out);
  EXPECT_EQ(out.str(),
            "1 3 1 3\n1 1\n"
            "    0.000000    0.000000    0.000000\n"
            "    1.000000    0.500000    0.000000\n"
            "    0.000000    1.000000    -2.250000\n"
            "    1    2    -3\n");

  // The number of decimals comes from the stream's own precision: the default of 6 gave 0.500000
  // above, and 2 gives 0.50. A writer that set a fixed precision itself would fail this check.
  std::ostringstream coarse;
  coarse << std::setprecision(2);
  mesh.writeBYU(coarse);
  EXPECT_NE(coarse.str().find("    1.00    0.50    0.00\n"), std::string::npos) << coarse.str();
}

TEST(ByuFile, RoundTripKeepsPositionsFacesAndCornerOrder) {
  // A closed torus with sparse vertex and face ids and irregular positions.
  Solid mesh;
  // Both directions wrap round, so the grid closes into a torus without boundary edges. The ids
  // run from 3 in steps of 10 up to 343, and id(7, 0) wraps back to id(0, 0) = 3.
  const int n = 7, m = 5;
  auto id = [&](int i, int j) { return 10 * (((i + n) % n) * m + ((j + m) % m)) + 3; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      mesh.createVertex(id(i, j))->point =
          Point(std::cos(0.9 * i) * 1.2345678, std::sin(0.4 * j) * -9.87654321, i * j / 7.0);
  // Face ids start at 103 and also go up by 3, so that they cannot be mistaken for the 1..70
  // expected after reading.
  int f = 100;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      // Each grid cell is cut along the diagonal from (i, j) to (i + 1, j + 1). The two triangles
      // run along it in opposite directions, which keeps the whole surface consistently oriented.
      int t1[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
      int t2[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
      mesh.createFace(t1, f += 3);
      mesh.createFace(t2, f += 3);
    }
  mesh.labelBoundaryEdges();
  mesh.reset_id2s();

  std::stringstream file;
  mesh.writeBYU(file);
  Solid back;
  ASSERT_TRUE(back.readBYU(file));

  // Vertices become 1..N in id order, faces 1..F in id order.
  std::map<int, int> rank;
  // The map turns an old id into the number that vertex has after the round trip: 3 becomes 1, 13
  // becomes 2, and 343 becomes 35.
  const std::vector<Point> before = vertexPoints(mesh);
  {
    int r = 0;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) rank[it.value()->id] = ++r;
  }
  const std::vector<Point> after = vertexPoints(back);
  // Must stop the test on a mismatch, since the loop below indexes both lists by the size of the
  // first.
  ASSERT_EQ(after.size(), before.size());
  // The file holds six decimals, so rounding moves a coordinate by at most half of 1e-6, which is
  // the tolerance of 5e-7.
  for (size_t k = 0; k < before.size(); ++k)
    expectPoint(after[k], before[k].x, before[k].y, before[k].z, 5e-7);
  // The corners are translated one by one without sorting, so a reader that rotated or reversed a
  // face would fail. The first triangle has corners 3, 53 and 63, the vertices of rank 1, 6 and 7,
  // and so must come back as {1, 1, 6, 7}.
  std::vector<FaceRow> expected;
  int next = 0;
  for (const FaceRow& row : faceTable(mesh))
    expected.push_back({++next, rank[row.corners[0]], rank[row.corners[1]], rank[row.corners[2]]});
  EXPECT_EQ(faceTable(back), expected);
  meshtest::expectSound(back);
  formattest::expectNumbered(back);

  // The fourth number of line 1 is the number of corner entries.
  EXPECT_EQ(file.str().substr(0, file.str().find('\n')), "1 35 70 210");
}

TEST(ByuFile, ReadsPolygonsEndedByANegativeIndex) {
  // The header counts polygons, not triangles: three polygons with 3 + 4 + 3 = 10 corner entries.
  // The quad yields faces 2 and 3, (1, 3, 4) and (1, 4, 5), so the third polygon becomes face 4.
  std::istringstream in(
      "1 5 3 10\n1 3\n"
      "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n"
      "    1    2    -3\n"
      "1 3 4 -5\n"      // a quad: two triangles from corner 1
      "2 5 -3 9 9\n");  // numbers after the end are ignored
  Solid mesh;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(mesh.readBYU(in, "quad.byu"));
  // Splitting the quad and skipping the numbers after a negative index must both happen without a
  // message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(faceTable(mesh),
            (std::vector<FaceRow>{{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}, {4, 2, 5, 3}}));
}

// The faces of every part follow the vertices as one list; the part table
// before the vertices is read whole, however its writer laid it out.
TEST(ByuFile, ReadsTheFacesOfEveryPart) {
  // Two parts need four numbers in the part table. Each layout below spreads them differently over
  // lines, one of them with a blank line between.
  const std::string body =
      "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
      "1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n";
  for (const char* table : {"1 2\n3 4\n", "1 2 3 4\n", "1\n\n2 3\n4\n"}) {
    SCOPED_TRACE(table);
    std::istringstream in("2 4 4 12\n" + std::string(table) + body);
    Solid mesh;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(mesh.readBYU(in, "parts.byu"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<Point> points = vertexPoints(mesh);
    ASSERT_EQ(points.size(), 4u);
    // Vertices 2 and 4 show that the table was consumed exactly. If one of its numbers were left
    // over, or one too many taken, the coordinates would shift and these two points would differ.
    expectPoint(points[1], 1, 0, 0);
    expectPoint(points[3], 0, 0, 1);
    EXPECT_EQ(faceTable(mesh),
              (std::vector<FaceRow>{{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}));
  }
}

// ---------------------------------------------------------------- OFF

TEST(OffFile, FixtureTable) {
  // Ids follow the position in the file, also when unused vertices are dropped. In the case with
  // eleven vertices, index 010 must mean ten and give id 11; read as octal it would be 8 and give
  // id 9. That face uses 3 of the 11 vertices, so 8 are reported as dropped, yet the corner keeps
  // its id of 11.
  const std::string square = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += std::to_string(i) + " 0 " + std::to_string(i % 2) + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<FaceRow> faces;
    int vertices;
    int dropped = 0;  // vertices no face uses
  };
  const std::vector<Case> cases = {
      {"two triangles",
       "OFF\n4 2 0\n" + square + "3 0 1 2\n3 0 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       4},
      {"a quad is split into a fan",
       "OFF\n4 1 0\n" + square + "4 0 1 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       4},
      {"indices are decimal: 010 is ten",
       "OFF\n11 1 0\n" + eleven + "3 010 0 1\n",
       {{1, 11, 1, 2}},
       3,
       8},
      {"counts on the keyword line, comments, blank lines, CRLF",
       "OFF 4 2 4\r\n# a comment\r\n\r\n0 0 0\r\n1 0 0\r\n# between\r\n1 1 0\r\n0 1 0\r\n"
       "3 0 1 2\r\n\r\n3 0 2 3\r\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       4},
      {"no keyword line", "4 1 0\n" + square + "3 0 1 2\n", {{1, 1, 2, 3}}, 3, 1},
      {"colours after the indices",
       "COFF\n4 1 0\n" + square + "3 0 1 2 255 0 0 255\n",
       {{1, 1, 2, 3}},
       3,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, "mesh.off", c.text, formattest::readAny);
    EXPECT_TRUE(r.ok);
    // A file whose vertices are all used must leave stderr empty; otherwise the single line with
    // the number of dropped vertices is expected, and nothing else.
    EXPECT_EQ(r.err, c.dropped == 0
                         ? ""
                         : support::tempPath("mesh.off") + ": " + std::to_string(c.dropped) +
                               " vertices dropped: no face uses them\n");
    EXPECT_EQ(faceTable(mesh), c.faces);
    EXPECT_EQ(mesh.numVertices(), c.vertices);
    meshtest::expectSound(mesh);
    formattest::expectNumbered(mesh);
  }
}

TEST(OffFile, MessagesAndPositions) {
  // The reader is called directly here, so the exact progress lines on stdout can be compared.
  Solid mesh;
  const formattest::ReadResult r =
      readText(mesh, "m.off", "OFF\n3 1 0\n0.5 -1 2e-3\n1 0 0\n0 1 0 7\n3 0 1 2\n", readOff);
  EXPECT_EQ(r.out, "reading off file...\n3 verts, 1 faces\n");
  const std::vector<Point> p = vertexPoints(mesh);
  // Guards the indexing below; without it a short list would be read past its end.
  ASSERT_EQ(p.size(), 3u);
  expectPoint(p[0], 0.5, -1, 0.002);
  expectPoint(p[1], 1, 0, 0);
  expectPoint(p[2], 0, 1, 0);  // numbers after the third are ignored
  // A vertex line missing a number (a cut file) refuses the file.
  Solid cut;
  const formattest::ReadResult refused =
      readText(cut, "cut.off", "OFF\n3 1 0\n0.5 -1 2e-3\n1 0\n0 1 0 7\n3 0 1 2\n", readOff);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.err.find(
                "cut.off:4: a vertex line with fewer than three coordinates; file refused\n"),
            std::string::npos)
      << refused.err;
}

// ---------------------------------------------------------------- PLY

std::string plyHeader(int vertices, int faces, const std::string& vertexProperties,
                      const std::string& faceProperties, const std::string& extra = "") {
  // The counts are written as given and are not checked against any body, which lets a caller
  // build a header that must be refused, such as one with a face count of -1. Both property
  // arguments must end their own lines with a newline, since none is added here.
  return "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex " + std::to_string(vertices) +
         "\n" + vertexProperties + extra + "element face " + std::to_string(faces) + "\n" +
         faceProperties + "end_header\n";
}

const char* const kXYZ = "property float x\nproperty float y\nproperty float z\n";
const char* const kIndexList = "property list uchar int vertex_indices\n";

TEST(PlyFile, FixtureTable) {
  // In the first case the faces use indices 3 to 6, so the ids are 4 to 7 and the first three of
  // the seven vertices are dropped. A reader that took the list length 3 for an index would
  // produce corner 4 in the wrong place.
  const std::string seven = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n3 0 0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<FaceRow> faces;
    int dropped = 0;            // vertices no face uses
    std::string filtered = {};  // the line of the faces the filter dropped, after the path
  };
  // A list before the index list makes its position vary by line: in "6 0 0 1 0 1 1 3 0 1 2" six
  // values are skipped before the length 3, in "2 5 5 3 0 2 3" only two. In the last case all
  // three faces share the edge of vertices 1 and 2. Face 1 goes, and with it vertex 3, which no
  // other face uses; the faces left keep their ids 2 and 3.
  const std::vector<Case> cases = {
      {"P = 1: the list length is skipped",
       plyHeader(7, 2, kXYZ, kIndexList) + seven + "3 4 5 6\n3 4 6 3\n",
       {{1, 5, 6, 7}, {2, 5, 7, 4}},
       3},
      {"P = 2: a face property before the list",
       plyHeader(4, 2, kXYZ, std::string("property uchar flags\n") + kIndexList) +
           "0 0 0\n1 0 0\n1 1 0\n0 1 0\n9 3 0 1 2\n9 3 0 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"a list property before the index list",
       plyHeader(4, 2, kXYZ, std::string("property list uchar float texcoord\n") + kIndexList) +
           "0 0 0\n1 0 0\n1 1 0\n0 1 0\n6 0 0 1 0 1 1 3 0 1 2\n2 5 5 3 0 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"properties after the index list",
       plyHeader(4, 2, kXYZ, std::string(kIndexList) + "property uchar red\n") +
           "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 200\n3 0 2 3 100\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"normals and colours after x y z",
       plyHeader(4, 2,
                 std::string(kXYZ) + "property float nx\nproperty float ny\nproperty float nz\n"
                                     "property uchar red\n",
                 kIndexList) +
           "0 0 0 0 0 1 255\n1 0 0 0 0 1 255\n1 1 0 0 0 1 255\n0 1 0 0 0 1 255\n"
           "3 0 1 2\n3 0 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"a quad is split into a fan",
       plyHeader(4, 1, kXYZ, kIndexList) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"other elements before, between and after",
       "ply\nformat ascii 1.0\nelement material 1\nproperty uchar red\nelement vertex 4\n" +
           std::string(kXYZ) +
           "element edge 2\nproperty int v1\nproperty int v2\nelement face 2\n" + kIndexList +
           "element tail 1\nproperty int t\nend_header\n" +
           "7\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 1\n1 2\n3 0 1 2\n3 0 2 3\n5\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      // Elements are read in the order the header declares them.
      {"the faces and another element declared before the vertices",
       "ply\nformat ascii 1.0\nelement face 2\n" + std::string(kIndexList) +
           "element edge 1\nproperty int v1\nproperty int v2\nelement vertex 4\n" + kXYZ +
           "end_header\n3 0 1 2\n3 0 2 3\n0 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}}},
      {"an edge with three faces keeps two",
       plyHeader(5, 3, kXYZ, kIndexList) + "0 0 0\n1 0 0\n0.5 1 0\n0.5 -1 0\n0.5 0 0.05\n"
                                           "3 0 1 2\n3 1 0 3\n3 0 1 4\n",
       // each has two boundary edges: the first in the list goes
       {{2, 2, 1, 4}, {3, 1, 2, 5}},
       1,
       ": 1 of 3 faces dropped: an edge of it has more than two faces\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, "mesh.ply", c.text, formattest::readAny);
    EXPECT_TRUE(r.ok);
    const std::string path = support::tempPath("mesh.ply");
    // When both kinds of loss occur, the line about faces comes first, because vertices become
    // unused only through the faces that were dropped.
    EXPECT_EQ(r.err, (c.filtered.empty() ? "" : path + c.filtered) +
                         (c.dropped == 0 ? ""
                                         : path + ": " + std::to_string(c.dropped) +
                                               " vertices dropped: no face uses them\n"));
    EXPECT_EQ(faceTable(mesh), c.faces);
    meshtest::expectSound(mesh);
    formattest::expectNumbered(mesh);
  }
}

// Files other tools write (tests/data/ply, made by make_ply.py): each vertex
// is read by the property names the header gives, in any order and of any
// type, so the same surface written with other properties first, or with its
// coordinates in another order, reads as the same positions.
TEST(PlyFile, PositionsAreReadByPropertyName) {
  const std::string folder = std::string(TEST_DATA_DIR) + "/ply/";
  struct Case {
    const char* file;
    const char* plain;  // the same surface with x, y, z alone
  };
  const std::vector<Case> cases = {
      {"tetra_quality.ply", "tetra_xyz.ply"},
      {"tetra_normals.ply", "tetra_xyz.ply"},
      {"ellipsoid_zyx.ply", "ellipsoid_xyz.ply"},
      // open3d's ASCII PLY: doubles (printed to six digits), then normals
      // and colours.
      {"ellipsoid_open3d.ply", "ellipsoid_xyz.ply"},
      // 4OFF: each vertex (2x, 2y, 2z, 2) is the point (x, y, z).
      {"tetra_w.off", "tetra_xyz.ply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Solid mesh, plain;
    // The capture keeps the readers' progress lines out of the test output. It has to be closed
    // before ASSERT_TRUE can return from the test, since googletest allows only one stdout capture
    // at a time and the next one would abort.
    testing::internal::CaptureStdout();
    const bool read =
        mesh.read((folder + c.file).c_str()) && plain.read((folder + c.plain).c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    const std::vector<Point> got = vertexPoints(mesh), want = vertexPoints(plain);
    ASSERT_EQ(got.size(), want.size());
    // The tolerance of 1e-5 leaves room for files whose coordinates were printed with fewer digits
    // than their plain counterpart.
    for (std::size_t i = 0; i < got.size(); ++i)
      expectPoint(got[i], want[i].x, want[i].y, want[i].z, 1e-5);
    EXPECT_EQ(faceTable(mesh), faceTable(plain));
  }
  // The tetrahedron's area from its corners: three right triangles of legs
  // 3, 4, 5 and the slanted face, half the length of (20, 15, 12).
  Solid tetra;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(tetra.read((folder + "tetra_quality.ply").c_str()));
  testing::internal::GetCapturedStdout();
  double area = 0;
  // The legs 3, 4 and 5 give right triangles of 6, 7.5 and 10. The slanted face adds half of
  // sqrt(400 + 225 + 144) = sqrt(769), about 13.87, for a total near 37.37. Wrongly assigned
  // coordinates would change this sum even if both files above were misread alike.
  for (AVL::TreeIterator<Face> it(tetra.faces); !it.end(); ++it) area += it.value()->area();
  EXPECT_NEAR(area, 6 + 7.5 + 10 + 0.5 * std::sqrt(769.0), 1e-9);
}

// A list property before x walks each line; a vertex element without one of
// x, y, z is refused naming what it has.
TEST(PlyFile, VertexPropertiesByNameInEveryLayout) {
  const std::string square = "3 0 1 2\n3 0 2 3\n";
  // The header order is a list, then z, x, y. The line "3 1 1 1 0 1 1" has three list values to
  // skip, then z = 0, x = 1, y = 1, which is the point (1, 1, 0). Each line has a list of another
  // length, including an empty one, so no fixed column would work.
  Solid listed;
  const formattest::ReadResult r =
      readText(listed, "list.ply",
               plyHeader(4, 2,
                         "property list uchar float tex\nproperty double z\nproperty double x\n"
                         "property double y\n",
                         kIndexList) +
                   "2 0.5 0.5 0 0 0\n0 0 1 0\n3 1 1 1 0 1 1\n1 9 0 0 1\n" + square,
               readPly);
  EXPECT_TRUE(r.ok) << r.err;
  const std::vector<Point> p = vertexPoints(listed);
  ASSERT_EQ(p.size(), 4u);
  expectPoint(p[0], 0, 0, 0);
  expectPoint(p[1], 1, 0, 0);
  expectPoint(p[2], 1, 1, 0);
  expectPoint(p[3], 0, 1, 0);

  // Properties named nx, ny and nz must not be taken for x, y and z, even though three floats
  // stand where coordinates usually do.
  Solid normalsOnly;
  const formattest::ReadResult refused = readText(
      normalsOnly, "n.ply",
      plyHeader(4, 2, "property float nx\nproperty float ny\nproperty float nz\n", kIndexList) +
          "0 0 1\n0 0 1\n0 0 1\n0 0 1\n" + square,
      readPly);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.err, support::tempPath("n.ply") +
                             ": its vertex element has no property x, y, z (its properties: nx ny "
                             "nz); file refused\n");
}

// OFF's variants: 4OFF's w divides the point, nOFF of dimension 3 is OFF;
// a w of 0, nOFF of another dimension and binary OFF are refused by name.
TEST(OffFile, VariantsOfTheKeyword) {
  const std::string faces = "3 0 1 2\n3 0 2 3\n";
  // Both files describe the same square. The w differs per vertex, so each must be divided by its
  // own: "3 3 0 3" gives (1, 1, 0), and "0 -1 0 -1" gives (0, 1, 0), which shows that a negative w
  // is accepted.
  Solid homogeneous, dimensioned;
  EXPECT_TRUE(readText(homogeneous, "w.off",
                       "4OFF\n4 2 0\n0 0 0 4\n2 0 0 2\n3 3 0 3\n0 -1 0 -1\n" + faces, readOff)
                  .ok);
  const std::vector<Point> p = vertexPoints(homogeneous);
  ASSERT_EQ(p.size(), 4u);
  expectPoint(p[1], 1, 0, 0);
  expectPoint(p[2], 1, 1, 0);
  expectPoint(p[3], 0, 1, 0);
  EXPECT_TRUE(readText(dimensioned, "n.off", "nOFF\n3\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n" + faces,
                       readOff)
                  .ok);
  EXPECT_EQ(faceTable(dimensioned), faceTable(homogeneous));
  struct Case {
    const char* name;
    std::string text;
    std::string err;  // after the path
  };
  const std::vector<Case> cases = {
      {"w of 0", "4OFF\n3 1 0\n0 0 0 1\n1 0 0 0\n0 1 0 1\n3 0 1 2\n",
       ":4: a 4OFF vertex whose w is 0 or not a finite number; file refused\n"},
      {"no w", "4OFF\n3 1 0\n0 0 0\n1 0 0 1\n0 1 0 1\n3 0 1 2\n",
       ":3: a 4OFF vertex line without its w; file refused\n"},
      {"dimension 4", "nOFF\n4\n3 1 0\n0 0 0 0\n1 0 0 0\n0 1 0 0\n3 0 1 2\n",
       ": points of dimension 4 (nOFF): only points of dimension 3 are read\n"},
      {"binary", "OFF BINARY\n", " is a binary OFF: write it as ASCII\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, "v.off", c.text, readOff);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, support::tempPath("v.off") + c.err);
  }
}

// A file of which no face is left is refused whatever dropped its faces, in
// every format, as is one of vertices without a face.
TEST(ForeignFormats, AFileLeftWithoutAFaceIsRefused) {
  // The faces in the "r" cases each name a vertex twice, such as 1 2 1, and so have no area to
  // keep; the "v" cases declare no face at all. The name also serves as the file name, and its
  // ending selects the reader.
  struct Case {
    const char* name;
    std::string text;
    std::string err;  // after the path, the last line
  };
  const std::vector<Case> cases = {
      {"r.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 1\n",
       ": none of its 1 faces is left; file refused\n"},
      {"v.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", ": 3 vertices and no face; file refused\n"},
      {"r.ply", plyHeader(3, 1, kXYZ, kIndexList) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 1\n",
       ": none of its 1 faces is left; file refused\n"},
      {"v.ply", plyHeader(3, 0, kXYZ, kIndexList) + "0 0 0\n1 0 0\n0 1 0\n",
       ": 3 vertices and no face; file refused\n"},
      {"r.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 0 1\n3 2 1 2\n",
       ": none of its 2 faces is left; file refused\n"},
      {"r.byu", "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 1 -2\n",
       ": none of its 1 faces is left; file refused\n"},
      {"v.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\n", ": 2 vertices and no face; file refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, c.name, c.text, formattest::readAny);
    EXPECT_FALSE(r.ok);
    const std::string last = support::tempPath(c.name) + c.err;
    // Only the end of stderr is compared, since other messages may come before the refusal. The
    // size check must come first: if err were shorter than the expected line, the unsigned
    // subtraction would wrap and substr would throw.
    ASSERT_GE(r.err.size(), last.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
  }
}

TEST(PlyFile, MessagesOfBothReaders) {
  const std::string text =
      plyHeader(4, 2, kXYZ, kIndexList) + "0 0 0\n1 0 0\n1 1 0\n0 1 0.5\n3 0 1 2\n3 0 2 3\n";
  // The same text goes through both readers. They print the same lines up to "faces read", and
  // only the filtering one adds "verts set" and "faces set"; the faces themselves must be equal.
  Solid filtered, plain;
  const formattest::ReadResult a = readText(filtered, "a.ply", text, readPly);
  EXPECT_EQ(a.out,
            "reading ascii ply file...\n4 verts, 2 faces\n1 face properties\nverts read\n"
            "faces read\nverts set\nfaces set\n");
  const formattest::ReadResult b = readText(plain, "b.ply", text, readPlyUnfiltered);
  EXPECT_EQ(b.out,
            "reading ascii ply file...\n4 verts, 2 faces\n1 face properties\nverts read\n"
            "faces read\n");
  EXPECT_EQ(faceTable(filtered), faceTable(plain));
  expectPoint(vertexPoints(plain)[3], 0, 1, 0.5);
  formattest::expectNumbered(plain);
}

TEST(PlyFile, UnfilteredReaderThrowsOnAThirdFace) {
  // Faces 1 and 2 run along the edge of vertices 1 and 2 in opposite directions and so fill both
  // of its halfedges. The third face, 1 2 5, finds no free one.
  const std::string text = plyHeader(5, 3, kXYZ, kIndexList) +
                           "0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n3 0 1 2\n3 1 0 3\n3 0 1 4\n";
  const std::string path = meshtest::tempPath("c.ply");
  meshtest::writeFile(path, text);
  Solid mesh;
  bool threw = false;
  // Capturing starts before the try block and ends after it, so the text printed just before the
  // throw is kept and the capture is closed on either path.
  testing::internal::CaptureStdout();
  try {
    mesh.readPLY(path.c_str());
  } catch (const TopologyException&) {
    threw = true;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(threw);
  EXPECT_NE(out.find("edge 2 1 already has two halfedges\n"), std::string::npos) << out;
}

// The suite name ends in DeathTest because googletest runs such suites before the others. These
// headers make the reader end the process, so a caller gets no return value to check.
TEST(PlyFileDeathTest, RefusedHeadersEndTheRun) {
  const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // The binary body is built with an explicit length because it starts with a zero byte, at which
  // a plain C string would end. The count 1099511627776 is 2 to the power 40, whose low 32 bits
  // are all zero; a reader that cut it down to an int would see 0 vertices instead of refusing the
  // file.
  const std::vector<Case> cases = {
      {"format on the fifth line",
       "ply\ncomment a\ncomment b\ncomment c\nformat ascii 1.0\nelement vertex 3\n" +
           std::string(kXYZ) + "element face 1\n" + kIndexList + "end_header\n" + body,
       ": not an ascii ply file: this reader can only read ascii\n"},
      {"binary",
       "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + std::string(kXYZ) +
           "element face 1\n" + kIndexList + "end_header\n" +
           std::string("\x00\x01\x02\xff\xfe\x80\x7f", 7),
       " is a binary PLY (binary_little_endian): write it as ASCII\n"},
      // The file named, and the count that is wrong.
      {"no vertex element",
       "ply\nformat ascii 1.0\nelement face 1\n" + std::string(kIndexList) + "end_header\n" + body,
       ": invalid ply file: no 'element vertex' key found\n"},
      {"no face element",
       "ply\nformat ascii 1.0\nelement vertex 3\n" + std::string(kXYZ) + "end_header\n" + body,
       ": invalid ply file: no 'element face' key found\n"},
      {"vertex count not a number",
       "ply\nformat ascii 1.0\nelement vertex x\n" + std::string(kXYZ) + "element face 1\n" +
           kIndexList + "end_header\n" + body,
       ": invalid ply file: element vertex count 'x' is not a number\n"},
      {"vertex count not whole",
       "ply\nformat ascii 1.0\nelement vertex 6.5\n" + std::string(kXYZ) + "element face 1\n" +
           kIndexList + "end_header\n" + body,
       ": invalid ply file: element vertex count '6.5' is not a whole number\n"},
      {"vertex count past a mesh",
       "ply\nformat ascii 1.0\nelement vertex 1099511627776\n" + std::string(kXYZ) +
           "element face 1\n" + kIndexList + "end_header\n" + body,
       ": invalid ply file: element vertex count '1099511627776' is more than a mesh holds (at "
       "most 2,147,483,647)\n"},
      {"negative face count", plyHeader(3, -1, kXYZ, kIndexList) + body,
       ": invalid ply file: element face count '-1' is not a count: it is below 0\n"},
      {"no end_header",
       "ply\nformat ascii 1.0\nelement vertex 3\n" + std::string(kXYZ) + "element face 1\n" +
           kIndexList + body,
       ": invalid ply file: no 'end_header' key found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = meshtest::tempPath("refused.ply");
    meshtest::writeFile(path, c.text);
    // What names the file's format (after its path) or a missing key.
    const std::string message =
        c.message[0] == ':' || c.message[0] == ' ' ? path + c.message : std::string(c.message);
    // Each header is tried through read, which picks the reader by the file name, and below
    // through readPLY itself. Both must exit with status 1 and the same message.
    EXPECT_EXIT_PRINTING(
        {
          Solid mesh;
          mesh.read(path.c_str());
        },
        1, message);
    EXPECT_EXIT_PRINTING(
        {
          Solid mesh;
          mesh.readPLY(path.c_str());
        },
        1, message);
  }
}

// ---------------------------------------------------------------- OBJ

const char* const kTexturedSquare =
    "# a square of two triangles\n"
    "mtllib none.mtl\n"
    "vt 0.25 0.75\n"  // texture coordinates before the first vertex are kept
    "vt 0.5 0.5 0\n"
    "vt 1 0\n"
    "vt 0 1\n"
    "o square\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "vn 0 0 1\n"
    "vn 0 0.6 0.8\n"
    "g top\ns off\nusemtl none\n";

// Each corner is written as vertex/texture/normal, with indices from 1. The face string lists u
// and v per corner in corner order, so face 2 with textures 1, 3 and 4 gives 0.25 0.75, 1 0 and 0
// 1. The vertex string puts v before u.
TEST(ObjFile, TextureCoordinatesAndNormals) {
  Solid mesh;
  const formattest::ReadResult r = readText(
      mesh, "tex.obj", std::string(kTexturedSquare) + "f 1/1/1 2/2/1 3/3/1\nf 1/1/2 3/3/2 4/4/2\n",
      readObj);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "reading ascii mtl obj file...\nNum v, vn, vt, f = 4 2 4 2\ndone reading\nverts set\n"
            "faces set\n");
  EXPECT_EQ(faceTable(mesh), (std::vector<FaceRow>{{1, 1, 2, 3}, {2, 1, 3, 4}}));
  EXPECT_EQ(mesh.idVertex(1)->string, "v_text=(0.75) u_text=(0.25)");
  EXPECT_EQ(mesh.idVertex(3)->string, "v_text=(0) u_text=(1)");
  EXPECT_EQ(mesh.idFace(1)->string, "UV=(0.25 0.75 0.5 0.5 1 0)");
  EXPECT_EQ(mesh.idFace(2)->string, "UV=(0.25 0.75 1 0 0 1)");
  // Normals go to vertices by position in the file.
  expectPoint(mesh.idVertex(1)->normal, 0, 0, 1);
  // The file has two normals, so vertices 1 and 2 receive them and vertex 3 stays at zero. The
  // normal indices in the f lines play no part: they would have given vertex 3 a normal as well.
  expectPoint(mesh.idVertex(2)->normal, 0, 0.6, 0.8);
  expectPoint(mesh.idVertex(3)->normal, 0, 0, 0);
  meshtest::expectSound(mesh);
}

TEST(ObjFile, FixtureTable) {
  // Negative indices count back from the last entry, so with four vertices -4 is vertex 1 and -2
  // is vertex 3. Texture indices count back in their own list, where -3 of three is the first. One
  // bad texture index, such as 7 where only one exists, costs the face its whole UV string but not
  // the face itself.
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<FaceRow> faces;
    std::string face1;  // trait string of face 1
  };
  const std::vector<Case> cases = {
      {"vertex indices only", square + "f 1 2 3\nf 1 3 4\n", {{1, 1, 2, 3}, {2, 1, 3, 4}}, ""},
      {"normals without texture coordinates",
       square + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       ""},
      {"a quad is split into a fan", square + "f 1 2 3 4\n", {{1, 1, 2, 3}, {2, 1, 3, 4}}, ""},
      {"tabs and a trailing blank",
       square + "f\t1 2\t3 \nf 1 3 4",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       ""},
      {"negative indices count back",
       square + "f -4 -3 -2\nf -4 -2 -1\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       ""},
      {"relative texture indices",
       "vt 0 0\nvt 1 0\nvt 1 1\n" + square + "f 1/-3 2/-2 3/-1\nf 1 3 4\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       "UV=(0 0 1 0 1 1)"},
      {"a texture index out of range gives no UV",
       "vt 0 0\n" + square + "f 1/1 2/7 3/1\nf 1 3 4\n",
       {{1, 1, 2, 3}, {2, 1, 3, 4}},
       ""},
      // The second face runs 3 -> 1 like the first and is turned round; its
      // texture coordinates stay with their vertices.
      {"a turned face keeps its texture with its vertices",
       "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\nvt 0.7 0.8\n" + square +
           "f 1/1 2/2 3/3\nf 1/1 4/4 3/3\n",
       {{1, 1, 2, 3}, {2, 3, 4, 1}},
       "UV=(0.1 0.2 0.3 0.4 0.5 0.6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    const formattest::ReadResult r = readText(mesh, "mesh.obj", c.text, formattest::readAny);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(faceTable(mesh), c.faces);
    // The table comparison above has already failed if face 1 is absent; this check only prevents
    // a null dereference after that.
    if (mesh.idFace(1)) {
      EXPECT_EQ(mesh.idFace(1)->string, c.face1);
    }
    meshtest::expectSound(mesh);
    formattest::expectNumbered(mesh);
  }
  // The turned face: its UV lists the texture of 3, 4 and 1.
  Solid mesh;
  readText(mesh, "turned.obj",
           "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\nvt 0.7 0.8\n" + square +
               "f 1/1 2/2 3/3\nf 1/1 4/4 3/3\n",
           readObj);
  ASSERT_NE(mesh.idFace(2), nullptr);
  EXPECT_EQ(mesh.idFace(2)->string, "UV=(0.5 0.6 0.7 0.8 0.1 0.2)");
}

// ---------------------------------------------------------------- dispatch

TEST(ForeignFormats, ReadChoosesTheReaderByTheLastThreeCharacters) {
  // The names without a dot, meshoff and meshply, show that the last three characters decide and
  // not a true extension. The first line on stdout tells which reader ran.
  const std::string off = "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
  const std::string ply =
      plyHeader(4, 2, kXYZ, kIndexList) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
  struct Case {
    const char* name;
    const std::string* text;
    const char* firstLine;
  };
  const Case cases[] = {{"a.off", &off, "reading off file...\n"},
                        {"meshoff", &off, "reading off file...\n"},
                        {"a.ply", &ply, "reading ascii ply file...\n"},
                        {"meshply", &ply, "reading ascii ply file...\n"},
                        {"a.obj", &obj, "reading ascii mtl obj file...\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same names go through read and then read_NM, which must choose alike.
    for (int filtered = 0; filtered < 2; ++filtered) {
      Solid mesh;
      const formattest::ReadResult r =
          readText(mesh, c.name, *c.text, [filtered](Solid& m, const char* p) {
            return filtered ? m.read_NM(p, nullptr, 0) : m.read(p);
          });
      EXPECT_TRUE(r.ok);
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(r.out.rfind(c.firstLine, 0), 0u) << r.out;
      EXPECT_EQ(faceTable(mesh), (std::vector<FaceRow>{{1, 1, 2, 3}, {2, 1, 3, 4}}));
    }
  }
  // An upper-case extension is the format of its lower case.
  Solid mesh;
  const formattest::ReadResult r = readText(mesh, "a.OFF", off, formattest::readAny);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out.rfind("reading off file...\n", 0), 0u) << r.out;
  EXPECT_EQ(faceTable(mesh), (std::vector<FaceRow>{{1, 1, 2, 3}, {2, 1, 3, 4}}));
}

TEST(ForeignFormats, UnopenableFilesAreReported) {
  // The names are never written to disk, so opening has to fail. Each of the four formats must
  // return false with the same message and leave the mesh without vertices, rather than ending the
  // process as a refused PLY header does.
  for (const char* name : {"missing.off", "missing.ply", "missing.obj", "missing.m"}) {
    SCOPED_TRACE(name);
    const std::string path = meshtest::tempPath(name);
    Solid mesh;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mesh.read_NM(path.c_str(), nullptr, 0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error is opening file " + path + ": No such file or directory\n");
    EXPECT_EQ(mesh.numVertices(), 0);
  }
}

}  // namespace

}  // namespace foreignFormatsTest
