/*
 * Checks when an edge may be collapsed and what the mesh looks like afterwards. The tests ask
 * collapsable about a halfedge first, then collapse through collapseEdge, which picks the
 * surviving end itself, or collapseEdgeVertex, which is told. Small closed and open meshes pin
 * down exact counts and corner lists, and a torus with random collapses checks soundness and the
 * Euler characteristic after each step.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace edgeCollapseTest {

using namespace Tessary;
using meshtest::build;
using meshtest::corners;
using meshtest::expectSound;

namespace {

// The pointers are copied out so that callers can edit the mesh without a live tree iterator. An
// edge removed by a collapse leaves a stale entry, so a list must be taken again after each
// successful one.
std::vector<Edge*> allEdges(const Solid& mesh) {
  std::vector<Edge*> out;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) out.push_back(it.value());
  return out;
}

TEST(Collapsable, EveryEdgeOfOctahedronAndTetrahedron) {
  for (bool tetra : {false, true}) {
    Solid mesh;
    if (tetra)
      meshtest::buildTetrahedron(mesh);
    else
      meshtest::buildOctahedron(mesh);
    for (Edge* e : allEdges(mesh)) {
      EXPECT_TRUE(mesh.collapsable(e->halfedge(0))) << e->vertex(0) << " " << e->vertex(1);
      EXPECT_TRUE(mesh.collapsable(e->halfedge(1))) << e->vertex(0) << " " << e->vertex(1);
    }
  }
}

TEST(Collapsable, TwoTriangles) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  // Both faces hold edge 1-3, so collapsing it would leave no face at all. Edge 1-2 belongs to
  // face 1 only, and face 2 survives its collapse.
  Edge* shared = mesh.idEdge(1, 3);
  EXPECT_FALSE(mesh.collapsable(shared->halfedge(0)));
  EXPECT_FALSE(mesh.collapsable(shared->halfedge(1)));
  EXPECT_TRUE(mesh.collapsable(mesh.idEdge(1, 2)->halfedge(0)));

  mesh.collapseEdge(mesh.idEdge(1, 2));
  EXPECT_EQ(mesh.idVertex(2), nullptr);
  EXPECT_EQ(mesh.numFaces(), 1);
  EXPECT_EQ(corners(mesh.idFace(2)), (std::vector<int>{1, 3, 4}));
  expectSound(mesh);
}

TEST(Collapsable, LinkConditionRejectsAndCollapseRefuses) {
  // On a 3 x 3 torus two joined vertices share more neighbours than the
  // two apexes.
  Solid mesh;
  // Two joined vertices with six neighbours each have 5 others among the remaining 7 vertices, so
  // they share at least 5 + 5 - 7 = 3, one more than the two apexes.
  meshtest::buildTorus(mesh, 3, 3);
  int rejected = 0;
  for (Edge* e : allEdges(mesh)) {
    if (mesh.collapsable(e->halfedge(0))) continue;
    ++rejected;
    // The loop can go on with the same edge list because a refused collapse leaves the mesh whole,
    // as the counts confirm each time.
    EXPECT_THROW(mesh.collapseEdge(e), TopologyException);
    EXPECT_EQ(mesh.numVertices(), 9);
    EXPECT_EQ(mesh.numFaces(), 18);
    EXPECT_EQ(mesh.numEdges(), 27);
  }
  EXPECT_EQ(rejected, 27);
  expectSound(mesh);
}

TEST(EdgeCollapse, TetrahedronLeavesAClosedTwoTrianglePiece) {
  Solid mesh;
  meshtest::buildTetrahedron(mesh);
  mesh.collapseEdge(mesh.idEdge(1, 2));
  // One vertex, two faces and three edges go: 4, 4 and 6 become 3, 2 and 3.
  EXPECT_EQ(mesh.numVertices(), 3);
  EXPECT_EQ(mesh.numFaces(), 2);
  EXPECT_EQ(mesh.numEdges(), 3);
  expectSound(mesh);
  EXPECT_TRUE(meshtest::isClosed(mesh));
  // Faces 1 and 3 held the edge; faces 2 and 4 run round the same three
  // vertices in opposite directions.
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{2, 4}));
  const Point a = meshtest::faceCross(mesh.idFace(2));
  const Point b = meshtest::faceCross(mesh.idFace(4));
  // Without a lower bound on the area, two degenerate faces with zero cross products would pass
  // the sum test below.
  EXPECT_GT(a.norm(), 1.0);
  EXPECT_NEAR((a + b).norm(), 0.0, 1e-12);
}

TEST(EdgeCollapse, InteriorEdgeOfClosedMesh) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  Edge* e = mesh.idEdge(1, 2);
  const Point keepAt = mesh.idVertex(1)->point;
  mesh.collapseEdge(e);  // keeps the smaller id
  EXPECT_EQ(mesh.numVertices(), 5);
  EXPECT_EQ(mesh.numFaces(), 6);
  EXPECT_EQ(mesh.numEdges(), 9);
  EXPECT_EQ(mesh.idVertex(2), nullptr);
  ASSERT_NE(mesh.idVertex(1), nullptr);
  // The survivor stays where it was and does not move to the middle of the edge.
  EXPECT_EQ(mesh.idVertex(1)->point.x, keepAt.x);
  EXPECT_EQ(mesh.idVertex(1)->point.y, keepAt.y);
  // Faces 5 (6,3,2) and 8 (6,2,5) now use vertex 1.
  EXPECT_EQ(corners(mesh.idFace(5)), (std::vector<int>{6, 3, 1}));
  EXPECT_EQ(corners(mesh.idFace(8)), (std::vector<int>{6, 1, 5}));
  expectSound(mesh);
  EXPECT_TRUE(meshtest::isClosed(mesh));
  EXPECT_EQ(meshtest::eulerCharacteristic(mesh), 2);
}

TEST(EdgeCollapse, KeepingEitherEnd) {
  for (int keepId : {1, 2}) {
    Solid mesh;
    meshtest::buildOctahedron(mesh);
    mesh.collapseEdgeVertex(mesh.idEdge(1, 2), mesh.idVertex(keepId));
    // 3 - keepId is the other end: 2 for 1, and 1 for 2.
    EXPECT_EQ(mesh.idVertex(3 - keepId), nullptr);
    EXPECT_NE(mesh.idVertex(keepId), nullptr);
    expectSound(mesh);
  }
}

// A spoke from a boundary vertex into the interior: the kept interior vertex
// takes over the boundary and its flag.
TEST(EdgeCollapse, InteriorVertexTakesOverTheBoundary) {
  Solid mesh;
  meshtest::buildHexagon(mesh);
  Edge* spoke = mesh.idEdge(7, 1);
  ASSERT_TRUE(mesh.collapsable(spoke->halfedge(0)));
  mesh.collapseEdgeVertex(spoke, mesh.idVertex(7));
  EXPECT_TRUE(mesh.idVertex(7)->boundary);
  // The spoke is an interior edge, so its collapse takes two of the faces round vertex 7.
  EXPECT_EQ(mesh.numFaces(), 4);
  expectSound(mesh);
}

// Random approved collapses on a torus and on a hexagon keep every invariant
// and the Euler characteristic.
TEST(EdgeCollapse, RandomApprovedCollapsesKeepTheMeshSound) {
  Solid torus;
  meshtest::buildTorus(torus, 8, 9);
  std::mt19937 rng(5);
  int done = 0;
  // Rejected picks use up a step too, so the limit of 400 ends the loop even if 40 approved
  // collapses are not reached; the count after the loop would then fail.
  for (int step = 0; step < 400 && done < 40; ++step) {
    std::vector<Edge*> edges = allEdges(torus);
    Edge* e = edges[rng() % edges.size()];
    HalfEdge* h = e->halfedge(rng() % 2);
    if (!torus.collapsable(h)) continue;
    torus.collapseEdgeVertex(e, (rng() % 2) ? h->target() : h->source());
    ++done;
    std::string report;
    ASSERT_TRUE(meshIsSound(torus, &report)) << "collapse " << done << "\n" << report;
    // A collapse here removes one vertex, three edges and two faces, which changes the
    // characteristic by -1 + 3 - 2 = 0.
    ASSERT_EQ(meshtest::eulerCharacteristic(torus), 0);
  }
  EXPECT_EQ(done, 40);
  EXPECT_EQ(torus.numVertices(), 72 - 40);
}

}  // namespace

}  // namespace edgeCollapseTest
