#ifndef GYRANT_TESTS_SUPPORT_SMALLMESHES_H
#define GYRANT_TESTS_SUPPORT_SMALLMESHES_H

// Small meshes built in memory for the unit tests, boundary flags set.
// buildMesh and the meshes made through it also number id2 1 ... N in id
// order, as the readers do; build, buildTorus and buildGrid leave id2 alone.

#include <array>
#include <initializer_list>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace support {

using Tessary::Point;
using Tessary::Solid;

// A face with its id and corner ids in createFace order.
struct NumberedFace {
  int id, a, b, c;
};

// Corner ids (1-based) of a face whose id is its place in a list.
using Triangle = std::array<int, 3>;

// Vertices 1..n at distinct positions (i, 2i, -i), then the faces in the given order.
void build(Solid& mesh, int vertexCount, std::initializer_list<NumberedFace> faces);

// Vertices 1..n at the given positions and faces 1..m with the given corners,
// in the order given to createFace.
void buildMesh(Solid& mesh, const std::vector<Point>& points, const std::vector<Triangle>& faces);

// Hexagon: centre 7 (interior, degree 6) and ring 1..6, faces (7, i, i+1);
// positions as build gives them.
void buildHexagon(Solid& mesh);

// Closed octahedron: poles 1 and 6, equator 2..5; positions as build gives
// them, so only its connectivity is an octahedron.
void buildOctahedron(Solid& mesh);

// The regular octahedron with vertices at distance 1 from the origin, faces outward.
void buildRegularOctahedron(Solid& mesh);

// Regular tetrahedron with outward faces, corners at (+-scale, +-scale, +-scale)
// with an even number of minus signs.
void buildTetrahedron(Solid& mesh, double scale = 1.0);

// Closed torus grid of n x m quads split in two, vertex ids 1..nm, face ids 1..2nm.
void buildTorus(Solid& mesh, int n, int m);

// A flat n x n grid of unit squares in z = 0, vertex (i, j) with id
// i n1 + j + 1 (n1 = n + 1) at (j, i, 0); each square split along its
// rising diagonal.
void buildGrid(Solid& mesh, int n);

// The triangle made from (1, 0, 0), (0, 1, 0), (0, 0, 0) in that order, so
// that c0 = (0, 0, 0), c1 = (1, 0, 0), c2 = (0, 1, 0) (vertex ids 3, 1, 2).
Tessary::Face* buildUnitTriangle(Solid& mesh);

// Turns every triangle so that its normal points away from `inside`; with
// `inward` the other way. For convex shapes around `inside`.
void orientAbout(const std::vector<Point>& points, std::vector<Triangle>& faces,
                 const Point& inside, bool inward);

// A closed box with the given side lengths centred at `centre`, each rectangle
// split into four triangles around its midpoint (so the faces keep the box's
// mirror symmetries). Outward faces unless `inward`.
void buildBox(Solid& mesh, Point size, Point centre, bool inward = false);

// A closed box with the given side lengths centred at the origin, each side a
// grid of equal rectangles (`segments` along x, y and z) split into two
// triangles each; steps that differ between axes give the box's edges
// different discrete mean curvatures. Outward faces.
void buildGriddedBox(Solid& mesh, Point size, std::array<int, 3> segments);

// That box with its edges and corners rounded to the given radius: every
// vertex within the radius of an edge moved onto the quarter cylinder or the
// sphere's eighth there, the sides' middles flat. Faces turned inward with
// `inward` (as marching cubes of a mask writes them).
void buildRoundedBox(Solid& mesh, Point size, double radius, std::array<int, 3> segments,
                     bool inward);

// The cube of side 2 split into twelve triangles (two per side).
void buildCube(Solid& mesh, Point centre, bool inward = false);

// A closed triangulated sphere of the given radius: an octahedron (outward
// orientation) whose triangles are split 1-to-4 `levels` times, new points
// pushed onto the sphere. `bump` adds a radial ripple, so that quadrics are
// not all alike; `jitter` moves every point radially by a seeded
// pseudo-random fraction of at most that size, which breaks the exact
// symmetries of the octahedron.
struct SphereData {
  std::vector<Point> points;
  std::vector<Triangle> tris;
};
SphereData sphereData(int levels, double radius = 1.0, double bump = 0.0, double jitter = 0.0);
void buildSphere(Solid& mesh, int levels, double radius = 1.0, double bump = 0.0,
                 double jitter = 0.0);

// The upper half (z >= 0) of that sphere, open at its rim, its faces turned
// towards the centre: a bowl whose mean curvature is negative everywhere.
void buildBowl(Solid& mesh, int levels, double radius);

}  // namespace support

#endif
