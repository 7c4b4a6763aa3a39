#include "meshproc/NormalRayDistance.h"

#include <cmath>
#include <limits>

#include "core/AVL.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "meshproc/TriangleTree.h"

namespace Tessary {

namespace {

// The normals are taken over this many mean edge lengths about each vertex.
constexpr double kNormalReach = 2.0;
// A line whose crossing lies farther than this many times the distance to
// the surface's nearest point grazes the surface (it runs within 20 degrees
// of the wall it meets, or slips past a crease of it to a wall beyond): the
// distance along it says little of how far the surface lies, and the
// nearest point's distance is taken instead. A crossing of a wall tilted
// less than 70 degrees from the line keeps its distance along the line.
constexpr double kGrazing = 3.0;

}  // namespace

NormalRayDistances normalRayDistances(const std::vector<Point>& origins,
                                      const std::vector<Point>& normals,
                                      const TriangleTree& surface) {
  NormalRayDistances result;
  result.values.assign(origins.size(), 0.0);
  std::vector<TriangleTree::Crossing> crossings;
  const double whole = std::numeric_limits<double>::infinity();
  // The signed distance to a nearest point: positive where p lies behind its
  // triangle's face.
  const auto signedDistance = [&](const Point& p, const TriangleTree::Nearest& near) {
    const double distance = std::sqrt(near.distance2);
    return surface.normal(near.triangle) * (p - near.point) < 0.0 ? distance : -distance;
  };
  for (std::size_t i = 0; i < origins.size(); ++i) {
    const Point& p = origins[i];
    const Point& n = normals[i];
    double best = whole;
    if (n * n > 0.0) {
      surface.crossings(p, n, whole, crossings);
      for (const TriangleTree::Crossing& c : crossings) {
        if (surface.normal(c.triangle) * n > 0.0 && std::fabs(c.t) < std::fabs(best)) best = c.t;
      }
    }
    if (std::isfinite(best)) {
      // The line's parameter is a distance only along a unit normal.
      const double along = best * std::sqrt(n * n);
      // Only a wall nearer than a third of the crossing matters.
      const TriangleTree::Nearest near = surface.nearestFacing(p, n, std::fabs(along) / kGrazing);
      if (near.triangle >= 0 && std::fabs(along) > kGrazing * std::sqrt(near.distance2)) {
        ++result.grazingCount;
        result.values[i] = signedDistance(p, near);
      } else {
        result.values[i] = along;
      }
      continue;
    }
    const TriangleTree::Nearest near = surface.nearest(p);
    ++result.nearestPointCount;
    if (near.triangle >= 0) result.values[i] = signedDistance(p, near);
  }
  return result;
}

std::vector<Point> surfaceNormals(Solid& mesh, double radius) {
  const FlatMesh flat(mesh, FlatMesh::kFaces | FlatMesh::kVertexFaceIndex);
  const int n = flat.size();
  std::vector<Point> crosses(static_cast<std::size_t>(flat.faceCount()));
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int* c = &flat.corner[3 * static_cast<std::size_t>(f)];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point& a = flat.vertex[static_cast<std::size_t>(c[0])]->point;
    const Point x = (flat.vertex[static_cast<std::size_t>(c[1])]->point - a) ^
                    (flat.vertex[static_cast<std::size_t>(c[2])]->point - a);
    if (std::isfinite(x * x)) crosses[static_cast<std::size_t>(f)] = x;
  }
  std::vector<Point> normals(static_cast<std::size_t>(n));
  std::vector<int> vertexMark(static_cast<std::size_t>(n), -1), faceMark(crosses.size(), -1);
  std::vector<int> stack;
  const double r2 = radius * radius;
  for (int v = 0; v < n; ++v) {
    const Point& centre = flat.vertex[static_cast<std::size_t>(v)]->point;
    // The vertex's own triangles give the side the others must face.
    Point own;
    for (int k = flat.faceFirst[static_cast<std::size_t>(v)];
         k < flat.faceFirst[static_cast<std::size_t>(v) + 1]; ++k) {
      const int f = flat.faceIndex[static_cast<std::size_t>(k)];
      if (f >= 0) own += crosses[static_cast<std::size_t>(f)];
    }
    Point sum;
    stack.assign(1, v);
    vertexMark[static_cast<std::size_t>(v)] = v;
    while (!stack.empty()) {
      const int u = stack.back();
      stack.pop_back();
      for (int k = flat.faceFirst[static_cast<std::size_t>(u)];
           k < flat.faceFirst[static_cast<std::size_t>(u) + 1]; ++k) {
        const int f = flat.faceIndex[static_cast<std::size_t>(k)];
        if (f < 0 || faceMark[static_cast<std::size_t>(f)] == v) continue;
        faceMark[static_cast<std::size_t>(f)] = v;
        // A triangle turned away from the vertex's own side (round a small
        // shape, over a fold) ends the walk there.
        if (!(crosses[static_cast<std::size_t>(f)] * own > 0.0) && u != v) continue;
        sum += crosses[static_cast<std::size_t>(f)];
        for (int c = 0; c < 3; ++c) {
          const int w = flat.corner[3 * static_cast<std::size_t>(f) + c];
          if (w < 0 || vertexMark[static_cast<std::size_t>(w)] == v) continue;
          const Point d = flat.vertex[static_cast<std::size_t>(w)]->point - centre;
          if (d * d > r2) continue;
          vertexMark[static_cast<std::size_t>(w)] = v;
          stack.push_back(w);
        }
      }
    }
    const double length = sum.norm();
    normals[static_cast<std::size_t>(v)] =
        length > 0.0 && std::isfinite(length) ? sum / length : Point(0, 0, 0);
  }
  return normals;
}

NormalRayDistances normalRayDistances(Solid& from, Solid& to) {
  std::vector<Point> origins;
  for (AVL::TreeIterator<Vertex> it(from.vertices); !it.end(); ++it)
    origins.push_back(it.value()->point);
  const std::vector<Point> normals =
      surfaceNormals(from, kNormalReach * from.average_edge_length());
  const TriangleTree tree(triangleTable(to));
  return normalRayDistances(origins, normals, tree);
}

}  // namespace Tessary
