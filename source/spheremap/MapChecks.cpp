// Topology check, turned faces and working pose shared by the sphere mappers.

#include "spheremap/MapChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "mesh/FlatMesh.h"
#include "mesh/Trait.h"
#include "spheremap/SurfaceFrame.h"

namespace Tessary {

namespace {

// Judges whether a mesh or a sphere map is usable and brings positions into a common pose.
// Connected parts are counted by joining edge ends in a forest, whose paths this search shortens
// as it climbs; turned faces and inward facing are found from signs of determinants. Position
// lists follow the order of the vertex tree, which is the rank that FlatMesh corners index, so the
// two must not be ordered differently. readAsUnitSphereMap draws on signedVolume for its verdict,
// and SphereMapCheck::refusal turns that verdict into text.
int findRoot(std::vector<int>& parent, int v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

}  // namespace

SurfaceTopology surfaceTopology(Solid& mesh) {
  SurfaceTopology t;
  t.vertices = mesh.numVertices();
  t.edges = mesh.numEdges();
  t.faces = mesh.numFaces();
  const FlatMesh adj(mesh, FlatMesh::kEdges);
  std::vector<int> parent(static_cast<std::size_t>(adj.size()));
  std::iota(parent.begin(), parent.end(), 0);
  long merged = 0;
  for (std::size_t i = 0; i < adj.edge.size(); ++i) {
    const Edge* e = adj.edge[i];
    int withFace = 0;
    for (int k = 0; k < 2; ++k)
      if (e->halfedge(k) && e->halfedge(k)->face()) ++withFace;
    // An edge is inner only with a face on both halfedges. This is counted before the test of its
    // ends, so an edge without ranked ends still enters the boundary count.
    if (withFace < 2) ++t.boundaryEdges;
    const int a = adj.end1[i], b = adj.end2[i];
    if (a < 0 || b < 0) continue;
    const int ra = findRoot(parent, a), rb = findRoot(parent, b);
    // Ends that already share a root close a loop and join nothing; counting them would make the
    // number of components too small.
    if (ra == rb) continue;
    parent[ra] = rb;
    ++merged;
  }
  // Each merge joins two parts into one, so 5 vertices with 3 merges leave 2 components. A vertex
  // without edges counts as a component of its own.
  t.components = adj.size() - merged;
  return t;
}

// Needs one position per vertex, in tree order. The positions are taken about the origin, so a
// sphere map has to be centred there.
long turnedOverFaces(Solid& mesh, const std::vector<Point>& positionByRank) {
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  long positive = 0, negative = 0, faces = 0;
  for (int f = 0; f < flat.faceCount(); ++f) {
    if (!flat.face[f]->halfedge()) continue;
    ++faces;
    // Corners as .m files list them.
    const int* corner = &flat.corner[3 * static_cast<std::size_t>(f)];
    const Point& a = positionByRank[corner[0]];
    const Point& b = positionByRank[corner[1]];
    const Point& c = positionByRank[corner[2]];
    // Equals three times the determinant of a, b and c, so its sign tells which way the face turns
    // as seen from the origin. The three unit axes in order give (1, 1, 1) * (1, 1, 1) = 3.
    const double turn = ((b - a) ^ (c - a)) * (a + b + c);
    if (turn > 0.0)
      ++positive;
    else if (turn < 0.0)
      ++negative;
  }
  // The commoner direction counts as right, so a wholly mirrored map has no turned faces. Faces
  // with a turn of exactly 0 count as turned: of 10 faces with 7 positive, 2 negative and 1 flat,
  // the result is 3.
  return faces - (positive > negative ? positive : negative);
}

long turnedOverFaces(Solid& mesh) {
  std::vector<Point> p;
  p.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) p.push_back(it.value()->point);
  return turnedOverFaces(mesh, p);
}

// Returns positions centred on the mean vertex and scaled to a mean distance of kWorkingRadius,
// leaving the mesh as it is; moveToWorkingPose is the one that stores them.
std::vector<Point> workingPositions(Solid& mesh) {
  std::vector<Point> p;
  p.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) p.push_back(it.value()->point);
  if (p.empty()) return p;
  Point centre;
  for (const Point& q : p) centre += q;
  centre = centre / static_cast<double>(p.size());
  double radius = 0.0;
  for (const Point& q : p) radius += (q - centre).norm();
  radius /= static_cast<double>(p.size());
  // A mesh without extent (or with a coordinate that is not finite) keeps
  // its positions; the mappers refuse what they cannot map.
  if (!(radius > 0.0) || !std::isfinite(radius)) return p;
  const double scale = kWorkingRadius / radius;
  // Rounds to multiples of 2^-20, which mostly removes differences left by earlier arithmetic. 0.3
  // becomes 314572.8 steps, rounds to 314573 and returns as about 0.3000002.
  auto snap = [](double x) { return std::ldexp(std::nearbyint(std::ldexp(x, 20)), -20); };
  for (Point& q : p) {
    const Point d = (q - centre) * scale;
    q = Point(snap(d.x), snap(d.y), snap(d.z));
  }
  return p;
}

// Like workingPositions, but turned into the surface's own frame and rounded to a grid of the
// caller's choice: 2^-roundingBits.
std::vector<Point> framedWorkingPositions(Solid& mesh, int roundingBits) {
  std::vector<Point> p;
  p.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) p.push_back(it.value()->point);
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  const SurfaceFrame frame = surfaceFrame(p, flat.corner);
  if (!frame.valid) return workingPositions(mesh);
  double radius = 0.0;
  for (Point& q : p) {
    q = frame.inFrame(q);
    radius += q.norm();
  }
  radius /= static_cast<double>(p.size());
  // The positions in p are already in the frame by now, so the fallback starts again from the
  // mesh's own points.
  if (!(radius > 0.0) || !std::isfinite(radius)) return workingPositions(mesh);
  const double scale = kWorkingRadius / radius;
  auto snap = [roundingBits](double x) {
    return std::ldexp(std::nearbyint(std::ldexp(x, roundingBits)), -roundingBits);
  };
  for (Point& q : p) q = Point(snap(q.x * scale), snap(q.y * scale), snap(q.z * scale));
  return p;
}

void moveToWorkingPose(Solid& mesh) {
  const std::vector<Point> p = workingPositions(mesh);
  std::size_t r = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) it.value()->point = p[r++];
}

// Sums the signed tetrahedra between each face and the mean vertex. For a closed mesh the choice
// of that point does not alter the volume, and a near one keeps rounding small. Corners at the
// three unit axes from it add 1 before the division, thus 1/6.
double signedVolume(Solid& mesh) {
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  std::vector<Point> p;
  p.reserve(static_cast<std::size_t>(mesh.numVertices()));
  Point centre;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    p.push_back(it.value()->point);
    centre += it.value()->point;
  }
  if (p.empty()) return 0.0;
  centre = centre / static_cast<double>(p.size());
  double volume = 0.0;
  for (int f = 0; f < flat.faceCount(); ++f) {
    if (!flat.face[f]->halfedge()) continue;
    const int* corner = &flat.corner[3 * static_cast<std::size_t>(f)];
    const Point a = p[corner[0]] - centre;
    const Point b = p[corner[1]] - centre;
    const Point c = p[corner[2]] - centre;
    volume += a * (b ^ c);
  }
  return volume / 6.0;
}

std::string facingInwardRefusal(const std::string& path) {
  return path +
         " faces inward: its faces enclose a negative volume (`-flipvertexorder` reverses "
         "them)\n";
}

std::string SphereMapCheck::refusal(const std::string& path) const {
  // An empty string stands for a usable map, so a caller can test the text alone.
  switch (verdict) {
    case Verdict::kUnit:
    case Verdict::kRescaled: return std::string();
    case Verdict::kInward: return facingInwardRefusal(path);
    case Verdict::kMapInKey:
      return path + " is not on the unit sphere: its map is in the 'conformal' key (`-ctopos`)\n";
    case Verdict::kOffSphere: break;
  }
  char range[96];
  std::snprintf(range, sizeof range, "%g to %g", nearest, farthest);
  return path + " is not on the unit sphere: its vertices lie " + range + " from the origin\n";
}

// Shape is tested first, then facing, and the points are rescaled only at the end, so a refused
// map keeps its coordinates. The radii in the result are those measured before any rescaling.
SphereMapCheck readAsUnitSphereMap(Solid& map, SphereMapUse use) {
  SphereMapCheck check;
  std::vector<double> radii;
  radii.reserve(static_cast<std::size_t>(map.numVertices()));
  bool keyed = false;
  for (AVL::TreeIterator<Vertex> it(map.vertices); !it.end(); ++it) {
    radii.push_back(it.value()->point.norm());
    if (!keyed && !Trait::getTraitValue(it.value()->string, "conformal").empty()) keyed = true;
  }
  if (radii.empty()) return check;
  const auto [lo, hi] = std::minmax_element(radii.begin(), radii.end());
  check.nearest = *lo;
  check.farthest = *hi;
  std::vector<double> sorted = radii;
  // The middle radius is hardly moved by a few stray vertices, as a mean would be. For radii 1, 1,
  // 1 and 5 it is 1, and the 5 then lies beyond 1.1 and fails the spread test.
  auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  check.radius = *middle;
  const bool finite =
      std::all_of(radii.begin(), radii.end(), [](double r) { return std::isfinite(r); });
  // The closed regular sphere of bandwidth 2 has its poles at cos(pi/8),
  // 7.6 % inside; a surface is far from one sphere about the origin.
  constexpr double kSphereSpread = 0.1;
  const double R = check.radius;
  if (!finite || !(R > 0.0) || check.nearest < R * (1.0 - kSphereSpread) ||
      check.farthest > R * (1.0 + kSphereSpread)) {
    check.verdict =
        keyed ? SphereMapCheck::Verdict::kMapInKey : SphereMapCheck::Verdict::kOffSphere;
    return check;
  }
  // The sign of the volume does not depend on scale, so this can come before the rescaling. Other
  // uses of the map skip the test.
  if (use == SphereMapUse::kFaces && signedVolume(map) < 0.0) {
    check.verdict = SphereMapCheck::Verdict::kInward;
    return check;
  }
  // Unit maps written with six digits are within 1e-5 of radius 1.
  constexpr double kUnitRadiusTolerance = 1e-3;
  // One factor serves all vertices, so the shape is kept: with a middle radius of 100, a vertex at
  // 95 goes to 0.95, not to 1. A radius of 1.0005 is within the tolerance and leaves the points
  // untouched.
  if (std::fabs(R - 1.0) > kUnitRadiusTolerance) {
    for (AVL::TreeIterator<Vertex> it(map.vertices); !it.end(); ++it)
      it.value()->point = it.value()->point / R;
    check.verdict = SphereMapCheck::Verdict::kRescaled;
  }
  return check;
}

}  // namespace Tessary
