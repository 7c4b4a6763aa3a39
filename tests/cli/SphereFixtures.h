#ifndef GYRANT_TESTS_CLI_SPHEREFIXTURES_H
#define GYRANT_TESTS_CLI_SPHEREFIXTURES_H

// Regular-sphere meshes for the end-to-end tests of the commands that work
// on the regular grid, and small readers of what those commands write.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace clitest {

// Grid sample i of bandwidth bw: ring j = i / 2bw at polar angle
// pi (2j + 1) / (4 bw) from the z = -1 pole, longitude pi k / bw.
inline Tessary::Point gridPoint(int i, int bw) {
  const int j = i / (2 * bw);
  const int k = i % (2 * bw);
  const double theta = M_PI * (2 * j + 1) / (4.0 * bw);
  const double phi = M_PI * k / bw;
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta)};
}

// Writes the regular sphere of bandwidth bw (closed with its two poles when
// asked) after moving each vertex p with id to move(id, p).
inline void writeSphere(const TempDir& dir, const std::string& name, int bw, bool closed = false,
                        const std::function<Tessary::Point(int, Tessary::Point)>& move = nullptr) {
  Tessary::Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  if (closed) sphere.close_std_shape(bw, 0, 0);
  if (move) {
    for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it)
      it.value()->point = move(it.value()->id, it.value()->point);
  }
  sphere.write(pathIn(dir, name).c_str());
}

struct MeshCounts {
  int vertices;
  int faces;
};

inline MeshCounts counts(const TempDir& dir, const std::string& name) {
  auto mesh = loadMesh(dir, name);
  return {mesh->numVertices(), mesh->numFaces()};
}

// The "Face id a b c" lines of a .m text, as (id, a, b, c).
inline std::vector<Corners> faceLines(const std::string& text) {
  std::vector<Corners> faces;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Corners f{};
    if (std::sscanf(line.c_str(), "Face %d %d %d %d", &f.id, &f.a, &f.b, &f.c) == 4)
      faces.push_back(f);
  }
  return faces;
}

inline double dot(Tessary::Point a, Tessary::Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// R = Rz(alpha) Y(beta) Rz(gamma), Y(b) turning (x, z) to
// (x cos b - z sin b, x sin b + z cos b).
inline Tessary::Point eulerRotate(Tessary::Point p, double alpha, double beta, double gamma) {
  auto rz = [](Tessary::Point q, double t) {
    return Tessary::Point(q.x * std::cos(t) - q.y * std::sin(t),
                          q.x * std::sin(t) + q.y * std::cos(t), q.z);
  };
  p = rz(p, gamma);
  p = Tessary::Point(p.x * std::cos(beta) - p.z * std::sin(beta), p.y,
                     p.x * std::sin(beta) + p.z * std::cos(beta));
  return rz(p, alpha);
}

}  // namespace clitest

#endif
