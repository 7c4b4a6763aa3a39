/*
 * Checks three editing operations of Solid on small meshes: closing holes, removing degenerate
 * pieces and keeping the largest connected piece. Meshes are written as rows of a face id and
 * three corners, so the expected ids can be read off the rows. The operation then runs with stdout
 * captured, because its printed text is part of the tested behaviour, and the ids, counts, flags
 * and strings left in the mesh are compared afterwards. Every mesh is local to its scope, so the
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace holeClosingTest {

using namespace Tessary;
using meshtest::build;
using meshtest::capturedStdout;
using meshtest::corners;
using meshtest::expectSound;
using meshtest::faceTable;
using Table = std::vector<support::FaceRow>;

namespace {

// Reads the stored flags only, not the edges, so it notices a flag that stays set on a vertex
// after its hole has been closed.
bool anyBoundaryFlag(const Solid& mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    if (it.value()->boundary) return true;
  return false;
}

TEST(CloseBoundaries, SingleTriangle) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  const std::string out = capturedStdout([&] { mesh.close_boundaries(false); });
  EXPECT_EQ(out,
            "boundary found\n2\n1\nboundary found, N = 4\n first id = 2, last id  = 2\n"
            "boundary 1 has 3 edges\n");
  // The new vertex takes the id after the largest, 3, and sits at the mean of the rim: x = (1 + 2
  // + 3) / 3 = 2, y = (2 + 4 + 6) / 3 = 4, z = -2.
  Vertex* centre = mesh.idVertex(4);
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->id2, 4);
  EXPECT_FALSE(centre->boundary);
  // Vertices i sit at (i, 2i, -i).
  EXPECT_DOUBLE_EQ(centre->point.x, 2.0);
  EXPECT_DOUBLE_EQ(centre->point.y, 4.0);
  EXPECT_DOUBLE_EQ(centre->point.z, -2.0);
  // Face 1 runs along 1-2, 2-3 and 3-1; the new faces run along 2-1, 1-3 and 3-2. Each old side is
  // thus passed once in either direction, as a consistently oriented closed surface needs.
  EXPECT_EQ(faceTable(mesh),
            (Table{{1, {1, 2, 3}}, {2, {2, 1, 4}}, {3, {1, 3, 4}}, {4, {3, 2, 4}}}));
  EXPECT_FALSE(anyBoundaryFlag(mesh));
  EXPECT_TRUE(meshtest::isClosed(mesh));
  expectSound(mesh);
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) EXPECT_EQ(it.value()->string, "");
}

TEST(CloseBoundaries, FillMarksOnlyTheNewFaces) {
  Solid mesh;
  meshtest::buildHexagon(mesh);
  // A string set beforehand shows that marking the new faces leaves the attributes of old ones
  // alone.
  mesh.idFace(1)->string = "rgb=(1 0 0)";
  capturedStdout([&] { mesh.close_boundaries(true); });
  EXPECT_EQ(mesh.numFaces(), 12);
  EXPECT_EQ(mesh.idFace(1)->string, "rgb=(1 0 0)");
  for (int id = 2; id <= 6; ++id) EXPECT_EQ(mesh.idFace(id)->string, "") << id;
  for (int id = 7; id <= 12; ++id) EXPECT_EQ(mesh.idFace(id)->string, "fill=( )") << id;
  EXPECT_TRUE(meshtest::isClosed(mesh));
  // Twelve closed triangles have 12 * 3 / 2 = 18 edges, so a characteristic of 2 means 8 vertices:
  // 8 - 18 + 12 = 2, a sphere.
  EXPECT_EQ(meshtest::eulerCharacteristic(mesh), 2);
  expectSound(mesh);
}

TEST(CloseBoundaries, NothingToDoPrintsNothing) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  EXPECT_EQ(capturedStdout([&] { mesh.close_boundaries(false); }), "");
  EXPECT_EQ(mesh.numFaces(), 8);
}

// A flag without a boundary edge, and a boundary that touches itself at a
// vertex: each trace ends, what cannot be closed is skipped with a message,
// and the mesh stays sound.
TEST(CloseBoundaries, LoopsThatCannotBeClosedAreSkipped) {
  {
    Solid mesh;
    meshtest::buildOctahedron(mesh);
    // Every edge here has two faces, so the flag contradicts the mesh. The output shows that the
    // flag alone starts a search, which then has to end without an edge to follow.
    mesh.idVertex(3)->boundary = true;
    EXPECT_EQ(capturedStdout([&] { mesh.close_boundaries(false); }),
              "boundary found\nvertex 3 has no boundary edge, skipped\n");
    EXPECT_EQ(mesh.numFaces(), 8);
  }
  {
    // Two hexagons sharing the rim vertex 1: one boundary passes 1 twice.
    Solid mesh;
    // Fans about the centres 7 and 13. Vertex 1 starts two boundary sides, 1-2 and 1-8, so the 12
    // boundary sides pass only 11 rim vertices and the way on from vertex 1 is not unique.
    build(mesh, 13,
          {{1, 7, 1, 2},
           {2, 7, 2, 3},
           {3, 7, 3, 4},
           {4, 7, 4, 5},
           {5, 7, 5, 6},
           {6, 7, 6, 1},
           {7, 13, 1, 8},
           {8, 13, 8, 9},
           {9, 13, 9, 10},
           {10, 13, 10, 11},
           {11, 13, 11, 12},
           {12, 13, 12, 1}});
    const std::string out = capturedStdout([&] { mesh.close_boundaries(false); });
    EXPECT_NE(out.find("cannot be closed, skipped"), std::string::npos) << out;
    expectSound(mesh);
  }
}

TEST(RemoveDegenerateComponents, ClosedPieceGoesOpenPieceStays) {
  {
    Solid mesh;
    // Both faces have the same three corners in opposite order, so all three sides are paired and
    // the piece is closed but encloses nothing.
    build(mesh, 3, {{1, 1, 2, 3}, {2, 1, 3, 2}});
    EXPECT_EQ(capturedStdout([&] { mesh.removeDegenerateComponents(); }),
              "degenerate 1\ndegenerate 2\n");
    EXPECT_EQ(mesh.numFaces(), 0);
    EXPECT_EQ(mesh.numEdges(), 0);
    EXPECT_EQ(mesh.numVertices(), 0);
  }
  {
    Solid mesh;
    // Only side 1-3 is shared; the other four sides are open. Having just two faces must not be
    // enough to remove a piece.
    build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
    EXPECT_EQ(capturedStdout([&] { mesh.removeDegenerateComponents(); }), "");
    EXPECT_EQ(mesh.numFaces(), 2);
  }
}

// A closed two-triangle piece hanging on the octahedron at vertex 1: the
// piece goes, vertex 1 stays with a halfedge of the octahedron.
TEST(RemoveDegenerateComponents, PinchVertexSurvives) {
  Solid mesh;
  build(mesh, 8,
        {{1, 1, 2, 3},
         {2, 1, 3, 4},
         {3, 1, 4, 5},
         {4, 1, 5, 2},
         {5, 6, 3, 2},
         {6, 6, 4, 3},
         {7, 6, 5, 4},
         {8, 6, 2, 5},
         {9, 1, 7, 8},
         {10, 1, 8, 7}});
  // Vertex 1 last took a halfedge of the piece.
  ASSERT_EQ(mesh.idVertex(1)->halfedge()->face()->id, 10);
  EXPECT_EQ(capturedStdout([&] { mesh.removeDegenerateComponents(); }),
            "degenerate 9\ndegenerate 10\n");
  // Vertices 7 and 8 belong to the piece alone and go with it, leaving 8 - 2 = 6; the eight
  // remaining faces have 8 * 3 / 2 = 12 edges.
  EXPECT_EQ(mesh.numFaces(), 8);
  EXPECT_EQ(mesh.numVertices(), 6);
  EXPECT_EQ(mesh.numEdges(), 12);
  ASSERT_NE(mesh.idVertex(1), nullptr);
  // The halfedge it held lay in face 10, now deleted, so the removal must give it one from faces 1
  // to 8 or it would point into a face that is gone.
  EXPECT_LE(mesh.idVertex(1)->halfedge()->face()->id, 8);
  expectSound(mesh);
}

TEST(KeepLargestConnectedPiece, KeepsTheLargestAndRenumbers) {
  Solid mesh;
  // Triangle (ids 1..3, face 1), hexagon (ids 11..17, faces 5..10), an
  // isolated vertex 20.
  build(mesh, 20,
        {{1, 1, 2, 3},
         {5, 17, 11, 12},
         {6, 17, 12, 13},
         {7, 17, 13, 14},
         {8, 17, 14, 15},
         {9, 17, 15, 16},
         {10, 17, 16, 11}});
  // Sizes count faces, and vertex 20, having none, gets no line. The survivors keep their ids with
  // the gaps; only id2 is renumbered, so vertex 11 gets 1 and vertex 17 gets 7.
  EXPECT_EQ(capturedStdout([&] { mesh.keep_largest_connected_piece(false); }),
            "comp 0 size = 1\ncomp 1 size = 6\nthru main loop\nthru edge loop\n");
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(mesh.numEdges(), 12);
  int expectedId2 = 1;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_EQ(it.value()->id2, expectedId2++);
  expectSound(mesh);
}

TEST(KeepLargestConnectedPiece, TieKeepsThePieceWithTheSmallestFaceId) {
  Solid mesh;
  // Face 4 is listed first, so keeping face 2 shows that the id breaks the tie, not the order of
  // creation.
  build(mesh, 6, {{4, 4, 5, 6}, {2, 1, 2, 3}});
  EXPECT_EQ(capturedStdout([&] { mesh.keep_largest_connected_piece(true); }),
            "comp 0 size = 1\ncomp 1 size = 1\nthru main loop\nthru edge loop\n");
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{2}));
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{1, 2, 3}));
}

// A face without halfedges is a piece of its own.
TEST(KeepLargestConnectedPiece, FaceWithoutHalfedgesGoes) {
  Solid mesh;
  build(mesh, 3, {{2, 1, 2, 3}});
  // The bare face counts as size 1 and ties with the triangle; its higher id makes it lose.
  mesh.createFace(3);
  EXPECT_EQ(capturedStdout([&] { mesh.keep_largest_connected_piece(false); }),
            "comp 0 size = 1\ncomp 1 size = 1\nthru main loop\nthru edge loop\n");
  EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{2}));
  EXPECT_EQ(mesh.numEdges(), 3);
  EXPECT_EQ(mesh.numVertices(), 3);
  expectSound(mesh);
}

TEST(KeepLargestConnectedPiece, VerticesWithoutFacesAllGo) {
  Solid mesh;
  for (int i = 1; i <= 3; ++i) mesh.createVertex(i);
  // Without faces there are no pieces, hence no "comp" lines and nothing that could keep a vertex.
  EXPECT_EQ(capturedStdout([&] { mesh.keep_largest_connected_piece(false); }),
            "thru main loop\nthru edge loop\n");
  EXPECT_EQ(mesh.numVertices(), 0);
}

// Two pieces meeting at vertex 1 (a bowtie): the larger stays and vertex 1
// keeps a halfedge of it, whichever piece its halfedge was in before.
TEST(KeepLargestConnectedPiece, PinchVertexSurvives) {
  // The order of the rows changes which piece vertex 1 took its halfedge from last, so both cases
  // are run. Sharing a vertex does not join pieces: face 1 still counts apart from faces 2 to 4.
  for (bool smallFirst : {true, false}) {
    Solid mesh;
    if (smallFirst)
      build(mesh, 10, {{1, 1, 9, 10}, {2, 7, 1, 2}, {3, 7, 2, 3}, {4, 7, 3, 4}});
    else
      build(mesh, 10, {{2, 7, 1, 2}, {3, 7, 2, 3}, {4, 7, 3, 4}, {1, 1, 9, 10}});
    capturedStdout([&] { mesh.keep_largest_connected_piece(false); });
    EXPECT_EQ(meshtest::treeIds(mesh.faces), (std::vector<int>{2, 3, 4}));
    ASSERT_NE(mesh.idVertex(1), nullptr);
    ASSERT_NE(mesh.idVertex(1)->halfedge(), nullptr);
    EXPECT_NE(mesh.idVertex(1)->halfedge()->face()->id, 1);
    EXPECT_EQ(mesh.idVertex(9), nullptr);
    expectSound(mesh);
  }
}

}  // namespace

}  // namespace holeClosingTest
