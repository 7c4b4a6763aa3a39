/*
 * Fills a Solid with small test meshes. Shapes with real geometry are mostly laid out as a point
 * list and a list of 1-based corner triples, which buildMesh turns into vertices and faces; the
 * boxes, the cube and the regular octahedron first go through orientAbout, which settles how each
 * face turns. The sphere's lists come from sphereData, which buildBowl cuts down before handing
 * them on, while buildRoundedBox moves the vertices of a finished gridded box. Vertices are
 * created before the faces that name them, and boundary edges are labelled once the last face is
 * in.
 */
#include "support/SmallMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace support {

void build(Solid& mesh, int vertexCount, std::initializer_list<NumberedFace> faces) {
  // These points are multiples of (1, 2, -1) and so lie on one line: every face has zero area, and
  // only the connectivity means anything.
  for (int i = 1; i <= vertexCount; ++i) mesh.createVertex(i)->point = Point(i, 2.0 * i, -i);
  for (const NumberedFace& t : faces) {
    int corners[3] = {t.a, t.b, t.c};
    mesh.createFace(corners, t.id);
  }
  mesh.labelBoundaryEdges();
}

void buildMesh(Solid& mesh, const std::vector<Point>& points, const std::vector<Triangle>& faces) {
  for (std::size_t i = 0; i < points.size(); ++i)
    mesh.createVertex(static_cast<int>(i) + 1)->point = points[i];
  int id = 1;
  for (const Triangle& f : faces) {
    int corners[3] = {f[0], f[1], f[2]};
    mesh.createFace(corners, id++);
  }
  mesh.labelBoundaryEdges();
  mesh.reset_id2s();
}

void buildHexagon(Solid& mesh) {
  // Each spoke is shared by two faces and each ring edge belongs to one, so the ring is the
  // boundary.
  build(mesh, 7,
        {{1, 7, 1, 2}, {2, 7, 2, 3}, {3, 7, 3, 4}, {4, 7, 4, 5}, {5, 7, 5, 6}, {6, 7, 6, 1}});
}

void buildOctahedron(Solid& mesh) {
  // Every edge runs in opposite directions in its two faces, as 2 to 3 in face 1 and 3 to 2 in
  // face 5.
  build(mesh, 6,
        {{1, 1, 2, 3},
         {2, 1, 3, 4},
         {3, 1, 4, 5},
         {4, 1, 5, 2},
         {5, 6, 3, 2},
         {6, 6, 4, 3},
         {7, 6, 5, 4},
         {8, 6, 2, 5}});
}

void buildRegularOctahedron(Solid& mesh) {
  std::vector<Point> points = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  std::vector<Triangle> faces = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2},
                                 {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};
  orientAbout(points, faces, Point(0, 0, 0), false);
  buildMesh(mesh, points, faces);
}

void buildTetrahedron(Solid& mesh, double scale) {
  // No orientAbout here: the corner order itself makes the faces outward, which holds for a
  // positive scale only, as a negative one mirrors the points.
  buildMesh(mesh,
            {{scale, scale, scale},
             {scale, -scale, -scale},
             {-scale, scale, -scale},
             {-scale, -scale, scale}},
            {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
}

void buildTorus(Solid& mesh, int n, int m) {
  // Both indices wrap, which closes the grid. With n = 3 and m = 4, id(3, 0) is (6 % 3) * 4 + 0 +
  // 1 = 1, the same vertex as id(0, 0).
  auto id = [n, m](int i, int j) { return ((i + n) % n) * m + ((j + m) % m) + 1; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) mesh.createVertex(id(i, j))->point = Point(i, j, 0);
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

void buildGrid(Solid& mesh, int n) {
  const int n1 = n + 1;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n1; ++j) mesh.createVertex(i * n1 + j + 1)->point = Point(j, i, 0);
  int f = 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // For n = 2, the square i = 1, j = 0 has a = 4, b = 5, c = 8, d = 7, counter-clockwise seen
      // from +z.
      const int a = i * n1 + j + 1, b = a + 1, c = a + n1 + 1, d = a + n1;
      int t1[3] = {a, b, c};
      int t2[3] = {a, c, d};
      mesh.createFace(t1, f++);
      mesh.createFace(t2, f++);
    }
  mesh.labelBoundaryEdges();
}

Tessary::Face* buildUnitTriangle(Solid& mesh) {
  buildMesh(mesh, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 2, 3}});
  return mesh.idFace(1);
}

void orientAbout(const std::vector<Point>& points, std::vector<Triangle>& faces,
                 const Point& inside, bool inward) {
  for (Triangle& f : faces) {
    const Point a = points[f[0] - 1], b = points[f[1] - 1], c = points[f[2] - 1];
    // The normal dotted with the direction from `inside` to the face's centroid: negative when the
    // face looks inward. Cube face {1, 2, 4} about the origin gives -4, so for outward faces it
    // becomes {1, 4, 2}.
    const double side = ((b - a) ^ (c - a)) * ((a + b + c) / 3.0 - inside);
    // Swapping two corners reverses the turning but keeps the face's place in the list, hence its
    // id.
    if ((side < 0) != inward) std::swap(f[1], f[2]);
  }
}

void buildBox(Solid& mesh, Point size, Point centre, bool inward) {
  std::vector<Point> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        points.push_back(centre +
                         Point((i - 0.5) * size.x, (j - 0.5) * size.y, (k - 0.5) * size.z));
  // Must match the push order above, i fastest: corner(1, 0, 1) = 6 is the sixth point pushed.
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
  std::vector<Triangle> faces;
  for (const auto& s : sides) {
    Point mid(0, 0, 0);
    for (int c : s) mid += points[c - 1];
    points.push_back(mid / 4.0);
    // The midpoint just pushed is the last point, so its id is the new size: 9 to 14 for the six
    // sides.
    const int m = static_cast<int>(points.size());
    for (int k = 0; k < 4; ++k) faces.push_back({s[k], s[(k + 1) % 4], m});
  }
  orientAbout(points, faces, centre, inward);
  buildMesh(mesh, points, faces);
}

void buildGriddedBox(Solid& mesh, Point size, std::array<int, 3> segments) {
  std::vector<Point> points;
  std::map<std::array<int, 3>, int> ids;
  // Grid corners by their whole-number steps along each axis.
  auto corner = [&](std::array<int, 3> at) {
    // Neighbouring quads and sides must share vertices, or the box would have open seams.
    // Whole-number keys match exactly where computed coordinates might not.
    const auto found = ids.find(at);
    if (found != ids.end()) return found->second;
    Point p;
    // The cast avoids integer division. With size 2 and 4 segments, step 1 lies at 2 * (0.25 -
    // 0.5) = -0.5. Segment counts must be at least 1.
    for (int a = 0; a < 3; ++a) p[a] = size[a] * (static_cast<double>(at[a]) / segments[a] - 0.5);
    points.push_back(p);
    return ids[at] = static_cast<int>(points.size());
  };
  std::vector<Triangle> faces;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    // Opposite sides get the same turning here, so one of them faces inward until orientAbout
    // below.
    for (int side : {0, segments[axis]})
      for (int a = 0; a < segments[u]; ++a)
        for (int b = 0; b < segments[v]; ++b) {
          int quad[4];
          const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int c = 0; c < 4; ++c) {
            std::array<int, 3> at;
            at[axis] = side;
            at[u] = a + steps[c][0];
            at[v] = b + steps[c][1];
            quad[c] = corner(at);
          }
          faces.push_back({quad[0], quad[1], quad[2]});
          faces.push_back({quad[0], quad[2], quad[3]});
        }
  }
  orientAbout(points, faces, Point(0, 0, 0), false);
  buildMesh(mesh, points, faces);
}

void buildCube(Solid& mesh, Point centre, bool inward) {
  std::vector<Point> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) points.push_back(centre + Point(2 * i - 1, 2 * j - 1, 2 * k - 1));
  std::vector<Triangle> faces = {{1, 2, 4}, {1, 4, 3}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                 {3, 4, 8}, {3, 8, 7}, {1, 3, 7}, {1, 7, 5}, {2, 4, 8}, {2, 8, 6}};
  orientAbout(points, faces, centre, inward);
  buildMesh(mesh, points, faces);
}

SphereData sphereData(int levels, double radius, double bump, double jitter) {
  SphereData d;
  d.points = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  d.tris = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}, {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto midpoint = [&](int a, int b) {
      // Two triangles sharing an edge name its ends in opposite order; sorting the key gives both
      // the same midpoint, so no crack opens.
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      Point m = (d.points[a - 1] + d.points[b - 1]) * 0.5;
      m = m / m.norm();
      d.points.push_back(m);
      const int id = static_cast<int>(d.points.size());
      mid[key] = id;
      return id;
    };
    std::vector<Triangle> next;
    for (const Triangle& t : d.tris) {
      const int ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
      next.push_back({t[0], ab, ca});
      next.push_back({t[1], bc, ab});
      next.push_back({t[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    d.tris = next;
  }
  // A fixed seed gives the same sphere for the same arguments.
  unsigned state = 12345u;
  for (Point& p : d.points) {
    state = state * 1103515245u + 12345u;
    // Sixteen bits scaled to -0.5 ... 0.5, so jitter 0.1 moves a point by at most 5% of the
    // radius.
    const double noise = jitter * (static_cast<double>((state >> 8) & 0xffff) / 65535.0 - 0.5);
    const double r =
        radius * (1.0 + noise +
                  bump * std::sin(5.0 * p.x) * std::sin(4.0 * p.y + 1.0) * std::cos(3.0 * p.z));
    p = p * (r / p.norm());
  }
  return d;
}

void buildSphere(Solid& mesh, int levels, double radius, double bump, double jitter) {
  const SphereData d = sphereData(levels, radius, bump, jitter);
  buildMesh(mesh, d.points, d.tris);
}

void buildBowl(Solid& mesh, int levels, double radius) {
  const SphereData d = sphereData(levels, radius);
  // New id of each old vertex, 0 while it has none; the extra slot is for the 1-based ids.
  std::vector<int> rank(d.points.size() + 1, 0);
  std::vector<Point> points;
  std::vector<Triangle> tris;
  for (const Triangle& t : d.tris) {
    bool upper = true;
    // The tolerance keeps rim vertices whose z rounding might leave just below zero.
    for (int c : t) upper = upper && d.points[static_cast<std::size_t>(c - 1)].z > -1e-9;
    if (!upper) continue;
    Triangle kept;
    for (int k = 0; k < 3; ++k) {
      int& r = rank[static_cast<std::size_t>(t[k])];
      if (r == 0) {
        points.push_back(d.points[static_cast<std::size_t>(t[k] - 1)]);
        r = static_cast<int>(points.size());
      }
      // Filled from the back, (a, b, c) becomes (c, b, a), which turns the outward face towards
      // the centre.
      kept[static_cast<std::size_t>(2 - k)] = r;
    }
    tris.push_back(kept);
  }
  buildMesh(mesh, points, tris);
}

void buildRoundedBox(Solid& mesh, Point size, double radius, std::array<int, 3> segments,
                     bool inward) {
  buildGriddedBox(mesh, size, segments);
  const Point inner = size * 0.5 - Point(radius, radius, radius);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    Point c;
    // c is the point of the inner box nearest to p. This needs a radius of at most half the
    // shortest side, or the bounds cross.
    for (int a = 0; a < 3; ++a) c[a] = std::max(-inner[a], std::min(inner[a], p[a]));
    const Point out = p - c;
    // With size 4 and radius 1, corner (2, 2, 2) has c = (1, 1, 1) and moves to about 1.577 on
    // each axis, while (0, 0, 2) stays. The test avoids 0/0 when the radius is 0.
    if (out.norm() > 0.0) p = c + out * (radius / out.norm());
  }
  if (inward) mesh.reverse_vertex_order();
}

}  // namespace support
