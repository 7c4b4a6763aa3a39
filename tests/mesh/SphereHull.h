#ifndef GYRANT_TESTS_MESH_SPHEREHULL_H
#define GYRANT_TESTS_MESH_SPHEREHULL_H

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "mesh/Solid.h"

namespace meshtest {

// n seeded random points on the unit sphere.
inline std::vector<Tessary::Point> randomSpherePoints(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<Tessary::Point> out;
  while (static_cast<int>(out.size()) < n) {
    Tessary::Point p(g(rng), g(rng), g(rng));
    const double r = p.norm();
    if (r > 1e-3) out.push_back(p / r);
  }
  return out;
}

// The convex hull of points on a sphere, built point by point, as a closed
// mesh with outward faces: vertex i + 1 sits at points[i]. On the sphere the
// hull is the Delaunay triangulation, so a greedy walk over its edges reaches
// the vertex nearest to any point.
inline void buildSphereHull(Tessary::Solid& mesh, const std::vector<Tessary::Point>& points) {
  using Tessary::Point;
  using Face3 = std::array<int, 3>;
  std::vector<Face3> faces;
  std::vector<bool> alive;
  auto normal = [&](const Face3& f) {
    return (points[f[1]] - points[f[0]]) ^ (points[f[2]] - points[f[0]]);
  };
  auto sees = [&](const Face3& f, int p) { return normal(f) * (points[p] - points[f[0]]) > 1e-12; };
  // Start from a tetrahedron turned outward.
  const Point centre = (points[0] + points[1] + points[2] + points[3]) / 4.0;
  for (Face3 f : {Face3{0, 1, 2}, Face3{0, 3, 1}, Face3{1, 3, 2}, Face3{0, 2, 3}}) {
    if (normal(f) * (points[f[0]] - centre) < 0) std::swap(f[1], f[2]);
    faces.push_back(f);
    alive.push_back(true);
  }
  for (int p = 4; p < static_cast<int>(points.size()); ++p) {
    std::map<std::pair<int, int>, int> visibleSides;
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < faces.size(); ++i)
      if (alive[i] && sees(faces[i], p)) visible.push_back(i);
    for (std::size_t i : visible) {
      alive[i] = false;
      for (int k = 0; k < 3; ++k) ++visibleSides[{faces[i][k], faces[i][(k + 1) % 3]}];
    }
    for (auto& [side, count] : visibleSides) {
      (void)count;
      if (visibleSides.count({side.second, side.first})) continue;  // inside the hole
      faces.push_back({side.first, side.second, p});
      alive.push_back(true);
    }
  }
  for (std::size_t i = 0; i < points.size(); ++i)
    mesh.createVertex(static_cast<int>(i) + 1)->point = points[i];
  int id = 1;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (!alive[i]) continue;
    int corners[3] = {faces[i][0] + 1, faces[i][1] + 1, faces[i][2] + 1};
    mesh.createFace(corners, id++);
  }
  mesh.labelBoundaryEdges();
  mesh.removeDanglingVertices();
  mesh.reset_id2s();
}

}  // namespace meshtest

#endif
