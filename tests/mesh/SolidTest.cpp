/*
 * Exercises the halfedge structure of Solid: creating faces, looking elements up, destroying them,
 * and copying or appending whole meshes. Each row given to build holds a face id followed by its
 * three corner ids, after the number of vertices. An edge keeps one or two halfedges in numbered
 * slots, and vertices, edges and faces point at each other, so many tests end with a soundness
 * check of the links. Destroying a face needs care with order: vertices must first stop pointing
 * at its halfedges, which repointCorners arranges.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace solidTest {

using namespace Tessary;
using meshtest::build;

namespace {

// Source and target ids of a halfedge.
std::pair<int, int> run(const HalfEdge* h) { return {h->source()->id, h->target()->id}; }

TEST(Solid, EmptyMeshHasNothing) {
  Solid mesh;
  EXPECT_EQ(mesh.numVertices(), 0);
  EXPECT_EQ(mesh.numEdges(), 0);
  EXPECT_EQ(mesh.numFaces(), 0);
  // Looking up an id that is absent gives null and does not throw.
  EXPECT_EQ(mesh.idVertex(1), nullptr);
  EXPECT_EQ(mesh.idFace(1), nullptr);
  EXPECT_EQ(mesh.idEdge(1, 2), nullptr);
  EXPECT_EQ(mesh.idHalfedge(1, 2), nullptr);
  EXPECT_TRUE(AVL::TreeIterator<Vertex>(mesh.vertices).end());
  EXPECT_TRUE(AVL::TreeIterator<Edge>(mesh.edges).end());
  EXPECT_TRUE(AVL::TreeIterator<Face>(mesh.faces).end());
  // Numbering starts at 1 when nothing is in use.
  EXPECT_EQ(mesh.nextVertexId(), 1);
  EXPECT_EQ(mesh.nextFaceId(), 1);
}

// Triangles (1,2,3) id 1 and (1,3,4) id 2, built in either order, give the
// same slots: the shared edge holds 1->3 (face 2) in slot 0, 3->1 (face 1) in 1.
TEST(Solid, SlotRuleDoesNotDependOnFaceOrder) {
  for (bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "face 2 first" : "face 1 first");
    Solid mesh;
    if (secondFirst)
      build(mesh, 4, {{2, 1, 3, 4}, {1, 1, 2, 3}});
    else
      build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
    meshtest::expectSound(mesh);
    EXPECT_EQ(mesh.numEdges(), 5);

    // Asked for with the larger id first, since the lookup takes the two ends in either order.
    Edge* shared = mesh.idEdge(3, 1);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(shared->halfedge(1), nullptr);
    EXPECT_EQ(run(shared->halfedge(0)), std::make_pair(1, 3));
    EXPECT_EQ(shared->halfedge(0)->face()->id, 2);
    EXPECT_EQ(run(shared->halfedge(1)), std::make_pair(3, 1));
    EXPECT_EQ(shared->halfedge(1)->face()->id, 1);

    for (auto [a, b] : {std::make_pair(1, 2), {2, 3}, {3, 4}, {1, 4}}) {
      Edge* e = mesh.idEdge(a, b);
      ASSERT_NE(e, nullptr);
      // A lone halfedge sits in slot 0 whichever way it runs: edge (1, 4) holds 4->1 there. The
      // rule about the smaller id applies when both slots are filled.
      EXPECT_NE(e->halfedge(0), nullptr);
      EXPECT_EQ(e->halfedge(1), nullptr);
    }
    // Vertices 1 and 3 count as boundary too, because they also end outer edges such as (1, 2) and
    // (3, 4).
    for (int id = 1; id <= 4; ++id) EXPECT_TRUE(mesh.idVertex(id)->boundary) << id;
    // Corners in creation order from the face's halfedge.
    HalfEdge* h = mesh.idFace(2)->halfedge();
    EXPECT_EQ(h->target()->id, 1);
    EXPECT_EQ(h->next()->target()->id, 3);
    EXPECT_EQ(h->next()->next()->target()->id, 4);
  }
}

TEST(Solid, VertexKeepsHalfedgeOfLastFaceAroundIt) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  HalfEdge* h = mesh.idVertex(1)->halfedge();
  // Face 2 has corners 1, 3, 4, so its halfedge entering vertex 1 is 4->1. Face 1 had set 3->1
  // earlier and was overwritten.
  EXPECT_EQ(run(h), std::make_pair(4, 1));
  EXPECT_EQ(h->face()->id, 2);
}

TEST(Solid, ThirdHalfedgeOnAnEdgeThrowsAndLeavesMeshAsItWas) {
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  // This face would need a second 3->1, but edge (1, 3) already holds 1->3 from face 2 and 3->1
  // from face 1.
  int corners[3] = {3, 1, 5};
  testing::internal::CaptureStdout();
  EXPECT_THROW(mesh.createFace(corners, 3), TopologyException);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "edge 1 3 already has two halfedges\n");
  EXPECT_EQ(mesh.numFaces(), 2);
  // Edges (1, 5) and (3, 5) would have been new; the count staying at 5 shows that nothing was
  // left half built.
  EXPECT_EQ(mesh.numEdges(), 5);
  EXPECT_EQ(mesh.idFace(3), nullptr);
  EXPECT_EQ(mesh.idVertex(5)->halfedge(), nullptr);
  meshtest::expectSound(mesh);
}

TEST(Solid, FaceOnMissingVertexThrowsBeforeChangingAnything) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  // The side 2->1 would be allowed, as face 1 runs 1->2. The missing vertex 9 comes last, so the
  // corners have to be checked before the first link is made.
  int corners[3] = {2, 1, 9};
  EXPECT_THROW(mesh.createFace(corners, 2), TopologyException);
  EXPECT_EQ(mesh.numFaces(), 1);
  EXPECT_EQ(mesh.numEdges(), 3);
  meshtest::expectSound(mesh);
}

TEST(Solid, HalfedgeAndEdgeLookups) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  for (auto [a, b] : {std::make_pair(1, 2), {2, 3}, {3, 1}}) {
    HalfEdge* h = mesh.idHalfedge(a, b);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(run(h), std::make_pair(a, b));
    EXPECT_EQ(mesh.vertexHalfedge(mesh.idVertex(a), mesh.idVertex(b)), h);
  }
  // The edge exists but has no halfedge in this direction, and that throws. Where there is no edge
  // at all, as for (1, 5) below, the result is null, so callers must be ready for both.
  EXPECT_THROW(mesh.idHalfedge(2, 1), TopologyException);
  EXPECT_THROW(mesh.vertexHalfedge(mesh.idVertex(2), mesh.idVertex(1)), TopologyException);
  EXPECT_EQ(mesh.idHalfedge(1, 5), nullptr);
  EXPECT_EQ(mesh.idEdge(3, 1), mesh.idEdge(1, 3));
  EXPECT_EQ(mesh.idEdge(3, 3), nullptr);
  EXPECT_EQ(mesh.vertexEdge(mesh.idVertex(2), mesh.idVertex(3)), mesh.idEdge(2, 3));
}

TEST(Solid, EdgeAccessorsOnBoundaryAndInteriorEdges) {
  Solid mesh;
  // Interior edge (4, 9), built with the face on its far side first.
  build(mesh, 9, {{1, 9, 4, 1}, {2, 4, 9, 2}});
  Edge* inner = mesh.idEdge(9, 4);
  EXPECT_EQ(mesh.edgeVertex1(inner)->id, 4);
  EXPECT_EQ(mesh.edgeVertex2(inner)->id, 9);
  EXPECT_FALSE(mesh.isBoundary(inner));
  EXPECT_NE(mesh.edgeFace1(inner), mesh.edgeFace2(inner));

  Edge* outer = mesh.idEdge(1, 9);
  // A boundary edge has no second face; asking for it throws instead of giving null, so test
  // isBoundary first.
  EXPECT_THROW(mesh.edgeFace2(outer), TopologyException);
  EXPECT_EQ(mesh.edgeFace1(outer)->id, 1);
  EXPECT_EQ(mesh.edgeVertex1(outer)->id, 1);  // along its one halfedge 1 -> 9
  EXPECT_EQ(mesh.edgeVertex2(outer)->id, 9);
  EXPECT_TRUE(mesh.isBoundary(outer));
  EXPECT_TRUE(mesh.isBoundary(outer->halfedge(0)));
  EXPECT_FALSE(mesh.isBoundary(inner->halfedge(0)));
}

TEST(Solid, CornerOfFace) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  Face* f = mesh.idFace(1);
  // The corner of a vertex in a face is that face's halfedge ending at the vertex. Vertex 4 is not
  // in face 1, hence the null below.
  EXPECT_EQ(mesh.corner(mesh.idVertex(2), f)->target()->id, 2);
  EXPECT_EQ(mesh.corner(mesh.idVertex(2), f)->face(), f);
  EXPECT_EQ(mesh.corner(mesh.idVertex(4), f), nullptr);
}

TEST(Solid, ResetId2sNumbersInIdOrderAndGoesStale) {
  Solid mesh;
  Vertex* v5 = mesh.createVertex(5);
  Vertex* v2 = mesh.createVertex(2);
  Vertex* v9 = mesh.createVertex(9);
  // Ids 2, 5, 9 are numbered 1, 2, 3, whatever the order of creation.
  mesh.reset_id2s();
  EXPECT_EQ(v5->id2, 2);
  EXPECT_EQ(v2->id2, 1);
  EXPECT_EQ(v9->id2, 3);
  mesh.createVertex(1);
  // Adding vertex 1 does not renumber the others: vertex 2 keeps 1 until the next reset makes it
  // 2.
  EXPECT_EQ(v2->id2, 1);
  mesh.reset_id2s();
  EXPECT_EQ(v2->id2, 2);
  EXPECT_EQ(v9->id2, 4);
}

TEST(Solid, NewIdsFollowTheLargestInUse) {
  Solid mesh;
  build(mesh, 3, {{4, 1, 2, 3}});
  mesh.createVertex(-7);
  // One more than the largest id, 3 + 1, not a count: there are four vertices by now, which would
  // suggest 5.
  EXPECT_EQ(mesh.nextVertexId(), 4);
  EXPECT_EQ(mesh.nextFaceId(), 5);
  mesh.createVertex(INT_MAX);
  // INT_MAX + 1 does not fit in an int, so the call throws instead of wrapping around.
  EXPECT_THROW(mesh.nextVertexId(), std::overflow_error);
}

TEST(Solid, RepeatedIdsAreKeptAndDestroyedOneByOne) {
  Solid mesh;
  Vertex* first = mesh.createVertex(3);
  Vertex* second = mesh.createVertex(3);
  EXPECT_EQ(mesh.numVertices(), 2);
  // The newer walks first.
  AVL::TreeIterator<Vertex> it(mesh.vertices);
  EXPECT_EQ(it.value(), second);
  // Both vertices have id 3, so removal must go by the element itself. Searching by id alone could
  // take out the second one.
  mesh.destroyVertex(first);
  EXPECT_EQ(mesh.numVertices(), 1);
  EXPECT_EQ(mesh.idVertex(3), second);
  mesh.destroyVertex(second);
  EXPECT_EQ(mesh.numVertices(), 0);
  EXPECT_EQ(mesh.idVertex(3), nullptr);
}

TEST(Solid, RemoveDanglingVerticesKeepsUsedOnes) {
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}});
  mesh.removeDanglingVertices();
  // Vertices 4 and 5 belong to no face and go.
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mesh.numVertices(), 3);
}

// Points every corner of f whose halfedge lies in f at another face's
// halfedge entering it, or at nothing.
void repointCorners(Solid& mesh, Face* f) {
  HalfEdge* h = f->halfedge();
  // Three steps around the face, so f must be a triangle.
  for (int i = 0; i < 3; ++i, h = h->next()) {
    Vertex* v = h->target();
    // A vertex that already points into another face will not be left dangling when f goes.
    if (!v->halfedge() || v->halfedge()->face() != f) continue;
    // Cleared first, because the search below runs only while the pointer is null. It stays null
    // if no other face uses the vertex.
    v->halfedge() = nullptr;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end() && !v->halfedge(); ++it) {
      // f is still in the tree at this point and would otherwise be found again.
      if (it.value() == f) continue;
      if (HalfEdge* c = mesh.corner(v, it.value())) v->halfedge() = c;
    }
  }
}

TEST(Solid, DestroyingAllFacesLeavesVerticesOnly) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  std::vector<Face*> all;
  // Collected beforehand, since destroying faces during the walk would remove nodes from under the
  // iterator.
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) all.push_back(it.value());
  MeshCheckOptions noFlags;
  // The octahedron starts closed and gets holes as faces go, so the boundary flags are left out of
  // the check.
  noFlags.boundaryFlags = false;
  for (Face* f : all) {
    // Must come before destroyFace, or the corners would keep pointers to halfedges that no longer
    // exist.
    repointCorners(mesh, f);
    mesh.destroyFace(f);
    std::string report;
    EXPECT_TRUE(meshIsSound(mesh, &report, noFlags)) << report;
  }
  EXPECT_EQ(mesh.numFaces(), 0);
  EXPECT_EQ(mesh.numEdges(), 0);
  EXPECT_EQ(mesh.numVertices(), 6);
  // With the last face gone each vertex has a null halfedge, which is what makes it dangling.
  mesh.removeDanglingVertices();
  EXPECT_EQ(mesh.numVertices(), 0);
}

TEST(Solid, DestroyHalfEdgeMovesTwinToSlotZero) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  Edge* shared = mesh.idEdge(1, 3);
  Face* f1 = mesh.idFace(1);
  repointCorners(mesh, f1);
  mesh.destroyFace(f1);
  // Edges (1, 2) and (2, 3) belonged to face 1 alone and vanish with it: 5 - 2 = 3. The shared
  // edge survives as the same object.
  EXPECT_EQ(mesh.numEdges(), 3);
  ASSERT_EQ(mesh.idEdge(1, 3), shared);
  // Face 1 owned 3->1; what remains is 1->3 of face 2, in slot 0.
  EXPECT_EQ(run(shared->halfedge(0)), std::make_pair(1, 3));
  EXPECT_EQ(shared->halfedge(1), nullptr);
  EXPECT_EQ(mesh.idVertex(2)->halfedge(), nullptr);
}

TEST(Solid, CreateAndDestroyLastVertexLeavesZero) {
  Solid mesh;
  mesh.destroyVertex(mesh.createVertex(4));
  EXPECT_EQ(mesh.numVertices(), 0);
  // The root has to be reset with the last node, or later lookups would start from a destroyed
  // one.
  EXPECT_EQ(mesh.vertices.root, nullptr);
}

TEST(SolidDeathTest, DestroyChecksItsPreconditions) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  // The statement runs in a child process, so the mesh here is still whole for the second check.
  // The text is matched against what the dying process writes to stderr.
  EXPECT_DEATH(mesh.destroyVertex(mesh.idVertex(1)), "halfedge");
  EXPECT_DEATH(mesh.destroyEdge(mesh.idEdge(1, 2)), "halfedge");
}

TEST(Solid, CopyDuplicatesVerticesFacesAndStrings) {
  Solid a;
  // The face ids 3 and 8 have a gap, which shows that the copy keeps ids and does not renumber.
  // Vertices 4 and 5 differ as well: 5 is in no face but is still copied.
  build(a, 5, {{3, 1, 2, 3}, {8, 1, 3, 4}});
  a.idVertex(2)->string = "rgb=(1 0 0)";
  a.idFace(8)->string = "fill=( )";
  a.idEdge(1, 3)->string = "sharp=(1)";
  a.idHalfedge(1, 2)->string = "uv=(0 0)";
  a.reset_id2s();

  Solid b;
  a.copy(b);
  meshtest::expectSound(b);
  EXPECT_EQ(meshtest::treeIds(b.vertices), meshtest::treeIds(a.vertices));
  EXPECT_EQ(meshtest::treeIds(b.faces), meshtest::treeIds(a.faces));
  EXPECT_EQ(b.numEdges(), a.numEdges());
  for (AVL::TreeIterator<Vertex> it(a.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    Vertex* w = b.idVertex(v->id);
    EXPECT_EQ(w->point.y, v->point.y);
    EXPECT_EQ(w->string, v->string);
    EXPECT_EQ(w->boundary, v->boundary);
    EXPECT_EQ(w->id2, v->id2);
  }
  EXPECT_EQ(b.idFace(8)->string, "fill=( )");
  EXPECT_EQ(b.idFace(8)->halfedge()->target()->id, 1);
  EXPECT_EQ(b.idFace(8)->halfedge()->next()->target()->id, 3);
  EXPECT_EQ(run(b.idEdge(1, 3)->halfedge(0)), std::make_pair(1, 3));
  // Strings on edges and halfedges are not carried over, unlike those on vertices and faces.
  EXPECT_EQ(b.idEdge(1, 3)->string, "");
  EXPECT_EQ(b.idHalfedge(1, 2)->string, "");
  // The source is untouched.
  EXPECT_EQ(a.idEdge(1, 3)->string, "sharp=(1)");
  EXPECT_EQ(a.numVertices(), 5);
}

TEST(Solid, AddAppendsWithoutCopyingId2) {
  Solid a, b;
  build(a, 3, {{1, 1, 2, 3}});
  // The ids stay clear of 1 to 3 in a, so lookups after the append are unambiguous. The value 99
  // is a marker that must not arrive in a.
  for (int id = 11; id <= 13; ++id) b.createVertex(id)->id2 = 99;
  int corners[3] = {11, 12, 13};
  b.createFace(corners, 5);
  a.reset_id2s();
  a.add(b);
  meshtest::expectSound(a);
  EXPECT_EQ(a.numVertices(), 6);
  EXPECT_EQ(a.numFaces(), 2);
  EXPECT_NE(a.idVertex(12)->id2, 99);
  // b was never labelled, so the flag must have been set while appending.
  EXPECT_TRUE(a.idVertex(12)->boundary);
  a.reset_id2s();
  // Ids in order are 1, 2, 3, 11, 12, 13, so vertex 13 is the sixth.
  EXPECT_EQ(a.idVertex(13)->id2, 6);
}

// Goes up with each trait built and down with each one destroyed, so a leak leaves it above 0 and
// a double delete could take it below.
int gTraitsAlive = 0;
struct CountedTrait : Trait {
  CountedTrait() { ++gTraitsAlive; }
  ~CountedTrait() override { --gTraitsAlive; }
};
// A second type, so that vertex 1 can carry two traits of different types.
struct OtherCountedTrait : CountedTrait {};

TEST(Solid, DestructorFreesTraitsOfEveryElement) {
  {
    Solid mesh;
    meshtest::buildOctahedron(mesh);
    attachTrait(mesh.idVertex(1)->trait(), new CountedTrait);
    attachTrait(mesh.idVertex(1)->trait(), new OtherCountedTrait);
    attachTrait(mesh.idFace(2)->trait(), new CountedTrait);
    attachTrait(mesh.idEdge(1, 2)->trait(), new OtherCountedTrait);
    attachTrait(mesh.idHalfedge(1, 2)->trait(), new CountedTrait);
    EXPECT_EQ(gTraitsAlive, 5);
  }
  EXPECT_EQ(gTraitsAlive, 0);
}

TEST(Solid, LargeMeshIsSoundAndClosed) {
  Solid mesh;
  meshtest::buildTorus(mesh, 40, 30);
  meshtest::expectSound(mesh);
  EXPECT_EQ(mesh.numVertices(), 1200);
  EXPECT_EQ(mesh.numFaces(), 2400);
  // Each of the 40 * 30 grid cells gives two triangles, and 2400 * 3 / 2 = 3600 edges, so 1200 -
  // 3600 + 2400 = 0.
  EXPECT_EQ(mesh.numVertices() - mesh.numEdges() + mesh.numFaces(), 0);  // genus 1
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_FALSE(it.value()->boundary);
}

TEST(Solid, BoundaryFlagsStayAfterTheHoleCloses) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 2}});
  // The three faces around vertex 1 leave the hole 2, 3, 4. The lid runs against their outer sides
  // 2->3, 3->4 and 4->2 and closes a tetrahedron.
  int lid[3] = {2, 4, 3};
  mesh.createFace(lid, 4);
  mesh.labelBoundaryEdges();
  // Vertex 2 is now inside a closed surface, but labelling does not clear a flag set while the
  // hole was open.
  EXPECT_TRUE(mesh.idVertex(2)->boundary);
  EXPECT_EQ(mesh.numEdges(), 6);
}

TEST(MeshExceptions, MessagesAndBases) {
  EXPECT_STREQ(TopologyException().what(), "failed to satisfy the manifold constraints");
  EXPECT_STREQ(TopologyException("iterators").what(), "iterators");
  EXPECT_STREQ(FException().what(), "failed to open file");
  const FException named("failed to open file", "/no/such/out.m");
  // The path is kept apart from the message, which does not mention it.
  EXPECT_EQ(named.file(), "/no/such/out.m");
  const std::exception& base = named;
  EXPECT_STREQ(base.what(), "failed to open file");
}

TEST(MeshCheck, ReportsBrokenLinks) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  meshtest::expectSound(mesh);
  Edge* shared = mesh.idEdge(1, 3);
  // Slot 0 now holds 3->1, against the rule that it runs from the smaller id.
  std::swap(shared->halfedge(0), shared->halfedge(1));
  std::string report;
  EXPECT_FALSE(meshIsSound(mesh, &report));
  EXPECT_NE(report.find("slot 0 runs from the larger id"), std::string::npos) << report;
  // Put back, so that the next check sees one broken thing at a time.
  std::swap(shared->halfedge(0), shared->halfedge(1));

  mesh.idVertex(4)->boundary = false;
  EXPECT_FALSE(meshIsSound(mesh, &report));
  EXPECT_NE(report.find("not flagged"), std::string::npos) << report;
  MeshCheckOptions noFlags;
  noFlags.boundaryFlags = false;
  // The same mesh passes once flags are ignored, and a null report is accepted.
  EXPECT_TRUE(meshIsSound(mesh, nullptr, noFlags));

  mesh.idVertex(2)->halfedge() = mesh.idHalfedge(2, 3);  // ends at 3, not 2
  // Flags stay ignored because vertex 4 is still wrongly unflagged; the failure must come from the
  // halfedge of vertex 2 alone.
  EXPECT_FALSE(meshIsSound(mesh, &report, noFlags));
  EXPECT_NE(report.find("vertex 2: its halfedge ends elsewhere"), std::string::npos) << report;
}

}  // namespace

}  // namespace solidTest
