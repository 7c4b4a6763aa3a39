// Operations of MedialCurve that no command reaches: the polynomial
// bending gradient, the projection of point trajectories onto the curve and
// the insertion of the curve's ends into the surface.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curves/CurveFixtures.h"
#include "curves/MedialCurve.h"
#include "support/SmallMeshes.h"

namespace medialSideRoutinesTest {

namespace {

using curvetest::expectNear;
using curvetest::setCurve;
using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

std::vector<Point> derivsOf(const MedialCurve& mc) {
  std::vector<Point> out;
  for (int i = 0; i < mc.m_derivs.point_num[0][0]; ++i) out.push_back(mc.m_derivs.point(0, 0, i));
  return out;
}

std::vector<Point> polyDerivs(MedialCurve& mc, const std::vector<Point>& pts) {
  setCurve(mc, pts);
  testing::internal::CaptureStdout();
  mc.smoothing_derivs_poly();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("in smoothing deris poly\n", 0), 0u) << out;
  return derivsOf(mc);
}

double largest(const std::vector<Point>& v) {
  double m = 0;
  for (const Point& p : v) m = std::fmax(m, p.norm());
  return m;
}

}  // namespace

TEST(MedialCurvePolySmoothing, GradientVanishesOnALineAndIsLinearShiftFreeAndReversible) {
  // The bending energy of the fitted quartic: zero for a straight line; its
  // gradient is linear in the points (the fit is), ignores a translation
  // (the constant term bends nothing) and, being the sum of the forward and
  // the backward fit, follows a reversal of the curve.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  const int n = 12;
  std::vector<Point> line, bent;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    line.push_back(Point(1 + 3 * t, -2 * t, 0.5 * t));
    bent.push_back(Point(t, t * t - 0.3 * t * t * t, 0.5 * std::sin(2 * t)));
  }
  EXPECT_LT(largest(polyDerivs(mc, line)), 1e-4);

  const std::vector<Point> D = polyDerivs(mc, bent);
  const double scale = largest(D);
  ASSERT_GT(scale, 1e-2);
  std::vector<Point> doubled, shifted, reversed;
  for (int i = 0; i < n; ++i) {
    doubled.push_back(bent[i] * 2.0);
    shifted.push_back(bent[i] + Point(5, -1, 2));
    reversed.push_back(bent[n - 1 - i]);
  }
  const std::vector<Point> D2 = polyDerivs(mc, doubled), Ds = polyDerivs(mc, shifted),
                           Dr = polyDerivs(mc, reversed);
  for (int i = 0; i < n; ++i) {
    expectNear(D2[i], D[i] * 2.0, 1e-4 * scale);
    expectNear(Ds[i], D[i], 1e-3 * scale);
    expectNear(Dr[i], D[n - 1 - i], 1e-4 * scale);
  }
  // The curve itself is given back unchanged (reversed twice; stored as floats).
  for (int i = 0; i < n; ++i) expectNear(mc.curvePoint(i), reversed[i], 1e-6);
}

TEST(MedialCurveTrajectories, EachStepIsThePreviousPositionProjectedOntoTheCurve) {
  // A straight curve along x from 0 to 4: the nearest point of (x, y, z) is
  // (x, 0, 0) between the ends and the nearer end beyond them.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), Point(4, 0, 0)});
  const Point starts[5] = {Point(0.5, 1, -2), Point(1.25, 0, 3), Point(-2, 1, 1), Point(6, -1, 0),
                           Point(2.75, -0.5, 0.5)};
  const Point want[5] = {Point(0.5, 0, 0), Point(1.25, 0, 0), Point(0, 0, 0), Point(4, 0, 0),
                         Point(2.75, 0, 0)};
  std::vector<ucfmesh> evols(5);
  for (int i = 0; i < 5; ++i) {
    evols[i].initialize_line(4, starts[i], starts[i] + Point(1, 1, 1));
    evols[i].set_point(0, 0, 1, starts[i]);
  }
  mc.update_curve_evolution(evols.data(), 2);
  for (int i = 0; i < 5; ++i) {
    expectNear(evols[i].point(0, 0, 2), want[i], 1e-6);
    expectNear(evols[i].point(0, 0, 1), starts[i], 0);  // the earlier steps stay
    expectNear(evols[i].point(0, 0, 3), starts[i] + Point(1, 1, 1), 1e-6);
  }
  EXPECT_THROW(mc.update_curve_evolution(evols.data(), 4), std::out_of_range);
}

TEST(MedialCurveAnchors, TheEndsBecomeVerticesSplittingTheirFaces) {
  // Each split adds a vertex, three edges and a net two faces: V - E + F
  // stays 2; the new vertices sit at the curve's ends, with three
  // neighbours each, and the faces around them cover the split face.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  const int V = cube.numVertices(), F = cube.numFaces();
  MedialCurve mc(&cube, &cube);
  auto barycentre = [&](int fid) {
    Tessary::HalfEdge* h = cube.idFace(fid)->halfedge();
    return (h->source()->point + h->target()->point + h->next()->target()->point) / 3.0;
  };
  mc.m_end_fid[0] = 1;
  mc.m_end_fid[1] = F;
  const double area0 = cube.idFace(1)->area(), area1 = cube.idFace(F)->area();
  setCurve(mc, {barycentre(1), Point(0, 0, 0), barycentre(F)});
  int ids[2] = {0, 0};
  testing::internal::CaptureStdout();
  mc.add_anchor_pts(ids);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "In add anchor\nabout to subdivide\ndone subdivide\n");
  EXPECT_EQ(cube.numVertices(), V + 2);
  EXPECT_EQ(cube.numFaces(), F + 4);
  EXPECT_EQ(cube.numVertices() - cube.numEdges() + cube.numFaces(), 2);
  const double areas[2] = {area0, area1};
  for (int e = 0; e < 2; ++e) {
    Tessary::Vertex* v = cube.idVertex(ids[e]);
    ASSERT_NE(v, nullptr);
    expectNear(v->point, mc.curvePoint(e == 0 ? 0 : 2), 0);
    int degree = 0;
    double around = 0.0;
    Tessary::HalfEdge* start = v->most_clw_out_halfedge();
    for (Tessary::HalfEdge* h = start; h;) {
      ++degree;
      around += h->face()->area();
      h = h->ccw_rotate_about_source();
      if (h == start) break;
    }
    EXPECT_EQ(degree, 3);
    EXPECT_NEAR(around, areas[e], 1e-12);
  }
  // Running indices follow ids again.
  int rank = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(cube.vertices); !it.end(); ++it)
    EXPECT_EQ(it.value()->id2, ++rank);
}

}  // namespace medialSideRoutinesTest
