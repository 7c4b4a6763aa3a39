// The relaxation that ends the progressive map carries any unfolded map of
// a surface to one map of that surface: two starting maps that differ by a
// smooth warp (as the progressive maps of a surface and of its re-rounded
// copy do, their collapses taken in another order) end within 1e-3 radian
// of each other once turned into the same frame, with no face turned over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/FlatMesh.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/MapRelaxation.h"
#include "spheremap/SurfaceFrame.h"

namespace spheremapTest {

namespace {

using Tessary::MapRelaxation;

double largestAngle(const std::vector<Point>& a, const std::vector<Point>& b) {
  double worst = 0.0;
  for (std::size_t r = 0; r < a.size(); ++r)
    worst = std::max(worst, std::acos(std::min(1.0, std::max(-1.0, a[r] * b[r]))));
  return worst;
}

// Faces whose corners on the sphere turn against the first face's.
int turnedOver(const std::vector<Point>& map, const std::vector<int>& corner) {
  auto turn = [&](std::size_t f) {
    return map[corner[f]] * (map[corner[f + 1]] ^ map[corner[f + 2]]);
  };
  const bool out = turn(0) > 0.0;
  int against = 0;
  for (std::size_t f = 0; f + 2 < corner.size(); f += 3) against += (turn(f) > 0.0) != out;
  return against;
}

}  // namespace

TEST(MapRelaxation, TwoStartingMapsOfASurfaceRelaxToOneMap) {
  struct Case {
    const char* name;
    double a, b, c;  // semi-axes of the ellipsoid
  };
  const Case cases[] = {{"round", 20, 20, 20}, {"elongated", 8, 12, 40}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto mesh = ellipsoid(8, k.a, k.b, k.c);
    const Tessary::FlatMesh flat(*mesh, Tessary::FlatMesh::kFaces);
    std::vector<Point> surface, radial, warped;
    for (int r = 0; r < flat.size(); ++r) {
      const Point& p = flat.vertex[r]->point;
      surface.push_back(p);
      radial.push_back(p / p.norm());
      // A smooth warp well short of folding (its gradient stays below 1).
      const Point u = p / p.norm();
      const Point w =
          u + Point(0.15 * std::sin(2 * u.z), 0.1 * std::cos(3 * u.x), 0.12 * u.y * u.x);
      warped.push_back(w / w.norm());
    }
    ASSERT_EQ(turnedOver(warped, flat.corner), 0);
    ASSERT_GT(largestAngle(radial, warped), 0.1);

    const MapRelaxation relaxation(surface, flat.corner);
    ASSERT_TRUE(relaxation.valid());
    for (std::vector<Point>* map : {&radial, &warped}) {
      const MapRelaxation::Result result = relaxation.relax(*map);
      EXPECT_TRUE(result.relaxed);
      EXPECT_LT(result.after, result.before);
      EXPECT_EQ(turnedOver(*map, flat.corner), 0);
      for (const Point& u : *map) EXPECT_NEAR(u.norm(), 1.0, 1e-12);
    }
    // The energy does not see a turn of the whole map: compare the two in
    // the surface's frame, as the progressive map is written.
    const Tessary::SurfaceFrame frame = Tessary::surfaceFrame(surface, flat.corner);
    const std::vector<Point> target = frame.directions(surface);
    const std::vector<double> weight(surface.size(), 1.0);
    Tessary::turnMapOnto(radial, target, weight);
    Tessary::turnMapOnto(warped, target, weight);
    EXPECT_LT(largestAngle(radial, warped), 1e-3);
  }
}

TEST(MapRelaxation, ASurfaceWithNoAreaIsNotRelaxed) {
  const std::vector<Point> flat = {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0)};
  const std::vector<int> corners = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
  const MapRelaxation relaxation(flat, corners);
  EXPECT_FALSE(relaxation.valid());
  std::vector<Point> map = {Point(0, 0, 1), Point(1, 0, 0), Point(0, 1, 0), Point(-1, -1, -1)};
  const std::vector<Point> before = map;
  EXPECT_FALSE(relaxation.relax(map).relaxed);
  EXPECT_EQ(largestAngle(map, before), 0.0);
}

}  // namespace spheremapTest
