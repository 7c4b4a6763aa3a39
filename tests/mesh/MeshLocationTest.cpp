/*
 * Checks how Solid::apply_coords turns four packed numbers into a point and, if a pointer is
 * given, the id of the nearest corner. The first number picks the kind: 1 is a vertex by id, 2 an
 * edge by its two end ids and a fraction, 3 a face by id and two coordinates. The fixture builds a
 * fresh mesh for each test, so moving the vertices in one does not disturb another. The last test
 * covers input that ends the process.
 */
#include <gtest/gtest.h>

#include "GeometryFixtures.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace meshLocationTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

// Vertices 3 and 8 joined by an edge; face 5 with c0 = (0,0,0) (vertex 3),
// c1 = (1,0,0) (vertex 8), c2 = (0,1,0) (vertex 7); vertex 9 lies on a second face.
class MeshLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      int id;
      Point p;
    } vertices[] = {{3, {0, 0, 0}}, {7, {0, 1, 0}}, {8, {1, 0, 0}}, {9, {1, 1, 2}}};
    for (const auto& v : vertices) mesh.createVertex(v.id)->point = v.p;
    // Face coordinates start at the last id given here: the cases below expect (0, 0) at vertex 3,
    // (1, 0) at 8 and (0, 1) at 7.
    int f5[3] = {8, 7, 3};
    int f6[3] = {8, 9, 7};
    mesh.createFace(f5, 5);
    mesh.createFace(f6, 6);
    mesh.labelBoundaryEdges();
    mesh.reset_id2s();
  }
  Solid mesh;
};

TEST_F(MeshLocation, VertexLocation) {
  int nearest = -1;
  expectNear(mesh.apply_coords(Vector4(1, 7, 0, 0), &nearest), Point(0, 1, 0));
  EXPECT_EQ(nearest, 7);
  expectNear(mesh.apply_coords(Vector4(1, 9, 0, 0), nullptr), Point(1, 1, 2));
  // The type and ids are rounded: 1.4 is type 1, 6.6 is vertex 7.
  expectNear(mesh.apply_coords(Vector4(1.4f, 6.6f, 0, 0), &nearest), Point(0, 1, 0));
  EXPECT_EQ(nearest, 7);
}

// The fraction runs from the first id to the second, so 0.75 along 8, 3 is x = 1 - 0.75 = 0.25. It
// is not clamped: 1.5 along 8, 9 gives (1,0,0) + 1.5 * (0,1,2) = (1,1.5,3).
TEST_F(MeshLocation, EdgeLocationFollowsTheGivenOrder) {
  struct Case {
    Vector4 location;
    Point want;
    int nearest;
  };
  const Case cases[] = {
      {{2, 3, 8, 0.25f}, {0.25, 0, 0}, 3},
      {{2, 3, 8, 0.75f}, {0.75, 0, 0}, 8},
      {{2, 8, 3, 0.75f}, {0.25, 0, 0}, 3},
      {{2, 3, 8, 0.5f}, {0.5, 0, 0}, 8},  // the comparison is strict
      {{2, 8, 9, 1.5f}, {1, 1.5, 3}, 9},  // beyond the edge's end
  };
  for (const Case& c : cases) {
    int nearest = -1;
    expectNear(mesh.apply_coords(c.location, &nearest), c.want, 1e-7);
    EXPECT_EQ(nearest, c.nearest);
  }
}

TEST_F(MeshLocation, FaceLocationUsesEdgeBasisCoordinates) {
  struct Case {
    Vector4 location;
    Point want;
    int nearest;
  };
  const Case cases[] = {
      {{3, 5, 0, 0}, {0, 0, 0}, 3},
      {{3, 5, 1, 0}, {1, 0, 0}, 8},
      {{3, 5, 0, 1}, {0, 1, 0}, 7},
      {{3, 5, 1.0f / 3, 1.0f / 3}, {1.0 / 3, 1.0 / 3, 0}, 3},
      {{3, 5, 0.8f, 0.1f}, {0.8, 0.1, 0}, 8},
      {{2.5f, 5, 0.1f, 0.8f}, {0.1, 0.8, 0}, 7},  // 2.5 is read as type 3
      {{3, 5, 1, 2}, {1, 2, 0}, 7},               // outside the triangle
      {{3, 5, 2, 2}, {2, 2, 0}, 8},               // c1 and c2 equally near: the lower corner
  };
  for (const Case& c : cases) {
    int nearest = -1;
    // The inputs are floats and the wanted points doubles: 0.8f is already about 1.2e-8 away from
    // 0.8, so an exact comparison would fail.
    expectNear(mesh.apply_coords(c.location, &nearest), c.want, 1e-7);
    EXPECT_EQ(nearest, c.nearest);
  }
  // The centroid of face 6.
  const Point centroid = mesh.idFace(6)->barycenter();
  expectNear(mesh.apply_coords(Vector4(3, 6, 1.0f / 3, 1.0f / 3), nullptr), centroid, 1e-7);
}

// A location holds ids and fractions, not positions. Vertices 3 and 8 move to x = 1 and x = 3, so
// a quarter of the way is now 1 + 0.25 * 2 = 1.5.
TEST_F(MeshLocation, FollowsTheMeshAfterItMoves) {
  const Vector4 onEdge(2, 3, 8, 0.25f), inFace(3, 6, 0.5f, 0.25f);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point * 2 + Point(1, 0, 0);
  expectNear(mesh.apply_coords(onEdge, nullptr), Point(1.5, 0, 0), 1e-7);
  Face* f = mesh.idFace(6);
  const double st[2] = {0.5, 0.25};
  expectNear(mesh.apply_coords(inFace, nullptr), f->apply_coords(st), 1e-7);
}

// Ids are rounded before the zero check, so 0.4 is reported as id 0. Vertices 3 and 9 both exist
// but share no edge, which gives the same kind of message as the absent vertex 4.
TEST_F(MeshLocation, InvalidLocationsEndTheRun) {
  struct Case {
    Vector4 location;
    const char* message;
  };
  const Case cases[] = {
      {{4, 1, 1, 1}, "in Solid:: apply_coords unknown projection type 4\n"},
      {{0, 3, 0, 0}, "in Solid:: apply_coords unknown projection type 0\n"},
      {{-1.2f, 3, 0, 0}, "in Solid:: apply_coords unknown projection type -1\n"},
      {{1, 0, 0, 0}, "in Solid:: apply_coords vertex id = 0, impossible\n"},
      {{1, 0.4f, 0, 0}, "in Solid:: apply_coords vertex id = 0, impossible\n"},
      {{1, 4, 0, 0}, "bad vertex 4\n"},
      {{2, 0, 8, 0.5f}, "in Solid:: apply_coords edge id = 0, impossible\n"},
      {{2, 3, 0, 0.5f}, "in Solid:: apply_coords edge id = 0, impossible\n"},
      {{2, 3, 9, 0.5f}, "bad edge 3 9\n"},
      {{2, 3, 4, 0.5f}, "bad edge 3 4\n"},
      {{3, 0, 0.5f, 0.5f}, "in Solid:: apply_coords face id = 0, impossible\n"},
      {{3, 7, 0.5f, 0.5f}, "bad face 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    int nearest = -1;
    EXPECT_EXIT_PRINTING(mesh.apply_coords(c.location, &nearest), 1, c.message);
  }
}

}  // namespace

}  // namespace meshLocationTest
