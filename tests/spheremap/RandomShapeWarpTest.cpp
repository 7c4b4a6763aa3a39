// Random shape warps: one seed gives one shape, zero magnitudes leave the
// shape alone, the field moves no coordinate by more than its magnitude in
// voxels, and the surface noise moves each vertex along its normal by at
// most its magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spheremap/RandomShapeWarp.h"
#include "support/SmallMeshes.h"

namespace randomShapeWarpTest {

namespace {

using Tessary::Point;
using Tessary::RandomShapeWarpSettings;
using Tessary::Solid;

// A flat tetrahedron: largest extent 1, so the warp grid has steps of 1/300
// and only a few voxels across its thickness.
const std::vector<Point> kTetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0.02}};

void buildTetra(Solid& mesh, const std::vector<Point>& points = kTetra) {
  support::buildMesh(mesh, points, {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}});
}

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

// The vertex positions after a warp of the tetrahedron, and what it printed.
struct Warped {
  std::vector<Point> points;
  std::string printed;
};

Warped warp(RandomShapeWarpSettings s, Solid* sphere = nullptr) {
  Solid mesh;
  buildTetra(mesh);
  testing::internal::CaptureStdout();
  s.extent = 1.0;
  s.meanEdge = mesh.average_edge_length();
  s.sphere = sphere;
  Tessary::randomShapeWarp(mesh, s);
  return {positions(mesh), testing::internal::GetCapturedStdout()};
}

RandomShapeWarpSettings settings(double a, double b, double c, double d, std::uint32_t seed) {
  RandomShapeWarpSettings s;
  s.spatialMagnitude = a;
  s.spatialSigma = b;
  s.surfaceMagnitude = c;
  s.surfaceSigma = d;
  s.seed = seed;
  return s;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RandomShapeWarp, OneSeedGivesOneShape) {
  const Warped first = warp(settings(30, 0, 0.05, 0, 7));
  const Warped again = warp(settings(30, 0, 0.05, 0, 7));
  const Warped other = warp(settings(30, 0, 0.05, 0, 8));
  ASSERT_EQ(first.points.size(), 4u);
  bool differs = false;
  for (std::size_t i = 0; i < first.points.size(); ++i) {
    EXPECT_EQ(first.points[i].x, again.points[i].x);
    EXPECT_EQ(first.points[i].y, again.points[i].y);
    EXPECT_EQ(first.points[i].z, again.points[i].z);
    differs = differs || (first.points[i] - other.points[i]).norm() > 0.0;
  }
  EXPECT_TRUE(differs);
}

TEST(RandomShapeWarp, ZeroMagnitudesLeaveTheShape) {
  const Warped w = warp(settings(0, 2, 0, 0, 3));
  EXPECT_FALSE(contains(w.printed, "smoothing Euc fields"));
  EXPECT_TRUE(contains(w.printed, "applying surf noise\n")) << w.printed;
  for (std::size_t i = 0; i < kTetra.size(); ++i) {
    EXPECT_EQ(w.points[i].x, kTetra[i].x);
    EXPECT_EQ(w.points[i].y, kTetra[i].y);
    EXPECT_EQ(w.points[i].z, kTetra[i].z);
  }
}

TEST(RandomShapeWarp, TheFieldMovesNoCoordinateByMoreThanItsMagnitudeInVoxels) {
  // Components lie within a times the voxel step; smoothing by a normalised
  // kernel and trilinear interpolation keep that.
  const double a = 30, step = 1.0 / 300;
  for (double sigma : {0.0, 2.0}) {
    SCOPED_TRACE(sigma);
    const Warped w = warp(settings(a, sigma, 0, 0, 11));
    EXPECT_TRUE(contains(w.printed, "smoothing Euc fields")) << w.printed;
    bool moved = false;
    for (std::size_t i = 0; i < kTetra.size(); ++i) {
      const Point d = w.points[i] - kTetra[i];
      EXPECT_LE(std::fabs(d.x), a * step * 1.0001);
      EXPECT_LE(std::fabs(d.y), a * step * 1.0001);
      EXPECT_LE(std::fabs(d.z), a * step * 1.0001);
      moved = moved || d.norm() > 0.0;
    }
    EXPECT_TRUE(moved);
  }
}

TEST(RandomShapeWarp, SurfaceNoiseMovesAlongTheNormalsWithinItsMagnitude) {
  Solid normals;
  buildTetra(normals);
  normals.UpdateNormals();
  std::vector<Point> n;
  for (AVL::TreeIterator<Tessary::Vertex> it(normals.vertices); !it.end(); ++it)
    n.push_back(it.value()->normal);

  // The noise unsmoothed, and smoothed on a spherical map of the shape (its
  // directions from the centre).
  Solid sphere;
  std::vector<Point> unit;
  for (const Point& p : kTetra)
    unit.push_back((p - Point(0.325, 0.325, 0.005)) / (p - Point(0.325, 0.325, 0.005)).norm());
  buildTetra(sphere, unit);
  const double c = 0.05;
  for (Solid* on : {static_cast<Solid*>(nullptr), &sphere}) {
    SCOPED_TRACE(on == nullptr ? "unsmoothed" : "on the sphere");
    const Warped w = warp(settings(0, 0, c, 0.01, 5), on);
    EXPECT_EQ(contains(w.printed, "applying surf noise"), on == nullptr);
    for (std::size_t i = 0; i < kTetra.size(); ++i) {
      const Point d = w.points[i] - kTetra[i];
      EXPECT_NEAR((d ^ n[i]).norm(), 0.0, 1e-12) << i;
      if (on == nullptr) {
        EXPECT_LE(d.norm(), c * 1.0001) << i;
      }
    }
  }
}

}  // namespace

}  // namespace randomShapeWarpTest
