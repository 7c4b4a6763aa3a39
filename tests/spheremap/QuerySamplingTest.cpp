// Sampling a surface and its per-vertex arrays at the vertices of a query
// mesh through a spherical map: the closed regular sphere of bandwidth 4 as
// the map, the same scaled by 2 as the surface, and the map's x coordinate
// as the array, so that a sampled point is twice the crossing with the map
// and the sampled value is the x of that crossing (linear along each face).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SphereFixtures.h"
#include "spheremap/QuerySampling.h"
#include "support/Snapshots.h"

namespace querySamplingTest {

namespace {

using namespace spheremapTest;
using Tessary::QuerySamplingSettings;
using Tessary::Vertex;

struct Inputs {
  std::unique_ptr<Solid> map, surface;
  std::vector<float> x;
  explicit Inputs(bool closed) : map(regularSphere(4, closed)), surface(regularSphere(4, closed)) {
    for (AVL::TreeIterator<Vertex> it(surface->vertices); !it.end(); ++it)
      it.value()->point = it.value()->point * 2.0;
    for (AVL::TreeIterator<Vertex> it(map->vertices); !it.end(); ++it)
      x.push_back(static_cast<float>(it.value()->point.x));
  }
  std::vector<std::vector<float>> sample(Solid& query, const QuerySamplingSettings& settings,
                                         std::string* printed = nullptr) {
    std::vector<std::vector<float>> out;
    const std::string text = support::capturedStdout(
        [&] { out = Tessary::sampleAtQuery(*map, query, *surface, {x}, settings); });
    if (printed) *printed = text;
    return out;
  }
};

double angleBetween(const Point& a, const Point& b) {
  return std::acos(std::max(-1.0, std::min(1.0, (a * b) / (a.norm() * b.norm()))));
}

TEST(QuerySampling, SamplesPositionsAndALinearArrayAtTheQueryVertices) {
  Inputs in(true);
  auto query = icosphere(0);
  const std::vector<Point> directions = [&] {
    std::vector<Point> d;
    for (AVL::TreeIterator<Vertex> it(query->vertices); !it.end(); ++it) {
      d.push_back(it.value()->point);
      it.value()->string = "stale=(1)";
    }
    return d;
  }();
  std::string printed;
  const auto out = in.sample(*query, QuerySamplingSettings(), &printed);
  EXPECT_NE(printed.find("total found = 12\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("lie in no face"), std::string::npos);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 12u);
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(query->vertices); !it.end(); ++it, ++k) {
    const Point p = it.value()->point;
    // On the ray of the query direction, at the surface (radius 2 up to the
    // chord's sag), with the crossing's x as the value.
    EXPECT_NEAR(angleBetween(p, directions[k]), 0.0, 1e-6) << k;
    EXPECT_GT(p.norm(), 1.8);
    EXPECT_LE(p.norm(), 2.0 + 1e-9);
    EXPECT_NEAR(out[0][k], p.x / 2, 1e-5) << k;
    // The strings are cleared; the surface has no texture coordinates.
    EXPECT_EQ(it.value()->string, "");
  }

  // Nearest: each value is one corner's.
  auto again = icosphere(0);
  QuerySamplingSettings nearest;
  nearest.nearest = true;
  const auto nearestValues = in.sample(*again, nearest);
  for (float value : nearestValues[0]) {
    bool corner = false;
    for (float x : in.x) corner = corner || std::fabs(x - value) < 1e-6;
    EXPECT_TRUE(corner) << value;
  }
}

TEST(QuerySampling, QueryPointsInNoFaceKeepTheirPlaceAndGetZero) {
  Inputs in(false);
  // A closed bandwidth-2 sphere: its two pole vertices lie in the holes of
  // the open map.
  auto query = regularSphere(2, true);
  auto original = regularSphere(2, true);
  std::string printed;
  const auto out = in.sample(*query, QuerySamplingSettings(), &printed);
  EXPECT_NE(printed.find("2 points lie in no face\n"), std::string::npos) << printed;
  ASSERT_EQ(out[0].size(), 18u);
  for (int id : {17, 18}) {
    EXPECT_NEAR((query->idVertex(id)->point - original->idVertex(id)->point).norm(), 0.0, 1e-12);
    EXPECT_EQ(out[0][static_cast<std::size_t>(id - 1)], 0.0f);
  }
  for (int id = 1; id <= 16; ++id) EXPECT_NEAR(query->idVertex(id)->point.norm(), 2.0, 0.2);
}

TEST(QuerySampling, NoArraysGiveNoOutputs) {
  Inputs in(true);
  auto query = icosphere(1);
  std::vector<std::vector<float>> out;
  support::capturedStdout([&] {
    out = Tessary::sampleAtQuery(*in.map, *query, *in.surface, {}, QuerySamplingSettings());
  });
  EXPECT_TRUE(out.empty());
  for (AVL::TreeIterator<Vertex> it(query->vertices); !it.end(); ++it)
    EXPECT_NEAR(it.value()->point.norm(), 2.0, 0.2);
}

}  // namespace

}  // namespace querySamplingTest
