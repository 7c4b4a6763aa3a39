/*
 * Checks point location, "pd" interpolation and segment cutting by pointlocator_2d on small meshes
 * whose answers can be worked out by hand. Most tests lay out the same grid, whose vertex strings
 * carry a linear field, so a sample at any point has a closed form. Each test builds its own mesh
 * before handing the locator a pointer to it. Vertices that addvertex inserts are therefore read
 * back from the mesh itself, and the mesh is declared first so that it outlives the locator.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "LandmarkFixtures.h"
#include "meshproc/pointlocator_2d.h"

namespace pointLocatorTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// The 3 x 3 unit grid: faces 1 (1,2,5), 2 (1,5,4), 3 (2,3,6), 4 (2,6,5),
// 5 (4,5,8), 6 (4,8,7), 7 (5,6,9), 8 (5,9,8); each vertex's "pd" is the
// linear field (x + 1, 2 y, 0.5).
void buildPdGrid(Solid& mesh) {
  buildGrid(mesh, 3, 3);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    char s[64];
    // The grid coordinates are small whole numbers, so %g loses no digits: vertex 6 at (2, 1) gets
    // "pd=(3 2 0.5)".
    std::snprintf(s, sizeof s, "pd=(%g %g 0.5)", v->point.x + 1, 2 * v->point.y);
    v->string = s;
  }
}

}  // namespace

TEST(PointLocator, FindsTheFirstFaceHoldingThePointInsideOrOnItsEdges) {
  struct Case {
    const char* name;
    double p[3];
    int face;  // -7: none (the caller's value stays)
  };
  // Where several faces hold the point, the lowest id wins: vertex 5 belongs to six faces and
  // yields 1, vertex 9 to faces 7 and 8 and yields 7. The two border cases bracket the tolerance,
  // as 1e-12 outside still counts and 1e-6 does not. Height is ignored, so z = 5 still finds face
  // 1.
  const Case cases[] = {
      {"inside below the diagonal", {0.7, 0.2, 0}, 1},
      {"inside above the diagonal", {0.2, 0.7, 0}, 2},
      {"inside, off the plane", {0.7, 0.2, 5}, 1},
      {"on the diagonal shared by faces 1 and 2", {0.5, 0.5, 0}, 1},
      {"on edge 2-5 shared by faces 1 and 4", {1, 0.5, 0}, 1},
      {"on vertex 5", {1, 1, 0}, 1},
      {"on vertex 9", {2, 2, 0}, 7},
      {"a rounding error outside the border", {0.5, -1e-12, 0}, 1},
      {"just outside the border", {0.5, -1e-6, 0}, -7},
      // On the lines of the edges 1-2-3 and 6-9, beyond the mesh.
      {"on an edge's line, outside", {3, 0, 0}, -7},
      {"on another edge's line, outside", {2, 2.5, 0}, -7},
  };
  Solid mesh;
  buildPdGrid(mesh);
  pointlocator_2d locator(&mesh);
  for (const Case& c : cases) {
    int face = -7;
    locator.pointlocator(c.p, face);
    EXPECT_EQ(c.face, face) << c.name;
  }
}

TEST(PointLocator, SamplesALinearFieldExactly) {
  Solid mesh;
  buildPdGrid(mesh);
  // Only faces 7 and 8 use vertex 9, and none of the points in the loop below falls in them, so
  // the linear field still holds there.
  mesh.idVertex(9)->string = "rgb=(1 1 1)";  // no pd: (0, 0, 0)
  {
    // The inner block destroys the locator before hasTraits looks at the mesh, so the check also
    // covers what its destructor leaves behind.
    pointlocator_2d locator(&mesh);
    const Point points[] = {{0.7, 0.2, 0}, {0.25, 0.75, 0}, {1.5, 0.5, 0}, {1, 1, 0}, {0, 0, 0}};
    for (const Point& p : points) {
      const Point d = locator.pdsample(p);
      EXPECT_NEAR(p.x + 1, d.x, 1e-12);
      EXPECT_NEAR(2 * p.y, d.y, 1e-12);
      EXPECT_NEAR(0.5, d.z, 1e-12);
    }
    // Face 7 (5, 6, 9) at vertex 9: its pd, which is missing.
    const Point d9 = locator.pdsample(Point(2, 2, 0));
    // Exact equality demands that vertices 5 and 6, which do have a pd, contribute nothing at all
    // at vertex 9.
    EXPECT_EQ(0.0, d9.norm());
    EXPECT_THROW(locator.pdsample(Point(3, 0, 0)), std::domain_error);
  }
  EXPECT_FALSE(hasTraits(mesh));
}

TEST(PointLocator, SampleRefusesAFaceWithoutExtentInTheXYPlane) {
  Solid mesh;
  // The triangle stands in the xz plane and projects onto a segment of the x axis. The point is
  // still located on it, but a projected area of zero gives no interpolation weights.
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 2, 3}});
  pointlocator_2d locator(&mesh);
  int face = -1;
  const double p[3] = {0.2, 0, 0.2};
  locator.pointlocator(p, face);
  EXPECT_EQ(1, face);
  EXPECT_THROW(locator.pdsample(Point(0.2, 0, 0.2)), std::domain_error);
}

TEST(PointLocator, CutEdgeTestsTheFirstEdgeOnly) {
  // Face 2's first edge runs from vertex 1 (0, 0) to vertex 5 (1, 1).
  Solid mesh;
  buildPdGrid(mesh);
  pointlocator_2d locator(&mesh);
  struct Case {
    const char* name;
    double p[3], q[3];
    double tmin;
    int result;
    double t, s;
  };
  // Here t runs along p to q and s along the edge from vertex 1 to 5; a result of 0 means a cut.
  // The bound tmin is exclusive, while both ends of the edge count. In "short of the edge" the
  // lines meet at (0.5, 0.5), which is t = 2 for a segment 0.25 long, so it is refused.
  const Case cases[] = {
      {"crosses half way", {0, 0.5, 0}, {1, 0.5, 0}, 0.0, 0, 0.5, 0.5},
      {"at the lower bound", {0, 0.5, 0}, {1, 0.5, 0}, 0.5, 1, 0.5, 0.5},
      {"at the edge's first end", {-0.5, 0.5, 0}, {0.5, -0.5, 0}, 0.0, 0, 0.5, 0.0},
      {"at the edge's second end", {0.5, 1.5, 0}, {1.5, 0.5, 0}, 0.0, 0, 0.5, 1.0},
      {"short of the edge", {0, 0.5, 0}, {0.25, 0.5, 0}, 0.0, 1, 2.0, 0.5},
      {"beyond the edge's end", {0, 2.5, 0}, {1, 2.5, 0}, 0.0, 1, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    double t = -1, s = -1, x = -1, y = -1;
    int ia = -1, ib = -1;
    EXPECT_EQ(c.result, locator.cutedge(c.p, c.q, 2, t, s, c.tmin, x, y, ia, ib)) << c.name;
    EXPECT_DOUBLE_EQ(c.t, t) << c.name;
    EXPECT_DOUBLE_EQ(c.s, s) << c.name;
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(c.p[0] + c.t * (c.q[0] - c.p[0]), x) << c.name;
      EXPECT_DOUBLE_EQ(c.p[1] + c.t * (c.q[1] - c.p[1]), y) << c.name;
      EXPECT_EQ(1, ia);
      EXPECT_EQ(5, ib);
    } else {
      // A refused cut still reports t and s, but leaves the edge's vertex ids alone.
      EXPECT_EQ(-1, ia) << c.name;
    }
  }
  // Parallel: nothing is set.
  double t = -1, s = -1, x = -1, y = -1;
  int ia = -1, ib = -1;
  const double p[3] = {0, 0.5, 0}, q[3] = {1, 1.5, 0};
  EXPECT_EQ(1, locator.cutedge(p, q, 2, t, s, 0.0, x, y, ia, ib));
  EXPECT_EQ(-1, t);
  EXPECT_EQ(-1, s);
}

TEST(PointLocator, AddVertexPutsAVertexOnEveryCrossedEdge) {
  // From face 2 to face 3 along y = 0.5: across the diagonal 1-5, the edge
  // 2-5 and the diagonal 2-6. Face 1 is left through its second edge, not
  // its first.
  Solid mesh;
  buildPdGrid(mesh);
  pointlocator_2d locator(&mesh);
  const double p[3] = {0.1, 0.5, 0}, q[3] = {1.9, 0.5, 0};
  locator.addvertex(p, q);
  ASSERT_EQ(12, mesh.numVertices());
  const Point expected[3] = {{0.5, 0.5, 0}, {1, 0.5, 0}, {1.5, 0.5, 0}};
  // New ids continue after the grid's 9 in the order the path meets the edges, so 10, 11 and 12
  // lie at x = 0.5, 1 and 1.5.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(0.0, (mesh.idVertex(10 + k)->point - expected[k]).norm(), 1e-12) << k;
  // Each crossed edge is split at its new vertex, so its old ends are no longer joined directly.
  EXPECT_EQ(nullptr, mesh.idEdge(1, 5));
  EXPECT_EQ(nullptr, mesh.idEdge(2, 5));
  EXPECT_EQ(nullptr, mesh.idEdge(2, 6));
  // The new vertices follow one another along the segment.
  EXPECT_NE(nullptr, mesh.idEdge(10, 11));
  EXPECT_NE(nullptr, mesh.idEdge(11, 12));
}

TEST(PointLocator, AddVertexChangesNothingWithinOneFaceOrWhenThePathLeavesTheMesh) {
  {
    Solid mesh;
    buildPdGrid(mesh);
    pointlocator_2d locator(&mesh);
    // Both ends lie in face 1, so no edge is crossed.
    const double p[3] = {0.6, 0.1, 0}, q[3] = {0.9, 0.3, 0};
    locator.addvertex(p, q);
    EXPECT_EQ(9, mesh.numVertices());
    const double out[3] = {2.5, 0.5, 0};
    EXPECT_THROW(locator.addvertex(p, out), std::domain_error);
    EXPECT_EQ(9, mesh.numVertices());
  }
  {
    // An L: the upper right cell is missing, and the segment from the upper
    // left cell to the lower right one passes over it.
    Solid mesh;
    buildMesh(
        mesh,
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 2, 0}, {1, 2, 0}},
        {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}, {4, 5, 8}, {4, 8, 7}});
    pointlocator_2d locator(&mesh);
    const double p[3] = {0.5, 1.8, 0}, q[3] = {1.8, 0.5, 0};
    EXPECT_THROW(locator.addvertex(p, q), std::domain_error);
    // Both ends lie on the mesh, and the path crosses diagonal 4-8 at (0.65, 1.65) before leaving
    // through edge 5-8 at (1, 1.3). The count of 8 shows that this earlier crossing leaves no
    // vertex behind when the call throws.
    EXPECT_EQ(8, mesh.numVertices());
    EXPECT_EQ(6, mesh.numFaces());
  }
}

}  // namespace pointLocatorTest
