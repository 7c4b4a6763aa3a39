#ifndef GYRANT_TESTS_MESHPROC_LANDMARKFIXTURES_H
#define GYRANT_TESTS_MESHPROC_LANDMARKFIXTURES_H

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "mesh/Solid.h"

namespace meshproctest {

// Vertex (i, j) of an nx-by-ny grid of unit cells, id j nx + i + 1, at
// (i + shear j, j, z(i, j)); cell (i, j) is split along its diagonal into
// (i,j)-(i+1,j)-(i+1,j+1) and (i,j)-(i+1,j+1)-(i,j+1), counter-clockwise seen
// from +z, face ids in that order cell by cell (row by row).
inline int gridId(int nx, int i, int j) { return j * nx + i + 1; }

inline void buildGrid(Tessary::Solid& mesh, int nx, int ny, double shear = 0.0,
                      const std::function<double(int, int)>& z = nullptr) {
  std::vector<Tessary::Point> points;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) points.emplace_back(i + shear * j, j, z ? z(i, j) : 0.0);
  std::vector<Tri> tris;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = gridId(nx, i, j), b = gridId(nx, i + 1, j), c = gridId(nx, i + 1, j + 1),
                d = gridId(nx, i, j + 1);
      tris.push_back({a, b, c});
      tris.push_back({a, c, d});
    }
  buildMesh(mesh, points, tris);
}

// Every vertex gets the same attribute string.
inline void setAllStrings(Tessary::Solid& mesh, const std::string& s) {
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->string = s;
}

inline int countSharp(const Tessary::Solid& mesh) {
  int n = 0;
  for (AVL::TreeIterator<Tessary::Edge> it(mesh.edges); !it.end(); ++it)
    if (it.value()->string == "sharp") ++n;
  return n;
}

inline bool hasTraits(const Tessary::Solid& mesh) {
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    if (it.value()->trait()) return true;
  return false;
}

// A regular expression matching `text` literally (its last line break dropped).
inline std::string literal(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Expects `statement` to end the run with status 1 after printing `message`
// on standard output.
#define EXPECT_RUN_ENDS_SAYING(statement, message) \
  EXPECT_EXIT(                                     \
      {                                            \
        dup2(2, 1);                                \
        statement;                                 \
      },                                           \
      ::testing::ExitedWithCode(1), ::meshproctest::literal(message))

}  // namespace meshproctest

#endif
