#ifndef GYRANT_TESTS_VOLUME_CLOSEDSHAPES_H
#define GYRANT_TESTS_VOLUME_CLOSEDSHAPES_H

// Closed triangle meshes for the signed-distance tests and benchmark: an
// axis-aligned box with each side cut into a k x k grid, and a subdivided
// icosahedron on a sphere, optionally with a radial bump pattern. Faces turn
// outwards.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "mesh/Solid.h"

namespace shapes {

using Tessary::Point;

struct Triangles {
  std::vector<Point> points;
  std::vector<std::array<int, 3>> faces;  // 0-based
};

inline void fill(Tessary::Solid& mesh, const Triangles& t) {
  for (std::size_t i = 0; i < t.points.size(); ++i)
    mesh.createVertex(static_cast<int>(i) + 1)->point = t.points[i];
  int id = 1;
  for (const auto& f : t.faces) {
    int c[3] = {f[0] + 1, f[1] + 1, f[2] + 1};
    mesh.createFace(c, id++);
  }
  mesh.reset_id2s();
}

// Box [lo, hi], each side a k x k grid of quads cut into two triangles.
inline Triangles box(Point lo, Point hi, int k) {
  Triangles t;
  std::map<std::array<long, 3>, int> index;
  auto vertex = [&](int a, int b, int c) {
    const std::array<long, 3> key{a, b, c};
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    const Point p(lo.x + (hi.x - lo.x) * a / k, lo.y + (hi.y - lo.y) * b / k,
                  lo.z + (hi.z - lo.z) * c / k);
    t.points.push_back(p);
    index[key] = static_cast<int>(t.points.size()) - 1;
    return static_cast<int>(t.points.size()) - 1;
  };
  // One side per axis and end; (u, v) run over the side, `out` flips turning.
  for (int axis = 0; axis < 3; ++axis)
    for (int end = 0; end < 2; ++end)
      for (int u = 0; u < k; ++u)
        for (int v = 0; v < k; ++v) {
          auto at = [&](int uu, int vv) {
            int c[3];
            c[axis] = end * k;
            c[(axis + 1) % 3] = uu;
            c[(axis + 2) % 3] = vv;
            return vertex(c[0], c[1], c[2]);
          };
          const int a = at(u, v), b = at(u + 1, v), c = at(u + 1, v + 1), d = at(u, v + 1);
          if (end == 1) {
            t.faces.push_back({a, b, c});
            t.faces.push_back({a, c, d});
          } else {
            t.faces.push_back({a, c, b});
            t.faces.push_back({a, d, c});
          }
        }
  return t;
}

// Icosahedron subdivided `levels` times (20 * 4^levels faces), every vertex
// at distance radius * (1 + bump(direction)) from the centre.
inline Triangles sphere(Point centre, double radius, int levels,
                        const std::function<double(const Point&)>& bump = nullptr) {
  Triangles t;
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Point> dirs = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0},
                             {0, -1, g}, {0, 1, g}, {0, -1, -g}, {0, 1, -g},
                             {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  for (Point& d : dirs) d = d / d.norm();
  std::vector<std::array<int, 3>> faces = {
      {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
      {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
      {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      Point m = dirs[a] + dirs[b];
      dirs.push_back(m / m.norm());
      middle[key] = static_cast<int>(dirs.size()) - 1;
      return static_cast<int>(dirs.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    next.reserve(faces.size() * 4);
    for (const auto& f : faces) {
      const int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
      next.push_back({f[0], a, c});
      next.push_back({f[1], b, a});
      next.push_back({f[2], c, b});
      next.push_back({a, b, c});
    }
    faces.swap(next);
  }
  for (const Point& d : dirs) {
    const double r = radius * (1.0 + (bump ? bump(d) : 0.0));
    t.points.push_back(centre + d * r);
  }
  t.faces = faces;
  return t;
}

}  // namespace shapes

#endif
