#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ConnectivityFixtures.h"
#include "connectivity/CC.h"
#include "core/DenseArrays.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"
#include "volume/Grid3D.h"
#include "volume/Volume.h"

namespace fibreCrossingsTest {

using Tessary::CC;
using Tessary::Point;

namespace {

// A power of two, so that grid nodes are exact in float and double.
constexpr double kStep = 0.0625;

// A unit sphere mesh (regular sphere of bandwidth 16) centred at c, with the
// exact signed distance 1 - |p - c| on a grid two voxels larger than it.
struct Ball {
  Point centre;
  Tessary::Solid mesh;
  Tessary::Grid3D grid;
  Tessary::floatArray3D sd;

  explicit Ball(Point c) : centre(c) {
    testing::internal::CaptureStdout();
    mesh.generate_regular_sphere(16, 0, 0);
    mesh.close_boundaries(false);
    testing::internal::GetCapturedStdout();
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
      Tessary::Vertex* v = it.value();
      v->point = c + v->point / v->point.norm();
    }
    const long n = static_cast<long>(2.0 / kStep) + 5;
    grid.xMin = static_cast<float>(c.x - 1 - 2 * kStep);
    grid.yMin = static_cast<float>(c.y - 1 - 2 * kStep);
    grid.zMin = static_cast<float>(c.z - 1 - 2 * kStep);
    grid.m = grid.n = grid.p = n;
    grid.dx = grid.dy = grid.dz = static_cast<float>(kStep);
    grid.xMax = grid.xMin + static_cast<float>(n * kStep);
    grid.yMax = grid.yMin + static_cast<float>(n * kStep);
    grid.zMax = grid.zMin + static_cast<float>(n * kStep);
    sd.resize(n, n, n);
    for (long i = 0; i < n; ++i)
      for (long j = 0; j < n; ++j)
        for (long k = 0; k < n; ++k) {
          const Point p(grid.xMin + i * grid.dx, grid.yMin + j * grid.dy, grid.zMin + k * grid.dz);
          sd(i, j, k) = static_cast<float>(1.0 - (p - c).norm());
        }
  }
};

struct TwoBalls {
  Ball right{Point(-1.5, 0, 0)}, left{Point(1.5, 0, 0)};
  Tessary::ucfmesh fibres;
  std::unique_ptr<CC> cc;

  void addFibre(const std::vector<Point>& pts) {
    std::vector<float> x, y, z;
    for (const Point& p : pts) {
      x.push_back(static_cast<float>(p.x));
      y.push_back(static_cast<float>(p.y));
      z.push_back(static_cast<float>(p.z));
    }
    fibres.add_contour(fibres.levels, static_cast<int>(pts.size()), x.data(), y.data(), z.data());
  }

  void prepare() {
    cc = std::make_unique<CC>(&right.mesh, &left.mesh, &fibres);
    cc->use_distance_volume(0, right.grid, right.sd);
    cc->use_distance_volume(1, left.grid, left.sd);
    testing::internal::CaptureStdout();
    cc->alloc_facegrids();
    testing::internal::GetCapturedStdout();
  }
};

std::vector<Point> line(Point from, Point to, int n) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i)
    pts.push_back(from + (to - from) * (static_cast<double>(i) / (n - 1)));
  return pts;
}

// Where the line y = y0, z = z0 meets the unit sphere about c on the side of sign.
Point sphereHit(const Point& c, double y0, double z0, double sign) {
  return Point(c.x + sign * std::sqrt(1 - y0 * y0 - z0 * z0), y0, z0);
}

void expectOnFace(const Tessary::Solid& mesh, int faceId, const Point& barry,
                  const Point& expected) {
  const Tessary::Face* f = mesh.idFace(faceId);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_GE(barry[i], -1e-6);
  EXPECT_NEAR(barry.x + barry.y + barry.z, 1.0, 1e-9);
  const Point at = f->set_barrycentric_coords(barry);
  // The mesh is inscribed in the sphere: the crossing lies within its sag.
  EXPECT_LT((at - expected).norm(), 0.02);
}

// One fibre along y = 0.13, z = 0.07 through both balls, both ends inside:
// each end lands where that line leaves its own ball towards the other.
void expectEndsOnTheirOwnSurfaces(TwoBalls& s) {
  testing::internal::CaptureStdout();
  s.cc->compute_fiber_crossings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "on level 0\nstart internal, end internal, both internal: 1 1 1\n");
  EXPECT_EQ(s.cc->m_end_mesh[0][0], 0);
  EXPECT_EQ(s.cc->m_end_mesh[0][1], 1);
  expectOnFace(s.right.mesh, s.cc->m_end_face[0][0], s.cc->m_end_barry[0][0],
               sphereHit(s.right.centre, 0.13, 0.07, -1));
  expectOnFace(s.left.mesh, s.cc->m_end_face[0][1], s.cc->m_end_barry[0][1],
               sphereHit(s.left.centre, 0.13, 0.07, +1));
}

}  // namespace

TEST(FibreCrossings, EndsInsideEachBallAreExtendedOntoTheirOwnSurface) {
  TwoBalls s;
  s.addFibre(line(Point(-1.4, 0.13, 0.07), Point(1.4, 0.13, 0.07), 29));
  s.prepare();
  expectEndsOnTheirOwnSurfaces(s);
}

TEST(FibreCrossings, EndsOutsideBothGridsAreFoundByWalkingInward) {
  TwoBalls s;
  s.addFibre(line(Point(-3.0, -0.2, 0.1), Point(3.0, -0.2, 0.1), 61));
  s.addFibre(line(Point(0, 5, 0), Point(0, 6, 0), 2));  // far from both: never located
  s.prepare();
  testing::internal::CaptureStdout();
  s.cc->compute_fiber_crossings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "on level 0\nstart internal, end internal, both internal: 1 1 1\n");
  EXPECT_EQ(s.cc->m_end_mesh[0][0], 0);
  EXPECT_EQ(s.cc->m_end_mesh[0][1], 1);
  expectOnFace(s.right.mesh, s.cc->m_end_face[0][0], s.cc->m_end_barry[0][0],
               sphereHit(s.right.centre, -0.2, 0.1, -1));
  expectOnFace(s.left.mesh, s.cc->m_end_face[0][1], s.cc->m_end_barry[0][1],
               sphereHit(s.left.centre, -0.2, 0.1, +1));
  EXPECT_EQ(s.cc->m_end_face[1][0], -1);
  EXPECT_EQ(s.cc->m_end_mesh[1][1], -1);
}

TEST(FibreCrossings, DuplicateEndPointsEndTheRunOnlyWhereAMeshIsChosen) {
  {
    TwoBalls s;
    s.addFibre({Point(-1.3, 0, 0), Point(-1.3, 0, 0), Point(-1.2, 0, 0)});
    s.prepare();
    EXPECT_EXIT_PRINTING(s.cc->compute_fiber_crossings(), 1,
                         "duplicate end points in fiber file: fibre 1 (level 0) repeats its "
                         "first point\n");
  }
  TwoBalls s;
  s.addFibre({Point(0, 5, 0), Point(0, 5, 0), Point(0, 5.1, 0)});
  s.prepare();
  testing::internal::CaptureStdout();
  s.cc->compute_fiber_crossings();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.cc->m_end_face[0][0], -1);
}

TEST(FibreCrossings, InterpolateMinReadsTheEightVoxelsAround) {
  TwoBalls s;
  s.prepare();
  const Tessary::Grid3D& g = s.right.grid;
  // On a voxel node both bounds are that voxel's value.
  const Point node(g.xMin + 10 * g.dx, g.yMin + 12 * g.dy, g.zMin + 20 * g.dz);
  EXPECT_EQ(s.cc->interpolate_min(0, node, false), s.right.sd(10, 12, 20));
  EXPECT_EQ(s.cc->interpolate_min(0, node, true), s.right.sd(10, 12, 20));
  const Point inside = node + Point(0.3, 0.4, 0.6) * kStep;
  float lo = 1e9f, hi = -1e9f;
  for (int c = 0; c < 8; ++c) {
    const float v = s.right.sd(10 + (c & 1), 12 + (c >> 1 & 1), 20 + (c >> 2 & 1));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(s.cc->interpolate_min(0, inside, false), lo);
  EXPECT_EQ(s.cc->interpolate_min(0, inside, true), hi);
  EXPECT_DOUBLE_EQ(s.cc->interpolate_min(1, Point(-1.5, 0, 0), true), -1e10 * kStep);
  EXPECT_EXIT_PRINTING(
      s.cc->interpolate_min(2, node, true), 1,
      "invalid mesh index in CC::interpolate_min\ncurrently allowed values: 0,1\n");
}

TEST(FibreCrossings, CheckIntersectionTakesTheCrossingNearestTheSecondPoint) {
  TwoBalls s;
  s.prepare();
  int face = -1;
  Point barry;
  // A segment across the whole right ball: the line meets the surface twice,
  // and the crossing nearest b wins.
  const Point a(-2.6, 0.05, 0.02), b(-0.4, 0.05, 0.02);
  ASSERT_TRUE(s.cc->check_intersection(a, b, 0, face, barry));
  expectOnFace(s.right.mesh, face, barry, sphereHit(s.right.centre, 0.05, 0.02, +1));
  ASSERT_TRUE(s.cc->check_intersection(b, a, 0, face, barry));
  expectOnFace(s.right.mesh, face, barry, sphereHit(s.right.centre, 0.05, 0.02, -1));
  // A box wholly outside the grid is not considered.
  EXPECT_FALSE(s.cc->check_intersection(Point(0, 9, 0), Point(0, 9.5, 0), 0, face, barry));
  EXPECT_EQ(face, -1);
}

// The same crossings with the volumes the object computes from the meshes.
TEST(FibreCrossings, ProcessVolumeGivesTheMeshesOwnSignedDistances) {
  TwoBalls s;
  s.addFibre(line(Point(-1.4, 0.13, 0.07), Point(1.4, 0.13, 0.07), 29));
  s.cc = std::make_unique<CC>(&s.right.mesh, &s.left.mesh, &s.fibres);
  testing::internal::CaptureStdout();
  s.cc->process_volume();
  s.cc->alloc_facegrids();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(s.cc->m_right_volume && s.cc->m_left_volume);
  const Tessary::Grid3D& rg = s.cc->m_right_volume->grid;
  EXPECT_EQ(s.cc->m_grid_min[0][0], static_cast<double>(rg.xMin));
  EXPECT_EQ(s.cc->m_grid_max[0][2], static_cast<double>(rg.zMax));
  EXPECT_EQ(s.cc->m_grid_dims[0][1], static_cast<double>(rg.n));
  // The right grid covers the right ball only, the left grid the left ball.
  EXPECT_LT(s.cc->m_grid_max[0][0], 0.0);
  EXPECT_GT(s.cc->m_grid_min[1][0], 0.0);
  // Inside near the centre, outside beyond the surface.
  EXPECT_GT(s.cc->interpolate_min(0, s.right.centre, false), 0.5);
  EXPECT_GT(s.cc->interpolate_min(1, s.left.centre, false), 0.5);
  EXPECT_LT(s.cc->interpolate_min(0, s.right.centre + Point(0, 0, 1.05), true), 0.0);

  expectEndsOnTheirOwnSurfaces(s);
}

}  // namespace fibreCrossingsTest
