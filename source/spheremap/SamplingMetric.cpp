// The room a sphere map gives each face of a surface: more where the
// surface curves, for the regular grid to hold its area.

#include "spheremap/SamplingMetric.h"

#include <algorithm>
#include <cmath>

#include "core/Constants.h"

namespace Tessary {

namespace {

bool inRange(const int* c, int n) {
  return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && c[0] < n && c[1] < n && c[2] < n;
}

constexpr double kFitFloor = 1e-6;

// The mean curvature at vertex i from its neighbours, as above.
double meanCurvatureAt(const std::vector<Point>& positions, const Point& normal, int i,
                       const std::vector<int>& ring) {
  if (ring.empty() || !(normal.norm() > 0.5)) return 0.0;
  double bend = 0.0, weight = 0.0;
  for (int j : ring) {
    const Point e = positions[j] - positions[i];
    bend -= 2.0 * (e * normal);
    weight += e * e;
  }
  if (!(weight > 0.0)) return 0.0;
  const double byEdges = bend / weight;
  const double scale = std::sqrt(weight / ring.size());
  // The tangent plane, and the least-squares fit of
  // h = g1 t1 + g2 t2 + (s11 t1^2 + 2 s12 t1 t2 + s22 t2^2) / 2 in units of
  // the mean edge, so that its conditioning does not depend on the size.
  Point b1 = std::fabs(normal.x) < 0.6 ? Point(1, 0, 0) : Point(0, 1, 0);
  b1 = b1 - normal * (b1 * normal);
  b1 = b1 / b1.norm();
  const Point b2 = normal ^ b1;
  const int unknowns = ring.size() >= 6 ? 5 : ring.size() >= 3 ? 3 : 0;
  if (unknowns == 0) return byEdges;
  double m[5][6] = {};
  for (int j : ring) {
    const Point e = (positions[j] - positions[i]) / scale;
    const double t1 = e * b1, t2 = e * b2, h = e * normal;
    const double all[5] = {0.5 * t1 * t1, t1 * t2, 0.5 * t2 * t2, t1, t2};
    for (int r = 0; r < unknowns; ++r) {
      for (int c = 0; c < unknowns; ++c) m[r][c] += all[r] * all[c];
      m[r][5] += all[r] * h;
    }
  }
  double largest = 0.0;
  for (int r = 0; r < unknowns; ++r) largest = std::max(largest, m[r][r]);
  for (int col = 0; col < unknowns; ++col) {
    int pivot = col;
    for (int r = col + 1; r < unknowns; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (!(std::fabs(m[pivot][col]) > kFitFloor * largest)) return byEdges;
    if (pivot != col)
      for (int c = 0; c < 6; ++c) std::swap(m[pivot][c], m[col][c]);
    for (int r = 0; r < unknowns; ++r) {
      if (r == col) continue;
      const double k = m[r][col] / m[col][col];
      for (int c = col; c < 6; ++c) m[r][c] -= k * m[col][c];
    }
  }
  const double s11 = m[0][5] / m[0][0], s22 = m[2][5] / m[2][2];
  const double fitted = -(s11 + s22) / (2.0 * scale);
  return std::isfinite(fitted) ? fitted : byEdges;
}

}  // namespace

std::vector<double> curvatureRoom(const std::vector<Point>& positions,
                                  const std::vector<int>& corners) {
  const int n = static_cast<int>(positions.size());
  const std::size_t faces = corners.size() / 3;
  std::vector<double> room(faces, 1.0);

  // Each vertex's normal (its faces' area vectors summed) and its third of
  // their areas.
  std::vector<Point> normal(static_cast<std::size_t>(n));
  std::vector<double> area(static_cast<std::size_t>(n), 0.0);
  double total = 0.0;
  for (std::size_t f = 0; f < faces; ++f) {
    const int* c = &corners[3 * f];
    if (!inRange(c, n)) continue;
    const Point cross = (positions[c[1]] - positions[c[0]]) ^ (positions[c[2]] - positions[c[0]]);
    const double twice = cross.norm();
    if (!std::isfinite(twice)) return room;
    for (int k = 0; k < 3; ++k) {
      normal[c[k]] = normal[c[k]] + cross;
      area[c[k]] += twice / 6.0;
    }
    total += twice / 2.0;
  }
  if (!(total > 0.0)) return room;
  for (Point& v : normal) {
    const double length = v.norm();
    if (length > 0.0) v = v / length;
  }

  // The mean curvature: the quadric over the tangent plane that fits the
  // heights of the vertex's neighbours best, with a tilt of the plane
  // (the normal is only as good as the faces around it), by least squares;
  // a neighbourhood too small or too flat to fit takes the normal
  // curvature along its edges weighted by their squared lengths.
  std::vector<std::vector<int>> around(static_cast<std::size_t>(n));
  for (std::size_t f = 0; f < faces; ++f) {
    const int* c = &corners[3 * f];
    if (!inRange(c, n)) continue;
    for (int k = 0; k < 3; ++k) {
      around[c[k]].push_back(c[(k + 1) % 3]);
      around[c[k]].push_back(c[(k + 2) % 3]);
    }
  }
  std::vector<double> H(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    std::vector<int>& ring = around[i];
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    H[i] = meanCurvatureAt(positions, normal[i], i, ring);
  }

  // Averaged over rings of neighbours, weighted by area (each edge is met
  // once per face beside it, as both its ends).
  std::vector<double> sum(H.size()), share(H.size());
  for (int ring = 0; ring < kCurvatureRings; ++ring) {
    for (int i = 0; i < n; ++i) {
      sum[i] = area[i] * H[i];
      share[i] = area[i];
    }
    for (std::size_t f = 0; f < faces; ++f) {
      const int* c = &corners[3 * f];
      if (!inRange(c, n)) continue;
      for (int k = 0; k < 3; ++k) {
        const int i = c[k], j = c[(k + 1) % 3];
        sum[i] += area[j] * H[j];
        share[i] += area[j];
        sum[j] += area[i] * H[i];
        share[j] += area[i];
      }
    }
    for (int i = 0; i < n; ++i) H[i] = share[i] > 0.0 ? sum[i] / share[i] : 0.0;
  }

  const double radius = std::sqrt(total / (4.0 * kPi));
  for (std::size_t f = 0; f < faces; ++f) {
    const int* c = &corners[3 * f];
    if (!inRange(c, n)) continue;
    const double bent = (std::fabs(H[c[0]]) + std::fabs(H[c[1]]) + std::fabs(H[c[2]])) / 3.0;
    if (std::isfinite(bent)) room[f] = 1.0 + kCurvatureRoom * bent * radius;
  }
  return room;
}

}  // namespace Tessary
