/*
 * Checks the edits that refine a mesh, splitting an edge or placing a vertex in a face, and the
 * one that turns the orientation of all faces over. Small meshes fix the exact ids, corner lists
 * and surviving edge objects, while random runs on a closed and an opened torus check soundness
 * after each step. The reversal is compared with a literal target swap on a scratch copy, then
 * written, read back and reversed again. Where faces are dropped to make a boundary, the stored
 * halfedges of their vertices are cleared first and set again before the boundary is labelled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace edgeEditTest {

using namespace Tessary;
using meshtest::build;
using meshtest::corners;
using meshtest::expectSound;
using meshtest::faceTable;
using Table = std::vector<support::FaceRow>;

namespace {

TEST(EdgeSplit, SharedEdgeGivesFourFacesInSlotOrder) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  // The pointer is kept to show later that the same edge object is still there, not an equal one
  // made anew.
  Edge* keptEdge = mesh.idEdge(1, 2);
  keptEdge->string = "mark=(1)";

  Vertex* v = mesh.edgeSplit(mesh.idEdge(1, 3));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->id, 5);
  EXPECT_FALSE(v->boundary);
  // The split without a given position leaves the new vertex at the origin; add_point_edge is the
  // variant that takes a point.
  EXPECT_EQ(v->point.x, 0.0);
  EXPECT_EQ(v->point.norm(), 0.0);
  EXPECT_EQ(mesh.idEdge(1, 3), nullptr);
  // The slot-0 halfedge 1 -> 3 lies in face 2, whose corners from its target on are 3, 4, 1: this
  // gives (5,3,4) and (5,4,1). The slot-1 halfedge 3 -> 1 lies in face 1 and gives (5,1,2) and
  // (5,2,3). The ids go on from 2, the largest before the split.
  EXPECT_EQ(faceTable(mesh),
            (Table{{3, {5, 3, 4}}, {4, {5, 4, 1}}, {5, {5, 1, 2}}, {6, {5, 2, 3}}}));
  EXPECT_EQ(mesh.numVertices(), 5);
  // Of the five old edges one goes, and two halves and two spokes come: 5 - 1 + 4 = 8.
  EXPECT_EQ(mesh.numEdges(), 8);
  // The untouched sides keep their edge objects and strings.
  EXPECT_EQ(mesh.idEdge(1, 2), keptEdge);
  EXPECT_EQ(keptEdge->string, "mark=(1)");
  expectSound(mesh);
  for (int w : {1, 2, 3, 4}) {
    HalfEdge* spoke = mesh.idHalfedge(5, w);
    ASSERT_NE(spoke, nullptr) << w;
    EXPECT_NE(spoke->twin(), nullptr) << w;
  }
}

TEST(EdgeSplit, BoundaryEdgeGivesTwoFacesAndABoundaryVertex) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  Point p(7, 8, 9);
  // The ends are given as 2, 1 although the face runs 1 -> 2: an edge is found by its pair of ends
  // in either order. Only face 1 touches it, so face 2 keeps its id.
  Vertex* v = mesh.add_point_edge(p, mesh.idEdge(2, 1));
  EXPECT_EQ(v->id, 5);
  EXPECT_TRUE(v->boundary);
  EXPECT_EQ(v->point.z, 9.0);
  EXPECT_EQ(faceTable(mesh), (Table{{2, {1, 3, 4}}, {3, {5, 2, 3}}, {4, {5, 3, 1}}}));
  expectSound(mesh);
  EXPECT_EQ(mesh.numFaces(), 3);
}

TEST(TriangleSubdivision, OneFaceBecomesThreeKeepingItsEdges) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  Edge* old[3] = {mesh.idEdge(1, 2), mesh.idEdge(2, 3), mesh.idEdge(1, 3)};
  old[1]->string = "side=(2)";
  Point p(0.25, 0.5, 0.75);
  Vertex* v = mesh.add_point_face(p, mesh.idFace(1));
  EXPECT_EQ(v->id, 4);
  EXPECT_FALSE(v->boundary);
  EXPECT_EQ(v->point.y, 0.5);
  EXPECT_EQ(faceTable(mesh), (Table{{2, {4, 1, 2}}, {3, {4, 2, 3}}, {4, {4, 3, 1}}}));
  EXPECT_EQ(mesh.idEdge(1, 2), old[0]);
  EXPECT_EQ(mesh.idEdge(2, 3), old[1]);
  EXPECT_EQ(mesh.idEdge(3, 1), old[2]);
  EXPECT_EQ(old[1]->string, "side=(2)");
  for (int w : {1, 2, 3}) {
    Edge* e = mesh.idEdge(4, w);
    ASSERT_NE(e, nullptr);
    // A filled slot 1 means that the spoke lies between two of the three new faces and is not a
    // boundary.
    EXPECT_NE(e->halfedge(1), nullptr) << w;
  }
  expectSound(mesh);
}

TEST(TriangleSubdivision, ClosedMeshStaysClosed) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  Face* f = mesh.idFace(6);
  HalfEdge* h = f->halfedge();
  // The sides are handed over as next, own, previous, which is not the order of the walk round the
  // face, and the result must be sound all the same.
  mesh.trianglesubdivision(f, h->next()->edge(), h->edge(), h->prev()->edge());
  expectSound(mesh);
  EXPECT_TRUE(meshtest::isClosed(mesh));
  EXPECT_EQ(meshtest::eulerCharacteristic(mesh), 2);
  EXPECT_EQ(mesh.numFaces(), 10);
}

// Random splits and subdivisions on a torus and on an open grid keep every
// invariant, the topology and the fresh-id rule.
TEST(EdgeEdit, RandomRefinementsKeepTheMeshSound) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open strip" : "torus");
    Solid mesh;
    meshtest::buildTorus(mesh, 5, 6);
    if (open) {
      // Cut the torus open: drop the faces of one row of quads.
      std::vector<Face*> row;
      for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it)
        if (it.value()->id <= 12) row.push_back(it.value());
      // Each vertex stores one halfedge that points at it. Where that halfedge lies in a face
      // about to go, it is cleared while the face can still be walked, so no vertex keeps a
      // pointer into a destroyed face.
      for (Face* f : row) {
        HalfEdge* h = f->halfedge();
        for (int i = 0; i < 3; ++i, h = h->next()) {
          Vertex* w = h->target();
          if (w->halfedge() && w->halfedge()->face() == f) w->halfedge() = nullptr;
        }
      }
      // Destroying waits for a second loop, after all the stored halfedges in the row have been
      // cleared.
      for (Face* f : row) mesh.destroyFace(f);
      // Re-point the vertices left without a stored halfedge.
      for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
        HalfEdge* h = it.value()->halfedge();
        for (int i = 0; i < 3; ++i, h = h->next())
          if (!h->target()->halfedge()) h->target()->halfedge() = h;
      }
      mesh.labelBoundaryEdges();
    }
    expectSound(mesh);
    // Measured after the cut, so the same comparison serves the torus and the strip.
    const int chi = meshtest::eulerCharacteristic(mesh);
    std::mt19937 rng(17);
    for (int step = 0; step < 200; ++step) {
      // The next ids are read before the edit, and the edit must then hand out exactly these.
      const int nextVertex = mesh.nextVertexId();
      const int nextFace = mesh.nextFaceId();
      Vertex* v;
      if (step % 2 == 0) {
        // Both lists are rebuilt at each step because a split removes its edge and the faces
        // beside it, and a subdivision removes its face.
        std::vector<Edge*> all;
        for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) all.push_back(it.value());
        v = mesh.edgeSplit(all[rng() % all.size()]);
      } else {
        std::vector<Face*> all;
        for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) all.push_back(it.value());
        Point p(1, 2, 3);
        v = mesh.add_point_face(p, all[rng() % all.size()]);
      }
      ASSERT_EQ(v->id, nextVertex);
      ASSERT_NE(mesh.idFace(nextFace), nullptr);
      std::string report;
      ASSERT_TRUE(meshIsSound(mesh, &report)) << "step " << step << "\n" << report;
    }
    // Each kind of edit leaves the sum alone: an interior split or a subdivision adds 1 vertex, 3
    // edges and 2 faces, 1 - 3 + 2 = 0, and a boundary split adds 1, 2 and 1.
    EXPECT_EQ(meshtest::eulerCharacteristic(mesh), chi);
    EXPECT_EQ(meshtest::isClosed(mesh), !open);
  }
}

TEST(EdgeSplit, ClosedTwoTrianglePieceIsRefused) {
  Solid mesh;
  // Both faces have vertex 3 opposite edge 1-2. Splitting would put the spokes of both sides on
  // one edge from the new vertex to 3, which would need four halfedges where an edge has two
  // slots.
  build(mesh, 3, {{1, 1, 2, 3}, {2, 1, 3, 2}});
  EXPECT_THROW(mesh.edgeSplit(mesh.idEdge(1, 2)), TopologyException);
  EXPECT_EQ(mesh.numFaces(), 2);
  EXPECT_EQ(mesh.numVertices(), 3);
  expectSound(mesh);
}

// The corner lists that swapping each halfedge's target with its prev's, over
// the edges in key order, would leave behind (the face lines a reversed mesh
// is written with). Done on a separate copy of the mesh, which it spoils.
Table literalReversal(const Solid& mesh) {
  Solid scratch;
  mesh.copy(scratch);
  for (AVL::TreeIterator<Edge> it(scratch.edges); !it.end(); ++it) {
    for (int slot = 0; slot < 2; ++slot) {
      HalfEdge* h = it.value()->halfedge(slot);
      // The swaps build on each other, so the edge order decides which corner comes first. For a
      // face (1,2,3), edge 1-2 gives (2,1,3), edge 1-3 then gives (3,1,2), and edge 2-3 gives
      // (3,2,1).
      if (h) std::swap(h->target(), h->prev()->target());
    }
  }
  return faceTable(scratch);
}

TEST(ReverseVertexOrder, SingleFaceIsWrittenBackwards) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  mesh.reverse_vertex_order();
  EXPECT_EQ(corners(mesh.idFace(1)), (std::vector<int>{3, 2, 1}));
  expectSound(mesh);
}

// Face lines as the literal target swap gives them, every edge and corner
// string where it was, and a navigable mesh whose faces all turned over.
TEST(ReverseVertexOrder, KeepsStringsAndNavigation) {
  Solid mesh;
  meshtest::buildTorus(mesh, 4, 5);
  // A boundary too: remove two faces.
  for (int id : {3, 4}) {
    // As in the opened torus above, stored halfedges inside the face are cleared before it is
    // destroyed, and the loop over the remaining faces sets them again.
    Face* f = mesh.idFace(id);
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) {
      Vertex* w = h->target();
      if (w->halfedge() && w->halfedge()->face() == f) w->halfedge() = nullptr;
    }
    mesh.destroyFace(f);
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) {
      if (!h->target()->halfedge()) h->target()->halfedge() = h;
      // The string names its own vertex and face, for example c=(7 12) for vertex 7 in face 12, so
      // a string that ends up at another corner after the reversal gives itself away.
      h->string =
          "c=(" + std::to_string(h->target()->id) + " " + std::to_string(it.value()->id) + ")";
    }
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    Edge* e = it.value();
    e->string = "e=(" + std::to_string(e->vertex(0)) + " " + std::to_string(e->vertex(1)) + ")";
  }
  mesh.labelBoundaryEdges();
  expectSound(mesh);

  // Taken before the reversal, because it has to start from the same corner lists.
  const Table expected = literalReversal(mesh);
  std::map<int, Point> crossBefore;
  // The cross products are stored by face id, since the faces keep their ids when they are
  // reversed.
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it)
    crossBefore[it.value()->id] = meshtest::faceCross(it.value());

  mesh.reverse_vertex_order();
  EXPECT_EQ(faceTable(mesh), expected);
  expectSound(mesh);
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Point after = meshtest::faceCross(it.value());
    const Point before = crossBefore[it.value()->id];
    // A face turned over has the opposite cross product, so the two add up to zero.
    EXPECT_NEAR((after + before).norm(), 0.0, 1e-12) << it.value()->id;
  }
  // Every fan walk still meets each neighbour once.
  std::map<int, int> degree;
  // Each edge counts once at both of its ends, which gives the number of neighbours without using
  // any halfedge links. The vertex iterator follows those links and must arrive at the same
  // number, at the boundary too.
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    ++degree[it.value()->vertex(0)];
    ++degree[it.value()->vertex(1)];
  }
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    int n = 0;
    for (VertexVertexIterator vv(it.value()); !vv.end(); ++vv) ++n;
    EXPECT_EQ(n, degree[it.value()->id]) << it.value()->id;
  }

  // Written and read back, nothing is lost.
  const std::string path = meshtest::tempPath("reversed.m");
  mesh.write(path.c_str());
  Solid back;
  ASSERT_TRUE(back.read(path.c_str()));
  EXPECT_EQ(faceTable(back), expected);
  int cornersSeen = 0;
  for (AVL::TreeIterator<Face> it(back.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next(), ++cornersSeen)
      EXPECT_EQ(h->string, "c=(" + std::to_string(h->target()->id) + " " +
                               std::to_string(it.value()->id) + ")");
  }
  // The string checks sit inside loops that would pass on an empty mesh, so the number of corners
  // visited is checked as well.
  EXPECT_EQ(cornersSeen, 3 * mesh.numFaces());
  for (AVL::TreeIterator<Edge> it(back.edges); !it.end(); ++it) {
    Edge* e = it.value();
    EXPECT_EQ(e->string,
              "e=(" + std::to_string(e->vertex(0)) + " " + std::to_string(e->vertex(1)) + ")");
  }
  std::remove(path.c_str());

  // Reversing twice restores every face's cyclic corner order.
  Solid again;
  // The mesh is already reversed at this point, so reversing its copy makes the second turn.
  mesh.copy(again);
  again.reverse_vertex_order();
  Solid original;
  // The fresh torus still has faces 3 and 4, but the loop looks up only the ids left in the
  // reversed copy.
  meshtest::buildTorus(original, 4, 5);
  for (AVL::TreeIterator<Face> it(again.faces); !it.end(); ++it) {
    std::vector<int> got = corners(it.value());
    std::vector<int> want = corners(original.idFace(it.value()->id));
    // Two reversals may start the list at another corner, so it is turned to begin where the
    // original does: (2,3,1) becomes (1,2,3). If that corner is not found, the rotation does
    // nothing and the comparison fails.
    std::rotate(got.begin(), std::find(got.begin(), got.end(), want[0]), got.end());
    EXPECT_EQ(got, want) << it.value()->id;
  }
}

}  // namespace

}  // namespace edgeEditTest
