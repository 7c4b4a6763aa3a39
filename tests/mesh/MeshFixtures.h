#ifndef GYRANT_TESTS_MESH_MESHFIXTURES_H
#define GYRANT_TESTS_MESH_MESHFIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/MeshCheck.h"
#include "mesh/Solid.h"

namespace meshtest {

// A file path in the test temp folder, unique to this test and process.
inline std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "mesh_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Tri {
  int id, a, b, c;
};

// Vertices 1..n at distinct positions, then the faces in the given order.
inline void build(Tessary::Solid& mesh, int vertexCount, std::initializer_list<Tri> faces) {
  for (int i = 1; i <= vertexCount; ++i) {
    Tessary::Vertex* v = mesh.createVertex(i);
    v->point = Tessary::Point(i, 2.0 * i, -i);
  }
  for (const Tri& t : faces) {
    int corners[3] = {t.a, t.b, t.c};
    mesh.createFace(corners, t.id);
  }
  mesh.labelBoundaryEdges();
}

// Hexagon: centre 7 (interior, degree 6) and ring 1..6, faces (7, i, i+1).
inline void buildHexagon(Tessary::Solid& mesh) {
  build(mesh, 7, {{1, 7, 1, 2}, {2, 7, 2, 3}, {3, 7, 3, 4}, {4, 7, 4, 5}, {5, 7, 5, 6},
                  {6, 7, 6, 1}});
}

// Closed octahedron: poles 1 and 6, equator 2..5.
inline void buildOctahedron(Tessary::Solid& mesh) {
  build(mesh, 6, {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}, {4, 1, 5, 2},
                  {5, 6, 3, 2}, {6, 6, 4, 3}, {7, 6, 5, 4}, {8, 6, 2, 5}});
}

// Closed torus grid of n x m quads split in two, vertex ids 1..nm, face ids 1..2nm.
inline void buildTorus(Tessary::Solid& mesh, int n, int m) {
  auto id = [n, m](int i, int j) { return ((i + n) % n) * m + ((j + m) % m) + 1; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) mesh.createVertex(id(i, j))->point = Tessary::Point(i, j, 0);
  int f = 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      int t1[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
      int t2[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
      mesh.createFace(t1, f++);
      mesh.createFace(t2, f++);
    }
  mesh.labelBoundaryEdges();
}

// A flat n x n grid of unit squares in z = 0, vertex (i, j) with id
// i n1 + j + 1 (n1 = n + 1) at (j, i, 0); each square split along its
// rising diagonal.
inline void buildGrid(Tessary::Solid& mesh, int n) {
  const int n1 = n + 1;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n1; ++j) mesh.createVertex(i * n1 + j + 1)->point = Tessary::Point(j, i, 0);
  int f = 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int a = i * n1 + j + 1, b = a + 1, c = a + n1 + 1, d = a + n1;
      int t1[3] = {a, b, c};
      int t2[3] = {a, c, d};
      mesh.createFace(t1, f++);
      mesh.createFace(t2, f++);
    }
  mesh.labelBoundaryEdges();
}

inline void expectSound(const Tessary::Solid& mesh) {
  std::string report;
  EXPECT_TRUE(Tessary::meshIsSound(mesh, &report)) << report;
}

// Ids of a vertex or face tree in walk order.
template <class T>
std::vector<int> treeIds(const AVL::Tree<T>& tree) {
  std::vector<int> out;
  for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) out.push_back(it.value()->id);
  return out;
}

}  // namespace meshtest

#endif
