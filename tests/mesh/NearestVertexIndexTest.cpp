/*
 * Checks a nearest-vertex index against the mesh's own linear scan. A table of builders fills a
 * Solid, an index is built from the filled mesh, and query points derived from its vertices go to
 * both; the answers must be the same Vertex pointer, so ties count as well. Further tests settle
 * ties by hand, compare project_point with and without an index bit for bit, and expect a process
 * death when the index belongs to another Solid. An index is built only after its mesh is filled,
 * and is handed back to that same mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "core/Vector4.h"
#include "mesh/NearestVertexIndex.h"
#include "mesh/Solid.h"

namespace nearestVertexIndexTest {

using namespace Tessary;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Vertices only, ids taken in a shuffled order so that id order says
// nothing about position.
void addShuffled(Solid& mesh, const std::vector<Point>& points, unsigned seed) {
  std::vector<int> ids(points.size());
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  // Ids are multiples of 3, from 3 to 3n, which leaves ids such as 1, 2 and 4 free for the
  // vertices that some cases add by hand.
  for (std::size_t k = 0; k < points.size(); ++k) mesh.createVertex(3 * ids[k])->point = points[k];
}

std::vector<Point> randomBox(int n, double scale, Point centre, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<Point> out;
  for (int k = 0; k < n; ++k) out.push_back(centre + Point(u(rng), u(rng), u(rng)));
  return out;
}

void regularSphere(Solid& mesh) {
  mesh.generate_regular_sphere(12, 0, 0);
  mesh.close_std_shape(12, 0, 0);
}

// The builder fills an empty Solid that the test owns, so each case starts from a fresh mesh; the
// name goes into the failure trace.
struct Case {
  std::string name;
  std::function<void(Solid&)> build;
};

// The scales are chosen around the range of a double: squares of 1e150 (1e300) and 1e-150 (1e-300)
// still fit, while those of 1e200 overflow to infinity and those of 1e-170 underflow to zero.
std::vector<Case> meshCases() {
  return {
      {"regular sphere", regularSphere},
      {"flat grid", [](Solid& m) { meshtest::buildGrid(m, 30); }},
      {"points on a line",
       [](Solid& m) {
         std::vector<Point> pts;
         // Multiples of 0.25 are exact in binary, so midpoints between these vertices give exact
         // ties. The box has no extent in y or z.
         for (int k = 0; k < 200; ++k) pts.push_back(Point(0.25 * k, 3, -1));
         addShuffled(m, pts, 1);
       }},
      {"duplicate positions",
       [](Solid& m) {
         std::vector<Point> pts = randomBox(150, 1.0, Point(), 2);
         for (int k = 0; k < 150; ++k) pts.push_back(pts[static_cast<std::size_t>(k)]);
         // Positions 0, 3, ..., 147 come a third time: 350 vertices on 150 positions, 50 of them
         // held three times and 100 twice.
         for (int k = 0; k < 50; ++k) pts.push_back(pts[static_cast<std::size_t>(3 * k)]);
         addShuffled(m, pts, 3);
       }},
      {"all at one point",
       [](Solid& m) { addShuffled(m, std::vector<Point>(40, Point(1.5, -2, 7)), 4); }},
      {"one vertex", [](Solid& m) { m.createVertex(9)->point = Point(1, 2, 3); }},
      {"empty", [](Solid&) {}},
      {"vertices not at numbers",
       [](Solid& m) {
         addShuffled(m, randomBox(300, 1.0, Point(), 5), 6);
         // These ids fall among the lowest in the mesh, so a choice that favours low ids meets the
         // non-finite vertices early.
         m.createVertex(1)->point = Point(kNaN, 0, 0);
         m.createVertex(2)->point = Point(kInf, 0, 0);
         m.createVertex(4)->point = Point(0, -kInf, kNaN);
       }},
      {"only a vertex at NaN and one at infinity",
       [](Solid& m) {
         m.createVertex(5)->point = Point(kNaN, kNaN, kNaN);
         m.createVertex(7)->point = Point(0, kInf, 0);
       }},
      {"huge coordinates", [](Solid& m) { addShuffled(m, randomBox(300, 1e150, Point(), 7), 8); }},
      {"distances that overflow",
       [](Solid& m) {
         addShuffled(m, randomBox(200, 1e200, Point(), 9), 10);
         m.createVertex(1)->point = Point(kInf, 0, 0);
       }},
      {"tiny coordinates",
       [](Solid& m) { addShuffled(m, randomBox(300, 1e-150, Point(), 11), 12); }},
      {"squares that underflow",
       [](Solid& m) { addShuffled(m, randomBox(300, 1e-170, Point(), 13), 14); }},
      {"small box far from the origin",
       [](Solid& m) { addShuffled(m, randomBox(300, 1e-3, Point(1e6, -2e6, 5e5), 15), 16); }},
      {"dense cluster and outliers",
       [](Solid& m) {
         // The outliers' box is a million times as wide as the cluster's, so the vertices are
         // spread very unevenly over the whole box.
         std::vector<Point> pts = randomBox(400, 1e-4, Point(), 17);
         for (const Point& q : randomBox(10, 100.0, Point(), 18)) pts.push_back(q);
         addShuffled(m, pts, 19);
       }},
  };
}

// Queries around the vertices' box: inside, just outside, far away, at the
// vertices themselves, halfway between pairs of them (exact and near ties)
// and with coordinates that are not numbers.
std::vector<Point> queriesFor(const Solid& mesh, unsigned seed) {
  std::vector<Point> vertices;
  Point low(kInf, kInf, kInf), high(-kInf, -kInf, -kInf);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    vertices.push_back(p);
    // A non-finite vertex stays in the list, so it can still be picked for queries below, but must
    // not stretch the box.
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) continue;
    low = Point(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
    high = Point(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
  }
  // Without a finite vertex low is still +inf and high -inf, and the centre would come out as NaN.
  if (!(low.x <= high.x)) low = high = Point();
  const Point centre = (low + high) * 0.5;
  const Point half = (high - low) * 0.5;
  double size = std::fmax(half.x, std::fmax(half.y, half.z));
  // A single position gives a box of size 0, which would collapse the scaled offsets onto the
  // centre. One vertex at (1, 2, 3) gives sqrt(14), about 3.74, instead.
  if (size == 0.0) size = std::fmax(1.0, centre.norm());

  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Point> out;
  // Reach counts in half the longest box side. These loops give 6 * 150 = 900 queries; with the 50
  // axis points, 900 from vertex pairs and 5 fixed ones, a mesh with vertices gets 1855.
  for (double reach : {0.5, 1.0, 1.3, 5.0, 1e3, 1e8})
    for (int k = 0; k < 150; ++k)
      out.push_back(centre + Point(u(rng), u(rng), u(rng)) * (reach * size));
  // Far out along an axis, where the box face is what matters.
  for (int k = 0; k < 50; ++k) out.push_back(centre + Point(50.0 * size, u(rng) * size, 0));
  // The upper bound of pick is inclusive, and size() - 1 would wrap round on an empty list.
  if (!vertices.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, vertices.size() - 1);
    for (int k = 0; k < 300; ++k) {
      const Point a = vertices[pick(rng)], b = vertices[pick(rng)];
      out.push_back(a);
      out.push_back((a + b) * 0.5);
      out.push_back(a + Point(u(rng), u(rng), u(rng)) * (1e-9 * size));
    }
  }
  out.push_back(centre);
  out.push_back(Point(kNaN, 0, 0));
  out.push_back(Point(0, kInf, 0));
  out.push_back(Point(-kInf, kInf, kNaN));
  // Finite, but its square is beyond the range of a double, so squared distances to it overflow.
  out.push_back(Point(1e300, -1e300, 1e300));
  return out;
}

TEST(NearestVertexIndex, SameVertexAsTheScanForEveryQuery) {
  for (const Case& c : meshCases()) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    c.build(mesh);
    const NearestVertexIndex index(mesh);
    const std::vector<Point> queries = queriesFor(mesh, 21);
    int mismatches = 0;
    for (const Point& p : queries) {
      Vertex* want = mesh.closest_vert_to_point(p);
      Vertex* got = index.nearest(p);
      // The counter rises only on a mismatch, and the first five are printed. Twelve mismatches
      // give five messages, and the check after the loop then reports the 12.
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << "at (" << p.x << ", " << p.y << ", " << p.z << "): got vertex "
                      << (got ? got->id : 0) << ", the scan gives " << (want ? want->id : 0);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(NearestVertexIndex, EmptyMeshHasNoNearestVertex) {
  Solid mesh;
  const NearestVertexIndex index(mesh);
  EXPECT_EQ(index.nearest(Point(0, 0, 0)), nullptr);
  EXPECT_EQ(index.nearest(Point(kNaN, 1, 2)), nullptr);
}

// Ties settled without the scan as referee: the lowest id among vertices
// at one position, and among the four corners of a grid square around its
// centre.
TEST(NearestVertexIndex, TiesGoToTheLowestId) {
  Solid stacked;
  const std::vector<Point> sites = randomBox(60, 1.0, Point(), 31);
  // Site k carries ids 1000 - k, 2000 + k and 500 + k: the middle one is lowest.
  for (std::size_t k = 0; k < sites.size(); ++k) {
    const int i = static_cast<int>(k);
    // The three id ranges, 941 to 1000, 2000 to 2059 and 500 to 559, do not meet. The lowest id is
    // created last, so creation order cannot yield the expected answer.
    for (int id : {1000 - i, 2000 + i, 500 + i}) stacked.createVertex(id)->point = sites[k];
  }
  const NearestVertexIndex stackedIndex(stacked);
  for (std::size_t k = 0; k < sites.size(); ++k)
    EXPECT_EQ(stackedIndex.nearest(sites[k] + Point(1e-12, 0, 0))->id, 500 + static_cast<int>(k));

  Solid grid;
  meshtest::buildGrid(grid, 20);  // (j, i) has id 21 i + j + 1
  const NearestVertexIndex gridIndex(grid);
  // Halves are exact, so the four corners tie exactly, and the height adds the same to each
  // distance. Square i = 2, j = 3 has corners 46, 47, 67 and 68, and 46 must win.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      for (double z : {0.0, 0.7, -40.0})
        ASSERT_EQ(gridIndex.nearest(Point(j + 0.5, i + 0.5, z))->id, 21 * i + j + 1)
            << "square " << i << ", " << j << " at height " << z;
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are equal.
bool sameBits(const Vector4& a, const Vector4& b) {
  for (int k = 0; k < 4; ++k) {
    const float x = a[k], y = b[k];
    if (std::memcmp(&x, &y, sizeof x) != 0) return false;
  }
  return true;
}

TEST(NearestVertexIndex, ProjectionIsTheSameWithTheIndex) {
  const std::vector<Case> withFaces = {
      {"regular sphere", regularSphere},
      {"flat grid", [](Solid& m) { meshtest::buildGrid(m, 12); }},
  };
  for (const Case& c : withFaces) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    c.build(mesh);
    const NearestVertexIndex index(mesh);
    for (const Point& p : queriesFor(mesh, 41)) {
      // Projection is compared for finite points only; the query at 1e300 still takes part.
      if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) continue;
      const Vector4 want = mesh.project_point(p, false);
      const Vector4 got = mesh.project_point(p, false, index);
      ASSERT_TRUE(sameBits(got, want))
          << "at (" << p.x << ", " << p.y << ", " << p.z << "): [" << got[0] << " " << got[1] << " "
          << got[2] << " " << got[3] << "] against [" << want[0] << " " << want[1] << " " << want[2]
          << " " << want[3] << "]";
    }
  }
}

// With insert, both forms split the same mesh the same way.
TEST(NearestVertexIndex, InsertingProjectionIsTheSameWithTheIndex) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> u(-1.3, 1.3);
  for (int k = 0; k < 40; ++k) {
    const Point p(u(rng), u(rng), u(rng));
    // Insertion changes the mesh, so each query gets two fresh spheres, and the index is built
    // before its sphere is split.
    Solid plain, indexed;
    regularSphere(plain);
    regularSphere(indexed);
    const NearestVertexIndex index(indexed);
    const Vector4 want = plain.project_point(p, true);
    const Vector4 got = indexed.project_point(p, true, index);
    ASSERT_TRUE(sameBits(got, want)) << "query " << k;
    ASSERT_EQ(indexed.numVertices(), plain.numVertices());
    ASSERT_EQ(indexed.numFaces(), plain.numFaces());
    // Vertex counts were asserted equal above, so the two iterators run in step to the end. Ids
    // must match, and positions must match bit for bit.
    AVL::TreeIterator<Vertex> a(plain.vertices), b(indexed.vertices);
    for (; !a.end() && !b.end(); ++a, ++b) {
      ASSERT_EQ(a.value()->id, b.value()->id);
      ASSERT_EQ(std::memcmp(&a.value()->point, &b.value()->point, sizeof(Point)), 0);
    }
  }
}

// Both spheres are built alike, so the refusal must depend on which Solid the index was made from,
// not on differing vertices. The call runs in a child process, whose death leaves the test run
// alive.
TEST(NearestVertexIndexDeathTest, IndexOfAnotherMeshIsRefused) {
  Solid mesh, other;
  regularSphere(mesh);
  regularSphere(other);
  const NearestVertexIndex index(other);
  EXPECT_DEATH(mesh.project_point(Point(0, 0, 1.1), false, index), "");
}

}  // namespace

}  // namespace nearestVertexIndexTest
