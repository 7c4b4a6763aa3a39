#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MeshFixtures.h"
#include "mesh/Solid.h"
#include "mesh/io/NonManifoldFilter.h"

namespace nonManifoldFilterTest {

using namespace Tessary;

namespace {

using Tri = std::array<int, 3>;

struct Filtered {
  std::vector<Tri> faces;  // after the filter (possibly turned)
  std::vector<bool> keep;
  std::string out;  // standard output of the filter
};

Filtered runFilter(std::vector<Point> positions, const std::vector<Tri>& faces,
                   FilteredFaces* dropped = nullptr) {
  std::vector<Point> triples;
  for (const Tri& t : faces) triples.emplace_back(t[0], t[1], t[2]);
  std::unique_ptr<bool[]> keep(new bool[faces.size() + 1]);
  testing::internal::CaptureStdout();
  Solid::label_non_manifold_faces(positions.data(), triples.data(), keep.get(),
                                  static_cast<int>(positions.size()),
                                  static_cast<int>(faces.size()), dropped);
  Filtered r;
  r.out = testing::internal::GetCapturedStdout();
  for (size_t f = 0; f < faces.size(); ++f) {
    r.faces.push_back({static_cast<int>(triples[f].x), static_cast<int>(triples[f].y),
                       static_cast<int>(triples[f].z)});
    r.keep.push_back(keep[f]);
  }
  return r;
}

// Distinct, generic positions so that no cotsum ties by accident.
std::vector<Point> genericPositions(int n) {
  std::vector<Point> p;
  for (int i = 1; i <= n; ++i)
    p.emplace_back(std::cos(1.3 * i) + 0.01 * i, std::sin(0.7 * i), 0.1 * i);
  return p;
}

const std::vector<Tri> kOctahedron = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2},
                                      {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};

std::vector<Tri> concat(std::vector<Tri> a, const std::vector<Tri>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<bool> flags(const std::string& s) {
  std::vector<bool> out;
  for (char c : s) out.push_back(c == '1');
  return out;
}

// Every edge of the kept faces has at most two faces, which run along it in
// opposite directions.
void expectBuildable(const Filtered& r) {
  std::map<std::pair<int, int>, int> directed;
  for (size_t f = 0; f < r.faces.size(); ++f) {
    if (!r.keep[f]) continue;
    for (int i = 0; i < 3; ++i) ++directed[{r.faces[f][i], r.faces[f][(i + 1) % 3]}];
  }
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << "edge " << edge.first << "->" << edge.second;
  }
}

// The kept faces around each vertex form one fan: they are connected
// through edges at that vertex.
void expectOneFanPerVertex(const Filtered& r) {
  std::map<int, std::vector<size_t>> around;
  for (size_t f = 0; f < r.faces.size(); ++f)
    if (r.keep[f])
      for (int c : r.faces[f]) around[c].push_back(f);
  for (const auto& [v, list] : around) {
    std::vector<size_t> group(list.size());
    for (size_t i = 0; i < list.size(); ++i) group[i] = i;
    const auto root = [&group](size_t i) {
      while (group[i] != i) i = group[i];
      return i;
    };
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        int shared = 0;  // corners other than v in both faces
        for (int a : r.faces[list[i]])
          for (int b : r.faces[list[j]]) shared += (a == b && a != v) ? 1 : 0;
        if (shared > 0) group[root(i)] = root(j);
      }
    std::set<size_t> roots;
    for (size_t i = 0; i < list.size(); ++i) roots.insert(root(i));
    EXPECT_EQ(roots.size(), 1u) << "vertex " << v;
  }
}

// The counts of dropped faces by cause that `causes` spells, one character
// per face: '.' kept, 'u' unusable corners, 'r' a repeated face, 's' a stray,
// 'p' a folded pair, 'e' an over-full edge, 'f' a second fan, 'o' orientation.
std::array<int, kFaceDropKinds> causeCounts(const std::string& causes) {
  const std::string letters = ".urspefo";
  std::array<int, kFaceDropKinds> counts{};
  for (char c : causes) ++counts[letters.find(c)];
  counts[0] = 0;
  return counts;
}

TEST(NonManifoldFilter, CaseTable) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<Tri> faces;
    std::string keep;    // expected keep flags, one character per face
    std::string causes;  // why each dropped face went (causeCounts)
  };
  const std::vector<Case> cases = {
      {"closed octahedron", 6, kOctahedron, "11111111", "........"},
      {"three copies of a face in a closed mesh: the last copy stays", 6,
       concat(kOctahedron, {{1, 2, 3}, {1, 2, 3}}), "0111111101", "r.......r."},
      {"copies turned or rotated count as copies", 6, concat(kOctahedron, {{3, 2, 1}, {2, 3, 1}}),
       "0111111101", "r.......r."},
      {"three copies alone: the last is then a stray",
       3,
       {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
       "000",
       "rrs"},
      {"folded pair on its own", 3, {{1, 2, 3}, {1, 3, 2}}, "00", "pp"},
      {"folded pair beside a closed mesh", 9, concat(kOctahedron, {{7, 8, 9}, {9, 8, 7}}),
       "1111111100", "........pp"},
      {"lone triangle", 9, concat(kOctahedron, {{7, 8, 9}}), "111111110", "........s"},
      {"fin with two boundary edges on a closed mesh's edge", 7, concat(kOctahedron, {{1, 2, 7}}),
       "111111110", "........e"},
      {"fin first in the list", 7, concat({{2, 1, 7}}, kOctahedron), "011111111", "e........"},
      {"two fans at a vertex: the one holding the lower face stays",
       7,
       {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}},
       "1100",
       "..ff"},
      {"two fans listed the other way round",
       7,
       {{1, 5, 6}, {1, 2, 3}, {1, 6, 7}, {1, 3, 4}},
       "1010",
       ".f.f"},
      {"a fan of three beats a fan of two wherever it lies",
       8,
       {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}, {1, 7, 8}},
       "00111",
       "ff..."},
      {"single triangles meeting at a vertex are strays", 5, {{1, 2, 3}, {1, 4, 5}}, "00", "ss"},
      {"repeated corner and out-of-range corners are never kept", 6,
       concat(kOctahedron, {{1, 1, 2}, {1, 2, 7}, {0, 1, 2}, {-3, 1, 2}}), "111111110000",
       "........uuuu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilteredFaces dropped;
    const Filtered r = runFilter(genericPositions(c.vertices), c.faces, &dropped);
    EXPECT_EQ(r.keep, flags(c.keep));
    EXPECT_EQ(dropped.faces, static_cast<int>(c.faces.size()));
    EXPECT_EQ(dropped.count, causeCounts(c.causes));
    EXPECT_EQ(dropped.kept(), static_cast<int>(std::count(c.keep.begin(), c.keep.end(), '1')));
    expectBuildable(r);
    expectOneFanPerVertex(r);
    for (size_t f = 0; f < c.faces.size(); ++f) {
      if (r.keep[f]) {
        EXPECT_EQ(r.faces[f], c.faces[f]) << "face " << f;
      }
    }
  }
}

TEST(NonManifoldFilter, DuplicateMessagesOnEdgeZero) {
  // Edge 0 is (1, 2); its faces are 0, 3, 8, 9 and faces 0 and 8 go.
  const Filtered r = runFilter(genericPositions(6), concat(kOctahedron, {{1, 2, 3}, {1, 2, 3}}));
  EXPECT_EQ(r.out, "duplicate 0 0\nduplicate 0 2\n");
}

// Three faces on edge (1, 2), none with a boundary edge or a branching third
// corner: of two equilateral faces and a thin one, the thin one goes.
TEST(NonManifoldFilter, ThreeFacesOnAnEdgeKeepTheBestShapedPair) {
  const double h = std::sqrt(3.0) / 2.0;
  // a=1, b=2; third corners c1=3 (equilateral), c2=4 (thin), c3=5 (equilateral);
  // u_i = 6, 7, 8 close the fans around each c_i.
  std::vector<Point> p = {{0, 0, 0},    {1, 0, 0},   {0.5, h, 0}, {0.5, 0, 0.01},
                          {0.5, -h, 0}, {0.5, h, 1}, {0.5, 0, 1}, {0.5, -h, 1}};
  std::vector<Tri> faces;
  for (int i = 0; i < 3; ++i) {
    const int c = 3 + i, u = 6 + i;
    faces.push_back({1, 2, c});
    faces.push_back({1, c, u});
    faces.push_back({c, 2, u});
  }
  const Filtered r = runFilter(p, faces);
  EXPECT_TRUE(r.keep[0]);
  EXPECT_FALSE(r.keep[3]);  // the thin face (1, 2, 4)
  EXPECT_TRUE(r.keep[6]);
  expectBuildable(r);
  // With the thin face gone, its two neighbours hang on at vertices 1 and 2
  // only by a corner and are dropped as second fans.
  EXPECT_EQ(r.keep, flags("111000111"));
}

// Hexagon around vertex 7 with face 1 listed the wrong way round.
TEST(NonManifoldFilter, ReversedFaceIsTurnedByTheEdgeItWasReachedBy) {
  const std::vector<Tri> faces = {{7, 1, 2}, {7, 3, 2}, {7, 3, 4}, {7, 4, 5}, {7, 5, 6}, {7, 6, 1}};
  const Filtered r = runFilter(genericPositions(7), faces);
  EXPECT_EQ(r.keep, flags("111111"));
  // Reached from face 0 across edge (2, 7): 2 and 7 swap places.
  EXPECT_EQ(r.faces[1], (Tri{2, 3, 7}));
  for (int f : {0, 2, 3, 4, 5}) EXPECT_EQ(r.faces[f], faces[f]);
  expectBuildable(r);
  EXPECT_EQ(r.out, "");
}

TEST(NonManifoldFilter, OrientationFollowsTheFirstFace) {
  std::vector<Tri> faces = kOctahedron;
  faces[0] = {1, 3, 2};
  const Filtered r = runFilter(genericPositions(6), faces);
  EXPECT_EQ(r.keep, flags("11111111"));
  EXPECT_EQ(r.faces[0], faces[0]);
  for (int f = 1; f < 8; ++f) {
    EXPECT_NE(r.faces[f], faces[f]) << "face " << f;
    Tri a = r.faces[f], b = faces[f];
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
  expectBuildable(r);
}

// A strip of quads glued end to end with a half twist cannot be oriented:
// conflicting pairs are printed and dropped, and what stays is buildable.
TEST(NonManifoldFilter, MoebiusStrip) {
  const int n = 6;
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    const double twist = angle / 2.0;
    for (int side : {1, -1}) {
      const double r = 2.0 + 0.5 * side * std::cos(twist);
      p.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.5 * side * std::sin(twist));
    }
  }
  const auto top = [](int i) { return 2 * i + 1; };
  const auto bottom = [](int i) { return 2 * i + 2; };
  std::vector<Tri> faces;
  for (int i = 0; i < n; ++i) {
    int t0 = top(i), b0 = bottom(i), t1 = top(i + 1), b1 = bottom(i + 1);
    if (i == n - 1) {  // the half twist
      t1 = bottom(0);
      b1 = top(0);
    }
    faces.push_back({t0, b0, b1});
    faces.push_back({t0, b1, t1});
  }
  FilteredFaces dropped;
  const Filtered r = runFilter(p, faces, &dropped);
  // Breadth-first from face 0 the two fronts meet across rung (7, 8), where
  // faces 5 and 6 run the same way; dropping them cuts the band open.
  EXPECT_EQ(r.out, "Point: 5 8 7\nPoint: 10 8 7\n");
  EXPECT_EQ(r.keep, flags("111110011111"));
  EXPECT_EQ(dropped.count, causeCounts("oo"));
  expectBuildable(r);
}

// Each cause that left faces out is one line naming the file, in the words
// for one face or several; nothing is said of a file that loses none.
TEST(NonManifoldFilter, DroppedFacesAreToldByCause) {
  FilteredFaces dropped;
  runFilter(genericPositions(9), concat(kOctahedron, {{7, 8, 9}}), &dropped);
  dropped.count[static_cast<std::size_t>(FaceDrop::Fan)] = 2;
  testing::internal::CaptureStderr();
  dropped.report("three.ply");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "three.ply: 1 of 9 faces dropped: it shares no edge with another face\n"
            "three.ply: 2 of 9 faces dropped: each meets the other faces at a vertex only at "
            "that vertex, not along an edge\n");
  FilteredFaces none;
  runFilter(genericPositions(6), kOctahedron, &none);
  testing::internal::CaptureStderr();
  none.report("octahedron.ply");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(NonManifoldFilter, EmptyAndFaceless) {
  const Filtered r = runFilter(genericPositions(3), {});
  EXPECT_TRUE(r.keep.empty());
  EXPECT_EQ(r.out, "");
}

TEST(NonManifoldFilter, TestSelectionKeepsThreeRingsAroundTheNearestVertex) {
  // A strip of 10 triangles along x: vertex 2k+1 at (k, 0), 2k+2 at (k, 1);
  // face j joins corners j+1, j+2, j+3.
  std::vector<Point> p;
  for (int k = 0; k < 6; ++k) {
    p.emplace_back(k, 0, 0);
    p.emplace_back(k, 1, 0);
  }
  std::vector<Point> faces;
  for (int j = 0; j < 10; ++j) faces.emplace_back(j + 1, j + 2, j + 3);
  std::unique_ptr<bool[]> keep(new bool[10]);
  Point near(0.1, -0.2, 0);  // nearest to vertex 1 (index 0)
  testing::internal::CaptureStdout();
  Solid::label_non_manifold_faces_test(p.data(), faces.data(), keep.get(), 12, 10, &near, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Vertex 1 lies in face 0 only; three steps along the strip reach face 3.
  for (int f = 0; f < 10; ++f) EXPECT_EQ(keep[f], f <= 3) << "face " << f;
  EXPECT_EQ(out.rfind("v_counter, f_counter 12 10\nedges = 21\npast closest alloc\n"
                      "past closest set\nind = 0\nset cur list\nface 0 added to init curlist\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("thru neighborhood construction\n"), std::string::npos);
}

TEST(NonManifoldFilter, TestSelectionTieGoesToTheLowerVertex) {
  std::vector<Point> p = {{0, 0, 0}, {2, 0, 0}, {1, 5, 0}};
  std::vector<Point> faces = {{1, 2, 3}};
  bool keep[1] = {false};
  Point mid(1, 0, 0);
  testing::internal::CaptureStdout();
  Solid::label_non_manifold_faces_test(p.data(), faces.data(), keep, 3, 1, &mid, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ind = 0\n"), std::string::npos);
  EXPECT_TRUE(keep[0]);
}

TEST(NonManifoldFilter, Cotsum) {
  Point a(0, 0, 0), b(1, 0, 0), c(0.5, std::sqrt(3.0) / 2.0, 0);
  EXPECT_NEAR(cotsum(a, b, c), std::sqrt(3.0), 1e-5);
  EXPECT_DOUBLE_EQ(cotsum(a, b, c), cotsum(c, a, b));
  // Right angle at a (contributes 0): cot of the angles at b and c.
  Point r1(0, 0, 0), r2(3, 0, 0), r3(0, 4, 0);
  EXPECT_NEAR(cotsum(r1, r2, r3), 3.0 / 4.0 + 4.0 / 3.0, 1e-5);
  // Thinner triangles score higher; a flat one stays finite.
  Point t(0.5, 0.01, 0);
  EXPECT_GT(cotsum(a, b, t), cotsum(a, b, c));
  Point flat(0.5, 0, 0);
  EXPECT_TRUE(std::isfinite(cotsum(a, b, flat)));
  // A sum of cotangents has no unit: the same triangles in metres or
  // micrometres score the same, the flat one and a sliver included.
  for (double s : {1e-3, 1e3}) {
    for (const Point& third : {c, t, flat}) {
      Point sa = a * s, sb = b * s, sc = third * s, unscaled = third;
      EXPECT_NEAR(cotsum(sa, sb, sc), cotsum(a, b, unscaled), 1e-9 * cotsum(a, b, unscaled)) << s;
    }
  }
}

TEST(NonManifoldFilter, PointMatch) {
  Point p(1, 2, 3), q(3, 1, 2), r(1, 2, 4), s(2, 2, 1), u(1, 2, 2);
  EXPECT_TRUE(point_match(p, q));
  EXPECT_TRUE(point_match(p, p));
  EXPECT_FALSE(point_match(p, r));
  EXPECT_FALSE(point_match(s, p));
  EXPECT_TRUE(point_match(s, u));
}

TEST(NonManifoldFilter, G2IsTheSquaredCrossProductMatrix) {
  // (M M) v = p x (p x v) = p (p.v) - v |p|^2 on the upper block.
  Point pts[2] = {{1, 2, 3}, {0, 0, 0}};
  Matrix4x4 out[2];
  G2_compute(out, pts, 2);
  const double p[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_FLOAT_EQ(out[0][i][j], static_cast<float>(p[i] * p[j] - (i == j ? 14.0 : 0.0)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(out[0][i][3], 0.0f);
    EXPECT_FLOAT_EQ(out[0][3][i], 0.0f);
  }
  EXPECT_FLOAT_EQ(out[0][3][3], 1.0f);
  EXPECT_FLOAT_EQ(out[1][0][0], 0.0f);
  EXPECT_FLOAT_EQ(out[1][3][3], 1.0f);
}

// Whatever the face list, the kept faces build into a sound half-edge mesh.
TEST(NonManifoldFilter, RandomFaceSoupsBuildSoundMeshes) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int nV = 4 + static_cast<int>(rng() % 20);
    const int nF = 1 + static_cast<int>(rng() % 150);
    std::vector<Tri> faces;
    for (int f = 0; f < nF; ++f) {
      Tri t;
      for (int& c : t) c = 1 + static_cast<int>(rng() % nV);
      faces.push_back(t);
    }
    const Filtered r = runFilter(genericPositions(nV), faces);
    expectBuildable(r);
    expectOneFanPerVertex(r);
    Solid mesh;
    for (int v = 1; v <= nV; ++v) mesh.createVertex(v);
    for (int f = 0; f < nF; ++f) {
      if (!r.keep[f]) continue;
      int corners[3] = {r.faces[f][0], r.faces[f][1], r.faces[f][2]};
      ASSERT_NO_THROW(mesh.createFace(corners, f + 1));
    }
    mesh.labelBoundaryEdges();
    mesh.removeDanglingVertices();
    meshtest::expectSound(mesh);
  }
}

// A large clean mesh passes unchanged (and quickly: the tables are built in
// n log n and nothing here is quadratic).
TEST(NonManifoldFilter, LargeTorusKeepsEverything) {
  const int n = 200, m = 150;
  std::vector<Point> p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) p.emplace_back(i, j, std::sin(i * 0.1) * std::cos(j * 0.1));
  auto id = [&](int i, int j) { return ((i + n) % n) * m + ((j + m) % m) + 1; };
  std::vector<Tri> faces;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  const Filtered r = runFilter(p, faces);
  for (size_t f = 0; f < faces.size(); ++f) {
    ASSERT_TRUE(r.keep[f]) << f;
    ASSERT_EQ(r.faces[f], faces[f]) << f;
  }
}

}  // namespace

}  // namespace nonManifoldFilterTest
