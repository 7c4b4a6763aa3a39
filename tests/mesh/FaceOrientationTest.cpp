/*
 * Checks how faces that run against their neighbours are counted and turned back. The lines of a
 * mesh text are parsed once, written out again with chosen faces reversed, and read into a fresh
 * mesh. There the count of disagreeing edges is compared with one made from the text alone.
 * planOutwardOrientation then says which faces to turn and reverseFaces turns them, and the result
 * must match the untouched surface ring for ring. Two hand-made meshes add separate pieces and a
 * one-sided strip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/FaceOrientation.h"
#include "mesh/MeshCheck.h"
#include "mesh/Solid.h"

namespace faceOrientationTest {

using namespace Tessary;

namespace {

struct FaceLine {
  int id;
  int corner[3];
};

// The vertex lines and faces of a .m text.
struct MeshLines {
  std::string vertices;
  std::vector<FaceLine> faces;

  // Writes the mesh with each face k for which turned(k) holds reversed. Only the last two corners
  // change places, so 4 7 9 becomes 4 9 7 and the first corner stays first. The ring comparisons
  // after the repair rely on that.
  std::string text(const std::function<bool(std::size_t)>& turned) const {
    std::string out = vertices;
    for (std::size_t k = 0; k < faces.size(); ++k) {
      const FaceLine& f = faces[k];
      const bool t = turned(k);
      out += "Face " + std::to_string(f.id) + " " + std::to_string(f.corner[0]) + " " +
             std::to_string(f.corner[t ? 2 : 1]) + " " + std::to_string(f.corner[t ? 1 : 2]) + "\n";
    }
    return out;
  }
};

// Vertex lines are kept as they stand, while face lines are reduced to the id and three corners,
// so anything after the corners is dropped. Lines of other kinds are left out.
MeshLines linesOf(const std::string& text) {
  MeshLines lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Vertex ", 0) == 0) {
      lines.vertices += line + "\n";
    } else if (line.rfind("Face ", 0) == 0) {
      FaceLine f;
      std::istringstream fields(line.substr(5));
      fields >> f.id >> f.corner[0] >> f.corner[1] >> f.corner[2];
      lines.faces.push_back(f);
    }
  }
  return lines;
}

// If the file cannot be opened the result holds no faces, which the check for 2000 faces in the
// first test reports.
MeshLines hippocampus() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/hippocampus_L_2000.m");
  std::stringstream text;
  text << in.rdbuf();
  return linesOf(text.str());
}

// Edges whose two faces are turned differently: the oracle for the count.
long edgesBetweenTurnedAndNot(const MeshLines& lines,
                              const std::function<bool(std::size_t)>& turned) {
  // The key is the corner pair in ascending order, so both faces of an edge land in one entry
  // whichever way they run. Turning both faces or neither leaves them in agreement, so an edge
  // counts only when exactly one is turned.
  std::map<std::pair<int, int>, std::vector<bool>> edges;
  for (std::size_t k = 0; k < lines.faces.size(); ++k) {
    const int* c = lines.faces[k].corner;
    for (int i = 0; i < 3; ++i) {
      const int a = c[i], b = c[(i + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(turned(k));
    }
  }
  long count = 0;
  for (const auto& e : edges) count += (e.second.size() == 2 && e.second[0] != e.second[1]) ? 1 : 0;
  return count;
}

// ASSERT_TRUE returns from this helper only; the calling test goes on after a failed read.
void readText(Solid& mesh, const std::string& text) {
  std::istringstream in(text);
  ASSERT_TRUE(mesh.read(in));
}

// Each face's corners from its first one, in ring order.
std::map<int, std::vector<int>> ringsOf(const Solid& mesh) {
  // The walk starts at the face's own halfedge, so two rings are equal only if the first corner
  // matches too, not just the cyclic order.
  std::map<int, std::vector<int>> rings;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) rings[it.value()->id].push_back(h->target()->id);
  }
  return rings;
}

// Faces of a closed surface turned in various ways: the turned ones are
// counted at the edges they share with the others, and the repair gives
// back every face of the outward surface, with its first corner.
TEST(FaceOrientation, FacesTurnedAgainstTheirNeighboursAreTurnedBackOutward) {
  const MeshLines lines = hippocampus();
  ASSERT_EQ(lines.faces.size(), 2000u);
  Solid outward;
  readText(outward, lines.text([](std::size_t) { return false; }));
  const double volume = outward.volume();
  ASSERT_GT(volume, 100.0);
  const std::map<int, std::vector<int>> want = ringsOf(outward);

  struct Case {
    const char* name;
    std::function<bool(std::size_t)> turned;
    int inwardPieces;
  };
  // The predicate gets the position of the face in the file, from 0, not its id. Turning 200 of
  // 2000 faces leaves the majority outward and no inward piece; turning 1800 makes the majority
  // inward, so the piece counts as one inward piece.
  const std::vector<Case> cases = {
      {"every tenth face", [](std::size_t k) { return k % 10 == 9; }, 0},
      {"one face", [](std::size_t k) { return k == 17; }, 0},
      {"all but every tenth face", [](std::size_t k) { return k % 10 != 9; }, 1},
      {"every face but one", [](std::size_t k) { return k != 1500; }, 1},
      // A tie keeps the first face's orientation, which here faces inward.
      {"the first half", [](std::size_t k) { return k < 1000; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    readText(mesh, lines.text(c.turned));
    // This has to come before reverseFaces, since afterwards the count is 0.
    EXPECT_EQ(oppositeOrientationEdges(mesh), edgesBetweenTurnedAndNot(lines, c.turned));
    const FaceOrientationPlan plan = planOutwardOrientation(mesh);
    EXPECT_EQ(plan.disagreeingFaces, 0);
    EXPECT_EQ(plan.pieces, 1);
    EXPECT_EQ(plan.inwardPieces, c.inwardPieces);
    reverseFaces(plan.toTurn);
    EXPECT_EQ(oppositeOrientationEdges(mesh), 0);
    std::string report;
    EXPECT_TRUE(meshIsSound(mesh, &report)) << report;
    EXPECT_EQ(ringsOf(mesh), want);
    EXPECT_NEAR(mesh.volume(), volume, 1e-9 * volume);
  }
}

TEST(FaceOrientation, AConsistentMeshNeedsNoTurn) {
  const MeshLines lines = hippocampus();
  for (bool inward : {false, true}) {
    SCOPED_TRACE(inward ? "inward" : "outward");
    Solid mesh;
    // Either all faces are turned or none, so no two neighbours disagree and the edge count is 0
    // both times. Only the plan tells the two meshes apart: the inward one lists all its faces in
    // toTurn.
    readText(mesh, lines.text([inward](std::size_t) { return inward; }));
    EXPECT_EQ(oppositeOrientationEdges(mesh), 0);
    const FaceOrientationPlan plan = planOutwardOrientation(mesh);
    EXPECT_EQ(plan.disagreeingFaces, 0);
    EXPECT_EQ(plan.inwardPieces, inward ? 1 : 0);
    EXPECT_EQ(plan.toTurn.size(), inward ? lines.faces.size() : 0u);
  }
}

// Each piece of a mesh faces outward on its own.
TEST(FaceOrientation, PiecesAreTurnedOutwardEachOnItsOwn) {
  // Two tetrahedra far apart: the first outward, the second inward with
  // one face turned against the rest.
  const std::string text =
      "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
      "Vertex 5 10 0 0\nVertex 6 12 0 0\nVertex 7 10 2 0\nVertex 8 10 0 2\n"
      "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n"
      "Face 5 5 6 7\nFace 6 5 8 6\nFace 7 5 8 7\nFace 8 6 8 7\n";
  Solid mesh;
  readText(mesh, text);
  // Face 7 already runs outward while faces 5, 6 and 8 run inward, so the three edges of face 7
  // are the ones that disagree.
  EXPECT_EQ(oppositeOrientationEdges(mesh), 3);
  const FaceOrientationPlan plan = planOutwardOrientation(mesh);
  EXPECT_EQ(plan.pieces, 2);
  EXPECT_EQ(plan.inwardPieces, 1);
  EXPECT_EQ(plan.disagreeingFaces, 0);
  reverseFaces(plan.toTurn);
  // In the second piece faces 5, 6 and 8 are turned and face 7 keeps its corners. The first piece
  // stays as written.
  const std::map<int, std::vector<int>> want = {{1, {1, 3, 2}}, {2, {1, 2, 4}}, {3, {1, 4, 3}},
                                                {4, {2, 3, 4}}, {5, {5, 7, 6}}, {6, {5, 6, 8}},
                                                {7, {5, 8, 7}}, {8, {6, 7, 8}}};
  EXPECT_EQ(ringsOf(mesh), want);
  std::string report;
  EXPECT_TRUE(meshIsSound(mesh, &report)) << report;
}

// A strip with a half twist has no orientation its faces could agree on.
TEST(FaceOrientation, AOneSidedStripCannotAgree) {
  const int n = 12;
  Solid strip;
  for (int i = 0; i < n; ++i) {
    const double u = 2 * M_PI * i / n;
    for (int w : {1, -1}) {
      const double r = 2 + 0.4 * w * std::cos(u / 2);
      strip.createVertex(2 * i + (w > 0 ? 1 : 2))->point =
          Point(r * std::cos(u), r * std::sin(u), 0.4 * w * std::sin(u / 2));
    }
  }
  int id = 1;
  for (int i = 0; i < n; ++i) {
    const int t = 2 * i + 1, b = 2 * i + 2;
    // Past the last rung the rails meet crossed.
    const int t1 = i + 1 < n ? t + 2 : 2, b1 = i + 1 < n ? b + 2 : 1;
    strip.createFace(strip.idVertex(t), strip.idVertex(b), strip.idVertex(b1), id++);
    strip.createFace(strip.idVertex(t), strip.idVertex(b1), strip.idVertex(t1), id++);
  }
  // The faces agree along the strip until it closes: face 1 (1, 2, 4) and face 24 (23, 1, 2) both
  // run edge 1-2 from 1 to 2.
  EXPECT_GT(oppositeOrientationEdges(strip), 0);
  const FaceOrientationPlan plan = planOutwardOrientation(strip);
  EXPECT_EQ(plan.pieces, 1);
  // One edge that cannot agree already involves two faces, and the strip has 2 * n = 24 in all.
  EXPECT_GE(plan.disagreeingFaces, 2);
  EXPECT_LE(plan.disagreeingFaces, 2 * n);
}

}  // namespace

}  // namespace faceOrientationTest
