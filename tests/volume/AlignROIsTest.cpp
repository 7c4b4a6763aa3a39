// Alignment of meshes to the labelled regions of a volume. Box meshes are laid
// exactly over voxel boxes of a label volume, so that a mesh's centre of mass
// and its region's boundary centroid coincide and the two point sets agree
// before any turn; moving the meshes then shows which transform comes back.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Matrix4x4.h"
#include "core/Vector4.h"
#include "mesh/Solid.h"
#include "support/SmallMeshes.h"
#include "volume/Grid3D.h"
#include "volume/alignROIs.h"

namespace alignROIsTest {

using namespace Tessary;

namespace {

// Voxel index ranges (inclusive) of four boxes of different sizes placed in
// no symmetric arrangement, so that no turn matches the mirrored set.
struct VoxelBox {
  int label;
  std::array<int, 3> lo, hi;
};
const std::vector<VoxelBox> kBoxes = {{3, {3, 3, 3}, {6, 5, 4}},
                                      {5, {14, 5, 6}, {17, 7, 7}},
                                      {8, {6, 15, 10}, {9, 17, 11}},
                                      {11, {12, 12, 17}, {15, 14, 18}}};

struct Scene {
  Grid3D grid;
  floatArray3D labels;
  std::array<Solid, 4> meshes;
  std::vector<int> ids;
};

// A 24^3 label volume of unit voxels from (-3, 2, 5) and, per box, the mesh
// bounding its voxels, moved by `move`.
template <class Move>
void buildScene(Scene& s, Move move) {
  s.grid.m = s.grid.n = s.grid.p = 24;
  s.grid.dx = s.grid.dy = s.grid.dz = 1.0f;
  s.grid.xMin = -3.0f;
  s.grid.yMin = 2.0f;
  s.grid.zMin = 5.0f;
  s.labels.resize(24, 24, 24);
  s.ids = {static_cast<int>(kBoxes.size())};
  const float origin[3] = {s.grid.xMin, s.grid.yMin, s.grid.zMin};
  for (std::size_t b = 0; b < kBoxes.size(); ++b) {
    const VoxelBox& box = kBoxes[b];
    s.ids.push_back(box.label);
    for (int i = box.lo[0]; i <= box.hi[0]; ++i)
      for (int j = box.lo[1]; j <= box.hi[1]; ++j)
        for (int k = box.lo[2]; k <= box.hi[2]; ++k) s.labels(i, j, k) = box.label;
    Point size, centre;
    for (int a = 0; a < 3; ++a) {
      size[a] = box.hi[a] - box.lo[a] + 1;
      centre[a] = origin[a] + 0.5 * (box.lo[a] + box.hi[a]);
    }
    support::buildBox(s.meshes[b], size, centre);
    for (AVL::TreeIterator<Vertex> it(s.meshes[b].vertices); !it.end(); ++it)
      it.value()->point = move(it.value()->point);
  }
}

Point apply(const Matrix4x4& m, const Point& p) {
  const Vector4 h(p, 1.0f);
  return Point(m[0] * h, m[1] * h, m[2] * h);
}

struct Outcome {
  Matrix4x4 transform;
  bool flipped;
  std::string out;
  std::vector<Point> templatePts, targetPts;
};

template <class Move>
Outcome alignScene(Move move) {
  Scene s;
  buildScene(s, move);
  alignROIs aligner(s.labels, s.grid, s.ids.data(), s.meshes.data());
  testing::internal::CaptureStdout();
  aligner.Process();
  Outcome o{aligner.m_transform, aligner.m_flipped, testing::internal::GetCapturedStdout(),
            aligner.m_template_pts, aligner.m_target_pts};
  return o;
}

void expectMatrix(const Matrix4x4& m, const std::array<float, 16>& want, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], want[4 * r + c], tol) << r << "," << c;
}

}  // namespace

TEST(AlignROIs, MeshesOverTheirOwnRegionsAlignAtTheIdentity) {
  const Outcome o = alignScene([](Point p) { return p; });
  ASSERT_EQ(o.templatePts.size(), 4u);
  for (int r = 0; r < 4; ++r) {
    EXPECT_NEAR((o.templatePts[r] - o.targetPts[r]).norm(), 0.0, 1e-9) << r;
    EXPECT_GT(o.targetPts[r].norm(), 1.0) << r;
  }
  EXPECT_FALSE(o.flipped);
  EXPECT_EQ(o.out.find("x FLIPPED"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("on point pair 0\n"), std::string::npos);
  EXPECT_NE(o.out.find("Matrix transform:\n"), std::string::npos);
  // The identity cell's angles are 0 up to the rounding of 2 pi i / n.
  expectMatrix(o.transform, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
}

TEST(AlignROIs, MirroredMeshesTakeTheMirror) {
  const Outcome o = alignScene([](Point p) { return Point(7.0 - p.x, p.y, p.z); });
  EXPECT_TRUE(o.flipped);
  EXPECT_NE(o.out.find("x FLIPPED\n"), std::string::npos) << o.out;
  expectMatrix(o.transform, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
}

TEST(AlignROIs, TurnedMeshesAreTurnedBack) {
  // A quarter turn about z (a cell of the 64-step grid) away from the
  // regions: the transform carries every centred mesh point onto its region.
  const Outcome o = alignScene([](Point p) { return Point(-p.y, p.x, p.z + 1.5); });
  EXPECT_FALSE(o.flipped);
  for (int r = 0; r < 4; ++r) {
    const Point moved = apply(o.transform, o.templatePts[r]);
    EXPECT_NEAR((moved - o.targetPts[r]).norm(), 0.0, 1e-4) << r;
  }
}

TEST(AlignROIs, TargetPointsAreBoundaryFaceCentroids) {
  // Region 7: one voxel, six boundary faces around its centre. Region 9: a
  // voxel whose +x neighbour lies in the outermost layer with the same label;
  // that neighbour is never visited and hides one face, so the centroid of
  // the five others sits a tenth of a voxel towards -x. A label found
  // nowhere sits at the origin.
  Grid3D grid;
  grid.m = grid.n = grid.p = 5;
  grid.dx = 2.0f;
  grid.dy = 1.0f;
  grid.dz = 0.5f;
  grid.xMin = 10.0f;
  grid.yMin = -1.0f;
  grid.zMin = 3.0f;
  floatArray3D labels(5, 5, 5);
  labels(1, 1, 1) = 7.0f;
  labels(3, 3, 3) = 9.0f;
  labels(4, 3, 3) = 9.0f;
  labels(0, 0, 0) = 4.0f;
  std::array<Solid, 3> meshes;
  std::vector<int> ids = {3, 7, 9, 4};
  alignROIs aligner(labels, grid, ids.data(), meshes.data());
  aligner.compute_target_points();
  const Point a(12, 0, 3.5), b(16 - 2 * 0.1, 2, 4.5);
  const Point centre = (a * 6.0 + b * 5.0) / 11.0;
  const std::vector<Point> want = {a - centre, b - centre, Point(0, 0, 0)};
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR((aligner.m_target_pts[r] - want[r]).norm(), 0.0, 1e-6) << r;
  // Meshes without area count for nothing and stay at the origin.
  aligner.compute_template_points();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(aligner.m_template_pts[r].norm(), 0.0) << r;
}

TEST(AlignROIs, ASingleRegionStaysFinite) {
  // One region puts both points at the origin, where no direction exists:
  // nothing is correlated and the transform stays a finite rigid map.
  Scene s;
  buildScene(s, [](Point p) { return p; });
  std::vector<int> ids = {1, kBoxes[0].label};
  alignROIs aligner(s.labels, s.grid, ids.data(), s.meshes.data());
  testing::internal::CaptureStdout();
  aligner.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(aligner.m_template_pts[0].norm(), 0.0);
  EXPECT_EQ(aligner.m_target_pts[0].norm(), 0.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(aligner.m_transform[r][c]));
  EXPECT_FLOAT_EQ(std::fabs(aligner.m_transform[0][0]), 1.0f);
}

}  // namespace alignROIsTest
