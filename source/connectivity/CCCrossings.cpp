// Placing fibre ends on the two hemisphere surfaces: signed-distance tests on
// the volume grids, faces sorted into voxel cells, and line-face crossings.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "connectivity/CC.h"
#include "core/DenseArrays.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"
#include "volume/Volume.h"

namespace Tessary {

// Keeps the addresses of grid and values, so both must outlive the queries made against this mesh.
// Bounds and dimensions are copied, so a grid changed afterwards needs another call.
void CC::use_distance_volume(int mesh, const Grid3D& grid, const floatArray3D& values) {
  if (mesh != 0 && mesh != 1) throw std::out_of_range("mesh index must be 0 or 1");
  m_sd_grid[mesh] = &grid;
  m_sd_values[mesh] = &values;
  m_grid_min[mesh][0] = grid.xMin;
  m_grid_min[mesh][1] = grid.yMin;
  m_grid_min[mesh][2] = grid.zMin;
  m_grid_max[mesh][0] = grid.xMax;
  m_grid_max[mesh][1] = grid.yMax;
  m_grid_max[mesh][2] = grid.zMax;
  m_grid_dims[mesh][0] = static_cast<double>(grid.m);
  m_grid_dims[mesh][1] = static_cast<double>(grid.n);
  m_grid_dims[mesh][2] = static_cast<double>(grid.p);
}

// Index 0 is the right hemisphere and 1 the left, here and in the code below. The volumes are
// owned by members because use_distance_volume stores pointers into them.
void CC::process_volume() {
  // Both volumes first (each prints its grid set-up), then the distances.
  m_right_volume = std::make_unique<Volume>(m_right, m_volume_ratio);
  m_left_volume = std::make_unique<Volume>(m_left, m_volume_ratio);
  Volume* volumes[2] = {m_right_volume.get(), m_left_volume.get()};
  for (int v = 0; v < 2; ++v) {
    Volume& vol = *volumes[v];
    vol.SDalloc(vol.grid);
    vol.Signed_distance(vol.SD, vol.grid);
    vol.SDrelease();
    use_distance_volume(v, vol.grid, vol.SD);
  }
}

void CC::alloc_facegrids() {
  if (!m_sd_grid[0] || !m_sd_grid[1]) throw std::logic_error("face grids need both volume grids");
  m_facegrid[0].build(*m_right, *m_sd_grid[0]);
  m_facegrid[1].build(*m_left, *m_sd_grid[1]);
  // One marker array serves both meshes, hence the larger face count. Zeros with a stamp of 0 are
  // a valid start because check_intersection raises the stamp before its first comparison.
  m_face_seen.assign(std::max(m_facegrid[0].faces().size(), m_facegrid[1].faces().size()), 0);
  m_seen_stamp = 0;

  const FaceGrid& g = m_facegrid[0];
  const float nonEmpty = static_cast<float>(g.nonEmptyCells());
  const float cells = static_cast<float>(g.dim(0) * g.dim(1) * g.dim(2));
  const float listed = static_cast<float>(g.listedFaces());
  std::printf("total non-empties, percent non-empties:");
  std::printf("%i, %lf\n", static_cast<int>(g.nonEmptyCells()),
              cells > 0 ? static_cast<double>(100.0f * nonEmpty / cells) : 0.0);
  std::printf("total contains, average faces per non-empty: %i, %lf\n",
              static_cast<int>(g.listedFaces()),
              nonEmpty > 0 ? static_cast<double>(listed / nonEmpty) : 0.0);
}

// Gives the smallest, or with upper the largest, of the eight grid values around p; nothing is
// interpolated. A point outside the grid, or a NaN coordinate, gives a hugely negative value,
// which fails the callers' tests for > 0 and >= 0 alike.
double CC::interpolate_min(int mesh, const Point& p, bool upper) const {
  if (mesh != 0 && mesh != 1)
    refuseInput("invalid mesh index in CC::interpolate_min\ncurrently allowed values: 0,1\n");
  if (!m_sd_grid[mesh]) throw std::logic_error("no signed-distance volume for this mesh");
  const Grid3D& g = *m_sd_grid[mesh];
  const floatArray3D& v = *m_sd_values[mesh];
  // Grid units: with xMin = -10, dx = 0.5 and p.x = -8.8, q is 2.4, so nodes 2 and 3 enclose the
  // point. Exactly on a node, floor and ceil agree and both pick that node.
  const double q[3] = {(p.x - g.xMin) / g.dx, (p.y - g.yMin) / g.dy, (p.z - g.zMin) / g.dz};
  const long dims[3] = {g.m, g.n, g.p};
  long lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double f = std::floor(q[a]), c = std::ceil(q[a]);
    // Written so that NaN falls outside too.
    if (!(f >= 0 && c <= static_cast<double>(dims[a] - 1))) return -1e10 * g.dx;
    lo[a] = static_cast<long>(f);
    hi[a] = static_cast<long>(c);
  }
  double best = v(lo[0], lo[1], lo[2]);
  // The bits of corner pick the low or high node per axis: 5 (binary 101) means high x, low y,
  // high z.
  for (int corner = 1; corner < 8; ++corner) {
    const double d =
        v(corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]);
    best = upper ? std::max(best, d) : std::min(best, d);
  }
  return best;
}

// Finds a face of one mesh crossed by the segment a-b. face receives the face's id, not its
// position in the grid's list; without a hit it is -1 and barry keeps its old value.
bool CC::check_intersection(Point a, Point b, int mesh, int& face, Point& barry) {
  face = -1;
  if (mesh != 0 && mesh != 1) throw std::out_of_range("mesh index must be 0 or 1");
  const FaceGrid& g = m_facegrid[mesh];
  if (g.empty()) throw std::logic_error("face grids not built");
  Point lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  Point hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  if (!m_sd_grid[mesh]->inGrid(lo) && !m_sd_grid[mesh]->inGrid(hi)) return false;

  m_hit_face.clear();
  m_hit_barry.clear();
  m_hit_point.clear();
  // A new stamp forgets the previous query's marks without clearing the array. A face listed in
  // several cells is then tested once: the first cell sets its mark to the stamp, the others skip
  // it.
  ++m_seen_stamp;
  const FaceGrid::Range r = g.cellRange(lo, hi);
  for (long k = r.first[2]; k <= r.last[2]; ++k)
    for (long j = r.first[1]; j <= r.last[1]; ++j)
      for (long i = r.first[0]; i <= r.last[0]; ++i)
        for (const int* f = g.cellBegin(i, j, k); f != g.cellEnd(i, j, k); ++f) {
          if (m_face_seen[*f] == m_seen_stamp) continue;
          m_face_seen[*f] = m_seen_stamp;
          const Face* fc = g.faces()[*f];
          Point hit;
          if (!fc->segment_cross2(a, b, hit)) continue;
          m_hit_barry.push_back(fc->find_barrycentric_coords(hit));
          m_hit_face.push_back(fc->id);
          m_hit_point.push_back(hit);
        }
  if (m_hit_face.empty()) return false;
  // Every crossing is a candidate; the one nearest to b wins, the earlier on a tie.
  std::size_t best = 0;
  double bestDist = (m_hit_point[0] - b).norm();
  for (std::size_t h = 1; h < m_hit_point.size(); ++h) {
    const double d = (m_hit_point[h] - b).norm();
    if (d < bestDist) {
      bestDist = d;
      best = h;
    }
  }
  face = m_hit_face[best];
  barry = m_hit_barry[best];
  return true;
}

// Locates both ends of each fibre: first outward from the end along its last direction, then, if
// that finds no face, inward along the fibre. Ends not located keep face and mesh -1.
// process_volume and alloc_facegrids must come first.
void CC::compute_fiber_crossings() {
  if (!m_fibers) throw std::logic_error("no fibre set");
  const int fibres = m_fibers->levels;
  m_end_face.assign(fibres, {-1, -1});
  m_end_mesh.assign(fibres, {-1, -1});
  m_end_barry.assign(fibres, {Point(), Point()});
  int startIn = 0, endIn = 0, bothIn = 0;

  for (int f = 0; f < fibres; ++f) {
    if (f % 100 == 0) std::printf("on level %i\n", f);
    // A fibre of fewer than two points has no inner neighbour at its ends.
    if (m_fibers->contour_num[f] < 1 || m_fibers->point_num[f][0] < 2) continue;
    const int n = m_fibers->point_num[f][0];
    auto P = [&](int i) { return m_fibers->point(f, 0, i); };

    for (int e = 0; e < 2; ++e) {
      const Point A = e == 0 ? P(0) : P(n - 1);
      const Point B = e == 0 ? P(1) : P(n - 2);
      int mesh = -1;
      bool near = false;
      // A positive minimum means the eight corners agree, so that mesh is taken at once, right
      // before left. Otherwise the maxima decide: s0 = 0.3 and s1 = -0.2 give mesh 0 with the
      // short reach, and two negative maxima skip the outward search.
      if (interpolate_min(0, B, false) > 0) {
        mesh = 0;
      } else if (interpolate_min(1, B, false) > 0) {
        mesh = 1;
      } else {
        const double s0 = interpolate_min(0, B, true), s1 = interpolate_min(1, B, true);
        if (!(s0 < 0 && s1 < 0)) {
          mesh = s0 > s1 ? 0 : 1;
          near = true;
        }
      }
      int face = -1;
      Point barry;
      if (mesh >= 0) {
        const Point d = A - B;
        const double len = d.norm();
        if (!(len > 0))
          Tessary::refuseInput(
              "duplicate end points in fiber file: fibre %d (level %d) repeats "
              "its %s point\n",
              f + 1, f, e == 0 ? "first" : "last");
        const Point u = d / len;
        const double dx = m_sd_grid[mesh]->dx;
        // A near end gets one step, since after 5 dx it is past its reach of 2 dx; otherwise about
        // 80 steps cover 400 dx, or fewer if the line leaves the grid.
        const double step = 5 * dx, reach = near ? 2 * dx : 400 * dx;
        Point p = A;
        while (m_sd_grid[mesh]->inGrid(p) && (p - A).norm() < reach) {
          Point q = p;
          p = p + u * step;
          // q is passed as the second point, so among several crossings in a step the one nearest
          // the fibre end wins. Steps whose start has eight negative corners skip the face tests.
          if (interpolate_min(mesh, q, true) >= 0 && check_intersection(p, q, mesh, face, barry)) {
            m_end_face[f][e] = face;
            m_end_mesh[f][e] = mesh;
            m_end_barry[f][e] = barry;
            break;
          }
        }
      }
      if (m_end_face[f][e] < 0) {
        const int step = e == 0 ? 1 : -1;
        // With n = 5 the first end tries segments 1-2, 2-3, 3-4 and the last end 3-2, 2-1, 1-0,
        // stopping at the first hit. A two-point fibre has no such segment.
        for (int a = e == 0 ? 1 : n - 2; e == 0 ? a < n - 1 : a >= 1; a += step) {
          const Point X = P(a), Y = P(a + step);
          int located = -1;
          if (interpolate_min(0, Y, true) >= 0 && check_intersection(X, Y, 0, face, barry))
            located = 0;
          else if (interpolate_min(1, Y, true) >= 0 && check_intersection(X, Y, 1, face, barry))
            located = 1;
          if (located >= 0) {
            m_end_face[f][e] = face;
            m_end_mesh[f][e] = located;
            m_end_barry[f][e] = barry;
            break;
          }
        }
      }
    }
    const bool s = m_end_face[f][0] >= 0, t = m_end_face[f][1] >= 0;
    startIn += s;
    endIn += t;
    bothIn += s && t;
  }
  std::printf("start internal, end internal, both internal: %i %i %i\n", startIn, endIn, bothIn);
}

}  // namespace Tessary
