// Medial curve: a start curve that depends on the shape alone, not on its
// pose in the grid nor on its unit of length.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

#include "curves/MedialCurve.h"

namespace Tessary {

namespace {

// The voxels inside the surface and their 26 neighbours, with shortest
// paths between them.
class InteriorGraph {
 public:
  InteriorGraph(const floatArray3D& sd, const Grid3D& grid)
      : sd_(sd), m_(grid.m), n_(grid.n), p_(grid.p) {
    const double d[3] = {grid.dx, grid.dy, grid.dz};
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c) {
          if (a == 0 && b == 0 && c == 0) continue;
          steps_.push_back({a, b, c, std::sqrt(a * a * d[0] * d[0] + b * b * d[1] * d[1] +
                                               c * c * d[2] * d[2])});
        }
  }

  long count() const { return m_ * n_ * p_; }
  long index(long i, long j, long k) const { return i + m_ * (j + n_ * k); }
  void place(long v, long& i, long& j, long& k) const {
    i = v % m_;
    j = (v / m_) % n_;
    k = v / (m_ * n_);
  }
  float depth(long v) const {
    long i, j, k;
    place(v, i, j, k);
    return sd_(i, j, k);
  }
  bool inside(long v) const { return depth(v) > 0.0f; }

  // Shortest paths from `source` through inside voxels; a step into voxel v
  // costs its length times cost(v). Unreached voxels keep infinity.
  void paths(long source, const std::function<double(long)>& cost, std::vector<double>& dist,
             std::vector<long>& from) const {
    const double inf = std::numeric_limits<double>::infinity();
    dist.assign(static_cast<std::size_t>(count()), inf);
    from.assign(static_cast<std::size_t>(count()), -1);
    using Item = std::pair<double, long>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist[source] = 0.0;
    queue.push({0.0, source});
    while (!queue.empty()) {
      const auto [dv, v] = queue.top();
      queue.pop();
      if (dv > dist[v]) continue;
      long i, j, k;
      place(v, i, j, k);
      for (const Step& s : steps_) {
        const long a = i + s.di, b = j + s.dj, c = k + s.dk;
        if (a < 0 || b < 0 || c < 0 || a >= m_ || b >= n_ || c >= p_) continue;
        const long u = index(a, b, c);
        if (!inside(u)) continue;
        const double du = dv + s.length * cost(u);
        if (du < dist[u]) {
          dist[u] = du;
          from[u] = v;
          queue.push({du, u});
        }
      }
    }
  }

  // The reached voxel farthest from the source (the first of equals).
  static long farthest(const std::vector<double>& dist) {
    long best = -1;
    for (std::size_t v = 0; v < dist.size(); ++v)
      if (std::isfinite(dist[v]) && (best < 0 || dist[v] > dist[best])) best = static_cast<long>(v);
    return best;
  }

 private:
  struct Step {
    int di, dj, dk;
    double length;
  };
  const floatArray3D& sd_;
  long m_, n_, p_;
  std::vector<Step> steps_;
};

}  // namespace

bool MedialCurve::deepest_axis(int npoints) {
  const InteriorGraph graph(m_SD, m_grid);
  long deepest = -1;
  for (long v = 0; v < graph.count(); ++v)
    if (graph.inside(v) && (deepest < 0 || graph.depth(v) > graph.depth(deepest))) deepest = v;
  if (deepest < 0) return false;
  auto voxelCentre = [&](long v) {
    long i, j, k;
    graph.place(v, i, j, k);
    return Point(m_grid.xMin + i * m_grid.dx, m_grid.yMin + j * m_grid.dy,
                 m_grid.zMin + k * m_grid.dz);
  };

  // The two ends of the interior's longest path: the voxel farthest from the
  // deepest one, then the voxel farthest from that. Lengths within the
  // shape, so that a bent shape is measured along its bend.
  // Each end is the middle of the far cap (the voxels within the greatest
  // depth of the farthest one), not the farthest voxel itself, which on a
  // wide end jumps from one side to the other with the grid.
  std::vector<double> dist;
  std::vector<long> from;
  const auto unit = [](long) { return 1.0; };
  const double top = graph.depth(deepest);
  auto capMiddle = [&](long source) {
    graph.paths(source, unit, dist, from);
    const long far = InteriorGraph::farthest(dist);
    const double reach = dist[far] - top;
    Point sum;
    double count = 0.0;
    for (long v = 0; v < graph.count(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= reach) {
        sum += voxelCentre(v);
        count += 1.0;
      }
    const Point middle = sum / count;
    long best = far;
    for (long v = 0; v < graph.count(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= reach &&
          (voxelCentre(v) - middle).norm() < (voxelCentre(best) - middle).norm())
        best = v;
    return best;
  };
  const long b = capMiddle(capMiddle(deepest));
  const long a = capMiddle(b);
  if (a == b) return false;

  // Between them, the path that keeps deepest inside: a step costs more the
  // nearer it runs to the surface (relative to the greatest depth, so that
  // the unit of length does not matter).
  graph.paths(
      a,
      [&](long v) {
        const double r = graph.depth(v) / top;
        return 1.0 / (r * r);
      },
      dist, from);
  std::vector<Point> path;
  for (long v = b; v >= 0; v = from[v]) path.push_back(voxelCentre(v));
  std::reverse(path.begin(), path.end());
  if (path.size() < 2) return false;

  // As the slice axis is made ready: evenly spaced, smoothed with its ends
  // held, brought to the wanted count and oriented.
  const int N = std::max(static_cast<int>(path.size()), std::max(npoints, 4));
  m_medial.initialize_curve(static_cast<int>(path.size()), path.data());
  m_medial.resample(static_cast<float>(N) / static_cast<float>(path.size()));
  const int count = curvePointCount();
  m_derivs.initialize_line(count, Point(), Point());
  smoothing_iters(200, 0.25f, false);
  smoothing_iters(200, 0.1f, false);
  m_medial.resample(static_cast<float>(npoints) / static_cast<float>(count));
  m_derivs.initialize_line(curvePointCount(), Point(), Point());
  orient();
  project_end_points(curvePointCount());
  return true;
}

}  // namespace Tessary
