// End-to-end tests of the mesh file and editing commands on the unit
// tetrahedron, the unit cube, small strips and regular spheres.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "core/BitMap.h"
#include "support/SmallMeshes.h"

namespace meshEditCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The tetrahedron of kTetra as written by the .m writer.
const char* const kTetraWritten =
    "# QELVA 1.0\n"
    "Vertex 1 0 0 0 \nVertex 2 1 0 0 \nVertex 3 0 1 0 \nVertex 4 0 0 1 \n"
    "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";

// The tetrahedron with every face turned inwards.
const char* const kTetraInward =
    "Vertex 1 0 0 0 {normal=(0 0 0)}\n"
    "Vertex 2 1 0 0 {normal=(0 0 0) a=(1)}\n"
    "Vertex 3 0 1 0\n"
    "Vertex 4 0 0 1\n"
    "Face 1 1 2 3\nFace 2 1 4 2\nFace 3 1 3 4\nFace 4 2 4 3\n";

// True when face g runs round the corners of f the other way.
bool reversed(const Corners& f, const Corners& g) {
  // Turning a face round leaves its starting corner free, so the backward corners are compared at
  // all three rotations. For f = 1 3 2, want is 2 3 1, and g = 1 2 3 matches at r = 2.
  const std::vector<int> want = {f.c, f.b, f.a};
  const std::vector<int> got = {g.a, g.b, g.c};
  for (int r = 0; r < 3; ++r)
    if (got[0] == want[r] && got[1] == want[(r + 1) % 3] && got[2] == want[(r + 2) % 3])
      return true;
  return false;
}

// The .m bytes the writer gives for the mesh in `name` as read.
std::string writtenAsRead(const TempDir& dir, const std::string& name) {
  // The mesh goes through the library's own reader and writer, so a comparison with a command's
  // output is not upset by differences of form, such as the header line the test texts lack. The
  // expected bytes land in expected.m in the same directory, and a second call there overwrites
  // them.
  auto mesh = loadMesh(dir, name);
  mesh->write(pathIn(dir, "expected.m").c_str());
  return readText(dir, "expected.m");
}

// The tetrahedron of corners 1 to 4 at `corners` split once, as -subdivision
// numbers it: the midpoint of each edge a vertex of its own (ids 5 to 10),
// each face four.
std::string subdividedTetra(const std::vector<Point>& corners) {
  // Which id a midpoint gets follows from the order of these faces and of their corners, so
  // changing either renumbers vertices 5 to 10.
  const int faces[4][3] = {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}};
  std::map<std::pair<int, int>, int> mid;
  std::string text;
  for (int k = 0; k < 4; ++k)
    text += "Vertex " + std::to_string(k + 1) + " " + number(corners[k].x) + " " +
            number(corners[k].y) + " " + number(corners[k].z) + "\n";
  // The key holds the smaller id first, so the two faces sharing an edge, which walk it in
  // opposite directions, find the same midpoint. The vertex line is written the first time an edge
  // is met. Face 1 3 2 makes 5 on (1, 3), 6 on (2, 3) and 7 on (1, 2), and face 1 2 4 then reuses
  // 7.
  const auto midpoint = [&](int a, int b) {
    const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
    if (mid.count(key) == 0) {
      const Point m = (corners[a - 1] + corners[b - 1]) * 0.5;
      // The right side of an assignment is evaluated first in C++17, so size() does not yet count
      // the new entry and the first midpoint becomes 5.
      mid[key] = 5 + static_cast<int>(mid.size());
      text += "Vertex " + std::to_string(mid[key]) + " " + number(m.x) + " " + number(m.y) + " " +
              number(m.z) + "\n";
    }
    return mid[key];
  };
  // Faces are collected here and written after the loop, because midpoint() appends vertex lines
  // to the text while the faces are being split and all vertex lines are to come before the face
  // lines.
  std::vector<std::vector<int>> split;
  for (const auto& f : faces) {
    // The three initialisers run from left to right, which fixes the order in which new midpoints
    // are numbered.
    const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
    // Three corner triangles and the middle one, each listed in the same turning direction as the
    // face they come from, so the split surface keeps its orientation.
    split.push_back({f[0], ab, ca});
    split.push_back({ab, f[1], bc});
    split.push_back({ca, bc, f[2]});
    split.push_back({ab, bc, ca});
  }
  for (std::size_t i = 0; i < split.size(); ++i)
    text += "Face " + std::to_string(i + 1) + " " + std::to_string(split[i][0]) + " " +
            std::to_string(split[i][1]) + " " + std::to_string(split[i][2]) + "\n";
  return text;
}

// The coarse ids 10 to 40 differ from the fine ids 1 to 4, which shows that vertices are matched
// by position in the order and not by equal id: vertex 30 comes third and takes the point of fine
// vertex 3, (3, 3, 1). Ids, strings and faces of the coarse mesh stay.
TEST(ResetOrigFromSubdivision, TheKthVertexTakesThePlaceOfFineVertexK) {
  TempDir dir;
  writeText(dir, "coarse.m",
            "Vertex 10 0 0 0 {a=(1)}\nVertex 20 1 0 0\nVertex 30 0 1 0\nVertex 40 0 0 1\n"
            "Face 1 10 30 20\nFace 2 10 20 40\nFace 3 10 40 30\nFace 4 20 30 40\n");
  writeText(dir, "fine.m", subdividedTetra({{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}}));
  const RunResult r = gyrant(dir, {"-reset_orig_from_subdivision", "coarse.m", "fine.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readText(dir, "out.m"),
            "# QELVA 1.0\n"
            "Vertex 10 1 1 1 {a=(1)}\nVertex 20 3 1 1 \nVertex 30 3 3 1 \nVertex 40 1 3 1 \n"
            "Face 1 10 30 20\nFace 2 10 20 40\nFace 3 10 40 30\nFace 4 20 30 40\n");
}

// A subdivision gives V + E vertices and 4F faces from V, E and F: a mesh of
// counts no number of them gives (another structure's, the coarse mesh's
// own turned round) is refused before any work, naming both meshes' counts.
TEST(ResetOrigFromSubdivision, TakesOnlyAMeshOfASubdivisionsCounts) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeText(dir, "once.m", subdividedTetra({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  writeText(dir, "cube.m", cubeText());
  // The second subdivision starts from 10 vertices, 24 edges and 16 faces, so twice.m has 34
  // vertices and 64 faces. The refusals below cannot be tested without it, so a failure here ends
  // the test.
  ASSERT_EQ(gyrant(dir, {"-subdivision", "once.m", "twice.m", "0"}).status, 0);
  struct Case {
    const char* coarse;
    const char* fine;
    const char* refusal;  // null where the run goes on
  };
  // Faces grow by a factor of four each time, so from 4 faces the possible counts are 4, 16, 64
  // and so on, and the cube's 12 is not among them. Counts never shrink, which rules out the
  // tetrahedron as a subdivision of once.m.
  const std::vector<Case> cases = {
      {"tetra.m", "tetra.m", nullptr},  // no subdivision
      {"tetra.m", "once.m", nullptr},   // 4 + 6 vertices, 16 faces
      {"tetra.m", "twice.m", nullptr},  // 10 + 24 vertices, 64 faces
      {"tetra.m", "cube.m",
       "'cube.m' has 8 vertices and 12 faces, which no subdivision of argument "
       "1 (coarse mesh) 'tetra.m', of 4 vertices and 4 faces, gives"},
      {"once.m", "tetra.m",
       "'tetra.m' has 4 vertices and 4 faces, which no subdivision of "
       "argument 1 (coarse mesh) 'once.m', of 10 vertices and 16 faces, "
       "gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coarse) + " " + c.fine);
    const RunResult r = gyrant(dir, {"-reset_orig_from_subdivision", c.coarse, c.fine, "out.m"});
    if (c.refusal == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("gyrant -reset_orig_from_subdivision: argument 2 (subdivided "
                                   "mesh) ") +
                           c.refusal + "\n");
    }
    // The cases share one directory, so the output is removed to let the next one start without
    // it.
    std::remove(pathIn(dir, "out.m").c_str());
  }
}

TEST(AddTexture, ColoursEveryVertexWithTextureCoordinatesFromTheImage) {
  TempDir dir;
  // A uniform 3 x 2 image, pixels stored blue, green, red.
  unsigned char* pixels = new unsigned char[3 * 2 * 3];
  // With all six pixels alike, the expected colour does not depend on how coordinates are rounded
  // to pixels or on which row counts as the top.
  for (int p = 0; p < 6; ++p) {
    pixels[3 * p] = 0;
    pixels[3 * p + 1] = 128;
    pixels[3 * p + 2] = 255;
  }
  Tessary::BitMap image(3, 2, pixels, true);
  image.write(pathIn(dir, "tex.bmp").c_str(), true);
  writeText(dir, "in.m",
            meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}},
                     {"u_text=(0.25) v_text=(0.75)", "rgb=(0 0 1) u_text=(0) v_text=(1)",
                      "u_text=(0.5)", "keep=(1)"}));
  const RunResult r = gyrant(dir, {"-add_texture", "in.m", "tex.bmp", "out.m"});
  EXPECT_EQ(r.status, 0);
  const auto strings = vertexStrings(dir, "out.m");
  // The stored bytes 0, 128, 255 come out in the order red, green, blue and divided by 255: 255
  // gives 1, 128 gives 0.501961 and 0 gives 0. The colour is put in front of the existing items.
  EXPECT_EQ(strings.at(1), "rgb=(1 0.501961 0) u_text=(0.25) v_text=(0.75)");
  // This vertex had a blue rgb item, which is replaced, so there is still a single one.
  EXPECT_EQ(strings.at(2), "rgb=(1 0.501961 0) u_text=(0) v_text=(1)");
  // Without both coordinates a vertex keeps its string.
  EXPECT_EQ(strings.at(3), "u_text=(0.5)");
  EXPECT_EQ(strings.at(4), "keep=(1)");
}

TEST(AddTexture, AMeshWithoutTextureCoordinatesIsRefused) {
  // It used to be written back uncoloured, with status 0.
  TempDir dir;
  // The parentheses set the pixels to zero. Their colour plays no part, since the run is refused.
  unsigned char* pixels = new unsigned char[3 * 2 * 3]();
  Tessary::BitMap image(3, 2, pixels, true);
  image.write(pathIn(dir, "tex.bmp").c_str(), true);
  // Both coordinate names occur in the mesh, but on different vertices. The refusal must therefore
  // look for one vertex holding the pair, not for each name somewhere in the file.
  writeText(dir, "in.m",
            meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}},
                     {"u_text=(0.25)", "v_text=(0.75)", "", "keep=(1)"}));
  const RunResult r = gyrant(dir, {"-add_texture", "in.m", "tex.bmp", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -add_texture: in.m has no texture coordinates: no vertex carries both u_text "
            "and v_text, the coordinates the image is read at\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(KeepBiggestPiece, KeepsTheCubeOfACubeAndATetrahedron) {
  TempDir dir;
  std::string text = cubeText();
  // The ids go on from the cube's 8 vertices and 12 faces, and the tetrahedron starts at x = 5, so
  // the two pieces share neither a vertex nor a point.
  text +=
      "Vertex 9 5 0 0\nVertex 10 6 0 0\nVertex 11 5 1 0\nVertex 12 5 0 1\n"
      "Face 13 9 11 10\nFace 14 9 10 12\nFace 15 9 12 11\nFace 16 10 11 12\n";
  writeText(dir, "in.m", text);
  const RunResult r = gyrant(dir, {"-keep_biggest_piece", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  // The size of a piece is its number of faces, 12 for the cube and 4 for the tetrahedron. The
  // pieces are looked up separately, so the order in which they are listed does not matter.
  EXPECT_NE(r.out.find(" size = 12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" size = 4\n"), std::string::npos) << r.out;
  writeText(dir, "cube.m", cubeText());
  // An exact match of the bytes also shows that the kept piece is not renumbered.
  EXPECT_EQ(readText(dir, "out.m"), writtenAsRead(dir, "cube.m"));
}

TEST(EnforceManifoldTopology, DropsAThirdFaceOnAnEdge) {
  TempDir dir;
  // Edge 1-2 already belongs to faces 1 and 2, so face 5 would be the third on it. Once that face
  // is dropped no face uses vertex 5, and the expected output has neither.
  writeText(dir, "in.m", std::string(kTetra) + "Vertex 5 1 1 1\nFace 5 2 1 5\n");
  const RunResult r = gyrant(dir, {"-enforce_manifold_topology", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir, "out.m"), kTetraWritten);
}

TEST(EraseAttributes, EmptiesVertexFaceAndEdgeStringsAndKeepsCornerStrings) {
  TempDir dir;
  writeText(dir, "in.m",
            "Vertex 1 0 0 0 {a=(1)}\nVertex 2 1 0 0 {rgb=(1 0 0)}\nVertex 3 0 1 0\n"
            "Vertex 4 0 0 1 {b=(2)}\n"
            "Face 1 1 3 2 {f=(2)}\nFace 2 1 2 4\nFace 3 1 4 3 {fill=( )}\nFace 4 2 3 4\n"
            "Edge 1 2 {e=(3)}\nCorner 1 1 {c=(4)}\n");
  const RunResult r = gyrant(dir, {"-erase_attributes", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  // The edge line vanishes altogether, as its string was all it carried, while the corner line is
  // still written with its own.
  EXPECT_EQ(readText(dir, "out.m"), std::string(kTetraWritten) + "Corner 1 1 {c=(4)}\n");
}

TEST(SetFillerVerts, MarksTheUnionOfTheThresholdedMasksOnce) {
  TempDir dir;
  writeText(dir, "in.m",
            meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}},
                     {"", "refill=(1)", "a=(2)", ""}));
  // Vertex 2 is in the masks, but "fill" inside a longer key already counts.
  writeFloats(dir, "m1.raw", {1, 0.6f, 0, 0.5f});
  // A vertex needs to pass in one mask only: vertex 1 passes in the first with 1 and vertex 3 in
  // the second with 0.75, while vertex 4 reaches 0.5 and 0.25 and passes in neither.
  writeFloats(dir, "m2.raw", {0, 0, 0.75f, 0.25f});
  const RunResult r =
      gyrant(dir, {"-set_filler_verts", "in.m", "m1.raw", "m2.raw", "0.5", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const auto strings = vertexStrings(dir, "out.m");
  EXPECT_EQ(strings.at(1), "fill()");
  EXPECT_EQ(strings.at(2), "refill=(1)");
  EXPECT_EQ(strings.at(3), "a=(2) fill()");
  // 0.5 is not above the threshold.
  EXPECT_EQ(strings.at(4), "");

  // Marking a marked mesh again changes nothing.
  ASSERT_EQ(gyrant(dir, {"-set_filler_verts", "out.m", "m1.raw", "0.5", "again.m"}).status, 0);
  EXPECT_EQ(readText(dir, "again.m"), readText(dir, "out.m"));
}

TEST(ByuConversion, TheTetrahedronRoundTripsThroughBYU) {
  TempDir dir;
  writeText(dir, "in.m", kTetra);
  RunResult r = gyrant(dir, {"-mesh2byu", "in.m", "tetra.byu"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The 12 in the first line is the number of corner entries, three for each of the four faces,
  // and a negative corner ends its face. Coordinates carry six decimals in columns twelve wide, so
  // the spaces are part of the expected bytes.
  const std::string byu =
      "1 4 4 12\n1 4\n"
      "    0.000000    0.000000    0.000000\n    1.000000    0.000000    0.000000\n"
      "    0.000000    1.000000    0.000000\n    0.000000    0.000000    1.000000\n"
      "    1    3    -2\n    1    2    -4\n    1    4    -3\n    2    3    -4\n";
  EXPECT_EQ(readText(dir, "tetra.byu"), byu);

  r = gyrant(dir, {"-byu2mesh", "tetra.byu", "back.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir, "back.m"), kTetraWritten);

  // Converted onto itself, the file is read whole before it is rewritten.
  writeText(dir, "same.txt", kTetra);
  r = gyrant(dir, {"-mesh2byu", "same.txt", "same.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir, "same.txt"), byu);
}

TEST(ByuConversion, CubeVolumeAndAreaSurviveTheRoundTrip) {
  TempDir dir;
  // The corners lie at -1 and 2, 2 and 5, and 0.5 and 3.5, which six decimals hold exactly. That
  // is why volume 3 * 3 * 3 = 27 and area 6 * 9 = 54 can be checked as closely as 1e-9.
  writeText(dir, "in.m", cubeText(3.0, Point(-1, 2, 0.5)));
  ASSERT_EQ(gyrant(dir, {"-mesh2byu", "in.m", "cube.byu"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-byu2mesh", "cube.byu", "back.m"}).status, 0);
  auto back = loadMesh(dir, "back.m");
  EXPECT_EQ(back->numVertices(), 8);
  EXPECT_EQ(back->numFaces(), 12);
  EXPECT_NEAR(back->volume(), 27.0, 1e-9);
  EXPECT_NEAR(back->surfaceArea(), 54.0, 1e-9);
}

TEST(CombineMeshes, IdsContinueFromOneMeshToTheNext) {
  TempDir dir;
  writeText(dir, "a.m", kTetra);
  writeText(dir, "b.m", cubeText(1.0, Point(5, 0, 0)));
  // Ids of the file are replaced by their order in it.
  writeText(dir, "c.m",
            "Vertex 7 0 0 9\nVertex 3 1 0 9\nVertex 5 0 1 9\nVertex 1 0 0 10\n"
            "Face 40 7 5 3\nFace 30 7 3 1\nFace 20 7 1 5\nFace 10 3 5 1\n");
  const RunResult r = gyrant(dir, {"-combine_meshes", "a.m", "b.m", "c.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  auto mesh = loadMesh(dir, "out.m");
  EXPECT_EQ(mesh->numVertices(), 16);
  EXPECT_EQ(mesh->numFaces(), 20);
  EXPECT_NEAR(mesh->volume(), 1.0 / 6 + 1.0 + 1.0 / 6, 1e-12);
  // The tetrahedron keeps 1 to 4, the cube takes 5 to 12 and the last mesh 13 to 16. In that mesh
  // vertex 7 is listed first and becomes 13, and vertex 1 is listed last and becomes 16.
  const auto points = vertexPoints(dir, "out.m");
  expectNear(points.at(5), Point(5, 0, 0));
  expectNear(points.at(12), Point(5, 1, 1));
  expectNear(points.at(13), Point(0, 0, 9));
  expectNear(points.at(16), Point(0, 0, 10));
  const std::vector<Corners> faces = faceLines(readText(dir, "out.m"));
  ASSERT_EQ(faces.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(faces[k].id, k + 1);
  // Index 4 is the cube's first face, its corners 1 4 3 raised by 4. Index 16 is the first face of
  // c.m, 7 5 3, whose corners are first, third and second in the file, hence 13 15 14.
  EXPECT_EQ((std::vector<int>{faces[4].a, faces[4].b, faces[4].c}), (std::vector<int>{5, 8, 7}));
  EXPECT_EQ((std::vector<int>{faces[16].a, faces[16].b, faces[16].c}),
            (std::vector<int>{13, 15, 14}));
}

TEST(CombineMeshes, AVertexOfNoFaceLeavesAGapThatNoLaterIdFills) {
  TempDir dir;
  // The third vertex of the file belongs to no face: after renumbering the
  // mesh holds ids 1, 2, 4 and 5, four vertices, largest id 5.
  writeText(dir, "a.m",
            "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 9 7 7 7\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
            "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n");
  writeText(dir, "b.m", cubeText(1.0, Point(5, 0, 0)));
  const RunResult r = gyrant(dir, {"-combine_meshes", "a.m", "b.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  const std::string text = readText(dir, "out.m");
  std::set<int> ids;
  // Lines are counted beside the set of ids because a set swallows duplicates: had two vertices
  // been written with one id, the set alone would not tell this from a missing vertex.
  int lines = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int id;
    // The pattern fits vertex lines alone. On the header and on face lines sscanf converts
    // nothing, so they are passed over.
    if (std::sscanf(line.c_str(), "Vertex %d", &id) == 1) {
      ++lines;
      ids.insert(id);
    }
  }
  EXPECT_EQ(lines, 12);
  // The cube starts at 6, after the largest id, and not at 5, as counting the four vertices would
  // give. Starting at 5 would clash with the last vertex of the tetrahedron.
  EXPECT_EQ(ids, (std::set<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  auto mesh = loadMesh(dir, "out.m");
  EXPECT_EQ(mesh->numFaces(), 16);
  EXPECT_NEAR(mesh->volume(), 1.0 / 6 + 1.0, 1e-12);
  expectNear(mesh->idVertex(6)->point, Point(5, 0, 0));
}

TEST(CloseSphericalShape, AddsThePolesAtTheirRingMeans) {
  TempDir dir;
  writeSphere(dir, "open.m", 2);
  const RunResult r = gyrant(dir, {"-close_spherical_shape", "2", "open.m", "closed.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto mesh = loadMesh(dir, "closed.m");
  // The 16 grid vertices gain two poles. A closed triangulated sphere of V vertices has 2V - 4
  // faces, so 18 vertices give 32.
  EXPECT_EQ(mesh->numVertices(), 18);
  EXPECT_EQ(mesh->numFaces(), 32);
  // Matching counts do not prove that the surface is closed, so each edge is also checked not to
  // lie on a boundary.
  for (AVL::TreeIterator<Tessary::Edge> it(mesh->edges); !it.end(); ++it)
    EXPECT_FALSE(it.value()->boundary());
  // The ring next to each pole lies at an angle of pi / 8 from the axis. Its x and y cancel in the
  // mean, which leaves a height of cos(pi / 8), about 0.924, and not the 1 of a true pole. The
  // lower pole is numbered first.
  const double c = std::cos(M_PI / 8);
  expectNear(mesh->idVertex(17)->point, Point(0, 0, -c), 1e-5);
  expectNear(mesh->idVertex(18)->point, Point(0, 0, c), 1e-5);
}

TEST(CloseBoundaries, ClosesATriangularHoleWithOrWithoutFillMarks) {
  struct Case {
    const char* word;
    const char* newFaceString;
  };
  for (const Case& c :
       {Case{"-close_boundaries", ""}, Case{"-close_boundaries_fill", "fill=( )"}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    std::vector<Corners> faces = cubeFaces();
    faces.erase(faces.begin() + 1);  // face 2: 1 3 2, a hole round 1, 2, 3
    writeText(dir, "open.m", meshText(cubeCorners(), faces));
    const RunResult r = gyrant(dir, {c.word, "open.m", "closed.m"});
    EXPECT_EQ(r.status, 0);
    auto mesh = loadMesh(dir, "closed.m");
    EXPECT_EQ(mesh->numVertices(), 9);
    EXPECT_EQ(mesh->numFaces(), 14);
    // The new vertex is the mean of the hole's corners (0, 0, 0), (1, 0, 0) and (1, 1, 0). It
    // joins each of the three rim edges in a face, so 11 faces become 14.
    expectNear(mesh->idVertex(9)->point, Point(2.0 / 3, 1.0 / 3, 0));
    // The hole was flat and its middle lies in the same plane, so the volume is 1 again provided
    // that the new faces turn the same way as their neighbours.
    EXPECT_NEAR(mesh->volume(), 1.0, 1e-12);
    int added = 0;
    for (AVL::TreeIterator<Tessary::Face> it(mesh->faces); !it.end(); ++it) {
      const Tessary::Face* f = it.value();
      const bool isNew = f->include_vertex(mesh->idVertex(9));
      added += isNew ? 1 : 0;
      // A face is new exactly when it touches vertex 9. The old faces must stay unmarked under
      // both words.
      EXPECT_EQ(f->string, isNew ? c.newFaceString : "") << f->id;
    }
    EXPECT_EQ(added, 3);
  }
}

// A strip of three unit squares along x, vertices 1-4 at y = 0 and 5-8 at
// y = 1, each square cut along its diagonal from bottom left to top right.
std::string stripText() {
  std::vector<Point> points;
  // Points are stored row by row, so the vertex at (x, y) has id 4y + x + 1. The faces below count
  // on it.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) points.push_back(Point(x, y, 0));
  std::vector<Corners> faces;
  for (int c = 0; c < 3; ++c) {
    // Square c has c + 1 and c + 2 at the bottom and c + 5 and c + 6 at the top. For c = 1 the
    // faces are 2 3 7 and 2 7 6, sharing the diagonal 2-7.
    faces.push_back({2 * c + 1, c + 1, c + 2, c + 6});
    faces.push_back({2 * c + 2, c + 1, c + 6, c + 5});
  }
  return meshText(points, faces);
}

TEST(SculptOutFiller, CutsAlongTheLevelSetAndKeepsThePartAbove) {
  struct Case {
    float high;
    const char* threshold;
  };
  // At 1024 a float cannot tell t + 0.0001 from t; the cut stays all the same.
  for (const Case& c : {Case{1, "0.5"}, Case{2048, "1024"}}) {
    SCOPED_TRACE(c.threshold);
    TempDir dir;
    writeText(dir, "strip.m", stripText());
    // High values lie on the vertices at x = 0 and x = 1 and zeros on those at x = 2 and x = 3, so
    // the cut crosses the middle square alone. With the threshold at half the high value each
    // crossing is at the middle of its edge, x = 1.5.
    writeFloats(dir, "mask.raw", {c.high, c.high, 0, 0, c.high, c.high, 0, 0});
    const RunResult r =
        gyrant(dir, {"-sculpt_out_filler", "strip.m", "mask.raw", c.threshold, "out.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "total level set edges = 3\nadded 0 verts\ndone with verts\n");
    auto mesh = loadMesh(dir, "out.m");
    std::set<int> ids;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
      ids.insert(it.value()->id);
    EXPECT_EQ(ids, (std::set<int>{1, 2, 5, 6, 9, 10, 11}));
    // Crossings in edge order: (2, 3), (2, 7), (6, 7), each halfway.
    expectNear(mesh->idVertex(9)->point, Point(1.5, 0, 0));
    expectNear(mesh->idVertex(10)->point, Point(1.5, 0.5, 0));
    expectNear(mesh->idVertex(11)->point, Point(1.5, 1, 0));
    // The first square remains whole and half of the second is kept: 1 + 0.5.
    EXPECT_NEAR(mesh->surfaceArea(), 1.5, 1e-12);
  }
}

// The sorted corners of a face, to find it again whatever corner it starts at.
std::array<int, 3> cornerSet(int a, int b, int c) {
  // Sorting makes the key independent of the starting corner and of the direction, so a match says
  // that a face has these corners, not which way it runs.
  std::array<int, 3> s = {a, b, c};
  std::sort(s.begin(), s.end());
  return s;
}

TEST(SculptOutFiller, KeepsEveryFaceAboveTheCutAndOpensTheMeshOnlyAtTheCut) {
  // A sphere of radius 10 cut by planes x = t, the mask each vertex's x (or
  // -y): every face whose corners all lie above t stays as it was, whichever
  // vertices have the highest ids, and the only edges left with one face
  // are those between two new vertices of the cut.
  struct Case {
    int axis;
    double sign;
    const char* threshold;
  };
  // One sphere serves all the cases. The loop just reads it, and each case writes its own copy to
  // a new directory.
  Tessary::Solid sphere;
  support::buildSphere(sphere, 3, 10.0);
  for (const Case& c : {Case{0, 1, "2.05"}, Case{0, 1, "-7.3"}, Case{1, -1, "4.4"}}) {
    SCOPED_TRACE(c.threshold);
    TempDir dir;
    writeMeshFile(dir, "b.m", sphere);
    const double t = std::stod(c.threshold);
    std::vector<float> mask;
    // The mask goes to the command in the order of the vertex tree, while the checks need it by
    // id. Both hold the same rounded floats, so the test judges a vertex by the value the command
    // reads and not by the more exact coordinate.
    std::map<int, float> value;
    for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it) {
      mask.push_back(static_cast<float>(c.sign * it.value()->point[c.axis]));
      value[it.value()->id] = mask.back();
    }
    writeFloats(dir, "mask.raw", mask);
    const RunResult r = gyrant(dir, {"-sculpt_out_filler", "b.m", "mask.raw", c.threshold, "o.m"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = loadMesh(dir, "o.m");
    std::set<std::array<int, 3>> kept;
    for (AVL::TreeIterator<Tessary::Face> it(out->faces); !it.end(); ++it) {
      const Tessary::Face* f = it.value();
      kept.insert(
          cornerSet(f->cornerVertex(0)->id, f->cornerVertex(1)->id, f->cornerVertex(2)->id));
    }
    int above = 0;
    for (AVL::TreeIterator<Tessary::Face> it(sphere.faces); !it.end(); ++it) {
      const Tessary::Face* f = it.value();
      const int a = f->cornerVertex(0)->id, b = f->cornerVertex(1)->id, d = f->cornerVertex(2)->id;
      if (value[a] > t && value[b] > t && value[d] > t) {
        ++above;
        EXPECT_EQ(kept.count(cornerSet(a, b, d)), 1u) << a << " " << b << " " << d;
      }
    }
    // Without a face above the cut the comparison in the loop would never have run and the case
    // would pass empty. The count of rim edges below is checked for the same reason.
    EXPECT_GT(above, 0);
    // The sphere's ids are taken to run from 1 to this number, so a larger id means a vertex made
    // by the cut.
    const int inputVertices = sphere.numVertices();
    int rim = 0;
    for (AVL::TreeIterator<Tessary::Edge> it(out->edges); !it.end(); ++it) {
      const Tessary::Edge* e = it.value();
      // An edge with a face on both sides is inside the surface. What remains is the rim, which
      // must join two new vertices because the sphere itself had no open edge.
      if (e->halfedge(0) != nullptr && e->halfedge(1) != nullptr) continue;
      ++rim;
      EXPECT_GT(e->vertex(0), inputVertices);
      EXPECT_GT(e->vertex(1), inputVertices);
    }
    EXPECT_GT(rim, 0);
  }
}

TEST(SculptOutFiller, AThresholdNoMaskValueExceedsIsRefused) {
  // The largest mask value is 1, so the threshold 1 tests the equal case, where nothing is
  // strictly above. 1e40 is beyond the range of a float, and the message must still repeat it as
  // it was typed.
  for (const char* word : {"-sculpt_out_filler", "-sculpt_out_filler2"})
    for (const char* threshold : {"1e40", "1"})
      expectRefusedBeforeAnyWork(
          [](const TempDir& dir) {
            writeText(dir, "in.m", kTetra);
            writeFloats(dir, "mask.raw", {0.5f, 1.0f, -2.0f, 0.0f});
          },
          {word, "in.m", "mask.raw", threshold, "out.m"},
          std::string("threshold ") + threshold +
              " leaves nothing: no value of mask.raw is above it\n");
}

TEST(SculptOutFiller2, KeepsTheVerticesStrictlyAboveTheThreshold) {
  TempDir dir;
  writeText(dir, "in.m", kTetra);
  writeFloats(dir, "mask.raw", {0.5f, 0.6f, 0.7f, 0.8f});
  const RunResult r = gyrant(dir, {"-sculpt_out_filler2", "in.m", "mask.raw", "0.5", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Vertex 1 has exactly 0.5 and goes, and with it faces 1, 2 and 3, which have it as a corner.
  // Face 4 and the three vertices left keep their ids.
  EXPECT_EQ(readText(dir, "out.m"),
            "# QELVA 1.0\nVertex 2 1 0 0 \nVertex 3 0 1 0 \nVertex 4 0 0 1 \nFace 4 2 3 4\n");
}

TEST(FlipVertexOrder, TurnsEveryFaceRound) {
  TempDir dir;
  writeText(dir, "in.m", cubeText());
  const RunResult r = gyrant(dir, {"-flipvertexorder", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  const std::vector<Corners> out = faceLines(readText(dir, "out.m"));
  // The loop indexes both lists by the same k, so unequal lengths have to stop the test here.
  ASSERT_EQ(out.size(), cubeFaces().size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].id, cubeFaces()[k].id);
    EXPECT_TRUE(reversed(cubeFaces()[k], out[k])) << out[k].id;
  }
  // Twice is the identity.
  ASSERT_EQ(gyrant(dir, {"-flipvertexorder", "out.m", "twice.m"}).status, 0);
  EXPECT_EQ(readText(dir, "twice.m"), writtenAsRead(dir, "in.m"));
}

TEST(ResetIds, NumbersVerticesAndFacesInFileOrder) {
  TempDir dir;
  writeText(dir, "in.m",
            "Vertex 40 0 0 1 {d=(4)}\nVertex 10 0 0 0\nVertex 30 0 1 0\nVertex 20 1 0 0\n"
            "Face 8 20 30 40 {f=(1)}\nFace 5 10 30 20\nFace 6 10 20 40\nFace 7 10 40 30\n");
  const RunResult r = gyrant(dir, {"-reset_ids", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  // In file order 40, 10, 30 and 20 become 1, 2, 3 and 4, so face 8 with corners 20 30 40 is
  // written as face 1 with corners 4 3 1. The strings travel with their vertex or face.
  EXPECT_EQ(readText(dir, "out.m"),
            "# QELVA 1.0\n"
            "Vertex 1 0 0 1 {d=(4)}\nVertex 2 0 0 0 \nVertex 3 0 1 0 \nVertex 4 1 0 0 \n"
            "Face 1 4 3 1 {f=(1)}\nFace 2 2 3 4\nFace 3 2 4 1\nFace 4 2 1 3\n");
}

TEST(FixNormals, ReversesAnInwardMeshAndLeavesAnOutwardOneAsRead) {
  struct Case {
    const char* name;
    std::string mesh;
    bool reverses;
  };
  const std::vector<Case> cases = {
      {"outward tetrahedron", kTetra, false},
      {"outward cube", cubeText(2.0, Point(3, 3, 3)), false},
      {"inward tetrahedron", kTetraInward, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "in.m", c.mesh);
    const RunResult r = gyrant(dir, {"-fix_normals", "in.m", "out.m"});
    EXPECT_EQ(r.status, 0);
    double v0 = 0, v1 = 0;
    ASSERT_EQ(
        std::sscanf(r.out.c_str(), "original volume = %lf\nperturbed volume = %lf\n", &v0, &v1), 2)
        << r.out;
    auto in = loadMesh(dir, "in.m");
    EXPECT_NEAR(v0, in->volume(), 1e-6);
    // The two volumes decide the case: a mesh whose volume falls under the perturbation is facing
    // inwards and is reversed, one whose volume does not fall is left alone.
    EXPECT_EQ(v0 > v1, c.reverses);
    const bool printedReversed = r.out.find("reversed\n") != std::string::npos;
    EXPECT_EQ(printedReversed, c.reverses);
    // A mesh that is not reversed has to come out unchanged, normals included, so the checks after
    // this block are for the inward tetrahedron.
    if (!c.reverses) {
      EXPECT_EQ(readText(dir, "out.m"), writtenAsRead(dir, "in.m"));
      continue;
    }
    const std::vector<Corners> before = faceLines(c.mesh);
    const std::vector<Corners> after = faceLines(readText(dir, "out.m"));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) EXPECT_TRUE(reversed(before[k], after[k]));
    // The normal items are rewritten, pointing out of the corner at the origin.
    const auto strings = vertexStrings(dir, "out.m");
    float n[3];
    ASSERT_EQ(std::sscanf(strings.at(1).c_str(), "normal=(%g %g %g)", &n[0], &n[1], &n[2]), 3);
    // The three faces meeting at the origin look along -x, -y and -z. By symmetry their common
    // normal has three equal parts, each -1 / sqrt(3), about -0.577. The input held zeros there,
    // so the value must have been computed.
    for (float x : n) EXPECT_NEAR(x, -1 / std::sqrt(3.0), 1e-5);
    // The last six characters are the item that followed the normal in the input, which must
    // survive the rewriting. Vertex 3 had no normal item and is not given one.
    EXPECT_EQ(strings.at(2).substr(strings.at(2).size() - 6), " a=(1)");
    EXPECT_EQ(strings.at(3), "");
  }
}

TEST(FixNormals, AMeshWithoutAreaIsNotPerturbed) {
  TempDir dir;
  // Three points on one line make a face of zero area, which has no normal to move along. Both
  // volumes are therefore 0, and comparing the whole printed text also shows that no reversal is
  // reported.
  writeText(dir, "in.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 2 0 0\nFace 1 1 2 3\n");
  const RunResult r = gyrant(dir, {"-fix_normals", "in.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "original volume = 0.000000\nperturbed volume = 0.000000\n");
  EXPECT_EQ(readText(dir, "out.m"), writtenAsRead(dir, "in.m"));
}

}  // namespace

}  // namespace meshEditCommandsTest
