#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClosedShapes.h"
#include "volume/FieldInversion.h"
#include "volume/Volume.h"
#include "volume/sdflow.h"

namespace fieldFlowTest {

using Tessary::FieldInversion;
using Tessary::floatArray3D;
using Tessary::Grid3D;
using Tessary::Point;
using Tessary::SDflow;
using Tessary::Solid;

namespace {

Grid3D fieldGrid() {
  Grid3D g;
  g.m = 16;
  g.n = 14;
  g.p = 12;
  g.dx = g.dy = g.dz = 1.0f;
  g.xMin = -8;
  g.yMin = -7;
  g.zMin = -6;
  g.xMax = 7;
  g.yMax = 6;
  g.zMax = 5;
  return g;
}

// A field u(y) = t + A (y - origin) over the grid.
struct Field {
  floatArray3D ux, uy, uz;
  Field(const Grid3D& g, Point t, double a)
      : ux(g.m, g.n, g.p), uy(g.m, g.n, g.p), uz(g.m, g.n, g.p) {
    for (long i = 0; i < g.m; ++i)
      for (long j = 0; j < g.n; ++j)
        for (long k = 0; k < g.p; ++k) {
          const Point y(g.xMin + i * g.dx, g.yMin + j * g.dy, g.zMin + k * g.dz);
          // A gentle shear and twist: contractive, so the inverse exists.
          ux(i, j, k) = static_cast<float>(t.x + a * y.y);
          uy(i, j, k) = static_cast<float>(t.y - a * y.x);
          uz(i, j, k) = static_cast<float>(t.z + a * y.x);
        }
  }
};

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

}  // namespace

TEST(FieldInversion, TranslationInvertsToItsNegative) {
  Grid3D g = fieldGrid();
  const Point t(1.0, -0.5, 0.25);
  Field f(g, t, 0.0);
  FieldInversion inv(f.ux, f.uy, f.uz, g, g);
  // Tabulated on a small grid (positions index * step, inside the field).
  Grid3D small = g;
  small.m = small.n = small.p = 3;
  FieldInversion tab(f.ux, f.uy, f.uz, g, small);
  floatArray3D vx(3, 3, 3), vy(3, 3, 3), vz(3, 3, 3);
  testing::internal::CaptureStdout();
  tab.inverse_displacement(vx, vy, vz);
  const Point y = inv.inverse_point(Point(0.3, 0.2, -0.1));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Vorel's inversion\n", 0), 0u);
  for (long s = 0; s < 27; ++s) {
    EXPECT_NEAR(vx.data[s], -t.x, 1.0 / 512);
    EXPECT_NEAR(vy.data[s], -t.y, 1.0 / 512);
    EXPECT_NEAR(vz.data[s], -t.z, 1.0 / 512);
  }
  // y - u(y) = x: y = x + t to within half of 1/256 of a step, what a
  // field image stores.
  EXPECT_LT((y - Point(1.3, -0.3, 0.15)).norm(), 1.0 / 512);
}

TEST(FieldInversion, DeformThenInverseDeformReturnsTheMesh) {
  Grid3D g = fieldGrid();
  Field f(g, Point(0.6, -0.4, 0.3), 0.05);
  Solid mesh;
  shapes::fill(mesh, shapes::sphere(Point(0.5, 0, -0.5), 3.5, 2));
  const std::vector<Point> before = positions(mesh);
  FieldInversion inv(f.ux, f.uy, f.uz, g, g);
  testing::internal::CaptureStdout();
  inv.deform_mesh(&mesh);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("count = "), std::string::npos);
  const std::vector<Point> moved = positions(mesh);
  inv.inverse_deform_mesh(&mesh);
  const std::vector<Point> back = positions(mesh);
  double largestMove = 0;
  for (std::size_t v = 0; v < before.size(); ++v) {
    largestMove = std::max(largestMove, (moved[v] - before[v]).norm());
    EXPECT_LT((back[v] - before[v]).norm(), 0.03) << v;
  }
  EXPECT_GT(largestMove, 0.5);
}

TEST(FieldInversion, ZeroFieldOutsidePointsAndFolds) {
  Grid3D g = fieldGrid();
  Field zero(g, Point(0, 0, 0), 0.0);
  FieldInversion inv(zero.ux, zero.uy, zero.uz, g, g);
  const Point x(0.123, -1.5, 2.25);
  const Point y = inv.inverse_point(x);
  EXPECT_EQ(inv.steps, 1);
  EXPECT_EQ(y.x, static_cast<float>(x.x));
  EXPECT_EQ(y.z, static_cast<float>(x.z));
  // Outside the field's grid the field counts as zero, under both maps.
  Field shift(g, Point(1, 1, 1), 0.0);
  FieldInversion moving(shift.ux, shift.uy, shift.uz, g, g);
  Solid mesh;
  shapes::fill(mesh, shapes::sphere(Point(100, 0, 0), 1, 0));
  const std::vector<Point> before = positions(mesh);
  moving.inverse_deform_mesh(&mesh);
  moving.deform_mesh(&mesh);
  const std::vector<Point> after = positions(mesh);
  for (std::size_t v = 0; v < before.size(); ++v) EXPECT_LT((after[v] - before[v]).norm(), 1e-4);
  // A field that folds (u = 3 (y - c)) keeps its 50th estimate with two messages.
  Field fold(g, Point(0, 0, 0), 0.0);
  for (long i = 0; i < g.m; ++i)
    for (long j = 0; j < g.n; ++j)
      for (long k = 0; k < g.p; ++k) fold.ux(i, j, k) = 3.0f * (g.xMin + i * g.dx);
  FieldInversion folding(fold.ux, fold.uy, fold.uz, g, g);
  testing::internal::CaptureStdout();
  const Point z = folding.inverse_point(Point(0.5, 0, 0));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("count = 50 at 0.500000 0.000000 0.000000\nerror = ", 0), 0u);
  EXPECT_EQ(folding.steps, 50);
  EXPECT_TRUE(std::isfinite(z.x));
  // Volumes that do not cover the grid are refused.
  floatArray3D tiny(2, 2, 2);
  EXPECT_THROW(FieldInversion(tiny, zero.uy, zero.uz, g, g), std::invalid_argument);
}

// The field is affine, so trilinear sampling gives it exactly: each point
// found is checked against u itself. Every point placed lies within the
// bound; one carried off the grid's edge is counted as not placed, one
// outside the grid as outside.
TEST(FieldInversion, EveryPointPlacedIsWithinTheBoundAndTheOthersAreCounted) {
  Grid3D g = fieldGrid();
  const Point t(0.6, -0.4, 0.3);
  const double a = 0.3;
  Field f(g, t, a);
  auto u = [&](const Point& y) { return Point(t.x + a * y.y, t.y - a * y.x, t.z + a * y.x); };
  FieldInversion inv(f.ux, f.uy, f.uz, g, g);
  int placed = 0;
  for (double x = -3; x <= 3; x += 0.75)
    for (double y = -2.5; y <= 2.5; y += 0.625)
      for (double z = -2; z <= 2; z += 0.8) {
        const Point p(x, y, z);
        const Point q = inv.inverse_point(p);
        EXPECT_LE((q - u(q) - p).norm(), inv.placeBound(p)) << x << " " << y << " " << z;
        EXPECT_NEAR(inv.placeBound(p), 1.0 / 512, 1e-9);
        ++placed;
      }
  EXPECT_GT(placed, 400);
  EXPECT_EQ(inv.unplaced_points, 0);
  EXPECT_EQ(inv.outside_points, 0);

  // A constant shift of 4 along x over x in [-8, 7]: 6 is carried from 10,
  // beyond the grid, where u is 0; 20 lies outside and stays.
  Field shift(g, Point(4, 0, 0), 0.0);
  FieldInversion moving(shift.ux, shift.uy, shift.uz, g, g);
  testing::internal::CaptureStdout();
  moving.inverse_point(Point(6, 0, 0));
  const Point stays = moving.inverse_point(Point(20, 0, 0));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("count = 50 at 6.000000 0.000000 0.000000\nerror = ", 0), 0u) << out;
  EXPECT_EQ(moving.unplaced_points, 1);
  EXPECT_GT(moving.worst_residual, 1.0);
  EXPECT_EQ(moving.outside_points, 1);
  EXPECT_EQ(stays.x, 20.0);
}

TEST(SignedDistanceFlow, ZeroIterationsLeaveTheTemplate) {
  Solid target, templ;
  shapes::fill(target, shapes::box(Point(-4, -2, -1), Point(5, 3, 1.5), 3));
  shapes::fill(templ, shapes::sphere(Point(0.5, 0.2, 0.1), 1.5, 2));
  const std::vector<Point> before = positions(templ);
  SDflow flow;
  flow.m_target = &target;
  flow.m_template = &templ;
  testing::internal::CaptureStdout();
  flow.process(1.0, 0, 0.5, 1.0, 0.1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("grid ratio: 1.000000\niters: 0\nstep_size: 0.500000\n", 0), 0u);
  EXPECT_EQ(out.find("energy"), std::string::npos);
  const std::vector<Point> after = positions(templ);
  for (std::size_t v = 0; v < before.size(); ++v) EXPECT_LT((after[v] - before[v]).norm(), 1e-9);
}

TEST(SignedDistanceFlow, TemplateInsideTheTargetMovesOutward) {
  const Point c(0.3, -0.2, 0.1);
  Solid target, templ;
  shapes::fill(target, shapes::sphere(c, 6, 3, [](const Point& d) { return 0.05 * d.z * d.x; }));
  shapes::fill(templ, shapes::sphere(c, 3, 2));
  SDflow flow;
  flow.m_target = &target;
  flow.m_template = &templ;
  testing::internal::CaptureStdout();
  flow.process(2.0, 8, 0.2, 1.0, 0.1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The energy decreases step by step.
  std::vector<double> energy;
  for (std::size_t at = out.find("energy = "); at != std::string::npos;
       at = out.find("energy = ", at + 1))
    energy.push_back(std::stod(out.substr(at + 9)));
  ASSERT_EQ(energy.size(), 8u);
  for (std::size_t s = 1; s < energy.size(); ++s) EXPECT_LT(energy[s], energy[s - 1]);
  // Every vertex moved outward from the centre.
  const Point centre = templ.center_mass();
  double mean = 0;
  const std::vector<Point> after = positions(templ);
  for (const Point& p : after) mean += (p - centre).norm();
  mean /= after.size();
  EXPECT_GT(mean, 3.5);
  EXPECT_LT(mean, 6.5);
}

TEST(SignedDistanceFlow, ASphereFlowsOntoALargerOneWhateverTheirTurn) {
  // The pull is the 3-D distance along its gradient: every vertex, the poles
  // of the slicing included, ends on the target within a small part of a
  // voxel (0.75 here), and a turn of both meshes changes nothing.
  struct Case {
    const char* name;
    double angle;
    Point axis;
  };
  for (const Case& c :
       {Case{"as made", 0.0, Point(1, 0, 0)},
        Case{"turned 90 degrees about x", M_PI / 2, Point(1, 0, 0)},
        Case{"turned about a slanted axis", 0.7, Point(1, 2, 3) / std::sqrt(14.0)}}) {
    SCOPED_TRACE(c.name);
    Solid target, templ;
    shapes::fill(target, shapes::sphere(Point(0, 0, 0), 10, 3));
    shapes::fill(templ, shapes::sphere(Point(0, 0, 0), 8, 3));
    for (Solid* mesh : {&target, &templ})
      for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
        it.value()->point = it.value()->point.rotate(c.angle, c.axis);
    SDflow flow;
    flow.m_target = &target;
    flow.m_template = &templ;
    testing::internal::CaptureStdout();
    flow.process(2.0, 50, 0.5, 0.0, 0.0);
    testing::internal::GetCapturedStdout();
    // The target's vertices lie at 10, its faces down to 10 cos(0.1).
    double lowest = HUGE_VAL, highest = 0;
    for (const Point& p : positions(templ)) {
      lowest = std::min(lowest, p.norm());
      highest = std::max(highest, p.norm());
    }
    EXPECT_GT(lowest, 9.9);
    EXPECT_LT(highest, 10.01);
  }
}

}  // namespace fieldFlowTest
