#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "SphereHull.h"
#include "mesh/Solid.h"

namespace metricDistortionTest {

using namespace Tessary;
using meshtest::build;

namespace {

struct Distortion {
  std::vector<float> corner, edge, vertexAngle, vertexLength;
};

constexpr float kUnset = -123.0f;

Distortion measure(Solid& mesh, Solid& other) {
  Distortion d{std::vector<float>(3 * mesh.numFaces(), kUnset),
               std::vector<float>(mesh.numEdges(), kUnset),
               std::vector<float>(mesh.numVertices(), kUnset),
               std::vector<float>(mesh.numVertices(), kUnset)};
  mesh.MetricDistortion(other, d.corner.data(), d.edge.data(), d.vertexAngle.data(),
                        d.vertexLength.data());
  return d;
}

void expectAll(const std::vector<float>& values, double expected, double tolerance,
               const char* what) {
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_NEAR(values[i], expected, tolerance) << what << " entry " << i;
}

// A closed sphere hull, an open hexagon (boundary vertices close their angle
// sums over the pair (last, first)) and a torus.
void buildShape(Solid& mesh, int which) {
  if (which == 0) meshtest::buildSphereHull(mesh, meshtest::randomSpherePoints(120, 31));
  if (which == 1) {
    meshtest::buildHexagon(mesh);
    for (int i = 1; i <= 6; ++i)
      mesh.idVertex(i)->point = Point(std::cos(M_PI / 3 * i), std::sin(M_PI / 3 * i), 0.1 * i);
  }
  if (which == 2) {
    meshtest::buildTorus(mesh, 5, 6);
    // Wrap the grid round a real torus so that no edge has zero length.
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      const double a = 2 * M_PI * p.x / 5, b = 2 * M_PI * p.y / 6;
      p = Point((3 + std::cos(b)) * std::cos(a), (3 + std::cos(b)) * std::sin(a), std::sin(b));
    }
  }
  mesh.reset_id2s();
}

TEST(MetricDistortion, AnIdenticalCopyGivesZeroEverywhere) {
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE(shape);
    Solid mesh, copy;
    buildShape(mesh, shape);
    mesh.copy(copy);
    const Distortion d = measure(mesh, copy);
    expectAll(d.corner, 0.0, 0.0, "corner");
    expectAll(d.edge, 0.0, 0.0, "edge");
    expectAll(d.vertexAngle, 0.0, 0.0, "vertex angle");
    expectAll(d.vertexLength, 0.0, 0.0, "vertex length");
  }
}

TEST(MetricDistortion, ACopyScaledByTwoChangesOnlyLengths) {
  // |E| / |F| = 1/2 for every edge: edgeLengths = log(1/2) (signed),
  // vertexLengths = mean |log(1/2)| = log 2; angles do not change.
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE(shape);
    Solid mesh, scaled;
    buildShape(mesh, shape);
    mesh.copy(scaled);
    for (AVL::TreeIterator<Vertex> it(scaled.vertices); !it.end(); ++it)
      it.value()->point = it.value()->point * 2.0;
    const Distortion d = measure(mesh, scaled);
    expectAll(d.corner, 0.0, 1e-6, "corner");
    expectAll(d.vertexAngle, 0.0, 1e-6, "vertex angle");
    expectAll(d.edge, -std::log(2.0), 1e-6, "edge");
    expectAll(d.vertexLength, std::log(2.0), 1e-6, "vertex length");
  }
}

TEST(MetricDistortion, RightTriangleAgainstAnEquilateralOne) {
  // This: 1 (0,0), 2 (1,0), 3 (0,1): angles 90, 45, 45 degrees.
  // Other: 1 (0,0), 2 (2,0), 3 (1, sqrt 3): all 60 degrees, sides 2.
  Solid mesh, other;
  for (Solid* s : {&mesh, &other}) {
    build(*s, 3, {{1, 1, 2, 3}});
    s->reset_id2s();
  }
  mesh.idVertex(1)->point = Point(0, 0, 0);
  mesh.idVertex(2)->point = Point(1, 0, 0);
  mesh.idVertex(3)->point = Point(0, 1, 0);
  other.idVertex(1)->point = Point(0, 0, 0);
  other.idVertex(2)->point = Point(2, 0, 0);
  other.idVertex(3)->point = Point(1, std::sqrt(3.0), 0);
  const Distortion d = measure(mesh, other);
  const double ln2 = std::log(2.0);
  // Corners in the order of the face's halfedge ring: targets 1, 2, 3.
  const std::vector<double> corner{M_PI / 6, -M_PI / 12, -M_PI / 12};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.corner[i], corner[i], 1e-6) << i;
  // Edges (1,2), (1,3), (2,3): lengths 1, 1, sqrt 2 against 2.
  const std::vector<double> edge{-ln2, -ln2, -0.5 * ln2};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.edge[i], edge[i], 1e-6) << i;
  // Each vertex has two neighbours: the pair and the closing pair give the
  // same angle change twice.
  const std::vector<double> vertexAngle{M_PI / 6, M_PI / 12, M_PI / 12};
  const std::vector<double> vertexLength{ln2, 0.75 * ln2, 0.75 * ln2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(d.vertexAngle[i], vertexAngle[i], 1e-6) << i;
    EXPECT_NEAR(d.vertexLength[i], vertexLength[i], 1e-6) << i;
  }
}

TEST(MetricDistortion, StraightAndZeroAnglesAndLoneVerticesGiveNumbers) {
  // This mesh's triangle is flat: vertex 2 lies between 1 and 3, so its
  // corner is a straight angle and the others are zero angles, whose cosines
  // round to just beyond -1 and 1 for many coordinates. Against the right
  // triangle 1 (0,0), 2 (1,0), 3 (0,1) (angles 90, 45, 45 degrees) the
  // changes are 0 - pi/2, pi - pi/4 and 0 - pi/4. Vertex 4 has no face.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  Solid other;
  build(other, 3, {{1, 1, 2, 3}});
  other.idVertex(1)->point = Point(0, 0, 0);
  other.idVertex(2)->point = Point(1, 0, 0);
  other.idVertex(3)->point = Point(0, 1, 0);
  other.createVertex(4);
  const std::vector<double> corner{-M_PI / 2, 3 * M_PI / 4, -M_PI / 4};
  const std::vector<double> vertexAngle{M_PI / 2, 3 * M_PI / 4, M_PI / 4, 0};
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    Solid mesh;
    build(mesh, 3, {{1, 1, 2, 3}});
    const Point a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    const double t = std::uniform_real_distribution<double>(0.2, 0.8)(rng);
    mesh.idVertex(1)->point = a;
    mesh.idVertex(2)->point = a + (b - a) * t;
    mesh.idVertex(3)->point = b;
    mesh.createVertex(4);
    mesh.reset_id2s();
    const Distortion d = measure(mesh, other);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(d.corner[i], corner[i], 1e-6) << i;
    for (int i = 0; i < 4; ++i) ASSERT_NEAR(d.vertexAngle[i], vertexAngle[i], 1e-6) << i;
    EXPECT_EQ(d.vertexLength[3], 0.0f);
  }
}

TEST(MetricDistortion, MeshesThatDoNotCorrespondAreReportedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<meshtest::Tri> otherFaces;
    bool numbered;
    const char* mentions;
  };
  const Case cases[] = {
      {"missing vertex", {{1, 1, 2, 3}}, true, "no vertex 4"},
      {"other diagonal", {{1, 1, 2, 4}, {2, 2, 3, 4}}, true, "no edge 1 3"},
      {"unnumbered", {{1, 1, 2, 3}, {2, 1, 3, 4}}, false, "id2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh, other;
    build(mesh, 4, {{1, 1, 2, 3}, {2, 1, 3, 4}});
    if (c.numbered) mesh.reset_id2s();
    const int n = c.otherFaces.size() == 1 ? 3 : 4;
    for (int i = 1; i <= n; ++i) other.createVertex(i);
    for (const auto& t : c.otherFaces) {
      int ids[3] = {t.a, t.b, t.c};
      other.createFace(ids, t.id);
    }
    std::vector<float> corner(6, kUnset), edge(5, kUnset), va(4, kUnset), vl(4, kUnset);
    try {
      mesh.MetricDistortion(other, corner.data(), edge.data(), va.data(), vl.data());
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    for (const auto* v : {&corner, &edge, &va, &vl})
      for (float x : *v) EXPECT_EQ(x, kUnset);
  }
}

}  // namespace

}  // namespace metricDistortionTest
