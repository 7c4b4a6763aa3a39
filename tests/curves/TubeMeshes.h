#ifndef GYRANT_TESTS_CURVES_TUBEMESHES_H
#define GYRANT_TESTS_CURVES_TUBEMESHES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace curvetest {

// A closed tube through rings of `around` vertices round the z axis, ring i
// of radius rs[i] at height zs[i], closed by a pole vertex at bottomZ and
// one at topZ. Vertex ids run from the bottom pole (1) ring by ring to the
// top pole; faces outward; id2 numbered 1..N.
inline void buildRingTube(Tessary::Solid& mesh, const std::vector<double>& zs,
                          const std::vector<double>& rs, double bottomZ, double topZ, int around) {
  const double pi = 3.14159265358979323846;
  const int R = static_cast<int>(zs.size());
  mesh.createVertex(1)->point = Tessary::Point(0, 0, bottomZ);
  auto id = [&](int ring, int j) { return 2 + ring * around + (j % around); };
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < around; ++j) {
      const double a = 2 * pi * j / around;
      mesh.createVertex(id(i, j))->point =
          Tessary::Point(rs[i] * std::cos(a), rs[i] * std::sin(a), zs[i]);
    }
  const int top = 2 + R * around;
  mesh.createVertex(top)->point = Tessary::Point(0, 0, topZ);
  int f = 1;
  auto face = [&](int a, int b, int c) {
    int v[3] = {a, b, c};
    mesh.createFace(v, f++);
  };
  for (int j = 0; j < around; ++j) face(1, id(0, j + 1), id(0, j));
  for (int i = 0; i + 1 < R; ++i)
    for (int j = 0; j < around; ++j) {
      face(id(i, j), id(i, j + 1), id(i + 1, j + 1));
      face(id(i, j), id(i + 1, j + 1), id(i + 1, j));
    }
  for (int j = 0; j < around; ++j) face(top, id(R - 1, j), id(R - 1, j + 1));
  mesh.labelBoundaryEdges();
  mesh.reset_id2s();
}

// A closed tube along z: `rings` rings of `around` vertices from z = 0 to
// z = length at radius r, closed at each end by a hemisphere of `capRings`
// further rings and a pole (capRings = 0: a flat cap around a centre
// vertex).
inline void buildCapsule(Tessary::Solid& mesh, double r, double length, int around, int rings,
                         int capRings) {
  const double pi = 3.14159265358979323846;
  std::vector<double> zs, rs;
  for (int k = 1; k < capRings; ++k) {
    const double a = 0.5 * pi * k / capRings;
    zs.push_back(-r * std::cos(a));
    rs.push_back(r * std::sin(a));
  }
  for (int i = 0; i < rings; ++i) {
    zs.push_back(length * i / (rings - 1));
    rs.push_back(r);
  }
  for (int k = capRings - 1; k >= 1; --k) {
    const double a = 0.5 * pi * k / capRings;
    zs.push_back(length + r * std::cos(a));
    rs.push_back(r * std::sin(a));
  }
  const double bottomZ = capRings > 0 ? -r : 0.0, topZ = capRings > 0 ? length + r : length;
  buildRingTube(mesh, zs, rs, bottomZ, topZ, around);
}

// A tube along z whose radius grows linearly from r0 at z = 0 to r1 at
// z = length, over `rings` rings, each end closed flat round a centre vertex.
inline void buildTaperedTube(Tessary::Solid& mesh, double r0, double r1, double length, int around,
                             int rings) {
  std::vector<double> zs, rs;
  for (int i = 0; i < rings; ++i) {
    const double u = static_cast<double>(i) / (rings - 1);
    zs.push_back(length * u);
    rs.push_back(r0 + (r1 - r0) * u);
  }
  buildRingTube(mesh, zs, rs, 0.0, length, around);
}

// The distance from p to the triangle a, b, c: to its plane when p projects
// inside it, else to the nearest of its edges.
inline double distanceToTriangle(const Tessary::Point& p, const Tessary::Point& a,
                                 const Tessary::Point& b, const Tessary::Point& c) {
  auto toSegment = [&](const Tessary::Point& u, const Tessary::Point& v) {
    const Tessary::Point d = v - u;
    const double t = std::min(1.0, std::max(0.0, ((p - u) * d) / (d * d)));
    return (u + d * t - p).norm();
  };
  const Tessary::Point n = (b - a) ^ (c - a);
  const double height = ((p - a) * n) / n.norm();
  const Tessary::Point q = p - n * (height / n.norm());
  const bool inside = (((b - a) ^ (q - a)) * n) >= 0 && (((c - b) ^ (q - b)) * n) >= 0 &&
                      (((a - c) ^ (q - c)) * n) >= 0;
  if (inside) return std::fabs(height);
  return std::min(toSegment(a, b), std::min(toSegment(b, c), toSegment(c, a)));
}

// The distance from p to the nearest face of a triangle mesh.
inline double distanceToSurface(const Tessary::Point& p, const Tessary::Solid& mesh) {
  double nearest = 1e300;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::HalfEdge* h = it.value()->halfedge();
    nearest =
        std::min(nearest, distanceToTriangle(p, h->target()->point, h->next()->target()->point,
                                             h->next()->next()->target()->point));
  }
  return nearest;
}

// What a medial curve of the capsule buildCapsule(mesh, 5, 20, ...) must be:
// between `least` and `most` points, finite, near the z axis, oriented along
// z from cap to cap (poles at z = -5 and 25).
inline void expectMedialOfTube(const std::vector<Tessary::Point>& curve, std::size_t least,
                               std::size_t most) {
  EXPECT_GE(curve.size(), least);
  EXPECT_LE(curve.size(), most);
  double sum = 0;
  for (const Tessary::Point& p : curve) {
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(std::hypot(p.x, p.y), 1.5);
    sum += std::hypot(p.x, p.y);
  }
  EXPECT_LT(sum / curve.size(), 0.5);
  EXPECT_NEAR(curve.front().z, -5.0, 0.5);
  EXPECT_NEAR(curve.back().z, 25.0, 0.5);
}

}  // namespace curvetest

#endif
