#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../spheremap/SphereFixtures.h"
#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "core/Vector4.h"
#include "mesh/Elements.h"
#include "mesh/Solid.h"

namespace pointProjectionTest {

using namespace Tessary;
using meshtest::buildGrid;
using meshtest::expectSound;

namespace {

struct Expect {
  int type;
  int a, b;
};

void expectLocation(const Vector4& got, const Expect& want) {
  EXPECT_EQ(got[0], static_cast<float>(want.type));
  EXPECT_EQ(got[1], static_cast<float>(want.a));
  if (want.type == 2) {
    EXPECT_EQ(got[2], static_cast<float>(want.b));
  }
  if (want.type == 1) {
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(got[3], 0.0f);
  }
}

TEST(ProjectPoint, VertexFaceAndEdgeAnswers) {
  Solid mesh;
  buildGrid(mesh, 3);  // vertices 1..16, (j, i) at id 4 i + j + 1
  // At a vertex.
  expectLocation(mesh.project_point(Point(1, 1, 0), false), {1, 6, 0});
  // Above a face, away from its edges and from the nearest vertex: face 10
  // is (6, 11, 10) = (1,1)-(2,2)-(1,2).
  {
    const Vector4 loc = mesh.project_point(Point(1.3, 1.7, 0.05), false);
    expectLocation(loc, {3, 10, 0});
    Face* f = mesh.idFace(10);
    const double st[2] = {loc[2], loc[3]};
    const Point foot = f->apply_coords(st);
    EXPECT_NEAR(foot.x, 1.3, 1e-6);
    EXPECT_NEAR(foot.y, 1.7, 1e-6);
    EXPECT_NEAR(foot.z, 0.0, 1e-12);
  }
  // Foot within a tenth of an edge of the nearest vertex.
  expectLocation(mesh.project_point(Point(1.05, 1.03, -0.2), false), {1, 6, 0});
  // Beside the mesh's edge (3, 4) (from (2, 0) to (3, 0)), below y = 0: no
  // face is crossed; the foot lies inside the edge.
  {
    const Vector4 loc = mesh.project_point(Point(2.7, -0.2, 0.0), false);
    expectLocation(loc, {2, 3, 4});
    EXPECT_NEAR(loc[3], 0.7, 1e-6);
  }
  EXPECT_EQ(mesh.numVertices(), 16);
  EXPECT_EQ(mesh.numFaces(), 18);
}

// Only the fan of the nearest vertex is searched: a vertex hanging above the
// surface wins even though the point's foot lies in a face below.
TEST(ProjectPoint, OnlyTheNearestFanIsSearched) {
  Solid mesh;
  mesh.createVertex(1)->point = Point(0, 0, 0);
  mesh.createVertex(2)->point = Point(10, 0, 0);
  mesh.createVertex(3)->point = Point(0, 10, 0);
  mesh.createVertex(4)->point = Point(4, 4, 3);
  mesh.createVertex(5)->point = Point(3, 4, 3);
  mesh.createVertex(6)->point = Point(4, 3, 3);
  int below[3] = {1, 2, 3};
  int above[3] = {4, 5, 6};
  mesh.createFace(below, 1);
  mesh.createFace(above, 2);
  mesh.labelBoundaryEdges();
  expectLocation(mesh.project_point(Point(4.5, 4.5, 0.01), false), {1, 4, 0});
}

TEST(ProjectPoint, InsertionAddsExactlyOneVertex) {
  struct Case {
    const char* name;
    Point p;
    int type;
    Point placed;  // where the new vertex goes
  };
  const Case cases[] = {
      {"face", Point(1.3, 1.7, 0.05), 3, Point(1.3, 1.7, 0)},
      {"edge", Point(2.7, -0.2, 0.0), 2, Point(2.7, 0, 0)},
      // Vertex 6 by the near-vertex snap: the split edge is that of 6's stored
      // halfedge, and the vertex goes a tenth of the way to its far end.
      {"vertex", Point(1.05, 1.03, -0.2), 1, Point()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    buildGrid(mesh, 3);
    Point expected = c.placed;
    if (c.type == 1) {
      Vertex* v = mesh.idVertex(6);
      const Point q(1.05, 1.03, 0);  // the hit point: the foot on z = 0
      const Point far = v->halfedge()->edge()->other_vertex(v)->point;
      expected = q + (far - q) * 0.1;
    }
    const Vector4 loc = mesh.project_point(c.p, true);
    EXPECT_EQ(loc[0], static_cast<float>(c.type));
    EXPECT_EQ(mesh.numVertices(), 17);
    Vertex* added = mesh.idVertex(17);
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->point.x, expected.x, 1e-9);
    EXPECT_NEAR(added->point.y, expected.y, 1e-9);
    EXPECT_NEAR(added->point.z, expected.z, 1e-9);
    if (c.type == 3) {
      EXPECT_EQ(mesh.idFace(10), nullptr);
      EXPECT_EQ(mesh.numFaces(), 20);
    }
    expectSound(mesh);
  }
}

// A point on an edge is located on that edge: the same place comes back, and
// a point moved off it by rounding (into a face, off the surface) comes back
// within that move, whichever element answers.
TEST(ProjectPoint, APointOnAnEdgeIsLocatedWhereItIs) {
  struct Case {
    const char* name;
    Point p;
    Expect want;  // for the point itself
    double t;     // its edge parameter, from the smaller id
  };
  // Grid ids: (x, y) at 4 y + x + 1; the diagonals run from (i, j) to (i + 1, j + 1).
  const Case cases[] = {
      {"on an edge, halfway", Point(1.5, 1, 0), {2, 6, 7}, 0.5},
      {"on an edge, off centre", Point(1.3, 1, 0), {2, 6, 7}, 0.3},
      {"on an edge, nearer its far end", Point(1, 1.7, 0), {2, 6, 10}, 0.7},
      {"on a diagonal", Point(1.5, 1.5, 0), {2, 6, 11}, 0.5},
      {"on a diagonal, off centre", Point(1.35, 1.35, 0), {2, 6, 11}, 0.35},
      {"at a vertex", Point(1, 1, 0), {1, 6, 0}, 0.0},
      {"inside a face", Point(1.3, 1.7, 0), {3, 10, 0}, 0.0},
  };
  const double step = 1e-7;
  const Point moves[] = {Point(0, step, 0), Point(0, -step, 0), Point(step, 0, 0),
                         Point(0, 0, step), Point(step, -step, 0) / std::sqrt(2.0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    buildGrid(mesh, 3);
    const Vector4 loc = mesh.project_point(c.p, false);
    expectLocation(loc, c.want);
    if (c.want.type == 2) {
      EXPECT_NEAR(loc[3], c.t, 1e-7);
    }
    const Point at = mesh.apply_coords(loc, nullptr);
    EXPECT_LT((at - c.p).norm(), 1e-7);
    for (const Point& move : moves) {
      const Point moved = c.p + move;
      const Point got = mesh.apply_coords(mesh.project_point(moved, false), nullptr);
      // The foot of the moved point lies within the move of the point.
      EXPECT_LT((got - at).norm(), 3 * step) << moved.x << " " << moved.y << " " << moved.z;
    }
    EXPECT_EQ(mesh.numVertices(), 16);
  }
}

// Inserted, a point on an edge splits that edge where the point is.
TEST(ProjectPoint, APointOnAnEdgeIsInsertedWhereItIs) {
  const Point points[] = {Point(1.5, 1, 0), Point(1.35, 1.35, 0), Point(1, 1.7, 0)};
  for (const Point& p : points) {
    SCOPED_TRACE(p.x + 10 * p.y);
    Solid mesh;
    buildGrid(mesh, 3);
    const Vector4 loc = mesh.project_point(p, true);
    EXPECT_EQ(loc[0], 2.0f);
    ASSERT_EQ(mesh.numVertices(), 17);
    const Vertex* added = mesh.idVertex(17);
    ASSERT_NE(added, nullptr);
    EXPECT_LT((added->point - p).norm(), 1e-12);
    // An interior edge split: its two faces become four.
    EXPECT_EQ(mesh.numFaces(), 20);
    EXPECT_EQ(mesh.idEdge(static_cast<int>(loc[1]), static_cast<int>(loc[2])), nullptr);
    expectSound(mesh);
  }
}

// On a mesh of float positions the exact on-edge test holds at some edge
// points and not at others: every edge point comes back where it is.
TEST(ProjectPoint, EdgePointsOfAnIcosphereComeBackWhereTheyAre) {
  const std::unique_ptr<Solid> mesh = spheremapTest::icosphere(3);
  std::vector<Point> points;
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it) {
    const Point a = it.value()->project_segment(0.0);
    const Point b = it.value()->project_segment(1.0);
    for (const double t : {0.3, 0.5, 0.7}) points.push_back(a + (b - a) * t);
  }
  ASSERT_EQ(points.size(), 3u * 1920u);
  double worst = 0.0;
  for (const Point& p : points) {
    const Point got = mesh->apply_coords(mesh->project_point(p, false), nullptr);
    worst = std::max(worst, (got - p).norm());
  }
  // The edges are about 0.1 long; float parameters round at 1e-8 of that.
  EXPECT_LT(worst, 1e-6);
}

// A vertex at NaN (the first in id order here) is never the nearest one:
// the point still finds its face and its vertex.
TEST(ProjectPoint, VertexAtNaNIsNeverTheNearest) {
  Solid mesh;
  buildGrid(mesh, 3);
  mesh.idVertex(1)->point = Point(NAN, 0, 0);
  expectLocation(mesh.project_point(Point(1, 1, 0), false), {1, 6, 0});
  expectLocation(mesh.project_point(Point(1.3, 1.7, 0.05), false), {3, 10, 0});
}

TEST(ProjectPoint, EmptyMeshIsRefused) {
  Solid mesh;
  EXPECT_THROW(mesh.project_point(Point(0, 0, 0), false), std::domain_error);
}

}  // namespace

}  // namespace pointProjectionTest
