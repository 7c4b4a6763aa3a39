/*
 * Checks the two DSolid edits that add a face from vertex pointers and replace the diagonal of a
 * pair of triangles. Each test builds a small mesh, takes a faceTable and often a slotTable of it,
 * runs the edit and compares the tables again. That covers corner order, face ids and the halfedge
 * slots of the edges, which a plain count would miss. Accepted edits are also put through the
 * soundness check, while refused ones must leave both tables as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/DSolid.h"
#include "mesh/MeshCheck.h"

namespace dSolidTest {

using namespace Tessary;
using meshtest::build;
using meshtest::expectSound;
using meshtest::faceTable;
using Table = std::vector<support::FaceRow>;

namespace {

// Source and target ids of the halfedges of every edge, slot 0 first.
std::vector<std::vector<int>> slotTable(const Solid& mesh) {
  std::vector<std::vector<int>> out;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    std::vector<int> row{it.value()->vertex(0), it.value()->vertex(1)};
    // An empty slot adds nothing, so the row of a boundary edge has four numbers and that of an
    // interior edge six.
    for (int slot = 0; slot < 2; ++slot)
      if (HalfEdge* h = it.value()->halfedge(slot)) {
        row.push_back(h->source()->id);
        row.push_back(h->target()->id);
      }
    out.push_back(row);
  }
  return out;
}

// The unit square 1 (0,0), 2 (1,0), 3 (1,1), 4 (0,1) split along 1-3.
void buildSquare(DSolid& mesh) {
  // Both triangles run counterclockwise seen from +z: for face 1, (1,0) x (1,1) = 1, and for face
  // 2, (1,1) x (0,1) = 1. The flip test relies on this when it checks the sign of z.
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  const Point at[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) mesh.idVertex(i + 1)->point = at[i];
}

TEST(DSolid, GenerateFaceBuildsWhatCreateFaceBuildsUnderAFreshId) {
  DSolid generated;
  Solid created;
  for (int i = 1; i <= 4; ++i) {
    generated.createVertex(i);
    created.createVertex(i);
  }
  // The id goes to createFace explicitly but not to generate_face, so equal face tables also prove
  // which id generate_face picked.
  auto make = [&](int a, int b, int c, int id) {
    Vertex* v[3] = {generated.idVertex(a), generated.idVertex(b), generated.idVertex(c)};
    generated.generate_face(v);
    int ids[3] = {a, b, c};
    created.createFace(ids, id);
  };
  make(1, 2, 3, 0);  // no faces yet: id 0
  make(1, 3, 4, 1);
  EXPECT_EQ(faceTable(generated), faceTable(created));
  EXPECT_EQ(slotTable(generated), slotTable(created));
  for (int id = 1; id <= 4; ++id) {
    const HalfEdge* h = generated.idVertex(id)->halfedge();
    ASSERT_NE(h, nullptr);
    // A vertex's stored halfedge is one that points at it, not one that leaves it.
    EXPECT_EQ(h->target()->id, id);
    EXPECT_EQ(h->face()->id, created.idVertex(id)->halfedge()->face()->id);
  }
  generated.labelBoundaryEdges();
  expectSound(generated);

  // Above the largest id, not the count.
  generated.createFace(40);
  generated.createVertex(5);
  Vertex* v[3] = {generated.idVertex(1), generated.idVertex(4), generated.idVertex(5)};
  generated.generate_face(v);
  // The faces were 0, 1 and 40, so an id taken from the count would be 3, while the largest plus
  // one is 41.
  EXPECT_NE(generated.idFace(41), nullptr);
}

TEST(DSolid, GenerateFaceOnAFullSideThrowsQuietlyAndChangesNothing) {
  DSolid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  const Table before = faceTable(mesh);
  const auto slots = slotTable(mesh);
  // Edge 1-3 already carries a halfedge of each face, so a third triangle on it has no free slot.
  // Sides 1-5 and 5-3 would be new, and an edge left over from a half-done insertion would show as
  // an extra row in the slot table.
  Vertex* v[3] = {mesh.idVertex(3), mesh.idVertex(1), mesh.idVertex(5)};
  const std::string out =
      meshtest::capturedStdout([&] { EXPECT_THROW(mesh.generate_face(v), TopologyException); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(faceTable(mesh), before);
  EXPECT_EQ(slotTable(mesh), slots);
  // Vertex 5 belongs to no face, so a stored halfedge here could only come from the failed call.
  EXPECT_EQ(mesh.idVertex(5)->halfedge(), nullptr);
}

TEST(DSolid, FlipOfATwoTriangleQuadGivesTheOtherDiagonal) {
  DSolid mesh;
  buildSquare(mesh);
  mesh.idEdge(1, 2)->string = "kept=(1)";
  Edge* outer = mesh.idEdge(1, 2);
  // Outer sides and the direction of their halfedges before the flip.
  const std::vector<std::pair<int, int>> sides{{1, 2}, {2, 3}, {3, 4}, {4, 1}};

  EXPECT_EQ(mesh.EdgeSwap(mesh.idEdge(1, 3)), 1);
  EXPECT_EQ(mesh.idEdge(1, 3), nullptr);
  // Apex o1 = 2 (face 1), o0 = 4 (face 2); t = 3, s = 1 from the slot-0
  // halfedge 1 -> 3. The new ids follow the largest id before the flip.
  EXPECT_EQ(faceTable(mesh), (Table{{3, {2, 3, 4}}, {4, {4, 1, 2}}}));
  Edge* diagonal = mesh.idEdge(2, 4);
  ASSERT_NE(diagonal, nullptr);
  ASSERT_NE(diagonal->halfedge(1), nullptr);
  EXPECT_EQ(diagonal->halfedge(0)->source()->id, 2);
  for (auto [a, b] : sides) {
    // The lookup is directed: 1 -> 2 must still run from 1 to 2, since a flip replaces the faces
    // but keeps the direction of the outer sides.
    HalfEdge* h = mesh.idHalfedge(a, b);
    ASSERT_NE(h, nullptr) << a << " " << b;
    EXPECT_EQ(h->twin(), nullptr);
  }
  EXPECT_EQ(mesh.idEdge(1, 2), outer);
  EXPECT_EQ(outer->string, "kept=(1)");
  EXPECT_EQ(mesh.numVertices(), 4);
  EXPECT_EQ(mesh.numEdges(), 5);
  EXPECT_EQ(mesh.numFaces(), 2);
  // The stored halfedges pointed into faces 1 and 2, which are gone, so the flip has to move them
  // into face 3 or 4.
  for (int id = 1; id <= 4; ++id) EXPECT_GE(mesh.idVertex(id)->halfedge()->face()->id, 3);
  // Both new faces face the same way as the old ones (+z).
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it)
    EXPECT_GT(meshtest::faceCross(it.value()).z, 0.0);
  expectSound(mesh);

  // Flipping back restores the first diagonal, again under fresh ids.
  EXPECT_EQ(mesh.EdgeSwap(diagonal), 1);
  ASSERT_NE(mesh.idEdge(1, 3), nullptr);
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{5, 6}));
  expectSound(mesh);
}

TEST(DSolid, FlipsThatWouldNotGiveAValidMeshChangeNothing) {
  struct Case {
    const char* name;
    int nv;
    std::vector<meshtest::Tri> faces;
    int a, b;
  };
  // In the third case, edge 1-3 has apexes 2 and 4, and face 3 already owns edge 2-4, so the flip
  // would double it. In the last case both faces contain 3 -> 1, so they do not agree on an
  // orientation.
  const Case cases[] = {
      {"boundary edge", 4, {{1, 1, 2, 3}, {2, 1, 3, 4}}, 1, 2},
      // Every pair of apexes is already joined.
      {"tetrahedron", 4, {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 2, 3, 4}, {4, 1, 4, 3}}, 1, 2},
      {"apexes joined", 5, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 2, 5, 4}}, 1, 3},
      {"faces run the edge the same way", 4, {{1, 1, 2, 3}, {2, 1, 4, 3}}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DSolid mesh;
    for (int i = 1; i <= c.nv; ++i) mesh.createVertex(i);
    for (const auto& t : c.faces) {
      int ids[3] = {t.a, t.b, t.c};
      mesh.createFace(ids, t.id);
    }
    mesh.labelBoundaryEdges();
    const Table before = faceTable(mesh);
    const auto slots = slotTable(mesh);
    EXPECT_EQ(mesh.EdgeSwap(mesh.idEdge(c.a, c.b)), 0);
    EXPECT_EQ(faceTable(mesh), before);
    EXPECT_EQ(slotTable(mesh), slots);
  }
}

TEST(DSolid, RandomFlipsOnATorusKeepTheMeshSoundAndNeverReuseAnId) {
  DSolid mesh;
  meshtest::buildTorus(mesh, 6, 7);
  const int euler = meshtest::eulerCharacteristic(mesh);
  const std::vector<int> initial = meshtest::treeIds(mesh.faces);
  std::set<int> used(initial.begin(), initial.end());
  std::mt19937 rng(11);
  int flips = 0;
  for (int round = 0; round < 400; ++round) {
    // The list is gathered anew each round because a successful flip removes an edge, and its old
    // pointer must not be drawn again.
    std::vector<Edge*> edges;
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) edges.push_back(it.value());
    Edge* e = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(rng)];
    if (mesh.EdgeSwap(e) != 1) continue;
    ++flips;
    // Ids are collected after each flip, since a later flip may remove the faces that carry them.
    for (int id : meshtest::treeIds(mesh.faces)) used.insert(id);
    std::string report;
    ASSERT_TRUE(meshIsSound(mesh, &report)) << "after flip " << flips << "\n" << report;
    ASSERT_EQ(meshtest::eulerCharacteristic(mesh), euler);
    ASSERT_EQ(mesh.numFaces(), 84);
  }
  // Refused flips are skipped without a check, so this bound keeps the test from passing with
  // hardly any flips done.
  EXPECT_GT(flips, 100);
  // Two fresh ids per flip, none given twice.
  EXPECT_EQ(used.size(), static_cast<std::size_t>(84 + 2 * flips));
}

}  // namespace

}  // namespace dSolidTest
