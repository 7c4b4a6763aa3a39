/*
 * Finds the rotation, with or without a mirroring in x, that best turns the centres of a set of
 * region meshes onto the centres of the same regions in a label volume. Each point set is first
 * moved to its own common centre, so only a turn is left to find. Entry r of both sets is one
 * region, mesh r and label ids[r + 1]. The correlation grids of all pairs are summed, once plain
 * and once mirrored, and the higher peak decides m_flipped, m_matches and m_transform. The shift
 * between the two centres is not part of m_transform.
 */
#include "volume/alignROIs.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/DenseArrays.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SphereGridSignals.h"

namespace Tessary {

namespace {

// The distance maps' coefficients of every pair correlated, for the match's
// correlation once the turn is found.
struct PairCoefficients {
  std::vector<double> qRe, qIm, pRe, pIm;
};

// Adds the correlation grid of the distance maps of q and p into sum and
// their coefficients to kept.
void accumulate(CrossCor& engine, Point q, Point p, DoubleArray3D& sum, long cells,
                std::vector<PairCoefficients>& kept) {
  // A point at the origin has no direction; its map would be arbitrary.
  if (q.norm() == 0.0 || p.norm() == 0.0) return;
  std::vector<double> qMap(1024), pMap(1024);
  VertexDistMap(q, 16, qMap.data());
  VertexDistMap(p, 16, pMap.data());
  FST qt(qMap.data(), 16, false);
  FST pt(pMap.data(), 16, false);
  std::unique_ptr<DoubleArray3D> grid = engine.general_correlate(&qt, &pt, false);
  // The grids add up over the pairs, so one turn has to suit all regions together. The caller
  // zeroes sum beforehand.
  for (long c = 0; c < cells; ++c) sum.data[c] += grid->data[c];
  // The coefficients are kept because qt and pt end with this call. Skipped pairs leave no entry,
  // so kept can be shorter than the point sets.
  kept.push_back({qt.re1, qt.im1, pt.re1, pt.im1});
}

// The Match of the pairs' maps at the engine's angles, all pairs together.
void measurePairs(CrossCor& engine, const std::vector<PairCoefficients>& kept) {
  std::vector<CrossCor::SetPair> sets;
  // The sets hold pointers into kept, which must not grow or go away before measureMatch returns.
  for (const PairCoefficients& k : kept) sets.push_back({&k.qRe, &k.qIm, &k.pRe, &k.pIm});
  engine.measureMatch("directions of the regions", sets);
}

// Position of voxel (i, j, k) of the grid, in the grid's single precision.
Point voxelPoint(const Grid3D& g, long i, long j, long k) {
  return Point(g.xMin + static_cast<float>(i) * g.dx, g.yMin + static_cast<float>(j) * g.dy,
               g.zMin + static_cast<float>(k) * g.dz);
}

}  // namespace

alignROIs::alignROIs(floatArray3D& labels, Grid3D& grid, int* ids, Solid* meshes)
    : m_labels(labels), m_grid(grid), m_ids(ids), m_meshes(meshes), m_npoints(ids[0]) {
  // ids[0] is the number of regions and their labels follow from ids[1]. A negative count gives
  // empty point sets, not a huge size.
  const std::size_t n = m_npoints > 0 ? static_cast<std::size_t>(m_npoints) : 0;
  m_template_pts.assign(n, Point(0, 0, 0));
  m_target_pts.assign(n, Point(0, 0, 0));
}

void alignROIs::Process() {
  compute_template_points();
  compute_target_points();
  align_point_sets(m_template_pts.data(), m_target_pts.data(), m_npoints, 64);
}

void alignROIs::compute_template_points() {
  const std::size_t n = m_template_pts.size();
  std::vector<double> areas(n, 0.0);
  Point weighted(0, 0, 0);
  double total = 0.0;
  for (std::size_t r = 0; r < n; ++r) {
    m_template_pts[r] = m_meshes[r].center_mass();
    areas[r] = m_meshes[r].surfaceArea();
    // Written as a negation so that a NaN area is left out too. Such a region ends at the origin,
    // where accumulate skips it.
    if (!(areas[r] > 0.0)) continue;
    weighted += m_template_pts[r] * areas[r];
    total += areas[r];
  }
  // Area-weighted centre: areas 3 and 1 at x = 0 and x = 4 give centre 1, so the points become -1
  // and 3.
  const Point centre = total > 0.0 ? weighted / total : Point(0, 0, 0);
  for (std::size_t r = 0; r < n; ++r)
    m_template_pts[r] = areas[r] > 0.0 ? m_template_pts[r] - centre : Point(0, 0, 0);
}

void alignROIs::compute_target_points() {
  const std::size_t n = m_target_pts.size();
  std::vector<Point> sums(n, Point(0, 0, 0));
  std::vector<long> counts(n, 0);
  std::vector<float> labels(n);
  for (std::size_t r = 0; r < n; ++r) labels[r] = static_cast<float>(m_ids[r + 1]);
  const Grid3D& g = m_grid;
  // The six face neighbours in the order i-1, i+1, j-1, j+1, k-1, k+1.
  static const int kSteps[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                   {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  // The outermost layer is left out so that all six neighbours lie inside the grid; region voxels
  // in that layer add no faces of their own.
  for (long i = 1; i + 1 < g.m; ++i)
    for (long j = 1; j + 1 < g.n; ++j)
      for (long k = 1; k + 1 < g.p; ++k) {
        const float value = m_labels(i, j, k);
        for (std::size_t r = 0; r < n; ++r) {
          if (labels[r] != value) continue;
          const Point here = voxelPoint(g, i, j, k);
          for (const int* s : kSteps) {
            const long a = i + s[0], b = j + s[1], c = k + s[2];
            if (m_labels(a, b, c) == labels[r]) continue;
            // One midpoint is added per exposed face, so a lone voxel gives six midpoints whose
            // mean is its own centre, and interior voxels add nothing.
            sums[r] += (here + voxelPoint(g, a, b, c)) * 0.5;
            ++counts[r];
          }
        }
      }
  Point all(0, 0, 0);
  long allCount = 0;
  for (std::size_t r = 0; r < n; ++r) {
    all += sums[r];
    allCount += counts[r];
  }
  // The pooled mean weighs each region by its number of boundary faces, the counterpart of the
  // area weights of the template points.
  const Point centre = allCount > 0 ? all / static_cast<double>(allCount) : Point(0, 0, 0);
  for (std::size_t r = 0; r < n; ++r)
    m_target_pts[r] =
        counts[r] > 0 ? sums[r] / static_cast<double>(counts[r]) - centre : Point(0, 0, 0);
}

Point alignROIs::align_point_sets(Point* P, Point* Q, int N, int n) {
  const int size = n > 32 ? n : 32;
  const long cells = static_cast<long>(size) * size * size;
  DoubleArray3D A(size, size, size), Aflip(size, size, size);
  // accumulate only adds, so both grids must start at zero.
  for (long c = 0; c < cells; ++c) A.data[c] = Aflip.data[c] = 0.0;
  CrossCor engine(16, n);
  std::vector<PairCoefficients> plainPairs, mirroredPairs;
  for (int i = 0; i < N; ++i) {
    if (i % 100 == 0) std::printf("on point pair %i\n", i);
    accumulate(engine, Q[i], P[i], A, cells, plainPairs);
  }
  // Mirroring x leaves the length of P[i] unchanged, so the same pairs are skipped here as in the
  // plain pass.
  for (int i = 0; i < N; ++i)
    accumulate(engine, Q[i], Point(-P[i].x, P[i].y, P[i].z), Aflip, cells, mirroredPairs);
  const Vector4 plain = engine.FindMax2(A);
  const double plainAngles[3] = {engine.alpha, engine.beta, engine.gamma};
  const Vector4 mirrored = engine.FindMax2(Aflip);
  Vector4 chosen = plain;
  m_flipped = false;
  // When flipping is allowed, a tie goes to the mirrored turn, as does a NaN peak, because the
  // test is a negated "greater than".
  if (!(plain[3] > mirrored[3]) && m_allow_flip) {
    std::printf("x FLIPPED\n");
    chosen = mirrored;
    m_flipped = true;
  } else {
    // The second search left the mirrored angles in the engine. measurePairs works at the engine's
    // angles, so the plain ones must be put back first.
    engine.alpha = plainAngles[0];
    engine.beta = plainAngles[1];
    engine.gamma = plainAngles[2];
  }
  // How well the turn taken matches, beside no turn (of the points mirrored
  // or not, as taken).
  measurePairs(engine, m_flipped ? mirroredPairs : plainPairs);
  m_matches = engine.matches;
  Matrix4x4 F;
  F.identity();
  if (m_flipped) F[0][0] = -1.0f;
  m_transform = F;
  // Each turn goes to the left of what is built so far: z by chosen[2], then y by chosen[1], then
  // z by chosen[0]. The mirror stays innermost because the points were mirrored before they were
  // correlated.
  Matrix4x4 t = Matrix4x4("z", chosen[2]);
  t *= m_transform;
  m_transform = t;
  t = Matrix4x4("y", chosen[1]);
  t *= m_transform;
  m_transform = t;
  t = Matrix4x4("z", chosen[0]);
  t *= m_transform;
  m_transform = t;
  std::printf("rotation, cor = %lf %lf %lf \t %lf\n", plain[0] / M_PI, plain[1] / M_PI,
              plain[2] / M_PI, static_cast<double>(plain[3]));
  std::printf("rotation flipped = %lf %lf %lf \t %lf\n", mirrored[0] / M_PI, mirrored[1] / M_PI,
              mirrored[2] / M_PI, static_cast<double>(mirrored[3]));
  std::printf("Matrix transform:\n");
  m_transform.output();
  return Point(chosen[0], chosen[1], chosen[2]);
}

}  // namespace Tessary
