// A surface's own frame (area centre, principal axes of area, senses by the
// third moments) and the least-squares turn of a map into it.

#include "spheremap/SurfaceFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/pca2.h"

namespace Tessary {

namespace {

bool finite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The eigenvalues of a symmetric matrix and its eigenvectors as columns, by
// the principal-component solver (Householder, then QL).
template <int N>
void eigenOf(const double (&a)[N][N], double (&value)[N], double (&vector)[N][N]) {
  double** m = pca2::matrix_pca(N, N);
  double* d = pca2::vector(N);
  double* e = pca2::vector(N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) m[i + 1][j + 1] = a[i][j];
  pca2::tred2(m, N, d, e);
  pca2::tqli(d, e, N, m);
  for (int i = 0; i < N; ++i) {
    value[i] = d[i + 1];
    for (int j = 0; j < N; ++j) vector[i][j] = m[i + 1][j + 1];
  }
  pca2::free_vector(e, N);
  pca2::free_vector(d, N);
  pca2::free_matrix_pca(m, N, N);
}

}  // namespace

Point SurfaceFrame::inFrame(const Point& p) const {
  const Point d = p - centre;
  return Point(d * axis[1], d * axis[2], d * axis[0]);
}

Point SurfaceFrame::direction(const Point& p) const {
  const Point d = inFrame(p);
  const double n = d.norm();
  return n > 0.0 && std::isfinite(n) ? d / n : Point(0, 0, 1);
}

std::vector<Point> SurfaceFrame::directions(const std::vector<Point>& positions) const {
  std::vector<Point> out;
  out.reserve(positions.size());
  for (const Point& p : positions) out.push_back(direction(p));
  return out;
}

std::vector<double> vertexAreas(const std::vector<Point>& positions,
                                const std::vector<int>& corners) {
  std::vector<double> area(positions.size(), 0.0);
  for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
    const int* c = &corners[f];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const double a =
        0.5 * ((positions[c[1]] - positions[c[0]]) ^ (positions[c[2]] - positions[c[0]])).norm();
    if (!std::isfinite(a)) continue;
    for (int k = 0; k < 3; ++k) area[c[k]] += a / 3.0;
  }
  return area;
}

SurfaceFrame surfaceFrame(const std::vector<Point>& positions, const std::vector<int>& corners) {
  SurfaceFrame frame;
  frame.axis[0] = Point(1, 0, 0);
  frame.axis[1] = Point(0, 1, 0);
  frame.axis[2] = Point(0, 0, 1);
  if (positions.empty()) return frame;
  Point mean;
  for (const Point& p : positions) mean += p;
  frame.centre = mean / static_cast<double>(positions.size());

  // The area centre, then every moment about it (taken about the mean of
  // the vertices first, which keeps the sums' rounding at the surface's
  // size, not its distance from the origin).
  double total = 0.0;
  Point first;
  for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
    const int* c = &corners[f];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point a = positions[c[0]] - frame.centre, b = positions[c[1]] - frame.centre,
                d = positions[c[2]] - frame.centre;
    const double area = 0.5 * ((b - a) ^ (d - a)).norm();
    total += area;
    first += (a + b + d) * (area / 3.0);
  }
  if (!(total > 0.0) || !std::isfinite(total) || !finite(first)) return frame;
  const Point centre = frame.centre + first / total;

  // Integral of x x^T over a triangle: A / 12 (sum of v v^T + s s^T).
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
    const int* c = &corners[f];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point v[3] = {positions[c[0]] - centre, positions[c[1]] - centre,
                        positions[c[2]] - centre};
    const double area = 0.5 * ((v[1] - v[0]) ^ (v[2] - v[0])).norm();
    const Point s = v[0] + v[1] + v[2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = s[i] * s[j];
        for (int k = 0; k < 3; ++k) sum += v[k][i] * v[k][j];
        m[i][j] += area / 12.0 * sum;
      }
  }
  double spreadOf[3], e[3][3];
  eigenOf(m, spreadOf, e);
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int x, int y) { return spreadOf[x] > spreadOf[y]; });
  for (int k = 0; k < 3; ++k) {
    const int o = order[k];
    frame.axis[k] = Point(e[0][o], e[1][o], e[2][o]);
    frame.spread[k] = spreadOf[o] / total;
  }

  // Integral of d^3 over a triangle, d linear with corner values d_i:
  // A / 10 (sum d_i^3 + sum over i != j of d_i^2 d_j + d_0 d_1 d_2).
  for (int k = 0; k < 3; ++k) {
    double third = 0.0;
    for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
      const int* c = &corners[f];
      if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
      const Point v[3] = {positions[c[0]] - centre, positions[c[1]] - centre,
                          positions[c[2]] - centre};
      const double area = 0.5 * ((v[1] - v[0]) ^ (v[2] - v[0])).norm();
      const double d0 = v[0] * frame.axis[k], d1 = v[1] * frame.axis[k], d2 = v[2] * frame.axis[k];
      third += area / 10.0 *
               (d0 * d0 * d0 + d1 * d1 * d1 + d2 * d2 * d2 + d0 * d0 * (d1 + d2) +
                d1 * d1 * (d0 + d2) + d2 * d2 * (d0 + d1) + d0 * d1 * d2);
    }
    const double spread = frame.spread[k];
    double skew = spread > 0.0 ? third / total / (spread * std::sqrt(spread)) : 0.0;
    if (!std::isfinite(skew)) skew = 0.0;
    double sense = skew;
    if (std::fabs(skew) < kUndecidedSkew) {
      // Too near symmetric for the moment to say under rounding: the
      // first vertex (by rank, which copies share) clearly off the axis's
      // plane is put on its positive side.
      const double clear = 0.1 * std::sqrt(spread);
      sense = 0.0;
      for (std::size_t r = 0; r < positions.size() && sense == 0.0; ++r) {
        const double d = (positions[r] - centre) * frame.axis[k];
        if (std::fabs(d) > clear) sense = d;
      }
    }
    if (sense < 0.0) {
      frame.axis[k] = frame.axis[k] * -1.0;
      skew = -skew;
    }
    frame.skew[k] = skew;
  }
  // Right-handed: the axis whose sense is least decided gives way; of
  // undecided axes (whose skewness is rounding), the one of least spread.
  if (((frame.axis[0] ^ frame.axis[1]) * frame.axis[2]) < 0.0) {
    auto decided = [&](int k) {
      const double m = std::fabs(frame.skew[k]);
      return m < kUndecidedSkew ? -1.0 - k : m;
    };
    int least = 0;
    for (int k = 1; k < 3; ++k)
      if (decided(k) < decided(least)) least = k;
    frame.axis[least] = frame.axis[least] * -1.0;
    frame.skew[least] = -frame.skew[least];
  }
  frame.centre = centre;
  frame.valid = true;
  return frame;
}

Point turnMapOnto(std::vector<Point>& map, const std::vector<Point>& target,
                  const std::vector<double>& weight) {
  // S = sum w m t^T; the quaternion of the best rotation is the leading
  // eigenvector of Horn's 4 x 4 matrix of S.
  double s[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const std::size_t n = std::min(map.size(), std::min(target.size(), weight.size()));
  for (std::size_t r = 0; r < n; ++r) {
    if (!(weight[r] > 0.0) || !finite(map[r]) || !finite(target[r])) continue;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += weight[r] * map[r][i] * target[r][j];
  }
  double h[4][4] = {
      {s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
      {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
      {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
      {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}};
  double value[4], v[4][4];
  eigenOf(h, value, v);
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (value[k] > value[best]) best = k;
  double q0 = v[0][best], qx = v[1][best], qy = v[2][best], qz = v[3][best];
  const double qn = std::sqrt(q0 * q0 + qx * qx + qy * qy + qz * qz);
  if (!(qn > 0.0)) return Point();
  q0 /= qn;
  qx /= qn;
  qy /= qn;
  qz /= qn;
  const double r[3][3] = {
      {q0 * q0 + qx * qx - qy * qy - qz * qz, 2 * (qx * qy - q0 * qz), 2 * (qx * qz + q0 * qy)},
      {2 * (qy * qx + q0 * qz), q0 * q0 - qx * qx + qy * qy - qz * qz, 2 * (qy * qz - q0 * qx)},
      {2 * (qz * qx - q0 * qy), 2 * (qz * qy + q0 * qx), q0 * q0 - qx * qx - qy * qy + qz * qz}};
  for (Point& p : map) {
    Point q(r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z,
            r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z,
            r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z);
    const double len = q.norm();
    if (len > 0.0 && std::isfinite(len)) p = q / len;
  }
  // r = Rz(alpha) B(beta) Rz(gamma), B turning x towards z as EulerRotate
  // does: r[2][2] = cos beta, column 2 = -sin beta (cos alpha, sin alpha),
  // row 2 = sin beta (cos gamma, -sin gamma).
  const double beta = std::acos(std::max(-1.0, std::min(1.0, r[2][2])));
  double alpha = 0.0, gamma = 0.0;
  if (std::hypot(r[0][2], r[1][2]) > 1e-12) {
    alpha = std::atan2(-r[1][2], -r[0][2]);
    gamma = std::atan2(-r[2][1], r[2][0]);
  } else {
    // beta 0 or pi: only alpha + gamma (or their difference) is fixed.
    alpha = std::atan2(r[1][0], r[0][0]);
    if (r[2][2] < 0.0) alpha = std::atan2(-r[1][0], -r[0][0]);
  }
  return Point(alpha, beta, gamma);
}

}  // namespace Tessary
