#ifndef GYRANT_BENCH_BENTTUBE_H
#define GYRANT_BENCH_BENTTUBE_H

// The bent tube of the medial-curve benchmarks: radius 5 round a quarter
// circle of radius 30 (from 45 to 135 degrees in the x-y plane), closed by
// hemispherical caps, with `around` vertices per ring, `ringCount` rings along
// the arc and `capRings` - 1 rings in each cap. The true centreline is the
// arc continued along its end tangents up to the caps' poles.

#include <cmath>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace benttube {

using Tessary::Point;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTubeRadius = 5.0;
constexpr double kArcRadius = 30.0;
constexpr double kPhi0 = 0.25 * kPi, kPhi1 = 0.75 * kPi;

inline Point arcPoint(double phi) {
  return Point(kArcRadius * std::cos(phi), kArcRadius * std::sin(phi), 0);
}
inline Point arcTangent(double phi) { return Point(-std::sin(phi), std::cos(phi), 0); }

// An elliptic ring of semi-axes a along u and b along v.
struct Ring {
  Point centre, u, v;  // u, v, tangent right-handed
  double a, b;
};

// A closed tube through `rings` in order, `around` vertices each, closed by
// the two poles: pole0 is vertex 1, ring i's vertex j is 2 + i * around + j.
inline void stitchRings(Tessary::Solid& mesh, const std::vector<Ring>& rings, int around,
                        const Point& pole0, const Point& pole1) {
  const int R = static_cast<int>(rings.size());
  mesh.createVertex(1)->point = pole0;
  auto id = [&](int ring, int j) { return 2 + ring * around + (j % around); };
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < around; ++j) {
      const double t = 2 * kPi * j / around;
      const Ring& r = rings[i];
      mesh.createVertex(id(i, j))->point =
          r.centre + r.u * (r.a * std::cos(t)) + r.v * (r.b * std::sin(t));
    }
  const int top = 2 + R * around;
  mesh.createVertex(top)->point = pole1;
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

inline void buildTube(Tessary::Solid& mesh, std::vector<Point>& centreline, int around,
                      int ringCount, int capRings) {
  std::vector<Ring> rings;
  const Point B(0, 0, 1);
  auto frame = [&](double phi, Point centre, double radius) {
    const Point N(std::cos(phi), std::sin(phi), 0);
    rings.push_back(Ring{centre, B, N, radius, radius});
  };
  for (int k = 1; k < capRings; ++k) {
    const double a = 0.5 * kPi * k / capRings;
    frame(kPhi0, arcPoint(kPhi0) - arcTangent(kPhi0) * (kTubeRadius * std::cos(a)),
          kTubeRadius * std::sin(a));
  }
  for (int i = 0; i < ringCount; ++i) {
    const double phi = kPhi0 + (kPhi1 - kPhi0) * i / (ringCount - 1);
    frame(phi, arcPoint(phi), kTubeRadius);
  }
  for (int k = capRings - 1; k >= 1; --k) {
    const double a = 0.5 * kPi * k / capRings;
    frame(kPhi1, arcPoint(kPhi1) + arcTangent(kPhi1) * (kTubeRadius * std::cos(a)),
          kTubeRadius * std::sin(a));
  }
  const Point pole0 = arcPoint(kPhi0) - arcTangent(kPhi0) * kTubeRadius;
  const Point pole1 = arcPoint(kPhi1) + arcTangent(kPhi1) * kTubeRadius;
  stitchRings(mesh, rings, around, pole0, pole1);

  centreline.clear();
  centreline.push_back(pole0);
  for (int i = 0; i <= 2000; ++i)
    centreline.push_back(arcPoint(kPhi0 + (kPhi1 - kPhi0) * i / 2000));
  centreline.push_back(pole1);
}

}  // namespace benttube

#endif
