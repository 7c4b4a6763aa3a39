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

// A wall nearly along the normal: the line meets it far beyond where the
// wall passes (at 1 / cos of the angle between the line and the wall's
// normal times its distance), and reads the distance to the wall's nearest
// point instead once that factor passes 3; a wall tilted less keeps the
// distance along the line. The wall is a plane through (2, 2, 0.5) whose
// normal leans `degrees` from the template's.
TEST(NormalRayDistance, ALineThatGrazesAWallTakesTheNearestPoint) {
  struct Case {
    double degrees;
    bool grazes;
  };
  const std::vector<Case> cases = {{0, false}, {45, false}, {69, false},
                                   {72, true}, {80, true},  {88, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
    const double a = c.degrees * M_PI / 180.0;
    const Point m(std::sin(a), 0, std::cos(a)), across(std::cos(a), 0, -std::sin(a)),
        along(0, 1, 0), through(2, 2, 0.5);
    Solid standard, wall;
    buildTemplate(standard);
    support::buildGrid(wall, 8);
    for (AVL::TreeIterator<Vertex> it(wall.vertices); !it.end(); ++it) {
      const Point g = it.value()->point;
      it.value()->point = through + across * (g.x * 100.0 - 400.0) + along * (g.y - 4.0);
    }
    const NormalRayDistances d = normalRayDistances(standard, wall);
    EXPECT_EQ(d.nearestPointCount, 0);
    EXPECT_EQ(d.grazingCount, c.grazes ? standard.numVertices() : 0);
    const std::vector<Point> points = positions(standard);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double distance = (through - points[i]) * m;
      EXPECT_NEAR(d.values[i], c.grazes ? distance : distance / std::cos(a), 1e-9) << i;
    }
  }
}

}  // namespace normalRayDistanceTest
