#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "MeshprocFixtures.h"
#include "mesh/MeshCheck.h"
#include "meshproc/Configure.h"

namespace configureTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// A band of two rows, top t0..t3 (ids 1..4) over bottom b0..b3 (ids 5..8);
// square k is split by the diagonal t_k - b_{k+1}. Every vertex is on the
// boundary.
void buildStrip(Solid& mesh) {
  std::vector<Point> points;
  for (int k = 0; k < 4; ++k) points.emplace_back(k, 1.0, 0.1 * k);
  for (int k = 0; k < 4; ++k) points.emplace_back(k, 0.0, -0.1 * k);
  std::vector<Tri> tris;
  for (int k = 0; k < 3; ++k) {
    const int t = k + 1, t1 = k + 2, b = k + 5, b1 = k + 6;
    tris.push_back({t, b, b1});
    tris.push_back({t, b1, t1});
  }
  buildMesh(mesh, points, tris);
}

// Two poles 1 (top) and 5 (bottom) over the equator 2, 3, 4.
void buildBipyramid(Solid& mesh) {
  buildMesh(mesh, {{0, 0, 1}, {1, 0, 0}, {-0.5, 0.8, 0}, {-0.5, -0.8, 0}, {0, 0, -1}},
            {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {5, 3, 2}, {5, 4, 3}, {5, 2, 4}});
}

struct Geometry {
  std::map<int, Point> points;
  std::map<int, Tri> faces;
};

Geometry geometry(const Solid& mesh) {
  Geometry g;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    g.points[it.value()->id] = it.value()->point;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    Tri t = {h->target()->id, h->next()->target()->id, h->next()->next()->target()->id};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    g.faces[it.value()->id] = t;
  }
  return g;
}

bool samePoints(const Geometry& a, const Geometry& b) {
  if (a.points.size() != b.points.size()) return false;
  for (const auto& [id, p] : a.points) {
    auto it = b.points.find(id);
    if (it == b.points.end() || it->second.x != p.x || it->second.y != p.y || it->second.z != p.z)
      return false;
  }
  return true;
}

}  // namespace

TEST(Configure, LinkConditionAndRefusals) {
  struct Case {
    const char* what;
    void (*build)(Solid&);
    int from, to;
    bool expected;
  };
  const Case cases[] = {
      // The corner b0 (5) lies in face (1, 5, 6) only.
      {"opposite vertex in the edge's face only", buildStrip, 6, 1, false},
      {"interior edge joining two boundary vertices", buildStrip, 2, 6, false},
      {"ends sharing a third neighbour", buildBipyramid, 2, 3, false},
      // The opposite vertices would be left with two faces back to back.
      {"edge of a tetrahedron", [](Solid& m) { buildTetrahedron(m); }, 1, 2, false},
      {"boundary edge of boundary vertices", buildStrip, 3, 2, true},
      {"boundary edge whose face has a boundary side at R", buildStrip, 5, 6, true},
      {"boundary edge whose face has a boundary side at K", buildStrip, 1, 5, true},
  };
  for (const Case& c : cases) {
    Solid mesh;
    c.build(mesh);
    HalfEdge* h = mesh.idHalfedge(c.from, c.to);
    ASSERT_NE(h, nullptr) << c.what;
    Configure conf(&mesh, h);
    EXPECT_EQ(c.expected, conf.collaspable()) << c.what;
  }
}

TEST(Configure, BoundaryCollapsesSplitBackExactly) {
  // Halfedges R -> K on the strip's boundary, including the two where a side
  // of the collapsed face is itself a boundary edge.
  const std::pair<int, int> halfedges[] = {{3, 2}, {5, 6}, {1, 5}, {6, 7}};
  for (const auto& [from, to] : halfedges) {
    Solid mesh;
    buildStrip(mesh);
    const Geometry before = geometry(mesh);
    Configure conf(&mesh, mesh.idHalfedge(from, to));
    ASSERT_TRUE(conf.collaspable()) << from << "->" << to;
    conf.m_position = Point(0.25, 0.5, 0.75);
    EdgeCollapseRecord record;
    conf.convert(&record);
    EXPECT_EQ(0u, record.right_id);
    EXPECT_EQ(0u, record.twin_face_id);
    conf.m_keep->point = conf.m_position;
    conf.edgeCollapse();
    std::string report;
    EXPECT_TRUE(meshIsSound(mesh, &report)) << from << "->" << to << "\n" << report;
    EXPECT_EQ(5, mesh.numFaces());
    EXPECT_EQ(nullptr, mesh.idVertex(from));
    EXPECT_EQ(0.75, mesh.idVertex(to)->point.z);

    Configure split(&mesh);
    EXPECT_TRUE(split.vertexSplit(&record));
    EXPECT_TRUE(meshIsSound(mesh, &report)) << from << "->" << to << "\n" << report;
    const Geometry after = geometry(mesh);
    EXPECT_TRUE(samePoints(before, after)) << from << "->" << to;
    EXPECT_EQ(before.faces, after.faces) << from << "->" << to;
  }
}

TEST(Configure, InteriorCollapseSplitsBack) {
  Solid mesh;
  buildSphere(mesh, 2, 1.0, 0.0, 0.01);
  const Geometry before = geometry(mesh);
  Configure conf(&mesh, mesh.edges.first()->halfedge(0));
  ASSERT_TRUE(conf.collaspable());
  EdgeCollapseRecord record;
  conf.convert(&record);
  EXPECT_NE(0u, record.right_id);
  conf.edgeCollapse();
  std::string report;
  EXPECT_TRUE(meshIsSound(mesh, &report)) << report;
  EXPECT_EQ(126, mesh.numFaces());
  EXPECT_FALSE(mesh.idVertex(static_cast<int>(record.kept_id))->boundary);
  Configure split(&mesh);
  split.vertexSplit(&record);
  EXPECT_TRUE(meshIsSound(mesh, &report)) << report;
  const Geometry after = geometry(mesh);
  EXPECT_TRUE(samePoints(before, after));
  EXPECT_EQ(before.faces, after.faces);
}

// The link test refuses these, but the collapse itself still has to leave a
// sound mesh: the opposite vertex that lay in the collapsed face only goes,
// and with it both of its edges.
TEST(Configure, CollapseDropsAnOppositeVertexLeftWithoutFaces) {
  // Halfedge 6 -> 1 has the corner 5 on its left, 1 -> 6 on its right.
  const std::pair<int, int> halfedges[] = {{6, 1}, {1, 6}};
  for (const auto& [from, to] : halfedges) {
    Solid mesh;
    buildStrip(mesh);
    Configure conf(&mesh, mesh.idHalfedge(from, to));
    EXPECT_FALSE(conf.collaspable());
    conf.edgeCollapse();
    std::string report;
    EXPECT_TRUE(meshIsSound(mesh, &report)) << from << "->" << to << "\n" << report;
    EXPECT_EQ(4, mesh.numFaces());
    EXPECT_EQ(nullptr, mesh.idVertex(5));
    EXPECT_EQ(nullptr, mesh.idEdge(1, 5));
    EXPECT_EQ(nullptr, mesh.idEdge(5, 6));
  }
}

TEST(Configure, SplitOfAMissingEdgeThrows) {
  Solid mesh;
  buildStrip(mesh);
  EdgeCollapseRecord record;
  record.kept_id = 1;
  record.left_id = 8;  // 1 and 8 share no edge
  record.removed_id = 20;
  Configure split(&mesh);
  EXPECT_THROW(split.boundaryVertexSplit(&record), TopologyException);
  EXPECT_EQ(nullptr, mesh.idVertex(20));
}

}  // namespace configureTest
