#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "GeometryFixtures.h"
#include "mesh/Solid.h"

namespace faceCrossingTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

class UnitTriangleCrossing : public ::testing::Test {
 protected:
  void SetUp() override { face = geomtest::buildUnitTriangle(mesh); }
  Solid mesh;
  Face* face = nullptr;
};

TEST_F(UnitTriangleCrossing, PlaneIntersectionFromTheFront) {
  Point coords;
  expectNear(face->find_coords(Point(0.25, 0.25, -1), Point(0.25, 0.25, 1), coords),
             Point(0.25, 0.25, 0));
  expectNear(coords, Point(0.25, 0.25, 0.5));

  Point p(0.25, 0.25, -1), q(0.25, 0.25, 1);
  double st[2] = {9, 9};
  EXPECT_TRUE(face->segment_cross3(p, q, st));
  EXPECT_DOUBLE_EQ(st[0], 0.25);
  EXPECT_DOUBLE_EQ(st[1], 0.25);

  double st2[2] = {9, 9};
  expectNear(face->find_coords(p, q, st2), Point(0.25, 0.25, 0));
  EXPECT_DOUBLE_EQ(st2[0], 0.25);
  EXPECT_DOUBLE_EQ(st2[1], 0.25);
}

TEST_F(UnitTriangleCrossing, PlaneIntersectionFromTheBackIsRefused) {
  Point coords;
  expectNear(face->find_coords(Point(0.25, 0.25, 1), Point(0.25, 0.25, -1), coords),
             Point(0, 0, 0));
  expectNear(coords, Point(-1, -1, -1));
  Point p(0.25, 0.25, 1), q(0.25, 0.25, -1);
  double st[2] = {9, 9};
  EXPECT_FALSE(face->segment_cross3(p, q, st));
  EXPECT_EQ(st[0], -1);
  EXPECT_EQ(st[1], -1);
  // Parallel to the plane.
  expectNear(face->find_coords(Point(0, 0, 1), Point(1, 0, 1), coords), Point(0, 0, 0));
  expectNear(coords, Point(-1, -1, -1));
}

TEST_F(UnitTriangleCrossing, SegmentTestNeedsTheCrossingWithinBothRanges) {
  struct Case {
    Point p, q;
    bool want;
    double s, t;
  };
  const Case cases[] = {
      {{0.25, 0.25, 0.5}, {0.25, 0.25, 1}, false, 0.25, 0.25},  // N = -1
      {{2, 2, -1}, {2, 2, 1}, false, 2, 2},                     // s + t = 4
      {{0.25, 0.25, -1}, {0.25, 0.25, 0}, true, 0.25, 0.25},    // ends on the face
      {{0.5, 0.5, -1}, {0.5, 0.5, 1}, true, 0.5, 0.5},          // on the edge c1 c2
  };
  for (const Case& c : cases) {
    Point p = c.p, q = c.q;
    double st[2];
    EXPECT_EQ(face->segment_cross3(p, q, st), c.want) << c.p;
    EXPECT_DOUBLE_EQ(st[0], c.s);
    EXPECT_DOUBLE_EQ(st[1], c.t);
  }
}

TEST_F(UnitTriangleCrossing, OrthogonalProjectionOntoThePlane) {
  // The normal points to +z, so the line p -> p + n enters from the back
  // except for points below the plane.
  double st[2];
  expectNear(face->find_coords(Point(0.3, 0.2, -4), st), Point(0.3, 0.2, 0));
  EXPECT_DOUBLE_EQ(st[0], 0.3);
  EXPECT_DOUBLE_EQ(st[1], 0.2);
}

TEST(FaceCrossing, RayFromTheOrigin) {
  // c0 = (0,0,1), c1 = (1,0,1), c2 = (0,1,1), normal +z.
  Solid mesh;
  buildMesh(mesh, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  double st[2];
  expectNear(f->find_coords_from_origin(Point(0.5, 0.25, 2), st), Point(0.25, 0.125, 1));
  EXPECT_DOUBLE_EQ(st[0], 0.25);
  EXPECT_DOUBLE_EQ(st[1], 0.125);
  expectNear(f->find_coords_from_origin(Point(0.5, 0.25, -2), st), Point(0, 0, 0));
  EXPECT_EQ(st[0], -1);
  EXPECT_EQ(st[1], -1);

  // Central projection: (0.5, 0.25, 2) -> (0.25, 0.125, 1), weights (s, t) from c0.
  const Barry w = f->find_barrycentric_coords2(Point(0.5, 0.25, 2));
  expectNear(w, Point(1 - 0.25 - 0.125, 0.25, 0.125));
  // No orientation test: a point below the origin projects through it.
  const Barry back = f->find_barrycentric_coords2(Point(-0.5, -0.25, -2));
  expectNear(back, w);
}

TEST(FaceCrossing, CentralProjectionOfACollinearFaceThrows) {
  Solid mesh;
  buildMesh(mesh, {{1, 0, 1}, {2, 0, 1}, {0, 0, 1}}, {{1, 2, 3}});
  EXPECT_THROW(mesh.idFace(1)->find_barrycentric_coords2(Point(0.5, 0.25, 2)), std::domain_error);
}

TEST(FaceCrossing, XRotateTakesTheDirectionOntoTheXAxis) {
  struct Case {
    Point d;
  };
  const Case cases[] = {{{1, 2, 2}}, {{0, 0, 2}}, {{-3, 1, 0.5}}, {{0, -1, 0}}, {{2, 0, 0}}};
  for (const Case& c : cases) {
    const double a = std::atan2(c.d.x, c.d.z);
    const double b = std::atan2(c.d.y, c.d.x * std::sin(a) + c.d.z * std::cos(a));
    Point p = c.d;
    Face::x_rotate(a, b, p);
    expectNear(p, Point(c.d.norm(), 0, 0), 1e-12);
  }
  Point d(1, 2, 2);
  Face::x_rotate(std::atan2(1.0, 2.0), std::atan2(2.0, std::sqrt(5.0)), d);
  expectNear(d, Point(3, 0, 0), 1e-14);
}

TEST_F(UnitTriangleCrossing, TurnedSegmentTest) {
  Point p(0.25, 0.25, -1), q(0.25, 0.25, 1);
  double st[2] = {9, 9};
  EXPECT_TRUE(face->segment_cross(p, q, st));
  EXPECT_NEAR(st[0], 0.25, 1e-12);
  EXPECT_NEAR(st[1], 0.25, 1e-12);
  EXPECT_TRUE(face->segment_cross(p, q));
  EXPECT_FALSE(face->cross_degenerate);

  Point a(0.25, 0.25, 0.5), b(0.25, 0.25, 1);
  EXPECT_FALSE(face->segment_cross(a, b, st));
  EXPECT_FALSE(face->segment_cross(a, b));
  // Either direction: the turned test has no front or back.
  EXPECT_TRUE(face->segment_cross(q, p, st));
  EXPECT_NEAR(st[0], 0.25, 1e-12);
}

TEST_F(UnitTriangleCrossing, SegmentInThePlaneIsDegenerate) {
  Point p(-1, 0.25, 0), q(2, 0.25, 0);
  // Solve a first test so that the record holds known coordinates.
  Point a(0.5, 0.125, -1), b(0.5, 0.125, 1);
  double st[2];
  ASSERT_TRUE(face->segment_cross(a, b, st));
  EXPECT_FALSE(face->segment_cross(p, q, st));
  EXPECT_TRUE(face->cross_degenerate);
  // The coordinates are those of the last solved test.
  EXPECT_NEAR(st[0], 0.5, 1e-12);
  EXPECT_NEAR(st[1], 0.125, 1e-12);
  // The chord from x = 0 to x = 0.75 has its middle inside the segment.
  EXPECT_TRUE(face->segment_cross(p, q));
  // A segment in the plane that stops short of the chord's middle.
  Point r(-1, 0.25, 0), s(0.2, 0.25, 0);
  EXPECT_FALSE(face->segment_cross(r, s));
}

TEST_F(UnitTriangleCrossing, EdgeOnSegmentBesideTheFaceDoesNotCross) {
  // Each segment runs parallel to the face's plane (the test is edge-on) and
  // its middle lies where the triangle's chord would be, but its line never
  // meets the triangle.
  struct Case {
    Point p, q;
  };
  const Case cases[] = {
      {Point(-1, 0.25, 0.5), Point(2, 0.25, 0.5)},  // above the plane
      {Point(-1, 0.25, -3), Point(2, 0.25, -3)},    // far below it
      {Point(-1, 2, 0), Point(2, 2, 0)},            // in the plane, beyond the hypotenuse
      {Point(-1, -0.5, 0), Point(2, -0.5, 0)},      // in the plane, before the first side
      {Point(0.3, -1, 1e-3), Point(0.3, 2, 1e-3)},  // just above, along y
  };
  for (const Case& c : cases) {
    Point p = c.p, q = c.q;
    EXPECT_FALSE(face->segment_cross(p, q)) << c.p << " " << c.q;
    EXPECT_TRUE(face->cross_degenerate) << c.p;
  }
  // In the plane and through the triangle along y: still a crossing.
  Point p(0.3, -1, 0), q(0.3, 2, 0);
  EXPECT_TRUE(face->segment_cross(p, q));
}

TEST(FaceCrossing, AxisParallelLineThroughATriangle) {
  Solid mesh;
  Face* f = geomtest::buildUnitTriangle(mesh);
  // Triangle in the plane x = 2 + y + z: the line y = 0.25, z = 0.5 meets it at x = 2.75.
  const double x = f->x_triangle_point(Point(2, 0, 0), Point(3, 1, 0), Point(3, 0, 1), 0.25, 0.5);
  EXPECT_NEAR(x, 2.75, 1e-12);
  EXPECT_FALSE(f->cross_degenerate);
  EXPECT_TRUE(f->cross_inside);
  EXPECT_NEAR(f->cross_s, 0.25, 1e-12);
  EXPECT_NEAR(f->cross_t, 0.5, 1e-12);
  // Outside: s + t > 1 + 2^-23.
  f->x_triangle_point(Point(2, 0, 0), Point(3, 1, 0), Point(3, 0, 1), 0.75, 0.5);
  EXPECT_FALSE(f->cross_inside);
  // Just inside the tolerance on the edge s + t = 1.
  f->x_triangle_point(Point(2, 0, 0), Point(3, 1, 0), Point(3, 0, 1), 0.5, 0.5 + 1e-8);
  EXPECT_TRUE(f->cross_inside);
}

// For a general triangle, segments through a known point X = c0 + s e1 + t e2
// in several directions: every method finds X and (s, t).
TEST(FaceCrossing, AllMethodsAgreeOnHandPlacedCrossings) {
  Solid mesh;
  buildMesh(mesh, {{3, 1, 2}, {1, 4, 0}, {1, 1, 1}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  const Point c0 = f->cornerPoint(0), e1 = f->cornerPoint(1) - c0, e2 = f->cornerPoint(2) - c0;
  const Point n = e1 ^ e2;
  struct Case {
    double s, t;
    Point dir;
    bool inside;
  };
  const Case cases[] = {
      {0.2, 0.3, {1, 1, 1}, true},        {0.6, 0.1, {0.3, -2, 0.7}, true},
      {0.1, 0.1, {-1, 0.2, 3}, true},     {0.7, 0.6, {1, 1, 1}, false},
      {-0.1, 0.4, {0.3, -2, 0.7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const Point X = c0 + e1 * c.s + e2 * c.t;
    // Orient the segment so that it enters from the front, as find_coords requires.
    const Point d = (c.dir * n) < 0 ? c.dir * -1.0 : c.dir;
    Point p = X - d * 0.4, q = X + d * 0.6;
    ASSERT_GT(n * (q - p), 0);

    Point coords;
    expectNear(f->find_coords(p, q, coords), X, 1e-12);
    EXPECT_NEAR(coords.x, c.s, 1e-12);
    EXPECT_NEAR(coords.y, c.t, 1e-12);
    EXPECT_NEAR(coords.z, 0.4, 1e-12);

    double st[2];
    EXPECT_EQ(f->segment_cross3(p, q, st), c.inside);
    EXPECT_EQ(f->segment_cross(p, q, st), c.inside);
    if (c.inside) {
      EXPECT_NEAR(st[0], c.s, 1e-9);
      EXPECT_NEAR(st[1], c.t, 1e-9);
    }
    EXPECT_EQ(f->segment_cross(p, q), c.inside);

    Point hit(7, 7, 7);
    EXPECT_EQ(f->segment_cross2(p, q, hit), c.inside);
    expectNear(hit, X, 1e-12);

    // Past the end of the segment: the turned test says no, the line test yes.
    Point far = X + d * 2, farther = X + d * 3;
    EXPECT_FALSE(f->segment_cross(far, farther, st));
    Point hit2;
    EXPECT_EQ(f->segment_cross2(far, farther, hit2), c.inside);
  }
}

TEST_F(UnitTriangleCrossing, LineTestWithAngleSums) {
  struct Case {
    Point p, q;
    bool want;
    Point hit;
  };
  const Case cases[] = {
      {{0.25, 0.25, -1}, {0.25, 0.25, 1}, true, {0.25, 0.25, 0}},
      {{0.25, 0.25, 5}, {0.25, 0.25, 7}, true, {0.25, 0.25, 0}},  // the whole line
      {{2, 2, -1}, {2, 2, 1}, false, {2, 2, 0}},
      {{0, 0, -1}, {0, 0, 1}, true, {0, 0, 0}},          // on a corner
      {{0, 0, 1}, {1, 0, 1}, false, {9, 9, 9}},          // parallel: hit untouched
      {{0.3, 0.3, 1}, {0.3, 0.3, 1}, false, {9, 9, 9}},  // no direction
  };
  for (const Case& c : cases) {
    Point p = c.p, q = c.q, hit(9, 9, 9);
    EXPECT_EQ(face->segment_cross2(p, q, hit), c.want) << c.p;
    expectNear(hit, c.hit);
  }
}

TEST(FaceCrossing, ZeroAreaFaceIsNeverCrossed) {
  Solid mesh;
  buildMesh(mesh, {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, {{1, 2, 3}});
  Face* f = mesh.idFace(1);
  Point p(0.5, 0, -1), q(0.5, 0, 1), hit(9, 9, 9);
  EXPECT_FALSE(f->segment_cross2(p, q, hit));
  expectNear(hit, Point(9, 9, 9));
  double st[2];
  EXPECT_FALSE(f->segment_cross3(p, q, st));
}

}  // namespace

namespace {

// A segment with an end that is not a number has no line to cross the face
// with: every test says no, and segment_cross2 leaves hit alone.
TEST_F(UnitTriangleCrossing, SegmentWithAnEndThatIsNotANumberNeverCrosses) {
  const Point inside(0.25, 0.25, -1);
  const Point ends[] = {Point(NAN, 0.25, 1), Point(0.25, 0.25, NAN), Point(NAN, NAN, NAN)};
  for (const Point& end : ends) {
    for (bool nanFirst : {false, true}) {
      SCOPED_TRACE(nanFirst);
      Point p = nanFirst ? end : inside, q = nanFirst ? inside : end, hit(9, 9, 9);
      EXPECT_FALSE(face->segment_cross2(p, q, hit)) << end;
      expectNear(hit, Point(9, 9, 9));
      double st[2];
      EXPECT_FALSE(face->segment_cross(p, q, st)) << end;
      EXPECT_FALSE(face->segment_cross(p, q)) << end;
      EXPECT_FALSE(face->segment_cross3(p, q, st)) << end;
    }
  }
}

}  // namespace

}  // namespace faceCrossingTest
