#ifndef GYRANT_TESTS_MESHPROC_MESHPROCFIXTURES_H
#define GYRANT_TESTS_MESHPROC_MESHPROCFIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/Solid.h"

namespace meshproctest {

inline std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "meshproc_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(getpid()) + "_" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

using Tri = std::array<int, 3>;

// Builds a mesh from positions (ids 1..n) and triangles of 1-based ids.
inline void buildMesh(Tessary::Solid& mesh, const std::vector<Tessary::Point>& points,
                      const std::vector<Tri>& tris) {
  for (std::size_t i = 0; i < points.size(); ++i)
    mesh.createVertex(static_cast<int>(i + 1))->point = points[i];
  int id = 1;
  for (const Tri& t : tris) {
    int c[3] = {t[0], t[1], t[2]};
    mesh.createFace(c, id++);
  }
  mesh.labelBoundaryEdges();
}

// A closed triangulated sphere of the given radius: an octahedron (outward
// orientation) whose triangles are split 1-to-4 `levels` times, new points
// pushed onto the sphere. `bump` adds a radial ripple, so that quadrics are
// not all alike.
struct SphereData {
  std::vector<Tessary::Point> points;
  std::vector<Tri> tris;
};

// `jitter` moves every point radially by a seeded pseudo-random fraction of
// at most that size, which breaks the exact symmetries of the octahedron.
inline SphereData sphereData(int levels, double radius = 1.0, double bump = 0.0,
                             double jitter = 0.0) {
  SphereData d;
  d.points = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  d.tris = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}, {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto midpoint = [&](int a, int b) {
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      Tessary::Point m = (d.points[a - 1] + d.points[b - 1]) * 0.5;
      m = m / m.norm();
      d.points.push_back(m);
      const int id = static_cast<int>(d.points.size());
      mid[key] = id;
      return id;
    };
    std::vector<Tri> next;
    for (const Tri& t : d.tris) {
      const int ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
      next.push_back({t[0], ab, ca});
      next.push_back({t[1], bc, ab});
      next.push_back({t[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    d.tris = next;
  }
  unsigned state = 12345u;
  for (Tessary::Point& p : d.points) {
    state = state * 1103515245u + 12345u;
    const double noise = jitter * (static_cast<double>((state >> 8) & 0xffff) / 65535.0 - 0.5);
    const double r = radius * (1.0 + noise +
                               bump * std::sin(5.0 * p.x) * std::sin(4.0 * p.y + 1.0) *
                                   std::cos(3.0 * p.z));
    p = p * (r / p.norm());
  }
  return d;
}

inline void buildSphere(Tessary::Solid& mesh, int levels, double radius = 1.0, double bump = 0.0,
                        double jitter = 0.0) {
  const SphereData d = sphereData(levels, radius, bump, jitter);
  buildMesh(mesh, d.points, d.tris);
}

// Regular tetrahedron with outward faces.
inline void buildTetrahedron(Tessary::Solid& mesh, double scale = 1.0) {
  buildMesh(mesh,
            {{scale, scale, scale}, {scale, -scale, -scale}, {-scale, scale, -scale},
             {-scale, -scale, scale}},
            {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
}

// Captures what a block prints on standard output.
class StdoutCapture {
 public:
  StdoutCapture() { ::testing::internal::CaptureStdout(); }
  std::string text() { return ::testing::internal::GetCapturedStdout(); }
};

inline int countOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

}  // namespace meshproctest

#endif
