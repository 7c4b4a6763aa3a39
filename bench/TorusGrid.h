// The closed torus grid the mesh benchmarks run on: major radius 3, minor
// radius 1, `rings` rings of `segments` vertices, vertex numbers 1..rings *
// segments, two triangles a grid cell with face ids 1..2 * rings * segments.
#pragma once

#include <cmath>
#include <memory>

#include "mesh/Solid.h"

struct TorusGrid {
  int rings;
  int segments;
  double scale = 1.0;

  int vertices() const { return rings * segments; }
  int faces() const { return 2 * rings * segments; }

  // 1-based vertex number of ring i, segment j (both taken round the torus).
  int vertexNumber(int i, int j) const {
    return ((i % rings + rings) % rings) * segments + ((j % segments + segments) % segments) + 1;
  }

  Tessary::Point point(int i, int j) const {
    const double u = 2.0 * M_PI * i / rings, v = 2.0 * M_PI * j / segments;
    return Tessary::Point((3.0 + std::cos(v)) * std::cos(u), (3.0 + std::cos(v)) * std::sin(u),
                          std::sin(v)) *
           scale;
  }

  // The two triangles of cell (i, j), 1-based vertex numbers.
  void cellTriangles(int i, int j, int t[2][3]) const {
    const int a = vertexNumber(i, j), b = vertexNumber(i + 1, j), c = vertexNumber(i + 1, j + 1),
              d = vertexNumber(i, j + 1);
    t[0][0] = a, t[0][1] = b, t[0][2] = c;
    t[1][0] = a, t[1][1] = c, t[1][2] = d;
  }

  // visit(i, j, point) for every vertex, in vertex-number order.
  template <class Visit>
  void eachPoint(Visit visit) const {
    for (int i = 0; i < rings; ++i)
      for (int j = 0; j < segments; ++j) visit(i, j, point(i, j));
  }

  // visit(corners) with the 1-based vertex numbers of every triangle, in
  // face-id order.
  template <class Visit>
  void eachTriangle(Visit visit) const {
    for (int i = 0; i < rings; ++i)
      for (int j = 0; j < segments; ++j) {
        int t[2][3];
        cellTriangles(i, j, t);
        visit(t[0]);
        visit(t[1]);
      }
  }

  // Builds the torus into an empty mesh, boundary labelled and id2s set.
  void build(Tessary::Solid& mesh) const {
    eachPoint([&](int i, int j, const Tessary::Point& p) {
      mesh.createVertex(vertexNumber(i, j))->point = p;
    });
    int id = 1;
    eachTriangle([&](int* corners) { mesh.createFace(corners, id++); });
    mesh.labelBoundaryEdges();
    mesh.reset_id2s();
  }

  std::unique_ptr<Tessary::Solid> make() const {
    auto mesh = std::make_unique<Tessary::Solid>();
    build(*mesh);
    return mesh;
  }
};
