// What a demons run takes before it starts: the previous warp a grid of its
// bandwidth can start from, read from either output of a demons word, and
// the formulation the metric term brings with it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/PreviousWarp.h"
#include "registration/SingleMapDemons.h"

namespace demonsInputsTest {

using namespace Tessary;

namespace {

// A mesh holding vertices of the given ids and nothing else: the test reads
// ids and counts only.
void addIds(Solid& mesh, int from, int to) {
  for (int id = from; id <= to; ++id) mesh.createVertex(id);
}

TEST(WarpFitsGrid, NeedsEveryGridIdAndNoMoreThanTheClosedGrid) {
  // Bandwidth 4: the open grid has ids 1..64, the closed one adds 65 and 66.
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> ranges;  // inclusive id ranges
    int bw;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"open grid", {{1, 64}}, 4, true},
      {"closed grid", {{1, 66}}, 4, true},
      {"grid and one pole", {{1, 65}}, 4, true},
      {"one vertex past the closed grid", {{1, 67}}, 4, false},
      {"one grid id short", {{1, 63}}, 4, false},
      {"a grid id missing, the count made up past the grid", {{1, 9}, {11, 65}}, 4, false},
      {"the grid of bandwidth 8 at bandwidth 4", {{1, 258}}, 4, false},
      {"the grid of bandwidth 4 at bandwidth 8", {{1, 66}}, 8, false},
      {"ids from 0", {{0, 63}}, 4, false},
      {"empty", {}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid warp;
    for (const auto& range : c.ranges) addIds(warp, range.first, range.second);
    EXPECT_EQ(warpFitsGrid(warp, c.bw), c.fits);
  }
}

TEST(SingleMapDemonsSettings, MetricCostBringsTheSymmetricEulerianFormulation) {
  SingleMapDemonsSettings set;
  ASSERT_FALSE(set.metricCost || set.symm || set.eulerian || set.inEul || set.outEul);
  set.useMetricCost(0.25);
  EXPECT_TRUE(set.metricCost);
  EXPECT_TRUE(set.symm);
  EXPECT_TRUE(set.eulerian);
  EXPECT_TRUE(set.inEul);
  EXPECT_TRUE(set.outEul);
  EXPECT_EQ(set.wt, 0.25);
  // The rest of the settings are the caller's.
  const SingleMapDemonsSettings plain;
  EXPECT_EQ(set.vsh, plain.vsh);
  EXPECT_EQ(set.metricNormalize, plain.metricNormalize);
  EXPECT_EQ(set.maxDp, plain.maxDp);
}

// The grid of bandwidth bw, closed or open, each vertex at place(p) for its
// grid point p.
std::unique_ptr<Solid> gridMesh(int bw, bool closed, const std::function<Point(Point)>& place) {
  auto mesh = std::make_unique<Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  if (closed) mesh->close_std_shape(bw, 0, 0);
  for (Vertex* v : registrationTest::vertices(*mesh))
    v->point = place(Solid::point_on_sphere(v->id - 1, bw));
  return mesh;
}

// A demons word writes the warp twice, as its field u and as the warped
// sphere w = sqrt(1 - |u|^2) p + u; either, open or closed, starts a run
// from the same field, u = w - (p.w) p.
TEST(PreviousWarp, TheFieldAndTheWarpedSphereGiveOneField) {
  const int bw = 8;
  struct Case {
    const char* name;
    double angle;
    Point axis;
  };
  const std::vector<Case> cases = {
      {"the identity", 0.0, Point(0, 0, 1)},
      {"a turn of 0.3 about z", 0.3, Point(0, 0, 1)},
      {"a turn of 1.2 about an axis in the equator", 1.2, Point(1, 1, 0) / std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (closed ? ", closed" : ", open"));
      auto turned = [&](Point p) { return c.angle == 0.0 ? p : p.rotate(c.angle, c.axis); };
      auto field = gridMesh(bw, closed, [&](Point p) {
        const Point q = turned(p);
        return q - p * (p * q);
      });
      auto sphere = gridMesh(bw, closed, turned);
      for (const Solid* warp : {field.get(), sphere.get()}) {
        EXPECT_EQ(previousWarpProblem(*warp, bw), "");
        const std::vector<Point> U = previousWarpField(*warp, bw);
        ASSERT_EQ(U.size(), static_cast<std::size_t>(4 * bw * bw + 2));
        double worst = 0.0;
        for (int i = 0; i < 4 * bw * bw + 2; ++i) {
          const Point p = Solid::point_on_sphere(i, bw);
          const Point u = U[static_cast<std::size_t>(i)];
          // The field's point is where the warp takes p.
          const Point moved = p * std::sqrt(std::max(0.0, 1 - u * u)) + u;
          // Open grids take their poles from the rings next to them.
          if (i < 4 * bw * bw || closed) worst = std::fmax(worst, (moved - turned(p)).norm());
        }
        EXPECT_LT(worst, 1e-9);
      }
    }
  }
}

// What no arcsin field holds is refused, naming the vertex; the line is the
// reason a demons word gives for refusing the file.
TEST(PreviousWarp, RefusesWhatNoWarpFieldHolds) {
  const int bw = 4;
  struct Case {
    const char* name;
    std::function<void(Solid&)> spoil;
    const char* problem;  // its start
  };
  const auto small = [](Point p) { return Point(-p.y, p.x, 0.0) * 0.1; };
  const auto at = [](Solid& s, int id) -> Point& { return s.idVertex(id)->point; };
  const std::vector<Case> cases = {
      {"a field vector of length 1.5",
       [&](Solid& s) { at(s, 7) = at(s, 7) / at(s, 7).norm() * 1.5; },
       "the field vector of vertex 7 is 1.5 long, where a warp field holds vectors no longer "
       "than 1"},
      {"a point that is not a number", [&](Solid& s) { at(s, 9).x = std::nan(""); },
       "vertex 9 is not a finite point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto warp = gridMesh(bw, true, small);
    c.spoil(*warp);
    EXPECT_EQ(previousWarpProblem(*warp, bw).rfind(c.problem, 0), 0u)
        << previousWarpProblem(*warp, bw);
  }
  // A grid vertex missing.
  Solid holed;
  for (int id = 1; id <= 4 * bw * bw + 2; ++id) {
    if (id != 12) holed.createVertex(id)->point = small(Solid::point_on_sphere(id - 1, bw));
  }
  EXPECT_EQ(previousWarpProblem(holed, bw), "it has no vertex 12 of the grid of bandwidth 4");
  // A warped sphere with one point turned by 120 degrees.
  auto sphere = gridMesh(bw, true, [](Point p) { return p; });
  const Point p = Solid::point_on_sphere(20, bw);
  sphere->idVertex(21)->point = p.rotate(2 * M_PI / 3, Point(-p.y, p.x, 0) / std::hypot(p.x, p.y));
  EXPECT_EQ(previousWarpProblem(*sphere, bw),
            "vertex 21 of the warped sphere turns its grid point by 120 degrees, more than the "
            "90 a warp field holds");
}

}  // namespace

}  // namespace demonsInputsTest
