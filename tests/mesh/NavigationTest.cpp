/*
 * Checks walking around a vertex of a halfedge mesh, and the small relation queries between
 * vertices, edges and faces. walkAround runs five iterators over one vertex and collects what they
 * yield; the tests compare those lists for closed fans, open fans, a lone vertex and a closed fan
 * with an outdated boundary flag. The vertex's stored halfedge is shared state: finding an
 * incoming end of an open fan rewrites it, so several tests check its value after a walk or a
 * query. Other tests cover single rotation steps at an open end and the use of iterators that have
 * finished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "MeshFixtures.h"
#include "mesh/VertexIterators.h"

namespace navigationTest {

using namespace Tessary;
using meshtest::build;

namespace {

// One vertex's surroundings in the order the iterators gave them. Neighbours are kept as ids so
// that their order can be compared with a written list; the pointers belong to the mesh and are
// valid only while it lives.
struct Walks {
  std::vector<HalfEdge*> out, in;
  std::vector<Edge*> edges;
  std::vector<Face*> faces;
  std::vector<int> neighbours;
};

// The vertex is not const in effect: on an open fan its stored halfedge can be different
// afterwards. A test that needs the earlier value must read it before calling this.
Walks walkAround(Solid& mesh, Vertex* v) {
  Walks w;
  for (VertexOutHalfedgeIterator it(&mesh, v); !it.end(); ++it) w.out.push_back(it.value());
  for (VertexInHalfedgeIterator it(&mesh, v); !it.end(); ++it) w.in.push_back(it.value());
  for (VertexEdgeIterator it(v); !it.end(); ++it) w.edges.push_back(it.value());
  for (VertexFaceIterator it(v); !it.end(); ++it) w.faces.push_back(it.value());
  for (VertexVertexIterator it(v); !it.end(); ++it) w.neighbours.push_back(it.value()->id);
  return w;
}

// True when `seq` is `ring` read cyclically from some start.
bool isRotationOf(const std::vector<int>& seq, const std::vector<int>& ring) {
  // Without equal sizes seq[i] could run past the end, or a longer sequence could match on its
  // first part alone. Direction counts too: {3, 1, 2} matches {1, 2, 3} from s = 2, but {3, 2, 1}
  // matches from no start.
  if (seq.size() != ring.size()) return false;
  for (size_t s = 0; s < ring.size(); ++s) {
    bool all = true;
    for (size_t i = 0; i < ring.size() && all; ++i) all = seq[i] == ring[(s + i) % ring.size()];
    if (all) return true;
  }
  return false;
}

TEST(Navigation, InteriorVertexOfDegreeSix) {
  Solid mesh;
  meshtest::buildHexagon(mesh);
  Vertex* centre = mesh.idVertex(7);
  ASSERT_FALSE(centre->boundary);
  // Read before the walks, so that the checks at the end can tell whether any of them replaced it.
  HalfEdge* stored = centre->halfedge();
  const Walks w = walkAround(mesh, centre);
  EXPECT_EQ(w.out.size(), 6u);
  EXPECT_EQ(w.in.size(), 6u);
  EXPECT_EQ(w.edges.size(), 6u);
  EXPECT_EQ(w.faces.size(), 6u);
  // A closed fan has no natural first neighbour, so the start is left open and only the cyclic
  // order is checked.
  EXPECT_TRUE(isRotationOf(w.neighbours, {1, 2, 3, 4, 5, 6}))
      << testing::PrintToString(w.neighbours);
  for (HalfEdge* h : w.out) EXPECT_EQ(h->source(), centre);
  for (HalfEdge* h : w.in) EXPECT_EQ(h->target(), centre);
  // Out and in walks pair up as twins.
  std::set<HalfEdge*> twinsOfOut;
  for (HalfEdge* h : w.out) twinsOfOut.insert(h->twin());
  EXPECT_EQ(twinsOfOut, std::set<HalfEdge*>(w.in.begin(), w.in.end()));
  // Six entries could still hold a face twice; the set shows that they are six different faces.
  EXPECT_EQ(std::set<Face*>(w.faces.begin(), w.faces.end()).size(), 6u);
  // Counter-clockwise: each face follows the one across its prev's edge.
  for (size_t i = 0; i + 1 < w.out.size(); ++i) EXPECT_EQ(w.out[i + 1], w.out[i]->prev()->twin());
  // The interior fan ends neither move nor change the stored halfedge.
  EXPECT_EQ(centre->most_ccw_in_halfedge(), stored);
  EXPECT_EQ(centre->halfedge(), stored);
  EXPECT_EQ(w.in.back(), stored);
}

// Vertex 1 with faces (1,2,3), (1,3,4), (1,4,5): a boundary vertex of 3 faces.
TEST(Navigation, BoundaryVertexWithThreeFaces) {
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}});
  Vertex* v = mesh.idVertex(1);
  ASSERT_TRUE(v->boundary);
  const Walks w = walkAround(mesh, v);
  EXPECT_EQ(w.faces.size(), 3u);
  EXPECT_EQ(w.out.size(), 3u);
  // An open fan has one edge more than it has faces: 1-2, 1-3, 1-4 and 1-5 around three triangles.
  // The last edge has only an incoming halfedge at vertex 1, so the outgoing walk has three
  // entries, not four.
  EXPECT_EQ(w.edges.size(), 4u);
  EXPECT_EQ(w.in.size(), 3u);
  // Here the order is fixed, not just cyclic, because an open fan has a definite clockwise end to
  // start from.
  EXPECT_EQ(w.neighbours, (std::vector<int>{2, 3, 4, 5}));
  std::vector<int> faceIds;
  for (Face* f : w.faces) faceIds.push_back(f->id);
  EXPECT_EQ(faceIds, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w.out.front()->twin(), nullptr);  // 1 -> 2 starts the open fan
  EXPECT_EQ(w.edges.back(), mesh.idEdge(5, 1));
  EXPECT_EQ(w.in.back()->twin(), nullptr);
  EXPECT_EQ(w.in.back()->source()->id, 5);
  // The most counter-clockwise incoming halfedge is stored back.
  EXPECT_EQ(v->halfedge(), w.in.back());
}

TEST(Navigation, SingleTriangleCorner) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  for (int id = 1; id <= 3; ++id) {
    const Walks w = walkAround(mesh, mesh.idVertex(id));
    EXPECT_EQ(w.faces.size(), 1u);
    EXPECT_EQ(w.out.size(), 1u);
    EXPECT_EQ(w.in.size(), 1u);
    EXPECT_EQ(w.edges.size(), 2u);
    std::vector<int> others;
    for (int o = 1; o <= 3; ++o)
      if (o != id) others.push_back(o);
    std::vector<int> got = w.neighbours;
    // The walk order depends on the corner: counter-clockwise around vertex 2 comes 3 and then 1,
    // while `others` is ascending.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, others);
  }
}

TEST(Navigation, MostCcwInStoresBoundaryHalfedge) {
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}});
  Vertex* v = mesh.idVertex(1);
  // Starts from the clockwise end so that the search has to cross the whole fan: the twin of 3->1
  // has prev 4->1, and the twin of that has prev 5->1, which has no twin.
  v->halfedge() = mesh.idHalfedge(3, 1);
  HalfEdge* end = v->most_ccw_in_halfedge();
  EXPECT_EQ(end, mesh.idHalfedge(5, 1));
  EXPECT_EQ(v->halfedge(), end);
  // The clockwise end is the incoming halfedge whose next (1 -> 2) has no twin.
  EXPECT_EQ(v->most_clw_in_halfedge(), mesh.idHalfedge(3, 1));
  // Both incoming searches store what they find, so this one undoes the effect of the one above.
  EXPECT_EQ(v->halfedge(), mesh.idHalfedge(3, 1));
  EXPECT_EQ(v->most_clw_out_halfedge(), mesh.idHalfedge(1, 2));
  EXPECT_EQ(v->most_ccw_out_halfedge(), mesh.idHalfedge(1, 4));
  EXPECT_EQ(v->halfedge(), mesh.idHalfedge(3, 1));  // the out ends change nothing
}

TEST(Navigation, RotationsAtTheBoundary) {
  Solid mesh;
  build(mesh, 5, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}});
  HalfEdge* last = mesh.idHalfedge(1, 2);  // its prev 3->1 has a twin
  EXPECT_EQ(last->ccw_rotate_about_source(), mesh.idHalfedge(1, 3));
  HalfEdge* lastOut = mesh.idHalfedge(1, 4)->ccw_rotate_about_source();
  EXPECT_EQ(lastOut, nullptr);  // prev 5->1 has no twin
  HalfEdge* boundaryIn = mesh.idHalfedge(5, 1);
  // The same missing neighbour is reported in two ways: the Solid methods throw, while the
  // HalfEdge rotations return null. Callers must handle the one they use.
  EXPECT_THROW(mesh.vertexNextCcwInHalfEdge(boundaryIn), TopologyException);
  EXPECT_THROW(mesh.vertexNextClwOutHalfEdge(mesh.idHalfedge(1, 2)), TopologyException);
  EXPECT_EQ(boundaryIn->ccw_rotate_about_target(), nullptr);
  EXPECT_EQ(mesh.vertexNextClwInHalfEdge(mesh.idHalfedge(4, 1)), mesh.idHalfedge(3, 1));
  // The two ends fit a walk by next(): starting from the clockwise end, halfedge()->next(), two
  // steps reach the stored halfedge, which is the counter-clockwise end.
  EXPECT_EQ(mesh.faceMostCcwHalfEdge(mesh.idFace(1)), mesh.idFace(1)->halfedge());
  EXPECT_EQ(mesh.faceMostClwHalfEdge(mesh.idFace(1)), mesh.idFace(1)->halfedge()->next());
  EXPECT_EQ(mesh.faceNextCcwHalfEdge(last), last->next());
  EXPECT_EQ(mesh.faceNextClwHalfEdge(last), last->prev());
}

TEST(Navigation, AdvancingFinishedIteratorsThrows) {
  Solid mesh;
  meshtest::buildHexagon(mesh);
  Vertex* v = mesh.idVertex(7);
  auto finish = [](auto& it) {
    while (!it.end()) ++it;
  };
  // Checks the text as well as the type, since a TopologyException with another message would come
  // from a different failure. Any other exception type leaves the lambda and fails the test.
  auto expectIterators = [](auto&& step) {
    try {
      step();
      ADD_FAILURE() << "no exception";
    } catch (const TopologyException& e) {
      EXPECT_STREQ(e.what(), "iterators");
    }
  };
  VertexEdgeIterator edges(v);
  finish(edges);
  expectIterators([&] { ++edges; });
  // Reading a finished iterator throws just as advancing it does.
  expectIterators([&] { edges.value(); });
  VertexFaceIterator faces(v);
  finish(faces);
  expectIterators([&] { ++faces; });
  VertexVertexIterator verts(v);
  finish(verts);
  expectIterators([&] { ++verts; });
  VertexInHalfedgeIterator in(&mesh, v);
  finish(in);
  expectIterators([&] { ++in; });
  VertexOutHalfedgeIterator out(&mesh, v);
  finish(out);
  expectIterators([&] { ++out; });
}

// A closed fan whose vertex still carries a boundary flag: every walk ends
// and sees the whole fan.
TEST(Navigation, StaleBoundaryFlagOnClosedFan) {
  Solid mesh;
  build(mesh, 7, {{1, 7, 1, 2}, {2, 7, 2, 3}, {3, 7, 3, 4}, {4, 7, 4, 5}, {5, 7, 5, 6}});
  // The five faces leave a gap between vertices 6 and 1, so vertex 7 is on the boundary at this
  // point.
  ASSERT_TRUE(mesh.idVertex(7)->boundary);
  int last[3] = {7, 6, 1};
  // Fills the gap but does not refresh the flag. No halfedge at vertex 7 lacks a twin now, so a
  // search for an open end that waited for a missing twin would never stop.
  mesh.createFace(last, 6);
  Vertex* v = mesh.idVertex(7);
  ASSERT_TRUE(v->boundary);
  const Walks w = walkAround(mesh, v);
  EXPECT_EQ(w.out.size(), 6u);
  EXPECT_EQ(w.in.size(), 6u);
  EXPECT_EQ(w.edges.size(), 6u);
  EXPECT_EQ(w.faces.size(), 6u);
  EXPECT_TRUE(isRotationOf(w.neighbours, {1, 2, 3, 4, 5, 6}));
  // With no real end, only the direction is checked: the result must still enter or leave this
  // vertex.
  EXPECT_EQ(v->most_ccw_in_halfedge()->target(), v);
  EXPECT_EQ(v->most_ccw_out_halfedge()->source(), v);

  // Every vertex of a closed octahedron flagged by hand.
  Solid octa;
  meshtest::buildOctahedron(octa);
  for (AVL::TreeIterator<Vertex> it(octa.vertices); !it.end(); ++it) {
    // Flags stay set as the loop goes on, so later vertices are walked among neighbours that are
    // flagged as well.
    it.value()->boundary = true;
    const Walks o = walkAround(octa, it.value());
    EXPECT_EQ(o.out.size(), 4u);
    EXPECT_EQ(o.in.size(), 4u);
    EXPECT_EQ(o.edges.size(), 4u);
    EXPECT_EQ(o.faces.size(), 4u);
    EXPECT_EQ(std::set<int>(o.neighbours.begin(), o.neighbours.end()).size(), 4u);
  }
}

TEST(Navigation, VertexWithoutFacesYieldsNothing) {
  Solid mesh;
  Vertex* v = mesh.createVertex(1);
  // The flag is set on purpose: with no face there is no halfedge from which to look for a
  // boundary end.
  v->boundary = true;
  const Walks w = walkAround(mesh, v);
  EXPECT_TRUE(w.out.empty() && w.in.empty() && w.edges.empty() && w.faces.empty() &&
              w.neighbours.empty());
}

TEST(Navigation, EdgeAndFaceRelations) {
  Solid mesh;
  // Faces 1 and 2 share edge 1-3, while face 3 touches face 2 at vertex 4 alone. This gives the
  // queries both adjacent and unrelated elements.
  build(mesh, 6, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 4, 5, 6}});
  Edge* e13 = mesh.idEdge(1, 3);
  Edge* e12 = mesh.idEdge(1, 2);
  Edge* e56 = mesh.idEdge(5, 6);
  EXPECT_EQ(e13->other_vertex(mesh.idVertex(1))->id, 3);
  EXPECT_EQ(e13->other_vertex(mesh.idVertex(3))->id, 1);
  EXPECT_EQ(e13->other_vertex(mesh.idVertex(5)), nullptr);
  EXPECT_EQ(e13->conjunction(e12)->id, 1);
  EXPECT_EQ(e12->conjunction(e56), nullptr);
  // True when some face on the edge also holds the vertex: 4 comes from face 2 and 2 from face 1,
  // so both sides of the edge must be looked at.
  EXPECT_TRUE(e13->coface(mesh.idVertex(4)));
  EXPECT_TRUE(e13->coface(mesh.idVertex(2)));
  EXPECT_FALSE(e13->coface(mesh.idVertex(5)));
  EXPECT_TRUE(e13->coface(e12));
  EXPECT_FALSE(e12->coface(e56));
  Vertex *a = nullptr, *b = nullptr;
  e13->get_vertices(a, b);
  EXPECT_EQ(a->id, 1);
  EXPECT_EQ(b->id, 3);
  Face* f = mesh.idFace(2);
  EXPECT_TRUE(f->include_edge(e13));
  EXPECT_FALSE(f->include_edge(e12));
  EXPECT_TRUE(f->include_vertex(mesh.idVertex(4)));
  EXPECT_FALSE(f->include_vertex(mesh.idVertex(2)));
  std::ostringstream os;
  os << *mesh.idVertex(4);
  EXPECT_EQ(os.str(), "Vertex 4\n");
}

TEST(Navigation, EveryVertexOfATorusSeesSixNeighbours) {
  Solid mesh;
  meshtest::buildTorus(mesh, 12, 9);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Walks w = walkAround(mesh, it.value());
    EXPECT_EQ(w.neighbours.size(), 6u);
    // With 12 and 9 vertices round the two directions, neighbours on opposite sides are different
    // vertices, so six distinct ids are expected. With only two in a direction they would
    // coincide.
    EXPECT_EQ(std::set<int>(w.neighbours.begin(), w.neighbours.end()).size(), 6u);
    for (Face* f : w.faces) EXPECT_TRUE(f->include_vertex(it.value()));
  }
}

}  // namespace

}  // namespace navigationTest
