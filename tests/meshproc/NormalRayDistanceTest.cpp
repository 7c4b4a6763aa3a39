#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "meshproc/NormalRayDistance.h"

namespace normalRayDistanceTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// The 4 x 4 template sheet in z = 0, faces (and normals) towards +z.
void buildTemplate(Solid& mesh) { support::buildGrid(mesh, 4); }

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

}  // namespace

// A sheet above the template, shifted so that its vertices lie nowhere
// near the template's and tilted: along the normal +z the distance at
// (x, y) is the sheet's height there, a x + b y + h, exactly, however the
// sheet's triangles fall.
TEST(NormalRayDistance, ReadsATiltedSheetsHeightAtEveryVertex) {
  struct Case {
    double a, b, h;
  };
  const std::vector<Case> cases = {
      {0, 0, 0.5}, {0, 0, -0.25}, {0, 0, 0}, {0.1, -0.2, 0.3}, {-0.3, 0.05, -1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.h));
    Solid standard, sheet;
    buildTemplate(standard);
    support::buildGrid(sheet, 7);
    for (AVL::TreeIterator<Vertex> it(sheet.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      p = Point(p.x * 0.9 - 1.37, p.y * 0.8 - 1.21, 0);
      p.z = c.a * p.x + c.b * p.y + c.h;
    }
    const NormalRayDistances d = normalRayDistances(standard, sheet);
    ASSERT_EQ(d.nearestPointCount, 0);
    const std::vector<Point> points = positions(standard);
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(d.values[i], c.a * points[i].x + c.b * points[i].y + c.h, 1e-12) << i;
    }
  }
}

// Of the crossings along the normal, the one of the wall that faces the same
// way counts, not a nearer far side: under a closed box reaching from 0.05
// to 2 above the sheet, the distance is 2 (its top), not 0.05 (its bottom).
TEST(NormalRayDistance, TakesTheWallThatFacesTheSameWay) {
  struct Case {
    double bottom, top, expected;
  };
  const std::vector<Case> cases = {{0.05, 2, 2}, {-3, -1, -1}, {-1, 1, 1}, {-0.4, 0.1, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bottom) + " to " + std::to_string(c.top));
    Solid standard, box;
    buildTemplate(standard);
    support::buildBox(box, Point(20, 20, c.top - c.bottom),
                      Point(2.1, 1.9, (c.top + c.bottom) / 2));
    const NormalRayDistances d = normalRayDistances(standard, box);
    EXPECT_EQ(d.nearestPointCount, 0);
    for (double v : d.values) EXPECT_NEAR(v, c.expected, 1e-12);
  }
}

// Where the normal meets the surface nowhere facing its way, the distance
// to the nearest point stands in, positive where the vertex lies behind
// that point's face, and such vertices are counted.
TEST(NormalRayDistance, AVertexWhoseNormalMissesTakesTheNearestPoint) {
  Solid standard, sheet;
  buildTemplate(standard);
  support::buildGrid(sheet, 4);
  for (AVL::TreeIterator<Vertex> it(sheet.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point + Point(10, 0, 1);
  const NormalRayDistances d = normalRayDistances(standard, sheet);
  EXPECT_EQ(d.nearestPointCount, standard.numVertices());
  const std::vector<Point> points = positions(standard);
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(d.values[i], std::hypot(10 - points[i].x, 1.0), 1e-12) << i;
}

}  // namespace normalRayDistanceTest
