// Medial curve: a start curve that depends on the shape alone, not on its
// pose in the grid nor on its unit of length.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <vector>

#include "curves/MedialCurve.h"
#include "volume/DistanceLine.h"

namespace Tessary {

namespace {

// The voxels inside the surface, their depth (the distance from the voxel's
// centre to the nearest centre of a voxel outside, the same whatever way the
// shape lies in the grid) and their near neighbours, with shortest paths
// between them.
class InteriorGraph {
 public:
  InteriorGraph(const floatArray3D& sd, const Grid3D& grid) : m_(grid.m), n_(grid.n), p_(grid.p) {
    const double d[3] = {grid.dx, grid.dy, grid.dz};
    tie_ = 1e-6 * std::min({d[0], d[1], d[2]});
    const double inf = std::numeric_limits<double>::infinity();
    inside_.assign(static_cast<std::size_t>(count()), 0);
    for (long k = 0; k < p_; ++k)
      for (long j = 0; j < n_; ++j)
        for (long i = 0; i < m_; ++i) inside_[index(i, j, k)] = sd(i, j, k) > 0.0f;
    depth_.assign(static_cast<std::size_t>(count()), 0.0);
    for (long v = 0; v < count(); ++v) depth_[v] = inside(v) ? inf : 0.0;
    const long size[3] = {m_, n_, p_};
    for (int axis = 0; axis < 3; ++axis) {
      const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
      std::vector<double> line(static_cast<std::size_t>(size[axis])), out(line.size()), z;
      std::vector<long> v;
      long at[3];
      for (long a = 0; a < size[u]; ++a)
        for (long b = 0; b < size[w]; ++b) {
          at[u] = a;
          at[w] = b;
          for (long c = 0; c < size[axis]; ++c) {
            at[axis] = c;
            line[c] = depth_[index(at[0], at[1], at[2])];
          }
          distanceLine(line.data(), out.data(), size[axis], d[axis] * d[axis], v, z);
          line.swap(out);
          for (long c = 0; c < size[axis]; ++c) {
            at[axis] = c;
            depth_[index(at[0], at[1], at[2])] = line[c];
          }
        }
    }
    // A grid without an outside voxel leaves infinities: no depth then.
    for (double& x : depth_) x = std::isfinite(x) ? std::sqrt(x) : 0.0;
    // Steps to the voxels up to two away in each direction, one per
    // direction: lengths along these bend less with the grid's axes than
    // along the 26 nearest alone.
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        for (int c = -2; c <= 2; ++c) {
          if (std::gcd(std::gcd(std::abs(a), std::abs(b)), std::abs(c)) != 1) continue;
          const bool far = std::abs(a) == 2 || std::abs(b) == 2 || std::abs(c) == 2;
          steps_.push_back(
              {a, b, c, far,
               std::sqrt(a * a * d[0] * d[0] + b * b * d[1] * d[1] + c * c * d[2] * d[2]),
               a + m_ * (b + n_ * c), a / 2 + m_ * (b / 2 + n_ * (c / 2))});
        }
  }

  long count() const { return m_ * n_ * p_; }
  long index(long i, long j, long k) const { return i + m_ * (j + n_ * k); }
  void place(long v, long& i, long& j, long& k) const {
    i = v % m_;
    j = (v / m_) % n_;
    k = v / (m_ * n_);
  }
  double depth(long v) const { return depth_[v]; }
  bool inside(long v) const { return inside_[v] != 0; }

  // Shortest paths from `source` through inside voxels; a step into voxel v
  // costs its length times cost(v). Unreached voxels keep infinity.
  template <typename Cost>
  void paths(long source, const Cost& cost, std::vector<double>& dist,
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
        const long u = v + s.offset;
        if (!inside(u)) continue;
        // A long step keeps inside halfway too.
        if (s.far && !inside(v + s.halfOffset)) continue;
        const double du = dv + s.length * cost(u);
        if (du < dist[u]) {
          dist[u] = du;
          from[u] = v;
          queue.push({du, u});
        }
      }
    }
  }

  // Lengths and depths closer than this are equal: sums of the same steps
  // taken in another order differ in their last bits, and a copy of the
  // surface (moved, or written with fewer digits) orders such equals
  // otherwise. Far above those roundings, far below a voxel.
  double tie() const { return tie_; }

  // The reached voxel farthest from the source (the first of equals).
  long farthest(const std::vector<double>& dist) const {
    double most = -1.0;
    for (double x : dist)
      if (std::isfinite(x)) most = std::max(most, x);
    for (std::size_t v = 0; v < dist.size(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= most - tie_) return static_cast<long>(v);
    return -1;
  }

 private:
  struct Step {
    int di, dj, dk;
    bool far;
    double length;
    // The step, and half a long one, in voxel indices.
    long offset, halfOffset;
  };
  long m_, n_, p_;
  std::vector<unsigned char> inside_;
  std::vector<double> depth_;
  std::vector<Step> steps_;
  double tie_ = 0.0;
};

}  // namespace

MedialCurve::AxisOutcome MedialCurve::deepest_axis(int npoints, long* cutOff, long* inside) {
  const InteriorGraph graph(m_SD, m_grid);
  // The deepest voxel: the first of those as deep as the deepest, so that a
  // rounding does not pick another of a plateau's equals.
  long deepest = -1, insideCount = 0;
  double deepestDepth = -1.0;
  for (long v = 0; v < graph.count(); ++v)
    if (graph.inside(v)) {
      ++insideCount;
      deepestDepth = std::max(deepestDepth, graph.depth(v));
    }
  for (long v = 0; v < graph.count() && deepest < 0; ++v)
    if (graph.inside(v) && graph.depth(v) >= deepestDepth - graph.tie()) deepest = v;
  if (inside != nullptr) *inside = insideCount;
  if (cutOff != nullptr) *cutOff = 0;
  if (deepest < 0) return AxisOutcome::NoRoom;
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
  Point middles[2];
  int which = 0;
  // `dist` and `from` hold the paths from `source` already when `known`.
  auto capMiddle = [&](long source, bool known) {
    if (!known) graph.paths(source, unit, dist, from);
    const long far = graph.farthest(dist);
    const double reach = dist[far] - top - graph.tie();
    Point sum;
    double count = 0.0;
    for (long v = 0; v < graph.count(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= reach) {
        sum += voxelCentre(v);
        count += 1.0;
      }
    const Point middle = sum / count;
    middles[which++ % 2] = middle;
    // The cap's voxel nearest its middle, the first of equals.
    double nearest = (voxelCentre(far) - middle).norm();
    for (long v = 0; v < graph.count(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= reach)
        nearest = std::min(nearest, (voxelCentre(v) - middle).norm());
    for (long v = 0; v < graph.count(); ++v)
      if (std::isfinite(dist[v]) && dist[v] >= reach &&
          (voxelCentre(v) - middle).norm() <= nearest + graph.tie())
        return v;
    return far;
  };
  // A piece of the inside that the paths from the deepest voxel do not reach
  // lies beyond a part thinner than a voxel: no curve can run through it to
  // the shape's far end. A piece of a twentieth of the inside or more is not
  // a stray voxel but a part of the shape.
  graph.paths(deepest, unit, dist, from);
  long reached = 0;
  for (long v = 0; v < graph.count(); ++v)
    if (std::isfinite(dist[v])) ++reached;
  if (cutOff != nullptr) *cutOff = insideCount - reached;
  if (20 * (insideCount - reached) >= insideCount) return AxisOutcome::SplitInside;
  const long b = capMiddle(capMiddle(deepest, true), false);
  const long a = capMiddle(b, false);
  if (a == b) return AxisOutcome::NoRoom;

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
  if (path.size() < 2) return AxisOutcome::NoRoom;
  // The ends at the caps' middles themselves, not at the voxels nearest them.
  path.front() = middles[(which - 1) % 2];
  path.back() = middles[(which - 2) % 2];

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
  // Each end out to the surface from its cap's middle, along the direction
  // the curve comes in from over twice the greatest depth: a longer base
  // than one segment, so that on a wide end the ray does not swing with the
  // grid.
  const int n = curvePointCount();
  auto outward = [&](int end, int step) {
    Point tip = curvePoint(end);
    Point back = curvePoint(end + step);
    for (int i = end + step; i >= 0 && i < n; i += step) {
      back = curvePoint(i);
      if ((tip - back).norm() >= 2.0 * top) break;
    }
    const Point d = tip - back;
    const double len = d.norm();
    if (!(len > 0.0)) return tip;
    Point far = tip + d * (m_length / len);
    Point best = tip;
    double nearest = std::numeric_limits<double>::infinity();
    for (AVL::TreeIterator<Face> it(m_surface->faces); !it.end(); ++it) {
      Point hit;
      if (!it.value()->segment_cross2(tip, far, hit)) continue;
      const double dist = (hit - tip).norm();
      if ((hit - tip) * d > 0.0 && dist < nearest) {
        nearest = dist;
        best = hit;
      }
    }
    return best;
  };
  if (n >= 3) {
    const Point first = outward(0, 1), last = outward(n - 1, -1);
    setCurvePoint(0, first);
    setCurvePoint(n - 1, last);
  }
  orient();
  return AxisOutcome::Found;
}

}  // namespace Tessary
