// Samples of the regular sphere read at turned places: turns that carry the
// grid onto itself move samples exactly, the unit grid comes back along the
// turned directions (the right face, central projection), poles are read
// from a closed grid or made from the rims of an open one, and a smooth
// shape is met to second order in the grid step.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "HarmonicsFixtures.h"
#include "RotationFixtures.h"
#include "harmonics/GridTurn.h"
#include "mesh/Solid.h"

namespace gridTurnTest {

namespace {

using fixtures::kPi;
using Tessary::GridSamples;
using Tessary::Point;
using Tessary::Solid;

Point unitAt(int i, int bw) { return Solid::point_on_sphere(i, bw); }

// R^-1 u, R the rotation of the angles.
Point turnedBack(const Point& u, double a, double b, double g) {
  Point p = u;
  p.EulerRotate(-g, -b, -a);
  return p;
}

GridSamples randomSamples(int bw, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-5.0, 5.0);
  GridSamples s;
  s.bw = bw;
  s.ring.resize(4 * bw * bw);
  for (Point& p : s.ring) p = Point(d(rng), d(rng), d(rng));
  s.south = Point(d(rng), d(rng), d(rng));
  s.north = Point(d(rng), d(rng), d(rng));
  return s;
}

TEST(GridTurn, TurnsThatCarryTheGridOntoItselfMoveSamplesExactly) {
  struct Case {
    int bw;
    double alpha, beta, gamma;
  };
  // The identity; turns about z by whole columns; a half turn about y (ring
  // j to ring 2bw - 1 - j, column k to bw - k); the two combined.
  const Case cases[] = {{8, 0, 0, 0},          {8, 3 * kPi / 8, 0, 0},
                        {16, 0, 0, -kPi / 16}, {8, 0, kPi, 0},
                        {4, kPi / 4, kPi, 0},  {16, 2 * kPi - kPi / 16, 0, kPi / 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "bw " << c.bw << " angles " << c.alpha << " " << c.beta << " " << c.gamma);
    const GridSamples s = randomSamples(c.bw, 7);
    const std::vector<Point> out = Tessary::turnedGridSamples(s, c.alpha, c.beta, c.gamma);
    ASSERT_EQ(out.size(), s.ring.size());
    const int n = 4 * c.bw * c.bw;
    for (int i = 0; i < n; ++i) {
      // The grid point at R^-1 u_i, found by search.
      const Point q = turnedBack(unitAt(i, c.bw), c.alpha, c.beta, c.gamma);
      int from = -1;
      for (int j = 0; j < n; ++j)
        if ((unitAt(j, c.bw) - q).norm() < 1e-12) from = j;
      ASSERT_GE(from, 0) << i;
      EXPECT_EQ(out[i].x, s.ring[from].x) << i;
      EXPECT_EQ(out[i].y, s.ring[from].y) << i;
      EXPECT_EQ(out[i].z, s.ring[from].z) << i;
    }
  }
}

// With the unit grid as samples (poles at +-z) the value at q is the point
// where the ray through q meets the plane of the face holding it: along q,
// and no nearer the centre than the plane of a face, which the grid's faces
// keep within cos(pi / bw) of the sphere.
TEST(GridTurn, TheUnitGridComesBackAlongEachTurnedDirection) {
  for (int bw : {2, 4, 8, 16}) {
    GridSamples s;
    s.bw = bw;
    for (int i = 0; i < 4 * bw * bw; ++i) s.ring.push_back(unitAt(i, bw));
    s.south = Point(0, 0, -1);
    s.north = Point(0, 0, 1);
    for (const auto& angles :
         {std::array<double, 3>{0.3, 0.01, -0.2}, std::array<double, 3>{0.9, 1.1, -0.6},
          std::array<double, 3>{2.0, kPi / (4 * bw), 0.4}, std::array<double, 3>{-1.0, 2.9, 0.7}}) {
      SCOPED_TRACE(testing::Message() << "bw " << bw << " beta " << angles[1]);
      const std::vector<Point> out = Tessary::turnedGridSamples(s, angles[0], angles[1], angles[2]);
      for (int i = 0; i < 4 * bw * bw; ++i) {
        const Point q = turnedBack(unitAt(i, bw), angles[0], angles[1], angles[2]);
        const double along = out[i] * q;
        EXPECT_LT((out[i] ^ q).norm(), 1e-12) << i;
        EXPECT_LE(along, 1.0 + 1e-12) << i;
        EXPECT_GE(along, std::cos(kPi / bw)) << i;
      }
    }
  }
}

TEST(GridTurn, PolesComeFromAClosedGridOrTheRimsOfAnOpenOne) {
  const int bw = 4;
  const auto shape = [](const Point& u) { return u * (2.0 + u.x); };
  auto open = fixtures::sphereMesh(bw, shape);
  auto closed = fixtures::sphereMesh(bw, shape, true);
  // The closed grid's poles where a smoothing might have left them.
  closed->idVertex(4 * bw * bw + 1)->point = Point(0.5, 0, -3);
  closed->idVertex(4 * bw * bw + 2)->point = Point(0, -0.5, 3);

  const GridSamples fromClosed = Tessary::gridSamplesOf(*closed, bw);
  EXPECT_EQ(Tessary::sampleAtDirection(fromClosed, Point(0, 0, -2)).x, 0.5);
  EXPECT_EQ(Tessary::sampleAtDirection(fromClosed, Point(0, 0, 1)).y, -0.5);

  const GridSamples fromOpen = Tessary::gridSamplesOf(*open, bw);
  Point south, north;
  for (int k = 0; k < 2 * bw; ++k) {
    south += open->idVertex(1 + k)->point;
    north += open->idVertex(4 * bw * bw - 2 * bw + 1 + k)->point;
  }
  EXPECT_LT((Tessary::sampleAtDirection(fromOpen, Point(0, 0, -1)) - south / (2 * bw)).norm(),
            1e-14);
  EXPECT_LT((Tessary::sampleAtDirection(fromOpen, Point(0, 0, 1)) - north / (2 * bw)).norm(),
            1e-14);

  Solid holed;
  for (int id = 1; id <= 4 * bw * bw; ++id)
    if (id != 5) holed.createVertex(id);
  EXPECT_THROW(Tessary::gridSamplesOf(holed, bw), std::invalid_argument);
}

// Linear reading in the faces meets a smooth shape to second order: the
// largest error quarters, near enough, when the bandwidth doubles.
TEST(GridTurn, ASmoothShapeIsMetToSecondOrder) {
  const auto shape = [](const Point& u) {
    return u * (1.0 + 0.3 * u.x * u.y + 0.2 * std::sin(2.0 * u.z));
  };
  const double a = 0.9, b = 1.1, g = -0.6;
  std::vector<double> worst;
  for (int bw : {8, 16, 32}) {
    auto mesh = fixtures::sphereMesh(bw, shape, true);
    // Poles on the shape, not at the rims' means.
    mesh->idVertex(4 * bw * bw + 1)->point = shape(Point(0, 0, -1));
    mesh->idVertex(4 * bw * bw + 2)->point = shape(Point(0, 0, 1));
    const std::vector<Point> out =
        Tessary::turnedGridSamples(Tessary::gridSamplesOf(*mesh, bw), a, b, g);
    double w = 0.0;
    for (int i = 0; i < 4 * bw * bw; ++i)
      w = std::fmax(w, (out[i] - shape(turnedBack(unitAt(i, bw), a, b, g))).norm());
    worst.push_back(w);
  }
  EXPECT_LT(worst[0], 0.05);
  EXPECT_GT(worst[0] / worst[1], 3.0);
  EXPECT_GT(worst[1] / worst[2], 3.0);
}

}  // namespace

}  // namespace gridTurnTest
