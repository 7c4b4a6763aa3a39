#ifndef GYRANT_TESTS_MESH_GEOMETRYFIXTURES_H
#define GYRANT_TESTS_MESH_GEOMETRYFIXTURES_H

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh/Solid.h"

namespace geomtest {

using Tessary::Point;

inline void expectNear(const Point& got, const Point& want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol) << "x";
  EXPECT_NEAR(got.y, want.y, tol) << "y";
  EXPECT_NEAR(got.z, want.z, tol) << "z";
}

// Vertices 1..n at the given positions and faces 1..m with the given corners
// (1-based indices into the positions), in the order given to createFace.
inline void buildMesh(Tessary::Solid& mesh, const std::vector<Point>& points,
                      const std::vector<std::array<int, 3>>& faces) {
  for (std::size_t i = 0; i < points.size(); ++i)
    mesh.createVertex(static_cast<int>(i) + 1)->point = points[i];
  int id = 1;
  for (const auto& f : faces) {
    int corners[3] = {f[0], f[1], f[2]};
    mesh.createFace(corners, id++);
  }
  mesh.labelBoundaryEdges();
  mesh.reset_id2s();
}

// The triangle made from (1, 0, 0), (0, 1, 0), (0, 0, 0) in that order, so
// that c0 = (0, 0, 0), c1 = (1, 0, 0), c2 = (0, 1, 0) (vertex ids 3, 1, 2).
inline Tessary::Face* buildUnitTriangle(Tessary::Solid& mesh) {
  buildMesh(mesh, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 2, 3}});
  return mesh.idFace(1);
}

// Turns every triangle so that its normal points away from `inside`; with
// `inward` the other way. For convex shapes around `inside`.
inline void orientAbout(const std::vector<Point>& points, std::vector<std::array<int, 3>>& faces,
                        const Point& inside, bool inward) {
  for (auto& f : faces) {
    const Point a = points[f[0] - 1], b = points[f[1] - 1], c = points[f[2] - 1];
    const double side = ((b - a) ^ (c - a)) * ((a + b + c) / 3.0 - inside);
    if ((side < 0) != inward) std::swap(f[1], f[2]);
  }
}

// A closed box with the given side lengths centred at `centre`, each rectangle
// split into four triangles around its midpoint (so the faces keep the box's
// mirror symmetries). Outward faces unless `inward`.
inline void buildBox(Tessary::Solid& mesh, Point size, Point centre, bool inward = false) {
  std::vector<Point> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        points.push_back(centre + Point((i - 0.5) * size.x, (j - 0.5) * size.y,
                                        (k - 0.5) * size.z));
  auto corner = [](int i, int j, int k) { return 1 + i + 2 * j + 4 * k; };
  // Each side as a cycle of four corners.
  const std::array<std::array<int, 4>, 6> sides = {{
      {corner(0, 0, 0), corner(1, 0, 0), corner(1, 1, 0), corner(0, 1, 0)},
      {corner(0, 0, 1), corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1)},
      {corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1)},
      {corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1), corner(0, 1, 1)},
      {corner(0, 0, 0), corner(0, 1, 0), corner(0, 1, 1), corner(0, 0, 1)},
      {corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1)},
  }};
  std::vector<std::array<int, 3>> faces;
  for (const auto& s : sides) {
    Point mid(0, 0, 0);
    for (int c : s) mid += points[c - 1];
    points.push_back(mid / 4.0);
    const int m = static_cast<int>(points.size());
    for (int k = 0; k < 4; ++k) faces.push_back({s[k], s[(k + 1) % 4], m});
  }
  orientAbout(points, faces, centre, inward);
  buildMesh(mesh, points, faces);
}

// The cube of side 2 split into twelve triangles (two per side).
inline void buildCube(Tessary::Solid& mesh, Point centre, bool inward = false) {
  std::vector<Point> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) points.push_back(centre + Point(2 * i - 1, 2 * j - 1, 2 * k - 1));
  std::vector<std::array<int, 3>> faces = {
      {1, 2, 4}, {1, 4, 3}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
      {3, 4, 8}, {3, 8, 7}, {1, 3, 7}, {1, 7, 5}, {2, 4, 8}, {2, 8, 6}};
  orientAbout(points, faces, centre, inward);
  buildMesh(mesh, points, faces);
}

// The regular octahedron with vertices at distance 1 from the origin.
inline void buildOctahedron(Tessary::Solid& mesh) {
  std::vector<Point> points = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  std::vector<std::array<int, 3>> faces = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2},
                                           {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};
  orientAbout(points, faces, Point(0, 0, 0), false);
  buildMesh(mesh, points, faces);
}

}  // namespace geomtest

#endif
