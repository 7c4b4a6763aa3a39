// The room a sphere map gives each face: the same everywhere on a sphere,
// the mean curvature's on an ellipsoid, the same for a copy in any pose or
// unit; and a relaxed map gives each part of the surface a share of the
// sphere in proportion to its room.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/FlatMesh.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/MapRelaxation.h"
#include "spheremap/SamplingMetric.h"
#include "spheremap/SphereFixtures.h"

namespace spheremapTest {

namespace {

using Tessary::curvatureRoom;
using Tessary::kCurvatureRoom;

struct Surface {
  std::vector<Point> position;
  std::vector<int> corner;
};

Surface surfaceOf(Solid& mesh) {
  const Tessary::FlatMesh flat(mesh, Tessary::FlatMesh::kFaces);
  Surface s;
  for (int r = 0; r < flat.size(); ++r) s.position.push_back(flat.vertex[r]->point);
  s.corner = flat.corner;
  return s;
}

double areaOf(const Surface& s) {
  double total = 0.0;
  for (std::size_t f = 0; f + 2 < s.corner.size(); f += 3) {
    const Point &a = s.position[s.corner[f]], &b = s.position[s.corner[f + 1]],
                &c = s.position[s.corner[f + 2]];
    total += 0.5 * ((b - a) ^ (c - a)).norm();
  }
  return total;
}

// An ellipsoid cut as the level-5 icosphere is: even faces everywhere (the
// regular grid's rows close up at its poles in fans of thin faces, about
// which a vertex's edges are far from even).
Surface icosahedral(double a, double b, double c) {
  Surface s = surfaceOf(*icosphere(5));
  for (Point& p : s.position) p = Point(a * p.x, b * p.y, c * p.z);
  return s;
}

Point centroidOf(const Surface& s, std::size_t f) {
  return (s.position[s.corner[f]] + s.position[s.corner[f + 1]] + s.position[s.corner[f + 2]]) /
         3.0;
}

}  // namespace

TEST(CurvatureRoom, IsEvenOnASphereAndTheSameForACopyInAnyPoseOrUnit) {
  const Surface sphere = icosahedral(20, 20, 20);
  for (double room : curvatureRoom(sphere.position, sphere.corner))
    EXPECT_NEAR(room, 1.0 + kCurvatureRoom, 0.03 * kCurvatureRoom);

  const Surface shape = surfaceOf(*ellipsoid(16, 8, 12, 40));
  Surface copy = shape;
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (Point& p : copy.position)  // turned about x, moved, in metres
    p = Point(p.x + 3.0, c * p.y - s * p.z - 2.0, s * p.y + c * p.z + 4.0) * 1e-3;
  const std::vector<double> template_ = curvatureRoom(shape.position, shape.corner);
  const std::vector<double> moved = curvatureRoom(copy.position, copy.corner);
  ASSERT_EQ(moved.size(), template_.size());
  for (std::size_t f = 0; f < moved.size(); ++f)
    ASSERT_NEAR(moved[f], template_[f], 1e-9 * template_[f]) << "face " << f;
}

TEST(CurvatureRoom, FollowsTheMeanCurvatureOfAnEllipsoid) {
  // Semi-axes 10, 10, 30: the mean curvature runs from 10 / 30^2 + 1 / 10
  // over 2 round the waist to 30 / 10^2 at the tips.
  const double a = 10, b = 10, c = 30;
  const Surface shape = icosahedral(a, b, c);
  const std::vector<double> room = curvatureRoom(shape.position, shape.corner);
  const double radius = std::sqrt(areaOf(shape) / (4.0 * M_PI));
  double worst = 0.0, mean = 0.0;
  const std::size_t faces = room.size();
  for (std::size_t f = 0; f < faces; ++f) {
    Point p = centroidOf(shape, 3 * f);
    p = p / std::sqrt(p.x * p.x / (a * a) + p.y * p.y / (b * b) + p.z * p.z / (c * c));
    const double g =
        p.x * p.x / std::pow(a, 4) + p.y * p.y / std::pow(b, 4) + p.z * p.z / std::pow(c, 4);
    const double H =
        (a * a + b * b + c * c - p * p) / (2.0 * std::pow(a * b * c, 2) * std::pow(g, 1.5));
    const double off =
        std::fabs(room[f] - 1.0 - kCurvatureRoom * H * radius) / (kCurvatureRoom * H * radius);
    worst = std::max(worst, off);
    mean += off / faces;
  }
  EXPECT_LT(mean, 0.02);
  EXPECT_LT(worst, 0.1);
}

TEST(CurvatureRoom, ARelaxedMapGivesEachPartOfTheSurfaceItsShareOfTheRoom) {
  // The upper half of a sphere given twice the room of the lower: evenly
  // spread, it would get two thirds of the map's sphere; the seam between
  // the halves keeps a little back.
  const Surface sphere = surfaceOf(*ellipsoid(16, 20, 20, 20));
  std::vector<double> room;
  for (std::size_t f = 0; f + 2 < sphere.corner.size(); f += 3)
    room.push_back(centroidOf(sphere, f).z > 0.0 ? 2.0 : 1.0);
  std::vector<Point> map;
  for (const Point& p : sphere.position) map.push_back(p / p.norm());
  const Tessary::MapRelaxation relaxation(sphere.position, sphere.corner,
                                          Tessary::MapRelaxation::kDirichletWeight, room);
  ASSERT_TRUE(relaxation.relax(map).relaxed);
  double upper = 0.0, whole = 0.0;
  for (std::size_t f = 0; f + 2 < sphere.corner.size(); f += 3) {
    const Point &a = map[sphere.corner[f]], &b = map[sphere.corner[f + 1]],
                &c = map[sphere.corner[f + 2]];
    const double area = 0.5 * ((b - a) ^ (c - a)).norm();
    whole += area;
    if (room[f / 3] > 1.0) upper += area;
  }
  EXPECT_NEAR(upper / whole, 2.0 / 3.0, 0.03);
}

}  // namespace spheremapTest
