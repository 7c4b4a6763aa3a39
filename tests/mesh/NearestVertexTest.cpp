#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "SphereHull.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace nearestVertexTest {

using namespace Tessary;
using meshtest::build;

namespace {

// The nearest vertex by brute force; ties to the lower id.
int bruteNearest(const Solid& mesh, const Point& p) {
  int best = 0;
  double d = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const double e = (it.value()->point - p).norm();
    if (best == 0 || e < d) {
      best = it.value()->id;
      d = e;
    }
  }
  return best;
}

// Edge hops from vertex `from` to every vertex.
std::map<int, int> hops(Solid& mesh, int from) {
  std::map<int, int> out{{from, 0}};
  std::queue<Vertex*> queue;
  queue.push(mesh.idVertex(from));
  while (!queue.empty()) {
    Vertex* v = queue.front();
    queue.pop();
    for (VertexVertexIterator it(v); !it.end(); ++it)
      if (out.emplace(it.value()->id, out[v->id] + 1).second) queue.push(it.value());
  }
  return out;
}

class SphereHullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    meshtest::buildSphereHull(mesh, meshtest::randomSpherePoints(300, 2024));
    ASSERT_EQ(mesh.numVertices(), 300);
    ASSERT_EQ(meshtest::eulerCharacteristic(mesh), 2);
    ASSERT_TRUE(meshtest::isClosed(mesh));
    meshtest::expectSound(mesh);
  }
  Solid mesh;
};

TEST_F(SphereHullTest, ScanAndLongWalksAgreeWithBruteForce) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> startId(1, 300);
  std::uniform_real_distribution<double> radius(0.2, 3.0);
  const auto directions = meshtest::randomSpherePoints(200, 99);
  for (const Point& u : directions) {
    const Point p = u * radius(rng);
    const int expected = bruteNearest(mesh, p);
    ASSERT_EQ(mesh.closest_vert_to_point(p)->id, expected);
    const int start = startId(rng);
    ASSERT_EQ(mesh.closest_vert_to_point(p, start, 300)->id, expected) << "from " << start;
  }
}

TEST_F(SphereHullTest, EachPassMovesAtMostOneEdgeNearer) {
  std::mt19937 rng(8);
  const auto targets = meshtest::randomSpherePoints(40, 17);
  for (const Point& p : targets) {
    const int start = std::uniform_int_distribution<int>(1, 300)(rng);
    const std::map<int, int> distance = hops(mesh, start);
    double previous = (mesh.idVertex(start)->point - p).norm();
    for (int steps : {0, 1, 2, 3, 5}) {
      Vertex* v = mesh.closest_vert_to_point(p, start, steps);
      ASSERT_LE(distance.at(v->id), steps);
      if (steps == 0) {
        EXPECT_EQ(v->id, start);
      }
      const double d = (v->point - p).norm();
      EXPECT_LE(d, previous);
      previous = d;
    }
  }
}

TEST(NearestVertex, ScanTiesGoToTheLowerIdAndAnEmptyMeshGivesNull) {
  Solid mesh;
  EXPECT_EQ(mesh.closest_vert_to_point(Point(0, 0, 0)), nullptr);
  for (int id : {9, 4, 6}) mesh.createVertex(id);
  mesh.idVertex(9)->point = Point(1, 0, 0);
  mesh.idVertex(4)->point = Point(-1, 0, 0);
  mesh.idVertex(6)->point = Point(0, 5, 0);
  EXPECT_EQ(mesh.closest_vert_to_point(Point(0, 0, 0))->id, 4);
  EXPECT_EQ(mesh.closest_vert_to_point(Point(0.5, 0, 0))->id, 9);
  // A vertex at NaN is never nearer, not even as the first one.
  mesh.idVertex(4)->point = Point(NAN, 0, 0);
  EXPECT_EQ(mesh.closest_vert_to_point(Point(-1, 0, 0))->id, 9);
  EXPECT_EQ(mesh.closest_vert_to_point(Point(NAN, 0, 0))->id, 4);
}

TEST(NearestVertex, WalkTakesTheLastNearerNeighbourInIteratorOrder) {
  // Hexagon round centre 7 at the origin; p lies between ring vertices 1 and
  // 2, nearer to 1, and both are nearer than the centre.
  Solid mesh;
  meshtest::buildHexagon(mesh);
  for (int i = 1; i <= 6; ++i)
    mesh.idVertex(i)->point = Point(std::cos(M_PI / 3 * (i - 1)), std::sin(M_PI / 3 * (i - 1)), 0);
  mesh.idVertex(7)->point = Point(0, 0, 0);
  const Point p(0.9, 0.25, 0);
  std::vector<int> nearer;
  for (VertexVertexIterator it(mesh.idVertex(7)); !it.end(); ++it)
    if ((it.value()->point - p).norm() < p.norm()) nearer.push_back(it.value()->id);
  ASSERT_EQ(nearer.size(), 2u);
  EXPECT_EQ(mesh.closest_vert_to_point(p, 7, 1)->id, nearer.back());
  // A start none of whose neighbours is nearer stays put.
  EXPECT_EQ(mesh.closest_vert_to_point(Point(0, 0, 0.1), 7, 4)->id, 7);
  EXPECT_EQ(mesh.closest_vert_to_point(p, 42, 3), nullptr);
}

TEST(Hausdorff, IdenticalMeshesMatchThemselvesAndPrintOnlyWhenAskedToCorrect) {
  Solid mesh, copy;
  meshtest::buildHexagon(mesh);
  mesh.reset_id2s();
  mesh.copy(copy);
  copy.reset_id2s();
  std::vector<int> match(7, -1);
  const std::string quiet =
      meshtest::capturedStdout([&] { mesh.Hausdorff(&copy, 5, 0, match.data()); });
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(match, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  const std::string once =
      meshtest::capturedStdout([&] { mesh.Hausdorff(&copy, 5, 3, match.data()); });
  EXPECT_EQ(once, "at fix iter 0, 0 fixes\n");
}

TEST_F(SphereHullTest, HausdorffOfAPermutedCopyFindsThePermutation) {
  // The other mesh has this mesh's connectivity with its positions shuffled:
  // other's vertex i sits where this mesh's vertex perm[i] is. Walks long
  // enough reach the exact match, which no correction changes.
  Solid other;
  mesh.copy(other);
  std::vector<int> perm(301);
  for (int i = 1; i <= 300; ++i) perm[i] = i;
  std::shuffle(perm.begin() + 1, perm.end(), std::mt19937(3));
  for (int i = 1; i <= 300; ++i) other.idVertex(i)->point = mesh.idVertex(perm[i])->point;
  other.reset_id2s();
  std::vector<int> match(300, 0);
  const std::string out =
      meshtest::capturedStdout([&] { mesh.Hausdorff(&other, 300, 4, match.data()); });
  EXPECT_EQ(out, "at fix iter 0, 0 fixes\n");
  for (int i = 1; i <= 300; ++i) ASSERT_EQ(match[i - 1], perm[i]) << i;
}

TEST(Hausdorff, CorrectionPassesOnAHandWorkedTriangle) {
  // This: 1 (0,0,0), 2 (1,0,0), 3 (0,1,0). Other: the same triangle with its
  // vertex 2 moved to (0.1,0,0), next to this mesh's vertex 1. Without walks
  // the first guess is the identity; pass 0 finds |m2 - w2| = 0.9 above
  // |w2 - v1| + |v1 - m1| = 0.1 and re-matches other's 2 to 1; pass 1 finds
  // nothing more.
  Solid mesh, other;
  for (Solid* s : {&mesh, &other}) {
    build(*s, 3, {{1, 1, 2, 3}});
    s->idVertex(1)->point = Point(0, 0, 0);
    s->idVertex(2)->point = Point(1, 0, 0);
    s->idVertex(3)->point = Point(0, 1, 0);
    s->reset_id2s();
  }
  other.idVertex(2)->point = Point(0.1, 0, 0);
  struct Case {
    int iterations;
    const char* printed;
    std::vector<int> match;
  };
  const Case cases[] = {
      {0, "", {1, 2, 3}},
      {1, "at fix iter 0, 1 fixes\n", {1, 1, 3}},
      {5, "at fix iter 0, 1 fixes\nat fix iter 1, 0 fixes\n", {1, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iterations);
    std::vector<int> match(3, 0);
    EXPECT_EQ(
        meshtest::capturedStdout([&] { mesh.Hausdorff(&other, 0, c.iterations, match.data()); }),
        c.printed);
    EXPECT_EQ(match, c.match);
  }
}

TEST(Hausdorff, MeshesThatDoNotCorrespondAreReportedBeforeAnythingChanges) {
  Solid mesh;
  build(mesh, 3, {{1, 1, 2, 3}});
  mesh.reset_id2s();
  struct Case {
    const char* name;
    int extraId;    // a vertex of other that this mesh lacks (0: none)
    bool numbered;  // other's id2 set
  };
  const Case cases[] = {
      {"missing vertex", 9, true},
      {"unnumbered other mesh", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid other;
    build(other, 3, {{1, 1, 2, 3}});
    if (c.extraId) {
      Vertex* v = other.createVertex(c.extraId);
      int corners[3] = {2, 3, c.extraId};
      other.createFace(corners, 2);
      (void)v;
    }
    if (c.numbered) other.reset_id2s();
    std::vector<int> match(4, -7);
    const std::string out = meshtest::capturedStdout([&] {
      try {
        mesh.Hausdorff(&other, 3, 3, match.data());
        ADD_FAILURE() << "no exception";
      } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("Hausdorff"), std::string::npos) << e.what();
      }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(match, (std::vector<int>(4, -7)));
  }
}

}  // namespace

}  // namespace nearestVertexTest
