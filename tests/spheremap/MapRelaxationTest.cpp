// The relaxation that ends the progressive map carries any unfolded map of
// a surface to one map of that surface: two starting maps that differ by a
// smooth warp (as the progressive maps of a surface and of its re-rounded
// copy do, their collapses taken in another order) end within 1e-3 radian
// of each other once turned into the same frame, with no face turned over;
// on a long thin surface, slow to settle, within 1e-6 radian: both reach
// the minimum itself.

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

// The energy does not see a turn of the whole map: maps are compared in
// the surface's frame, as the progressive map is written.
void turnIntoSurfaceFrame(const std::vector<Point>& surface, const std::vector<int>& corner,
                          std::vector<Point>& map) {
  const Tessary::SurfaceFrame frame = Tessary::surfaceFrame(surface, corner);
  Tessary::turnMapOnto(map, frame.directions(surface), std::vector<double>(surface.size(), 1.0));
}

}  // namespace

TEST(MapRelaxation, TwoStartingMapsOfASurfaceRelaxToOneMap) {
  struct Case {
    const char* name;
    int bw;          // the ellipsoid's grid
    double a, b, c;  // semi-axes of the ellipsoid
    double apart;    // the two maps' largest angle at the end
  };
  // The long thin one, at 4,098 vertices, is slow to settle: a solve of
  // the Newton steps that leaves its slow parts unresolved stops short of
  // the minimum by 7e-6 radian, from one start on one side, from the other
  // on the other.
  const Case cases[] = {{"round", 8, 20, 20, 20, 1e-3},
                        {"elongated", 8, 8, 12, 40, 1e-3},
                        {"long and thin", 32, 3, 8, 60, 1e-6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto mesh = ellipsoid(k.bw, k.a, k.b, k.c);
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
    turnIntoSurfaceFrame(surface, flat.corner, radial);
    turnIntoSurfaceFrame(surface, flat.corner, warped);
    EXPECT_LT(largestAngle(radial, warped), k.apart);
  }
}

// A map with a nearly flat triangle (one corner a billionth of the way
// from the opposite side) starts at some 1e14 times a sound map's energy:
// its first step moves by 3e-10 radian, held back by the triangle's
// barrier, and takes almost half the energy away. That is no sign of a
// settled map: it relaxes to the map that a sound start reaches, where it
// stopped after that step.
TEST(MapRelaxation, AMapWithANearlyFlatTriangleRelaxesAsASoundOneDoes) {
  auto mesh = ellipsoid(8, 8, 12, 40);
  const Tessary::FlatMesh flat(*mesh, Tessary::FlatMesh::kFaces);
  std::vector<Point> surface, radial;
  for (int r = 0; r < flat.size(); ++r) {
    const Point& p = flat.vertex[r]->point;
    surface.push_back(p);
    radial.push_back(p / p.norm());
  }
  // The first face whose corner can go there with no face turned over
  // (the corner's other faces keep to its side of that side).
  std::vector<Point> squeezed;
  for (std::size_t f = 0; f + 2 < flat.corner.size(); f += 3) {
    squeezed = radial;
    const int a = flat.corner[f], b = flat.corner[f + 1], c = flat.corner[f + 2];
    Point side = radial[a] + radial[b];
    side = side / side.norm();
    const Point moved = side + (radial[c] - side) * 1e-9;
    squeezed[c] = moved / moved.norm();
    if (turnedOver(squeezed, flat.corner) == 0) break;
  }
  ASSERT_EQ(turnedOver(squeezed, flat.corner), 0);

  const MapRelaxation relaxation(surface, flat.corner);
  const MapRelaxation::Result sound = relaxation.relax(radial);
  const MapRelaxation::Result result = relaxation.relax(squeezed);
  ASSERT_TRUE(sound.relaxed);
  ASSERT_TRUE(result.relaxed);
  EXPECT_GT(result.before, 1e6 * sound.before);
  EXPECT_NEAR(result.after, sound.after, 1e-9 * sound.after);
  EXPECT_EQ(turnedOver(squeezed, flat.corner), 0);
  turnIntoSurfaceFrame(surface, flat.corner, radial);
  turnIntoSurfaceFrame(surface, flat.corner, squeezed);
  EXPECT_LT(largestAngle(radial, squeezed), 1e-3);
}

// The relaxation works over the vertices in an order of its own (nearby
// vertices near one another in memory), whatever order the file lists them
// in: a surface whose vertices come in another order (here as a subdivided
// surface's do, every other one moved to the end) has the same energy and
// gradient at each vertex, and its map relaxes to the same map (up to a
// turn of the whole, which the energy does not see).
TEST(MapRelaxation, ASurfaceNumberedOtherwiseRelaxesToTheSameMap) {
  auto mesh = ellipsoid(8, 8, 12, 40);
  const Tessary::FlatMesh flat(*mesh, Tessary::FlatMesh::kFaces);
  const int n = flat.size();
  std::vector<int> rank(n);  // a rank of the first numbering -> the second's
  int next = 0;
  for (int r = 0; r < n; r += 2) rank[r] = next++;
  for (int r = 1; r < n; r += 2) rank[r] = next++;
  std::vector<Point> surface(n), surface2(n), map(n), map2(n);
  for (int r = 0; r < n; ++r) {
    const Point& p = flat.vertex[r]->point;
    const Point u = p / p.norm();
    const Point w = u + Point(0.15 * std::sin(2 * u.z), 0.1 * std::cos(3 * u.x), 0.0);
    surface[r] = surface2[rank[r]] = p;
    map[r] = map2[rank[r]] = w / w.norm();
  }
  std::vector<int> corner2 = flat.corner;
  for (int& c : corner2) c = rank[c];
  // Faces listed in another order too.
  std::vector<int> reversed;
  for (std::size_t f = corner2.size(); f >= 3; f -= 3)
    reversed.insert(reversed.end(), corner2.begin() + (f - 3), corner2.begin() + f);

  const MapRelaxation first(surface, flat.corner), second(surface2, reversed);
  std::vector<Point> g, g2;
  const double E = first.gradient(map, g), E2 = second.gradient(map2, g2);
  EXPECT_NEAR(E2, E, 1e-12 * E);
  EXPECT_NEAR(second.energy(map2), E, 1e-12 * E);
  double gScale = 0.0;
  for (const Point& v : g) gScale = std::max(gScale, v.norm());
  for (int r = 0; r < n; ++r) EXPECT_LT((g[r] - g2[rank[r]]).norm(), 1e-12 * gScale);

  ASSERT_TRUE(first.relax(map).relaxed);
  ASSERT_TRUE(second.relax(map2).relaxed);
  std::vector<Point> back(n);
  for (int r = 0; r < n; ++r) back[r] = map2[rank[r]];
  turnIntoSurfaceFrame(surface, flat.corner, map);
  turnIntoSurfaceFrame(surface, flat.corner, back);
  EXPECT_LT(largestAngle(map, back), 1e-6);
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

// Each face's conformal energy is (1/2) sum_k cot_k |e_k|^2 over the map's
// edges with the surface's angles: the integral over the face of the
// squared gradient of the linear map onto the map's triangle, which is
// never below 0. Measured through the energy's Dirichlet weight (the
// energy is linear in it), it equals that integral on a sound face, and on
// a sliver (marching cubes makes them) it stays between 0 and it; a
// sliver's cotangents held each within a bound alone made it negative for
// a map triangle as obtuse as the sliver, so the energy fell as that
// triangle grew.
TEST(MapRelaxation, EachFacesConformalEnergyIsASquaredGradient) {
  struct Case {
    const char* name;
    Point p[3];  // the surface's triangle
    Point u[3];  // the map's corners, before they go onto the sphere
    bool sound;  // the energy is then the integral itself
  };
  const Case cases[] = {
      {"sound face, acute map",
       {{0, 0, 0}, {2, 0, 0}, {0.7, 1.6, 0.3}},
       {{0.1, 0, 1}, {-0.1, 0, 1}, {0, 0.12, 1}},
       true},
      {"sound face, obtuse map",
       {{0, 0, 0}, {2, 0, 0}, {0.7, 1.6, 0.3}},
       {{0.1, 0, 1}, {-0.1, 0, 1}, {0, 0.02, 1}},
       true},
      {"sliver, acute map",
       {{0, 0, 0}, {1, 0, 0}, {0.5, 0.002, 0}},
       {{0.1, 0, 1}, {-0.1, 0, 1}, {0, 0.12, 1}},
       false},
      {"sliver, obtuse map",
       {{0, 0, 0}, {1, 0, 0}, {0.5, 0.002, 0}},
       {{0.1, 0, 1}, {-0.1, 0, 1}, {0, 0.02, 1}},
       false},
      {"needle, obtuse map",
       {{0, 0, 0}, {1, 0, 0}, {0.999, 0.003, 0.001}},
       {{0.1, 0, 1}, {0, 0.02, 1}, {-0.1, 0, 1}},
       false},
  };
  const std::vector<int> corners = {0, 1, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point> surface(std::begin(c.p), std::end(c.p));
    std::vector<Point> map;
    for (const Point& u : c.u) map.push_back(u / u.norm());
    // (1/2) sum cot |e|^2 = 8 pi dE / dw (the weight is divided by twice the
    // sphere's area).
    const double w1 = 1.0, w2 = 3.0;
    const double E1 = MapRelaxation(surface, corners, w1).energy(map);
    const double E2 = MapRelaxation(surface, corners, w2).energy(map);
    ASSERT_TRUE(std::isfinite(E1) && std::isfinite(E2));
    const double measured = 8.0 * M_PI * (E2 - E1) / (w2 - w1);
    // The integral: area times |J|^2, J = M G^+ with G and M the triangles'
    // edge vectors from corner 0.
    const Point a = surface[1] - surface[0], b = surface[2] - surface[0];
    const Point m1 = map[1] - map[0], m2 = map[2] - map[0];
    const double g11 = a * a, g12 = a * b, g22 = b * b, det = g11 * g22 - g12 * g12;
    const double inverse[2][2] = {{g22 / det, -g12 / det}, {-g12 / det, g11 / det}};
    const Point m[2] = {m1, m2};
    double squared = 0.0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) squared += inverse[i][j] * (m[i] * m[j]);
    const double exact = 0.5 * (a ^ b).norm() * squared;
    EXPECT_GE(measured, -1e-12 * exact);
    if (c.sound)
      EXPECT_NEAR(measured, exact, 1e-9 * exact);
    else
      EXPECT_LE(measured, exact * (1.0 + 1e-9));
  }
}

}  // namespace spheremapTest
