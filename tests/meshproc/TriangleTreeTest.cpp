#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "MeshprocFixtures.h"
#include "meshproc/TriangleTree.h"

namespace triangleTreeTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

TriangleTable sphereTable(int levels, double jitter) {
  Solid mesh;
  buildSphere(mesh, levels, 1.0, 0.0, jitter);
  return triangleTable(mesh);
}

}  // namespace

// Each Voronoi region of a right triangle: its inside, three corners and
// three sides, with the nearest point worked out by hand.
TEST(TriangleTree, TheNearestPointOfATriangleInEachRegion) {
  const Point a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  struct Case {
    Point p, nearest;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.5, 3}, {0.5, 0.5, 0}}, {{-1, -1, 0}, {0, 0, 0}}, {{3, -1, 1}, {2, 0, 0}},
      {{-1, 3, -2}, {0, 2, 0}},       {{1, -2, 0}, {1, 0, 0}},  {{-1, 1, 5}, {0, 1, 0}},
      {{2, 2, 0}, {1, 1, 0}},
  };
  for (const Case& k : cases) {
    const Point q = nearestOnTriangle(k.p, a, b, c);
    EXPECT_NEAR((q - k.nearest).norm(), 0.0, 1e-15) << k.p.x << " " << k.p.y << " " << k.p.z;
  }
}

// The tree finds what a scan of every triangle finds (the same triangle of
// equally near ones, the lowest), whatever triangle it is given as a hint.
TEST(TriangleTree, FindsTheNearestPointAScanFinds) {
  const TriangleTable table = sphereTable(3, 0.05);
  const TriangleTree tree(table);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.6, 1.6);
  std::uniform_int_distribution<int> anyTriangle(0, table.triangleCount() - 1);
  for (int k = 0; k < 300; ++k) {
    const Point p(coordinate(random), coordinate(random), coordinate(random));
    double best = HUGE_VAL;
    int bestTriangle = -1;
    for (int f = 0; f < table.triangleCount(); ++f) {
      const Point q = nearestOnTriangle(p, tree.corner(f, 0), tree.corner(f, 1), tree.corner(f, 2));
      if ((p - q) * (p - q) < best) best = (p - q) * (p - q), bestTriangle = f;
    }
    for (int hint : {-1, anyTriangle(random), bestTriangle}) {
      const TriangleTree::Nearest found = tree.nearest(p, hint);
      EXPECT_EQ(found.distance2, best);
      EXPECT_EQ(found.triangle, bestTriangle);
    }
  }
  EXPECT_EQ(tree.nearest(Point(NAN, 0, 0)).triangle, -1);
}

// A line through the inside of a closed convex surface leaves it once and
// enters it once, through the corners and sides of its triangles as well
// (the poles of the split octahedron, its edges' midpoints), never slipping
// between two triangles.
TEST(TriangleTree, ALineThroughAClosedSurfaceCrossesItOnceEachWay) {
  const TriangleTree tree(sphereTable(3, 0.0));
  std::mt19937 random(11);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<std::pair<Point, Point>> lines = {
      {{0, 0, 0}, {0, 0, 1}},    // through two corners
      {{0, 0, 0}, {1, 1, 0}},    // through the midpoints of sides
      {{0.3, 0, 0}, {0, 1, 1}},  // along no symmetry
  };
  for (int k = 0; k < 200; ++k)
    lines.push_back({Point(normal(random), normal(random), normal(random)) * 0.3,
                     Point(normal(random), normal(random), normal(random))});
  std::vector<TriangleTree::Crossing> out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const Point& p = lines[k].first;
    const Point& d = lines[k].second;
    tree.crossings(p, d, HUGE_VAL, out);
    int leaving = 0, entering = 0;
    for (const TriangleTree::Crossing& c : out) {
      const double facing = tree.normal(c.triangle) * d;
      if (facing > 0) {
        ++leaving;
        EXPECT_GT(c.t, 0);
      } else {
        ++entering;
        EXPECT_LT(c.t, 0);
      }
      // On the unit sphere's inscribed surface, within its chord's sag.
      EXPECT_NEAR((p + d * c.t).norm(), 1.0, 0.05);
    }
    EXPECT_GE(leaving, 1) << "line " << k;
    EXPECT_GE(entering, 1) << "line " << k;
    // Only a line through a side or a corner meets a crossing in each of
    // the triangles that hold it.
    if (k >= 3) {
      EXPECT_EQ(leaving, 1) << "line " << k;
      EXPECT_EQ(entering, 1) << "line " << k;
    }
  }
  tree.crossings(Point(0, 0, 0), Point(0, 0, 1), 0.5, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace triangleTreeTest
