#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "spheremap/MapChecks.h"
#include "spheremap/MapFixtures.h"

namespace mapChecksTest {

using namespace spheremapTest;
using AVL::TreeIterator;
using Tessary::Vertex;

TEST(MapChecks, TopologyCountsFollowEulersFormula) {
  const std::vector<Point> tetra = {Point(0, 0, 1), Point(1, 0, -0.3), Point(-0.6, 0.9, -0.3),
                                    Point(-0.5, -0.9, -0.2)};
  std::vector<Point> twoTetra = tetra;
  for (const Point& p : tetra) twoTetra.push_back(p + Point(5, 0, 0));
  struct Case {
    const char* label;
    std::unique_ptr<Solid> mesh;
    long euler, boundaryEdges, components;
    bool genus0;
  };
  Case cases[] = {
      {"tetrahedron", meshOf(tetra, {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}}), 2, 0, 1, true},
      {"icosphere", icosphere(2), 2, 0, 1, true},
      {"torus", torus(8, 6), 0, 0, 1, false},
      // One face fewer: an open surface, its three edges on the boundary.
      {"open tetrahedron", meshOf(tetra, {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}}), 1, 3, 1, false},
      {"two tetrahedra",
       meshOf(twoTetra, {{1, 2, 3},
                         {1, 3, 4},
                         {1, 4, 2},
                         {2, 4, 3},
                         {5, 6, 7},
                         {5, 7, 8},
                         {5, 8, 6},
                         {6, 8, 7}}),
       4, 0, 2, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Tessary::SurfaceTopology t = Tessary::surfaceTopology(*c.mesh);
    EXPECT_EQ(t.vertices, c.mesh->numVertices());
    EXPECT_EQ(t.edges, c.mesh->numEdges());
    EXPECT_EQ(t.faces, c.mesh->numFaces());
    EXPECT_EQ(t.euler(), c.euler);
    EXPECT_EQ(t.boundaryEdges, c.boundaryEdges);
    EXPECT_EQ(t.components, c.components);
    EXPECT_EQ(t.closedGenus0(), c.genus0);
  }
}

TEST(MapChecks, TurnedFacesAreThoseAgainstTheMajority) {
  auto sphere = icosphere(2);
  const int faces = sphere->numFaces();
  std::vector<Point> p = positions(*sphere);
  EXPECT_EQ(Tessary::turnedOverFaces(*sphere), 0);
  // A mirror image turns every face the same way: nothing is turned over.
  std::vector<Point> mirrored = p;
  for (Point& q : mirrored) q.z = -q.z;
  EXPECT_EQ(Tessary::turnedOverFaces(*sphere, mirrored), 0);
  // One vertex pushed across a neighbour turns some of its faces (at most
  // its fan of five or six).
  std::vector<Point> folded = p;
  const Point moved = p[20] * 2.0 - p[0];
  folded[0] = moved / moved.norm();
  const long turned = Tessary::turnedOverFaces(*sphere, folded);
  EXPECT_GT(turned, 0);
  EXPECT_LE(turned, 6);
  // A map collapsed onto one point has no turn at all: every face counts.
  const std::vector<Point> collapsed(p.size(), Point(0, 0, 1));
  EXPECT_EQ(Tessary::turnedOverFaces(*sphere, collapsed), faces);
}

TEST(MapChecks, WorkingPoseIsTheSameForEveryScaleAndPlace) {
  // Coordinates on a grid of 1e-4 at unit size, written as decimals at four
  // sizes (as a file of the scaled mesh would hold them), read back and
  // moved: the working positions agree bit for bit.
  auto base = ellipsoid(4, 2.0, 1.0, 0.7);
  std::vector<std::array<long, 3>> grid;
  for (TreeIterator<Vertex> it(base->vertices); !it.end(); ++it) {
    const Point& q = it.value()->point;
    grid.push_back({std::lround(q.x * 1e4), std::lround(q.y * 1e4), std::lround(q.z * 1e4)});
  }
  // Each size as m * 10^e.
  struct Size {
    long m;
    int e;
  };
  std::vector<Point> reference;
  for (const Size size : {Size{1, 0}, Size{1, -2}, Size{3, 0}, Size{6, 1}}) {
    SCOPED_TRACE(std::to_string(size.m) + "e" + std::to_string(size.e));
    auto decimal = [&](long n, int e) {
      const std::string text = std::to_string(n * size.m) + "e" + std::to_string(e + size.e);
      return std::strtod(text.c_str(), nullptr);
    };
    auto mesh = ellipsoid(4, 2.0, 1.0, 0.7);
    std::size_t r = 0;
    // The place does not matter either.
    const Point shift(decimal(7, 0), decimal(-3, 0), decimal(11, 0));
    for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++r)
      it.value()->point =
          Point(decimal(grid[r][0], -4), decimal(grid[r][1], -4), decimal(grid[r][2], -4)) + shift;
    const std::vector<Point> pose = Tessary::workingPositions(*mesh);
    Point centre;
    double radius = 0.0;
    for (const Point& q : pose) {
      centre += q;
      radius += q.norm();
    }
    EXPECT_NEAR(centre.norm() / pose.size(), 0.0, 1e-6);
    EXPECT_NEAR(radius / pose.size(), Tessary::kWorkingRadius, 1e-4);
    if (reference.empty()) {
      reference = pose;
      continue;
    }
    int differ = 0;
    for (std::size_t i = 0; i < pose.size(); ++i)
      differ +=
          pose[i].x != reference[i].x || pose[i].y != reference[i].y || pose[i].z != reference[i].z;
    EXPECT_EQ(differ, 0);
  }
}

namespace {

// The mesh with its positions scaled by s and, when asked, every face's
// listed corners reversed.
std::unique_ptr<Solid> copyOf(const Solid& mesh, double s, bool reversed) {
  std::vector<Point> p = positions(mesh);
  for (Point& q : p) q = q * s;
  std::vector<std::array<int, 3>> faces;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::Face* f = it.value();
    std::array<int, 3> c = {listedCorner(f, 0)->id, listedCorner(f, 1)->id, listedCorner(f, 2)->id};
    if (reversed) std::swap(c[1], c[2]);
    faces.push_back(c);
  }
  return meshOf(p, faces);
}

}  // namespace

TEST(MapChecks, SignedVolumeTurnsWithTheFaces) {
  auto sphere = icosphere(3);
  const double v = Tessary::signedVolume(*copyOf(*sphere, 2.0, false));
  // An inscribed polyhedron of radius 2: a little less than the ball's volume.
  EXPECT_GT(v, 0.98 * 4.0 / 3.0 * M_PI * 8.0);
  EXPECT_LT(v, 4.0 / 3.0 * M_PI * 8.0);
  EXPECT_NEAR(Tessary::signedVolume(*copyOf(*sphere, 2.0, true)), -v, 1e-9 * v);
}

// A map of another radius is read at radius 1 (what other tools write has
// radius 100), a unit one is kept bit for bit (the closed regular sphere's
// poles sit inside it), and what is no map of the unit sphere is refused.
TEST(MapChecks, SphereMapRuleRescalesOtherRadiiAndRefusesInwardOrOffSphereMeshes) {
  using Verdict = Tessary::SphereMapCheck::Verdict;
  using Tessary::SphereMapUse;
  auto ico = icosphere(2);
  auto keyed = ellipsoid(4, 2.0, 1.5, 1.0);
  for (AVL::TreeIterator<Vertex> it(keyed->vertices); !it.end(); ++it)
    it.value()->string = "conformal=(0.000000 0.000000 1.000000)";
  auto shifted = copyOf(*ico, 1.0, false);
  for (AVL::TreeIterator<Vertex> it(shifted->vertices); !it.end(); ++it)
    it.value()->point += Point(0.5, 0.0, 0.0);
  struct Case {
    const char* label;
    std::unique_ptr<Solid> mesh;
    SphereMapUse use;
    Verdict verdict;
    double radius;
  };
  Case cases[] = {
      {"closed regular sphere, bw 2", regularSphere(2, true), SphereMapUse::kFaces, Verdict::kUnit,
       1.0},
      {"radius 1.0005", copyOf(*ico, 1.0005, false), SphereMapUse::kFaces, Verdict::kUnit, 1.0005},
      {"radius 100", copyOf(*ico, 100.0, false), SphereMapUse::kFaces, Verdict::kRescaled, 100.0},
      {"radius 1e-3", copyOf(*ico, 1e-3, false), SphereMapUse::kFaces, Verdict::kRescaled, 1e-3},
      {"inward, radius 100", copyOf(*ico, 100.0, true), SphereMapUse::kFaces, Verdict::kInward,
       100.0},
      {"inward, directions only", copyOf(*ico, 100.0, true), SphereMapUse::kDirections,
       Verdict::kRescaled, 100.0},
      {"inward unit, directions only", copyOf(*ico, 1.0, true), SphereMapUse::kDirections,
       Verdict::kUnit, 1.0},
      {"ellipsoid", ellipsoid(4, 2.0, 1.5, 1.0), SphereMapUse::kDirections, Verdict::kOffSphere,
       0.0},
      {"ellipsoid with its map in the key", std::move(keyed), SphereMapUse::kFaces,
       Verdict::kMapInKey, 0.0},
      {"unit sphere off the origin", std::move(shifted), SphereMapUse::kFaces, Verdict::kOffSphere,
       0.0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Point> before = positions(*c.mesh);
    const Tessary::SphereMapCheck check = Tessary::readAsUnitSphereMap(*c.mesh, c.use);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.accepted(), check.refusal("m.m").empty());
    if (c.radius > 0.0) {
      EXPECT_NEAR(check.radius, c.radius, 1e-9 * c.radius);
    }
    const std::vector<Point> after = positions(*c.mesh);
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (c.verdict == Verdict::kRescaled) {
        EXPECT_NEAR(after[i].norm(), 1.0, 1e-12);
        EXPECT_NEAR(((after[i] ^ before[i]).norm()), 0.0, 1e-12 * before[i].norm());
      } else {
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
        EXPECT_EQ(after[i].z, before[i].z);
      }
    }
  }
}

}  // namespace mapChecksTest
