#ifndef GYRANT_TESTS_SPHEREMAP_SPHEREFIXTURES_H
#define GYRANT_TESTS_SPHEREMAP_SPHEREFIXTURES_H

// Spherical meshes for the sphere-map tests: icospheres (outward faces, unit
// vertices), regular spheres, and seeded random directions.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/Point.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"

namespace spheremapTest {

using Tessary::Point;
using Tessary::Solid;

// Icosahedron subdivided `levels` times, vertices pushed onto the unit sphere:
// 10 * 4^levels + 2 vertices, 20 * 4^levels faces, ids from 1.
inline std::unique_ptr<Solid> icosphere(int levels) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Point> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                          {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                          {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (Point& q : p) q = q / q.norm();
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const Point m = (p[a] + p[b]) / 2.0;
      p.push_back(m / m.norm());
      middle[key] = static_cast<int>(p.size()) - 1;
      return static_cast<int>(p.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& c : f) {
      const int ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), ca = mid(c[2], c[0]);
      next.push_back({c[0], ab, ca});
      next.push_back({c[1], bc, ab});
      next.push_back({c[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    f.swap(next);
  }
  auto mesh = std::make_unique<Solid>();
  {
    Tessary::MeshBuilder builder(*mesh);
    std::vector<Tessary::Vertex*> v;
    for (size_t i = 0; i < p.size(); ++i)
      v.push_back(builder.vertex(static_cast<int>(i) + 1, p[i]));
    for (size_t i = 0; i < f.size(); ++i)
      builder.face(v[f[i][0]], v[f[i][1]], v[f[i][2]], static_cast<int>(i) + 1);
    builder.finish();
  }
  mesh->reset_id2s();
  return mesh;
}

// The regular sphere of bandwidth bw, closed with its two pole vertices
// (ids 4bw^2 + 1 at z < 0, 4bw^2 + 2 at z > 0) when `closed`.
inline std::unique_ptr<Solid> regularSphere(int bw, bool closed) {
  auto mesh = std::make_unique<Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  if (closed) mesh->close_std_shape(bw, 0, 0);
  mesh->reset_id2s();
  return mesh;
}

inline std::vector<Point> randomDirections(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<Point> out;
  while (static_cast<int>(out.size()) < n) {
    const Point q(g(rng), g(rng), g(rng));
    if (q.norm() > 1e-6) out.push_back(q / q.norm());
  }
  return out;
}

// Weights of the central projection of direction d onto the plane of the
// triangle (c0, c1, c2), solved independently of the mesh code; all three
// non-negative exactly when the ray from the origin through d meets the
// triangle (for a triangle facing away from the origin).
inline Point centralWeights(const Point& c0, const Point& c1, const Point& c2, const Point& d) {
  const Point n = (c1 - c0) ^ (c2 - c0);
  const Point X = d * ((n * c0) / (n * d));
  const double area = n * n;
  return Point((((c1 - X) ^ (c2 - X)) * n) / area, (((c2 - X) ^ (c0 - X)) * n) / area,
               (((c0 - X) ^ (c1 - X)) * n) / area);
}

}  // namespace spheremapTest

#endif
