#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "GeometryFixtures.h"
#include "mesh/FaceNormalTrait.h"
#include "mesh/Solid.h"

namespace normalsTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

int faceNormalTraitCount(const Face* f) {
  int n = 0;
  for (Trait* t = f->trait(); t; t = t->next)
    if (dynamic_cast<FaceNormalTrait*>(t)) ++n;
  return n;
}

TEST(Normals, SingleTriangleEitherWay) {
  struct Case {
    std::array<int, 3> corners;
    Point want;
  };
  const Case cases[] = {{{1, 2, 3}, {0, 0, 1}}, {{1, 3, 2}, {0, 0, -1}}};
  for (const Case& c : cases) {
    Solid mesh;
    buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {c.corners});
    mesh.UpdateNormals();
    expectNear(trait<FaceNormalTrait>(mesh.idFace(1)).m_normal, c.want);
    for (int id = 1; id <= 3; ++id) expectNear(mesh.idVertex(id)->normal, c.want);
  }
}

TEST(Normals, ZeroAreaFaceLendsNoDirection) {
  // Collinear corners, and all corners at one point: the face has no normal
  // and gives its vertices none.
  struct Case {
    std::vector<Point> corners;
  };
  const Case flat[] = {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}};
  for (const Case& c : flat) {
    Solid mesh;
    buildMesh(mesh, c.corners, {{1, 2, 3}});
    mesh.UpdateNormals();
    expectNear(trait<FaceNormalTrait>(mesh.idFace(1)).m_normal, Point(0, 0, 0));
    for (int id = 1; id <= 3; ++id) expectNear(mesh.idVertex(id)->normal, Point(0, 0, 0));
  }

  // A flat face beside a true one, at any size: the vertices they share keep
  // the true face's normal, however short the flat face's edges.
  for (double s : {1.0, 1e-3, 1e3}) {
    Solid mesh;
    buildMesh(mesh, {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {-1e-4 * s, 0, 0}}, {{1, 2, 3}, {2, 1, 4}});
    mesh.UpdateNormals();
    expectNear(trait<FaceNormalTrait>(mesh.idFace(1)).m_normal, Point(0, 0, 1), 1e-12);
    expectNear(trait<FaceNormalTrait>(mesh.idFace(2)).m_normal, Point(0, 0, 0));
    for (int id : {1, 2, 3}) expectNear(mesh.idVertex(id)->normal, Point(0, 0, 1), 1e-12);
    expectNear(mesh.idVertex(4)->normal, Point(0, 0, 0));
  }
}

TEST(Normals, TheSameInAnyUnit) {
  // The corners of CornersWeighByTheirEdgeLengths, in millimetres, metres
  // and micrometres: the weights scale alike, so the normals stay.
  for (double s : {1e-3, 1.0, 1e3}) {
    Solid mesh;
    buildMesh(mesh, {{0, 0, 0}, {s, 0, 0}, {0, 2 * s, 0}, {0, 0, 3 * s}}, {{1, 2, 3}, {1, 4, 2}});
    mesh.UpdateNormals();
    const Point sum = Point(0, 0, 1) * (1.0 / (1 * 2)) + Point(0, 1, 0) * (1.0 / (3 * 1));
    expectNear(mesh.idVertex(1)->normal, sum / sum.norm(), 1e-12);
    expectNear(mesh.idVertex(3)->normal, Point(0, 0, 1), 1e-12);
    expectNear(trait<FaceNormalTrait>(mesh.idFace(2)).m_normal, Point(0, 1, 0), 1e-12);
  }
}

TEST(Normals, ClosedConvexMeshesPointOutward) {
  Solid cube, octahedron, box;
  geomtest::buildCube(cube, Point(3, -2, 5));
  geomtest::buildOctahedron(octahedron);
  geomtest::buildBox(box, Point(6, 4, 2), Point(1, 1, 1));
  struct Case {
    Solid* mesh;
    Point centre;
  };
  const Case cases[] = {{&cube, {3, -2, 5}}, {&octahedron, {0, 0, 0}}, {&box, {1, 1, 1}}};
  for (const Case& c : cases) {
    c.mesh->UpdateNormals();
    for (AVL::TreeIterator<Face> it(c.mesh->faces); !it.end(); ++it) {
      const Point n = trait<FaceNormalTrait>(it.value()).m_normal;
      EXPECT_NEAR(n.norm(), 1, 1e-12);
      EXPECT_GT(n * (it.value()->barycenter() - c.centre), 0);
      expectNear(n, it.value()->norm(), 1e-12);
    }
    for (AVL::TreeIterator<Vertex> it(c.mesh->vertices); !it.end(); ++it) {
      const Vertex* v = it.value();
      EXPECT_NEAR(v->normal.norm(), 1, 1e-12);
      EXPECT_GT(v->normal * (v->point - c.centre), 0) << "vertex " << v->id;
    }
  }
  // By symmetry the octahedron's vertex normals are its unit positions.
  for (AVL::TreeIterator<Vertex> it(octahedron.vertices); !it.end(); ++it)
    expectNear(it.value()->normal, it.value()->point, 1e-12);
}

TEST(Normals, CornersWeighByTheirEdgeLengths) {
  // Vertex 1 at the origin on two faces: (1, 2, 3) in z = 0 with edges of
  // length 1 and 2 at vertex 1, (1, 4, 2) in y = 0 with edges 3 and 1. Each
  // corner adds unit normal * sin(angle) / (product of its edge lengths).
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {{1, 2, 3}, {1, 4, 2}});
  mesh.UpdateNormals();
  const Point sum = Point(0, 0, 1) * (1.0 / (1 * 2)) + Point(0, 1, 0) * (1.0 / (3 * 1));
  expectNear(mesh.idVertex(1)->normal, sum / sum.norm(), 1e-12);
  // Vertex 3 lies on face 1 only.
  expectNear(mesh.idVertex(3)->normal, Point(0, 0, 1), 1e-12);
}

TEST(Normals, RepeatedRunsReuseTheTraitAndStartAfresh) {
  Solid cube, fresh;
  geomtest::buildCube(cube, Point(0, 0, 0));
  cube.UpdateNormals();
  cube.UpdateNormals();
  for (AVL::TreeIterator<Face> it(cube.faces); !it.end(); ++it)
    EXPECT_EQ(faceNormalTraitCount(it.value()), 1);

  // Move a corner, and plant a stale normal as a reader would: the result is
  // the same as for a mesh built in the moved shape.
  cube.idVertex(8)->point = Point(2, 1.5, 3);
  cube.idVertex(1)->normal = Point(-40, 7, 0);
  cube.UpdateNormals();
  geomtest::buildCube(fresh, Point(0, 0, 0));
  fresh.idVertex(8)->point = Point(2, 1.5, 3);
  fresh.UpdateNormals();
  for (int id = 1; id <= 8; ++id)
    expectNear(cube.idVertex(id)->normal, fresh.idVertex(id)->normal, 1e-12);
}

TEST(Normals, FaceNormalTraitGoesInFrontOfOtherTraits) {
  struct Other : Trait {};
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  Other* other = new Other;
  attachTrait(f->trait(), other);
  mesh.UpdateNormals();
  ASSERT_NE(dynamic_cast<FaceNormalTrait*>(static_cast<Trait*>(f->trait())), nullptr);
  EXPECT_EQ(f->trait()->next, other);
  EXPECT_EQ(faceNormalTraitCount(f), 1);
}

TEST(Normals, NormalItemIsRefreshedOnlyWhereItExists) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  mesh.idVertex(1)->string = "normal=(0 0 0) rgb=(1 0.5 0)";
  mesh.idVertex(2)->string = "rgb=(1 0.5 0)";
  mesh.idVertex(3)->string = "";
  mesh.UpdateNormals();
  mesh.UpdateNormalTrait();
  EXPECT_EQ(mesh.idVertex(1)->string, "normal=(0 0 1) rgb=(1 0.5 0)");
  EXPECT_EQ(mesh.idVertex(2)->string, "rgb=(1 0.5 0)");
  EXPECT_EQ(mesh.idVertex(3)->string, "");

  mesh.idVertex(1)->normal = Point(0.25, -1e-7, 123456789);
  mesh.UpdateNormalTrait();
  EXPECT_EQ(mesh.idVertex(1)->string, "normal=(0.25 -1e-07 1.23457e+08) rgb=(1 0.5 0)");
}

}  // namespace

}  // namespace normalsTest
