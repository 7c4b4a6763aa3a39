#ifndef GYRANT_TESTS_SPHEREMAP_MAPFIXTURES_H
#define GYRANT_TESTS_SPHEREMAP_MAPFIXTURES_H

// Closed meshes for the spherical-map tests and checks of a map's folds.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "spheremap/SphereFixtures.h"

namespace spheremapTest {

// The closed regular sphere of bandwidth bw with its axes scaled by (a, b, c).
// The map tests mostly use semi-axes of tens, millimetres as anatomical
// surfaces are measured (the maps do not depend on the size).
inline std::unique_ptr<Solid> ellipsoid(int bw, double a, double b, double c) {
  auto mesh = regularSphere(bw, true);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(a * p.x, b * p.y, c * p.z);
  }
  return mesh;
}

// A mesh of the given positions (ids 1..n) and faces (1-based corners).
inline std::unique_ptr<Solid> meshOf(const std::vector<Point>& points,
                                     const std::vector<std::array<int, 3>>& faces) {
  auto mesh = std::make_unique<Solid>();
  {
    Tessary::MeshBuilder builder(*mesh);
    std::vector<Tessary::Vertex*> v;
    for (size_t i = 0; i < points.size(); ++i)
      v.push_back(builder.vertex(static_cast<int>(i) + 1, points[i]));
    for (size_t i = 0; i < faces.size(); ++i)
      builder.face(v[faces[i][0] - 1], v[faces[i][1] - 1], v[faces[i][2] - 1],
                   static_cast<int>(i) + 1);
    builder.finish();
  }
  mesh->labelBoundaryEdges();
  mesh->reset_id2s();
  return mesh;
}

// A torus of nu x nv quads, each split in two: V - E + F = 0.
inline std::unique_ptr<Solid> torus(int nu, int nv) {
  std::vector<Point> points;
  std::vector<std::array<int, 3>> faces;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
      points.emplace_back((2 + 0.7 * std::cos(v)) * std::cos(u),
                          (2 + 0.7 * std::cos(v)) * std::sin(u), 0.7 * std::sin(v));
    }
  auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv + 1; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return meshOf(points, faces);
}

// The vertex positions in id order.
inline std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> p;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    p.push_back(it.value()->point);
  return p;
}

// Corner c (0, 1, 2) of a face in its creation order (as .m files list them).
inline Tessary::Vertex* listedCorner(const Tessary::Face* f, int c) {
  Tessary::HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

// Sign of the turn of a triangle seen from the origin side: positive when
// (c1 - c0) x (c2 - c0) points away from the origin.
inline double turn(const Point& c0, const Point& c1, const Point& c2) {
  return ((c1 - c0) ^ (c2 - c0)) * (c0 + c1 + c2);
}

// Faces whose image under `map` (by vertex id) turns against most faces:
// the turn of each face on the input (about its centre of mass) compared
// with its turn on the map, and the smaller of the agreeing and disagreeing
// counts returned, so that a mirrored map has no flipped face.
template <class Map>
int flippedFaces(const Solid& input, Map map) {
  const Point centre = input.center_mass();
  int flipped = 0, faces = 0;
  for (AVL::TreeIterator<Tessary::Face> it(input.faces); !it.end(); ++it) {
    const Tessary::Face* f = it.value();
    Tessary::Vertex* c[3] = {listedCorner(f, 0), listedCorner(f, 1), listedCorner(f, 2)};
    const double before = turn(c[0]->point - centre, c[1]->point - centre, c[2]->point - centre);
    const double after = turn(map(c[0]->id), map(c[1]->id), map(c[2]->id));
    if (!(before * after > 0.0)) ++flipped;
    ++faces;
  }
  return flipped < faces - flipped ? flipped : faces - flipped;
}

}  // namespace spheremapTest

#endif
