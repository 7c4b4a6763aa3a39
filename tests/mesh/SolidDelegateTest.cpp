/*
 * Builds small triangle meshes and checks what SolidDelegate's calls leave in them: counts, slots,
 * vertex halfedges and who still owns the object removed. Two ways of removing a face are told
 * apart. removeFace searches the mesh's edges for a corner's new halfedge, frees vertices left
 * without a face and leaves the face for the caller to delete; removeFace2 works from the
 * EditVertexTrait lists, which equipEditTraits must fill beforehand, and keeps bare vertices. Many
 * meshes here are the same pair of triangles, 1 2 3 and 1 3 4, which share edge 1-3. Most edits
 * end in a soundness check of the whole mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <typeinfo>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/EditVertexTrait.h"
#include "mesh/MeshCheck.h"
#include "mesh/Solid.h"
#include "mesh/SolidDelegate.h"
#include "mesh/VertexIterators.h"

namespace solidDelegateTest {

using namespace Tessary;
using meshtest::build;
using meshtest::expectSound;
using meshtest::faceTable;

namespace {

// Copies the face pointers out in tree order, so that a caller can remove faces while going
// through the result without holding an iterator on a tree that is changing.
std::vector<Face*> allFaces(const Solid& mesh) {
  std::vector<Face*> out;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) out.push_back(it.value());
  return out;
}

// Each vertex's list of the halfedges that enter it.
void equipEditTraits(Solid& mesh) {
  // Every vertex gets its list before any face is visited, because the second loop looks up the
  // list of each corner it reaches.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new EditVertexTrait);
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    // A face's three halfedges each enter a different corner, so each is listed exactly once. In
    // the triangles 1 2 3 and 1 3 4, vertex 1 gets two entries and vertex 2 gets one.
    for (int i = 0; i < 3; ++i, h = h->next())
      trait<EditVertexTrait>(h->target()).incoming.push_back(h);
  }
}

// Vertex ids used by some face; each must be in the mesh, and every vertex
// of the mesh must be used (removeFace frees the others).
std::vector<int> usedVertexIds(const Solid& mesh) {
  std::vector<int> ids;
  for (Face* f : allFaces(mesh))
    for (int id : meshtest::corners(f)) ids.push_back(id);
  // std::unique drops only equal neighbours, so the ids are sorted first. The corners 1 2 3 1 3 4
  // come out as 1 2 3 4, and the size can then be compared with the mesh's vertex count.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

TEST(SolidDelegate, ForwardersBuildAndEditAsTheMeshDoes) {
  Solid direct, delegated;
  build(direct, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  SolidDelegate d;
  for (int i = 1; i <= 4; ++i) d.createVertex(&delegated, i)->point = Point(i, 2.0 * i, -i);
  int a[3] = {1, 2, 3}, b[3] = {1, 3, 4};
  d.createFace(&delegated, a, 1);
  d.createFace(&delegated, b, 2);
  // The boundary can be labelled only once both faces exist, since edge 1-3 stops being a border
  // when the second is made.
  delegated.labelBoundaryEdges();
  EXPECT_EQ(faceTable(delegated), faceTable(direct));
  // Pins which face holds slot 0, as the collapsable answers below depend on that halfedge.
  EXPECT_EQ(delegated.idEdge(1, 3)->halfedge(0)->face()->id, 2);

  // collapsable asks about the slot-0 halfedge.
  EXPECT_FALSE(d.collapsable(&delegated, delegated.idEdge(1, 3)));
  // Collapsing 1-2 would use up face 1 alone and leave a triangle, while collapsing the shared
  // edge 1-3 would use up both faces.
  EXPECT_TRUE(d.collapsable(&delegated, delegated.idEdge(1, 2)));
  // The split point takes the next id after 4, and each of the two faces on the edge becomes two,
  // giving 4. Collapsing 1-5 then takes away the two faces beside that edge, back to 2.
  Vertex* v = d.edgeSplit(&delegated, delegated.idEdge(1, 3));
  EXPECT_EQ(v->id, 5);
  EXPECT_EQ(delegated.numFaces(), 4);
  d.collapseEdge(&delegated, delegated.idEdge(1, 5));
  EXPECT_EQ(delegated.numFaces(), 2);
  expectSound(delegated);

  Vertex* lone = d.createVertex(&delegated, 9);
  d.destroyVertex(&delegated, lone);
  EXPECT_EQ(delegated.idVertex(9), nullptr);
}

TEST(SolidDelegate, RemoveHalfedgeKeepsTheTwinInSlotZeroAndFreesEmptyEdges) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  SolidDelegate d;
  Edge* shared = mesh.idEdge(1, 3);
  HalfEdge* twin = shared->halfedge(1);
  Face* f2 = shared->halfedge(0)->face();
  // Face 2 keeps the halfedge that enters vertex 1 over edge 4-1, two steps past the shared one.
  // The first removal therefore leaves the face's pointer alone, and the removal over edge 4-1 is
  // the one that must clear it.
  ASSERT_EQ(f2->halfedge(), shared->halfedge(0)->next()->next());

  d.removeHalfedge(&mesh, shared->halfedge(0));
  EXPECT_EQ(shared->halfedge(0), twin);
  EXPECT_EQ(shared->halfedge(1), nullptr);
  EXPECT_EQ(mesh.numEdges(), 5);

  // The last halfedge of an edge takes the edge with it; a face loses its
  // halfedge pointer when that halfedge goes.
  HalfEdge* last = mesh.idEdge(3, 4)->halfedge(0);
  ASSERT_EQ(last->face(), f2);
  // Edge 4-1 borders face 2 only, so this halfedge is both the face's own and the last of its
  // edge: one call has to clear the pointer and drop the edge, taking the count from 5 to 4.
  HalfEdge* faceHalfedge = f2->halfedge();
  d.removeHalfedge(&mesh, faceHalfedge);
  EXPECT_EQ(f2->halfedge(), nullptr);
  EXPECT_EQ(mesh.numEdges(), 4);
  EXPECT_EQ(mesh.idEdge(4, 1), nullptr);
  d.removeHalfedge(&mesh, last);
  EXPECT_EQ(mesh.numEdges(), 3);
  EXPECT_EQ(mesh.idEdge(3, 4), nullptr);
}

TEST(SolidDelegate, RemoveHalfedgeInNoSlotThrowsAndChangesNothing) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  SolidDelegate d;
  HalfEdge stray;
  // The stray halfedge names a real edge, but neither slot of that edge holds it; the loose one
  // further down has no edge at all. Both must be refused before anything is unlinked.
  stray.edge() = mesh.idEdge(1, 2);
  HalfEdge* held = mesh.idEdge(1, 2)->halfedge(0);
  try {
    d.removeHalfedge(&mesh, &stray);
    FAIL() << "no exception";
  } catch (const TopologyException& e) {
    EXPECT_STREQ(e.what(), "SolidDelegate");
  }
  HalfEdge loose;
  EXPECT_THROW(d.removeHalfedge(&mesh, &loose), TopologyException);
  EXPECT_EQ(mesh.idEdge(1, 2)->halfedge(0), held);
  EXPECT_EQ(mesh.numEdges(), 3);
  expectSound(mesh);
}

TEST(SolidDelegate, RemoveFaceOfALoneTriangleEmptiesTheMesh) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  SolidDelegate d;
  Face* f = mesh.idFace(1);
  d.removeFace(&mesh, f);
  // removeFace only unlinks the face, so it can still be read below and is freed here when the
  // test ends.
  std::unique_ptr<Face> owned(f);
  EXPECT_EQ(mesh.numVertices(), 0);
  EXPECT_EQ(mesh.numEdges(), 0);
  EXPECT_EQ(mesh.numFaces(), 0);
  EXPECT_EQ(f->halfedge(), nullptr);
  EXPECT_EQ(f->id, 1);
}

TEST(SolidDelegate, RemoveFaceNextToAnotherKeepsTheSharedSide) {
  for (int removed : {1, 2}) {
    SCOPED_TRACE(removed);
    Solid mesh;
    build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
    SolidDelegate d;
    const int kept = 3 - removed;
    // The corner that only the removed face uses: 2 for face 1, 4 for face 2. It must vanish,
    // while 1 and 3 live on in the kept face.
    const int far = removed == 1 ? 2 : 4;
    Face* f = mesh.idFace(removed);
    d.removeFace(&mesh, f);
    delete f;

    Edge* shared = mesh.idEdge(1, 3);
    ASSERT_NE(shared, nullptr);
    // Slot 0 belonged to face 2 at first. Removing face 1 empties slot 1, and removing face 2
    // makes face 1's halfedge move down, so both cases end with the survivor in slot 0.
    EXPECT_EQ(shared->halfedge(0)->face()->id, kept);
    EXPECT_EQ(shared->halfedge(1), nullptr);
    for (int id : {1, 3}) EXPECT_EQ(mesh.idVertex(id)->halfedge()->face()->id, kept) << id;
    EXPECT_EQ(mesh.idVertex(far), nullptr);
    EXPECT_EQ(mesh.numVertices(), 3);
    EXPECT_EQ(mesh.numEdges(), 3);
    EXPECT_EQ(mesh.numFaces(), 1);
    expectSound(mesh);
  }
}

TEST(SolidDelegate, RemoveFaceKeepsAPinchedVertexWithItsOtherFan) {
  // Two triangles that touch only at vertex 1; vertex 1's halfedge lies in
  // the last face made, which goes first.
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 4, 5}});
  // Makes sure vertex 1 really needs a new halfedge. Faces 1 and 2 share no edge, so the
  // replacement cannot be reached by walking round the vertex from face 2.
  ASSERT_EQ(mesh.idVertex(1)->halfedge()->face()->id, 2);
  SolidDelegate d;
  Face* f = mesh.idFace(2);
  d.removeFace(&mesh, f);
  delete f;
  ASSERT_NE(mesh.idVertex(1), nullptr);
  EXPECT_EQ(mesh.idVertex(1)->halfedge()->face()->id, 1);
  EXPECT_EQ(meshtest::treeIds(mesh.vertices), (std::vector<int>{1, 2, 3}));
  expectSound(mesh);
}

TEST(SolidDelegate, RemoveFaceFromAClosedMeshPicksTheFirstIncomingHalfedgeInKeyOrder) {
  Solid mesh;
  meshtest::buildOctahedron(mesh);
  SolidDelegate d;
  Face* f = mesh.idFace(1);
  // Each corner's halfedge is made the one in face 1, so that all three
  // must be re-pointed.
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < 3; ++i, h = h->next()) h->target()->halfedge() = h;
  // The expected halfedges are worked out before the removal, while face 1's own halfedges still
  // exist to name the corners. The pointers stay good afterwards because they belong to other
  // faces.
  std::vector<std::pair<int, HalfEdge*>> expected;
  h = f->halfedge();
  for (int i = 0; i < 3; ++i, h = h->next()) {
    HalfEdge* first = nullptr;
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end() && !first; ++it)
      for (int slot = 0; slot < 2 && !first; ++slot) {
        // Needs no null check, because in a closed mesh both slots of every edge are filled.
        HalfEdge* y = it.value()->halfedge(slot);
        if (y->target() == h->target() && y->face() != f) first = y;
      }
    expected.emplace_back(h->target()->id, first);
  }
  d.removeFace(&mesh, f);
  delete f;
  for (auto& [id, first] : expected) EXPECT_EQ(mesh.idVertex(id)->halfedge(), first) << id;
  // The new hole's rim is flagged, so the fans can be walked.
  for (int id : {1, 2, 3}) EXPECT_TRUE(mesh.idVertex(id)->boundary) << id;
  int neighbours = 0;
  for (VertexVertexIterator it(mesh.idVertex(1)); !it.end(); ++it) ++neighbours;
  // Three of the four faces round vertex 1 are left, and an open fan of three triangles still
  // touches four neighbours; the walk must count both ends of the gap.
  EXPECT_EQ(neighbours, 4);
  expectSound(mesh);
}

TEST(SolidDelegate, RemovingEveryFaceOneByOneKeepsTheMeshSound) {
  for (bool withTraits : {false, true}) {
    SCOPED_TRACE(withTraits ? "removeFace2" : "removeFace");
    Solid mesh;
    meshtest::buildTorus(mesh, 5, 6);
    if (withTraits) equipEditTraits(mesh);
    std::vector<Face*> order = allFaces(mesh);
    std::mt19937 rng(7);
    // The fixed seed makes a failing order repeatable from run to run. A mixed order takes the
    // torus through many shapes of hole and rim rather than peeling it row by row.
    std::shuffle(order.begin(), order.end(), rng);
    SolidDelegate d;
    for (Face* f : order) {
      // Read before the removal, since the face is deleted below in the removeFace branch and the
      // id is still needed for the checks and the message.
      const int id = f->id;
      if (withTraits) {
        d.removeFace2(&mesh, f);
      } else {
        d.removeFace(&mesh, f);
        delete f;
      }
      ASSERT_EQ(mesh.idFace(id), nullptr);
      std::string report;
      // Checked after each removal, not just at the end, so that a failure names the face that
      // caused it.
      ASSERT_TRUE(meshIsSound(mesh, &report)) << "after face " << id << "\n" << report;
      // Every vertex in use keeps a halfedge; removeFace also frees the rest.
      for (int v : usedVertexIds(mesh)) ASSERT_NE(mesh.idVertex(v)->halfedge(), nullptr) << v;
      if (!withTraits) {
        // Equality holds for removeFace alone; removeFace2 keeps vertices that no face uses, so
        // there the mesh may have more.
        ASSERT_EQ(mesh.numVertices(), static_cast<int>(usedVertexIds(mesh).size()));
      }
    }
    EXPECT_EQ(mesh.numFaces(), 0);
    EXPECT_EQ(mesh.numEdges(), 0);
    if (withTraits) {
      // The vertices stay, with no halfedge and empty lists.
      EXPECT_EQ(mesh.numVertices(), 30);
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
        EXPECT_EQ(it.value()->halfedge(), nullptr);
        EXPECT_TRUE(trait<EditVertexTrait>(it.value()).incoming.empty());
      }
    } else {
      EXPECT_EQ(mesh.numVertices(), 0);
    }
  }
}

TEST(SolidDelegate, RemoveFace2RepointsCornersFromTheirLists) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  equipEditTraits(mesh);
  SolidDelegate d;
  // A null face is accepted and changes nothing.
  d.removeFace2(&mesh, nullptr);
  EXPECT_EQ(mesh.numFaces(), 2);

  d.removeFace2(&mesh, mesh.idFace(2));
  EXPECT_EQ(mesh.numFaces(), 1);
  EXPECT_EQ(mesh.numEdges(), 3);
  for (int id : {1, 3}) EXPECT_EQ(mesh.idVertex(id)->halfedge()->face()->id, 1) << id;
  // Vertex 4 lost its only face: it stays, without a halfedge.
  ASSERT_NE(mesh.idVertex(4), nullptr);
  EXPECT_EQ(mesh.idVertex(4)->halfedge(), nullptr);
  EXPECT_TRUE(trait<EditVertexTrait>(mesh.idVertex(4)).incoming.empty());
  // Vertex 1 was entered once in each face; the entry from face 2 must leave the list with its
  // halfedge, or the list would point at a halfedge no longer in the mesh.
  EXPECT_EQ(trait<EditVertexTrait>(mesh.idVertex(1)).incoming.size(), 1u);
  expectSound(mesh);
}

TEST(SolidDelegate, RemoveFace2WithoutAListThrowsBadCastAndChangesNothing) {
  Solid mesh;
  build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
  equipEditTraits(mesh);
  // Vertex 3 (whose halfedge lies in face 2) loses its list.
  Vertex* v3 = mesh.idVertex(3);
  ASSERT_EQ(v3->halfedge()->face()->id, 2);
  Trait::clear(v3->trait());
  // Vertex 1 still has its list and its halfedge also lies in face 2, so a removal that stopped
  // halfway could have re-pointed it. Finding it unchanged shows that the missing list is noticed
  // first.
  Vertex* v1 = mesh.idVertex(1);
  HalfEdge* before = v1->halfedge();
  ASSERT_EQ(before->face()->id, 2);
  SolidDelegate d;
  EXPECT_THROW(d.removeFace2(&mesh, mesh.idFace(2)), std::bad_cast);
  EXPECT_EQ(v1->halfedge(), before);
  EXPECT_EQ(mesh.numFaces(), 2);
  EXPECT_EQ(mesh.numEdges(), 5);
  expectSound(mesh);
}

TEST(SolidDelegate, RemoveVertexAndRemoveEdgeUnlinkWithoutFreeing) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  mesh.createVertex(7);
  SolidDelegate d;
  Vertex* v = mesh.idVertex(7);
  d.removeVertex(&mesh, v);
  EXPECT_EQ(mesh.idVertex(7), nullptr);
  EXPECT_EQ(mesh.numVertices(), 3);
  delete v;

  // An edge whose ends have no halfedge takes them along; an end that has
  // one stays. The edge object, slots included, is left to the caller.
  mesh.createVertex(8);
  mesh.createVertex(9);
  Edge* loose = mesh.createEdge(8, 9);
  Edge* spoke = mesh.createEdge(1, 8);
  d.removeEdge(&mesh, spoke);
  EXPECT_EQ(mesh.idEdge(1, 8), nullptr);
  EXPECT_EQ(mesh.idVertex(8), nullptr);
  EXPECT_NE(mesh.idVertex(1), nullptr);
  delete spoke;
  // Vertex 8 already went with the spoke, so this edge has one end that is no longer in the mesh,
  // and only vertex 9 is left to take along.
  d.removeEdge(&mesh, loose);
  EXPECT_EQ(mesh.idVertex(9), nullptr);
  EXPECT_EQ(mesh.numEdges(), 3);
  EXPECT_EQ(mesh.numVertices(), 3);
  delete loose;
  expectSound(mesh);
}

}  // namespace

}  // namespace solidDelegateTest
