#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "GeometryFixtures.h"
#include "mesh/FacesOfNoArea.h"
#include "mesh/Solid.h"

namespace faceGeometryTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

// Weights (w0, w1, w2) as a Point, the form the interpolation takes.
Point weights(double a, double b, double c) { return Point(a, b, c); }

TEST(FaceGeometry, CornersFollowTheCreationOrderShiftedByOne) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  EXPECT_EQ(f->cornerVertex(0)->id, 3);
  EXPECT_EQ(f->cornerVertex(1)->id, 1);
  EXPECT_EQ(f->cornerVertex(2)->id, 2);
}

TEST(FaceGeometry, AreaNormalCentroidOfTheUnitTriangle) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  EXPECT_DOUBLE_EQ(f->area(), 0.5);
  expectNear(f->norm(), Point(0, 0, 1));
  expectNear(f->barycenter(), Point(1.0 / 3, 1.0 / 3, 0));
}

TEST(FaceGeometry, AreaAndNormalOfATiltedTriangle) {
  // Corners (0,0,0), (2,0,0), (0,0,3) in the x-z plane: area 3, normal -y.
  Solid mesh;
  buildMesh(mesh, {{2, 0, 0}, {0, 0, 3}, {0, 0, 0}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  EXPECT_DOUBLE_EQ(f->area(), 3.0);
  expectNear(f->norm(), Point(0, -1, 0));
}

TEST(FaceGeometry, ZeroAreaFaceHasNoNormal) {
  Solid mesh;
  buildMesh(mesh, {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  EXPECT_EQ(f->area(), 0.0);
  EXPECT_TRUE(std::isnan(f->norm().x));
  EXPECT_THROW(f->find_barrycentric_coords(Point(0.5, 0, 0)), std::domain_error);
}

TEST(FaceGeometry, BarycentricRoundTrip) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  const Barry w = f->find_barrycentric_coords(Point(0.25, 0.5, 3));
  expectNear(w, Point(0.25, 0.25, 0.5));
  expectNear(f->set_barrycentric_coords(w), Point(0.25, 0.5, 0));
}

TEST(FaceGeometry, InterpolatesPerVertexArraysByRunningIndex) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  // id2 - 1 of the corners c0, c1, c2 is 2, 0, 1.
  const double d[3] = {10, 20, 30};
  EXPECT_DOUBLE_EQ(f->set_barrycentric_coords(weights(0.5, 0.25, 0.25), d),
                   0.5 * 30 + 0.25 * 10 + 0.25 * 20);
  const Point p[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  expectNear(f->set_barrycentric_coords(weights(0.5, 0.25, 0.25), p), Point(0.25, 0.25, 0.5));
  const float v[3] = {10, 20, 30};
  EXPECT_FLOAT_EQ(f->set_barrycentric_coords(weights(0.5, 0.25, 0.25), v, false), 22.5f);
}

TEST(FaceGeometry, NearestCornerValueBreaksTiesTowardsTheLowerCorner) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  const float v[3] = {10, 20, 30};  // c0 -> 30, c1 -> 10, c2 -> 20
  struct Case {
    Point w;
    float want;
  };
  const Case cases[] = {{weights(0.4, 0.4, 0.2), 30},
                        {weights(0.2, 0.4, 0.4), 10},
                        {weights(0.1, 0.2, 0.7), 20},
                        {weights(1.0 / 3, 1.0 / 3, 1.0 / 3), 30},
                        {weights(0.2, 0.7, 0.1), 10}};
  for (const Case& c : cases) EXPECT_EQ(f->set_barrycentric_coords(c.w, v, true), c.want);
}

TEST(FaceGeometry, TextureCoordinatesRoundTripThroughTheUvItem) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  expectNear(f->set_UV_barrycentric_coords(weights(0.2, 0.3, 0.5)), Point(0, 0, 0));

  // Texture coordinates equal to the listed vertices' x and y.
  f->set_UV_attribute(Point(1, 0, 9), Point(0, 1, 9), Point(0, 0, 9), "UV");
  EXPECT_EQ(Trait::getTraitValue(f->string, "UV"), "1 0 0 1 0 0");
  const Point w = weights(0.2, 0.3, 0.5);
  const Point xy = f->set_barrycentric_coords(w);
  expectNear(f->set_UV_barrycentric_coords(w), Point(xy.x, xy.y, 0));
  expectNear(f->set_UV_barrycentric_coords(w), Point(0.3, 0.5, 0));

  // A second call replaces the item; other items stay.
  f->string = "rgb=(1 0 0) " + f->string;
  f->set_UV_attribute(Point(0.125, 0.25, 0), Point(0.5, 1e-7, 0), Point(123456789, 2, 0), "UV");
  EXPECT_EQ(f->string, "rgb=(1 0 0) UV=(0.125 0.25 0.5 1e-07 1.23457e+08 2)");
}

TEST(FaceGeometry, UvItemWithMissingNumbersCountsThemAsZero) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  f->string = "UV=(2 4)";  // only the first listed vertex (c1)
  expectNear(f->set_UV_barrycentric_coords(weights(0.5, 0.25, 0.25)), Point(0.5, 1, 0));
  f->string = "UV=(none)";
  expectNear(f->set_UV_barrycentric_coords(weights(0.5, 0.25, 0.25)), Point(0, 0, 0));
}

TEST(FaceGeometry, EdgeBasisAndInPlaneFrame) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  const double st[2] = {0.5, 0.5};
  expectNear(f->apply_coords(st), Point(0.5, 0.5, 0));
  expectNear(f->find_projection(Point(1, 1, 0)), Point(1, 1, 0));
  expectNear(f->apply_projection(Point(2, 3, 0)), Point(2, 3, 0));

  // A face away from the origin and out of the coordinate planes: projection
  // and its inverse agree for in-plane vectors, and the frame is orthonormal.
  Solid tilted;
  buildMesh(tilted, {{3, 1, 2}, {1, 4, 0}, {1, 1, 1}}, {{1, 2, 3}});
  Face* g = tilted.idFace(1);
  const Point c0 = g->cornerPoint(0), c1 = g->cornerPoint(1), c2 = g->cornerPoint(2);
  const Point inPlane = (c1 - c0) * 0.3 + (c2 - c0) * -1.7;
  expectNear(g->apply_projection(g->project(inPlane)), inPlane);
  EXPECT_NEAR(g->project(c1 - c0).x, (c1 - c0).norm(), 1e-12);
  EXPECT_NEAR(g->project(c1 - c0).y, 0, 1e-12);
  EXPECT_NEAR(g->apply_projection(Point(0, 1, 0)).norm(), 1, 1e-12);
  EXPECT_NEAR(g->apply_projection(Point(0, 1, 0)) * (c2 - c0), g->project(c2 - c0).y, 1e-12);
  EXPECT_GT(g->project(c2 - c0).y, 0);
  expectNear(g->find_projection(c2), g->project(c2 - c0));
  const double st2[2] = {0.25, 0.5};
  expectNear(g->apply_coords(st2), c0 + (c1 - c0) * 0.25 + (c2 - c0) * 0.5);
}

TEST(FaceGeometry, SphereTestsCountValidCornersAndSeparatedEdges) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  const Point origin(0, 0, 0);
  EXPECT_EQ(f->in_sphere(origin, 1), 3);
  EXPECT_EQ(f->in_sphere(origin, 0.5), 1);
  EXPECT_EQ(f->on_sphere(origin, 0.5), 2);  // c0 c1 and c2 c0 cut, c1 c2 outside
  EXPECT_EQ(f->on_sphere(origin, 2), 0);
  EXPECT_EQ(f->on_sphere(Point(5, 5, 5), 0.5), 0);

  mesh.idVertex(1)->string = "rgb=(1 0 0) valid=(0)";
  EXPECT_EQ(f->in_sphere(origin, 1), 2);
  EXPECT_EQ(f->on_sphere(origin, 0.5), 0);
}

TEST(FaceGeometry, ConjunctionFindsTheSharedEdge) {
  // Faces 1 and 2 share edge 2-3; face 3 meets face 1 only at vertex 1.
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
            {{1, 2, 3}, {2, 4, 3}, {1, 6, 5}});
  Face* f1 = mesh.idFace(1);
  Face* f2 = mesh.idFace(2);
  Face* f3 = mesh.idFace(3);
  EXPECT_EQ(f1->conjunction(f2), mesh.idEdge(2, 3));
  EXPECT_EQ(f2->conjunction(f1), mesh.idEdge(2, 3));
  EXPECT_EQ(f1->conjunction(f3), nullptr);
  // A face shares all three edges with itself; the first is its halfedge's.
  EXPECT_EQ(f1->conjunction(f1), f1->halfedge()->edge());
}

TEST(FaceGeometry, FaceOutputLine) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  std::ostringstream out;
  out << *f;
  EXPECT_EQ(out.str(), "Face 1\n");
}

// Edge from s = (0,0,0) (vertex 1) to e = (2,0,0) (vertex 2).
class EdgeGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    buildMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    edge = mesh.idEdge(1, 2);
  }
  Solid mesh;
  Edge* edge = nullptr;
};

TEST_F(EdgeGeometry, LengthPointsAndInclusion) {
  EXPECT_DOUBLE_EQ(edge->length(), 2.0);
  expectNear(edge->project_segment(0.25), Point(0.5, 0, 0));
  expectNear(edge->project_segment(-1), Point(-2, 0, 0));
  EXPECT_TRUE(edge->include_point(Point(2, 0, 0)));
  EXPECT_TRUE(edge->include_point(Point(0.5, 0, 0)));
  EXPECT_FALSE(edge->include_point(Point(1, 1, 0)));
  EXPECT_FALSE(edge->include_point(Point(3, 0, 0)));
  EXPECT_DOUBLE_EQ(mesh.edgeLength(edge), 2.0);
  EXPECT_DOUBLE_EQ(mesh.edgeLength(mesh.idEdge(2, 3)), std::sqrt(5.0));
}

TEST_F(EdgeGeometry, SphereSeparation) {
  EXPECT_TRUE(edge->on_sphere(Point(0, 0, 0), 1));
  EXPECT_TRUE(edge->on_sphere(Point(0, 0, 0), 2));  // e on the sphere
  EXPECT_FALSE(edge->on_sphere(Point(1, 0, 0), 2));
  EXPECT_FALSE(edge->on_sphere(Point(1, 0, 0), 0.5));
}

TEST_F(EdgeGeometry, CrossingsWithASphereAreDistancesAlongTheLine) {
  struct Case {
    Point centre;
    double r, t1, t2;
  };
  const Case cases[] = {
      {{1, 0, 0}, 0.5, 1.5, 0.5},
      {{1, 5, 0}, 0.5, -1, -1},
      {{0, 0, 0}, 0.7, 0.7, 0.7},
      // Centre off the line: distance 0.6 from it at x = 1, r = 1 -> chord half 0.8.
      {{1, 0.6, 0}, 1, 1.8, 0.2},
      // Behind s: both crossings at negative distances.
      {{-3, 0, 0}, 1, -2, -4},
  };
  for (const Case& c : cases) {
    double t1 = 0, t2 = 0;
    edge->crosspoint(c.centre, c.r, t1, t2);
    EXPECT_NEAR(t1, c.t1, 1e-12) << c.centre;
    EXPECT_NEAR(t2, c.t2, 1e-12) << c.centre;
  }
}

TEST(EdgeGeometryDirection, EndsFollowTheSlotZeroHalfedge) {
  // A boundary edge holds its one halfedge in slot 0, whichever way it runs:
  // face (2, 1, 3) runs 2 -> 1 along edge 1-2, so s = vertex 2.
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{2, 1, 3}});
  Edge* e = mesh.idEdge(1, 2);
  expectNear(e->project_segment(0.25), Point(1.5, 0, 0));
}

}  // namespace

namespace {

// Faces of no area: two corners at one point, or three on one line, found at
// every scale; a face of a small but nonzero area is not one.
TEST(FaceGeometry, FacesOfNoAreaAreTheSameInAnyUnit) {
  // A fan about vertex 1: face 1 sound, face 2 with corners 3 and 4 at one
  // point, face 3 with corners 1, 4 and 5 on one line, face 4 a sliver of
  // height 1e-9 of its base.
  const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                     {0, 1, 0}, {0, 3, 0}, {-3e-9, 1.5, 0}};
  const std::vector<support::Triangle> faces = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}};
  for (const double scale : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(scale);
    std::vector<Point> scaled;
    for (const Point& p : points) scaled.push_back(p * scale);
    Solid mesh;
    buildMesh(mesh, scaled, faces);
    EXPECT_EQ(facesOfNoArea(mesh), (std::vector<int>{2, 3}));
  }
}

}  // namespace

}  // namespace faceGeometryTest
