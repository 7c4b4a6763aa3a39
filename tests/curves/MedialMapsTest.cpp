#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "curves/CurveFixtures.h"
#include "curves/MedialCurve.h"
#include "curves/TubeMeshes.h"

namespace medialMapsTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;
using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;

constexpr double kPi = 3.14159265358979323846;

void setCurve(MedialCurve& mc, const std::vector<Point>& pts) {
  mc.m_medial.initialize_curve(static_cast<int>(pts.size()), pts.data());
  mc.m_derivs.initialize_line(static_cast<int>(pts.size()), Point(), Point());
}

// n evenly spaced points from a to b.
std::vector<Point> line(int n, Point a, Point b) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back(a + (b - a) * (static_cast<double>(i) / (n - 1)));
  return pts;
}

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

// Isolated vertices are enough for the nearest-point maps.
void addVertices(Solid& mesh, const std::vector<Point>& pts) {
  int id = 1;
  for (const Point& p : pts) mesh.createVertex(id++)->point = p;
  mesh.reset_id2s();
}

// A capsule along z: radius 5, wall from z = 0 to 20, round caps with poles
// at z = -5 and 25; the curve runs pole to pole along the axis.
struct Capsule {
  static constexpr double r = 5.0, length = 20.0;
  Solid mesh;
  explicit Capsule(int around = 48, int rings = 41) {
    curvetest::buildCapsule(mesh, r, length, around, rings, 6);
  }
  int V() const { return mesh.numVertices(); }
  std::vector<Point> axis(int n) const { return line(n, Point(0, 0, -r), Point(0, 0, length + r)); }
  // Parameter of height z along the pole-to-pole axis.
  static double along(double z) { return (z + r) / (length + 2 * r); }
};

// ---- GOF and thickness ----

TEST(MedialMaps, GofAndThicknessOnACapsule) {
  Capsule cap;
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "surf_function2" : "surf_function");
    MedialCurve mc(&cap.mesh, &cap.mesh);
    setCurve(mc, cap.axis(31));
    std::vector<float> gof(cap.V()), thk(cap.V());
    if (variant == 0)
      mc.surf_function2(gof.data(), thk.data(), &cap.mesh);
    else
      mc.surf_function(gof.data(), thk.data());
    const std::vector<Point> pts = positions(cap.mesh);
    for (int i = 0; i < cap.V(); ++i) {
      const Point& p = pts[i];
      // The nearest axis point is the vertex's own height: GOF linear in z,
      // thickness its distance from the axis.
      EXPECT_NEAR(gof[i], Capsule::along(p.z), 1e-6) << i;
      EXPECT_NEAR(thk[i], std::hypot(p.x, p.y), 1e-5) << i;
    }
    // The poles lie on the curve's ends.
    EXPECT_EQ(gof.front(), 0.0f);
    EXPECT_EQ(thk.front(), 0.0f);
    EXPECT_EQ(gof.back(), 1.0f);
    EXPECT_EQ(thk.back(), 0.0f);
  }
}

TEST(MedialMaps, NearestPointCasesAndTies) {
  // A V-shaped curve: (-1, 1), (0, 0), (1, 1) in the plane z = 0.
  const std::vector<Point> vee = {{-1, 1, 0}, {0, 0, 0}, {1, 1, 0}};
  struct Case {
    const char* what;
    Point v;
    float gof, thickness;
  };
  const double h = std::sqrt(0.5);
  const std::vector<Case> cases = {
      // Equally near to both segment interiors: the earlier segment wins.
      {"tie between segments", {0, 1, 0}, 0.25f, static_cast<float>(h)},
      // Beyond an end: the end itself, GOF exactly 0 or 1.
      {"beyond the first end", {-2, 2, 0}, 0.0f, static_cast<float>(std::sqrt(2.0))},
      {"beyond the last end", {2, 2, 0}, 1.0f, static_cast<float>(std::sqrt(2.0))},
      // Below the corner, nearer to it than to any segment interior.
      {"at the corner", {0, -1, 0}, 0.5f, 1.0f},
      {"on the curve", {0.5, 0.5, 0}, 0.75f, 0.0f},
  };
  Solid mesh;
  std::vector<Point> pts;
  for (const Case& c : cases) pts.push_back(c.v);
  addVertices(mesh, pts);
  MedialCurve mc(&mesh, &mesh);
  setCurve(mc, vee);
  std::vector<float> gof(pts.size()), thk(pts.size());
  const std::string out =
      capturingStdout(tempPath("out"), [&] { mc.surf_function2(gof.data(), thk.data()); });
  EXPECT_EQ(out, "returning from surf function\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_FLOAT_EQ(gof[i], cases[i].gof) << cases[i].what;
    EXPECT_NEAR(thk[i], cases[i].thickness, 1e-6) << cases[i].what;
  }

  // Between two samples, with no segment interior nearer: the earlier one.
  Solid two;
  addVertices(two, {{0, 5, 0}});
  MedialCurve straight(&two, &two);
  setCurve(straight, {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}});
  // A zero-length first segment is skipped; the middle of the second wins.
  float g = -1, t = -1;
  straight.surf_function2(&g, &t, &two);
  EXPECT_FLOAT_EQ(g, 0.75f);
  EXPECT_FLOAT_EQ(t, 5.0f);

  // A one-point curve: GOF 0 and the distance to the point.
  MedialCurve single(&two, &two);
  setCurve(single, {{0, 1, 0}});
  for (int variant = 0; variant < 2; ++variant) {
    g = t = -1;
    if (variant == 0)
      single.surf_function2(&g, &t, &two);
    else
      single.surf_function(&g, &t);
    EXPECT_EQ(g, 0.0f) << variant;
    EXPECT_FLOAT_EQ(t, 4.0f) << variant;
  }
}

// ---- Ribbons and level loops ----

TEST(MedialRibbons, MembershipNudgesAndOutsideMessages) {
  // Three vertices on a triangle; values chosen against 4 levels.
  Solid mesh;
  addVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  int f[3] = {1, 2, 3};
  mesh.createFace(f, 1);
  mesh.reset_id2s();
  MedialCurve mc(&mesh, &mesh);
  {
    // Shift 0: edge (1,2) spans 0.1..0.6 -> ribbons 0..3; edge (1,3) spans
    // 0.1..0.5, and 0.5 (4 x 0.5 whole) is nudged to 0.5001 -> 0..3; edge
    // (2,3) 0.5001..0.6 -> 2..3.
    std::vector<float> map = {0.1f, 0.6f, 0.5f};
    const auto ribbons = mc.make_ribbons(map.data(), 4, 0.0, false);
    EXPECT_EQ(map[2], static_cast<float>(0.5f + 0.0001));
    const std::vector<std::size_t> sizes = {2, 2, 3, 3};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ribbons[j].size(), sizes[j]) << j;
    EXPECT_EQ(ribbons[0][0].first->id, 1);
    EXPECT_EQ(ribbons[0][0].second->id, 2);
  }
  {
    // Shift 0.5, values past the levels on both sides: every edge reports.
    std::vector<float> map = {3.0f, 3.5f, -1.0f};
    std::vector<MedialCurve::Ribbon> ribbons;
    const std::string out = capturingStdout(
        tempPath("out"), [&] { ribbons = mc.make_ribbons(map.data(), 2, 0.5, true); });
    // Edge (1,2): 3.0 x 2 - 0.5 = 5.5 -> start 5; edges to vertex 3 span
    // everything. 3.5 x 2 - 0.5 = 6.5, not whole; -1 x 2 - 0.5 neither.
    EXPECT_EQ(out, "start = 5\n");
    EXPECT_EQ(ribbons[0].size(), 2u);
    EXPECT_EQ(ribbons[1].size(), 2u);
  }
}

TEST(MedialRibbons, LevelLoopAroundTheCapsule) {
  Capsule cap(24, 21);
  MedialCurve mc(&cap.mesh, &cap.mesh);
  std::vector<float> map;
  for (const Point& p : positions(cap.mesh)) map.push_back(static_cast<float>(Capsule::along(p.z)));
  const auto ribbons = mc.make_ribbons(map.data(), 10, 0.5, false);
  std::vector<Point> loop;
  for (int j = 0; j < 10; ++j) {
    const double level = (j + 0.5) / 10;
    ASSERT_TRUE(mc.trace_level_loop(ribbons[j], j, map.data(), level, 4, loop)) << j;
    const double z = level * 30 - 5;
    // The loop closes on its first point and stays at the level's height.
    EXPECT_LT((loop.back() - loop.front()).norm(), 1e-6);
    for (const Point& p : loop) EXPECT_NEAR(p.z, z, 1e-4) << j;
    // On the wall it crosses each of the 24 vertical and 24 diagonal edges.
    if (z > 0 && z < 20) {
      EXPECT_EQ(loop.size(), 49u) << j;
    }
  }
}

TEST(MedialRibbons, LoopOnLongEdgesClosesOnItsFirstEdge) {
  // The capsule blown up 1e5 times: the closing crossing of the first edge,
  // taken from the edge's other end with t rounded to float, lands up to a
  // few ulps of t times an edge length of about 1e5 away from the first
  // point, far more than 1e-6; the loop must still close there, once round.
  const double scale = 1e5;
  Capsule cap(24, 21);
  std::vector<float> map;
  for (AVL::TreeIterator<Tessary::Vertex> it(cap.mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    map.push_back(static_cast<float>(Capsule::along(p.z)));
    p = p * scale;
  }
  MedialCurve mc(&cap.mesh, &cap.mesh);
  const auto ribbons = mc.make_ribbons(map.data(), 10, 0.5, false);
  std::vector<Point> loop;
  double widestGap = 0.0;
  for (int j = 0; j < 10; ++j) {
    const double level = (j + 0.5) / 10;
    ASSERT_TRUE(mc.trace_level_loop(ribbons[j], j, map.data(), level, 4, loop)) << j;
    const double gap = (loop.back() - loop.front()).norm();
    // Two roundings of t to float, over an edge shorter than 3 units.
    EXPECT_LT(gap, 2 * std::ldexp(1.0, -24) * 3 * scale) << j;
    widestGap = std::max(widestGap, gap);
    const double z = (level * 30 - 5) * scale;
    if (z > 0 && z < 20 * scale) {
      EXPECT_EQ(loop.size(), 49u) << j;
    }
  }
  EXPECT_GT(widestGap, 1e-6);
}

TEST(MedialRibbons, LoopsThatCannotBeTracedAreSkippedByName) {
  // A flat 4 x 4 grid sheet: every level of x crosses it from edge to edge.
  Solid sheet;
  const int N = 5;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) sheet.createVertex(j * N + i + 1)->point = Point(i, j, 0);
  int id = 1;
  for (int j = 0; j + 1 < N; ++j)
    for (int i = 0; i + 1 < N; ++i) {
      const int a = j * N + i + 1;
      int f1[3] = {a, a + 1, a + N + 1}, f2[3] = {a, a + N + 1, a + N};
      sheet.createFace(f1, id++);
      sheet.createFace(f2, id++);
    }
  sheet.labelBoundaryEdges();
  sheet.reset_id2s();
  MedialCurve mc(&sheet, &sheet);
  setCurve(mc, {{0, 2, 0}, {4, 2, 0}});
  std::vector<float> gof(sheet.numVertices()), thk(sheet.numVertices());
  mc.surf_function2(gof.data(), thk.data(), &sheet);
  std::vector<float> profile(8, -1.0f);
  std::vector<Point> range(8, Point(-1, -1, -1));
  const std::string out = capturingStdout(tempPath("out"), [&] {
    mc.average_thickness(4, gof.data(), profile.data(), range.data(), false);
  });
  for (int j = 1; j <= 6; ++j) {
    EXPECT_NE(out.find("level loop " + std::to_string(j) +
                       " skipped: it meets the surface "
                       "boundary\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(profile[j], 0.0f);
    EXPECT_EQ(range[j].x, -1.0);
  }
  EXPECT_EQ(profile[0], 0.0f);
  EXPECT_EQ(profile[7], 0.0f);

  // A ribbon whose only edge does not reach the level.
  MedialCurve::Ribbon lone = {{sheet.idVertex(1), sheet.idVertex(2)}};
  std::vector<Point> loop;
  std::vector<float> map(sheet.numVertices(), 0.0f);
  bool traced = true;
  const std::string lonely = capturingStdout(
      tempPath("lone"), [&] { traced = mc.trace_level_loop(lone, 3, map.data(), 0.5, 4, loop); });
  EXPECT_FALSE(traced);
  EXPECT_EQ(lonely, "level loop 3 skipped: no edge of its ribbon crosses the level\n");
}

// ---- Profiles ----

TEST(MedialProfiles, AverageThicknessAndCrossAreaOfACapsule) {
  const int around = 48, n = 16;
  for (bool cross : {false, true}) {
    SCOPED_TRACE(cross ? "cross area" : "average thickness");
    Capsule cap(around, 41);
    MedialCurve mc(&cap.mesh, &cap.mesh);
    setCurve(mc, cap.axis(31));
    std::vector<float> gof(cap.V()), thk(cap.V());
    mc.surf_function2(gof.data(), thk.data(), &cap.mesh);
    // Squeeze the map into [0.2, 0.8]: the profile rescales it back.
    for (float& g : gof) g = 0.2f + 0.6f * g;
    std::vector<float> profile(2 * n, -1.0f);
    std::vector<Point> range(2 * n, Point(-7, -7, -7));
    const std::string out = capturingStdout(tempPath("out"), [&] {
      mc.average_thickness(n, gof.data(), profile.data(), range.data(), cross);
    });
    EXPECT_EQ(out.find("ribbon alloc = " + std::to_string(6 * cap.V()) +
                       "\nribbons set\nmax "
                       "ribbon size "),
              0u);
    EXPECT_EQ(out.find("skipped"), std::string::npos);
    EXPECT_EQ(mc.curvePointCount(), 2 * n);
    // Level 0 is the bottom pole, on the curve's first point.
    EXPECT_EQ(profile[0], 0.0f);
    EXPECT_EQ(range[0].x, 0.0);
    EXPECT_EQ(range[0].y, 0.0);
    // The last level, at z = 30 (2n - 1) / (2n) - 5, rings the top cap: its
    // points lie on the cap's faces, within the sphere's section there and
    // outside the section shrunk by the faces' sag (about 1 percent).
    const double zTop = (2.0 * n - 1) / (2 * n) * 30 - 5;
    const double section = std::sqrt(Capsule::r * Capsule::r - (zTop - 20) * (zTop - 20));
    const double last = cross ? std::sqrt(profile[2 * n - 1] / kPi) : profile[2 * n - 1];
    EXPECT_LE(last, section * (1 + 1e-5));
    EXPECT_GE(last, 0.97 * section);
    // The caller's map: rescaled to [0, 1], the poles nudged off their levels.
    EXPECT_EQ(gof.front(), static_cast<float>(0.0f + 0.0001));
    EXPECT_EQ(gof.back(), static_cast<float>(1.0f + 0.0001));
    // The loop's points lie on the 48-gon's edges: between r cos(pi/48) and r.
    const double r = Capsule::r, inner = r * std::cos(kPi / around);
    for (int j = 1; j < 2 * n - 1; ++j) {
      const double z = static_cast<double>(j) / (2 * n) * 30 - 5;
      if (z <= 0.5 || z >= 19.5) continue;
      EXPECT_GE(range[j].x, inner - 1e-4) << j;
      EXPECT_LE(range[j].y, r + 1e-4) << j;
      if (cross)
        EXPECT_NEAR(profile[j], kPi * r * r, 0.01 * kPi * r * r) << j;
      else
        EXPECT_NEAR(profile[j], r, 0.01 * r) << j;
    }
  }
}

TEST(MedialProfiles, ThicknessNormalisations) {
  for (int which = 1; which <= 2; ++which) {
    SCOPED_TRACE(which);
    Capsule cap;
    MedialCurve mc(&cap.mesh, &cap.mesh);
    setCurve(mc, cap.axis(31));
    mc.m_normalize_thickness = which == 1;
    mc.m_normalize_thickness2 = which == 2;
    std::vector<float> gof(cap.V()), thk(cap.V());
    capturingStdout(tempPath("out"), [&] { mc.surf_function2(gof.data(), thk.data()); });
    EXPECT_EQ(mc.curvePointCount(), 256);
    const std::vector<Point> pts = positions(cap.mesh);
    for (int i = 0; i < cap.V(); ++i) {
      // Profile entry k lies at GOF k / 256; the first and last two steps
      // are the ends.
      const float e = 256.0f * gof[i];
      const bool end = std::floor(e) < 2 || std::ceil(e) > 254;
      if (which == 1) {
        if (end) {
          EXPECT_EQ(thk[i], 1.0f) << i;
        } else if (pts[i].z > 1 && pts[i].z < 19) {
          // Wall vertices at distance r over a profile of loops on the
          // 48-gon's sides, between r cos(pi/48) and r.
          EXPECT_GE(thk[i], 1.0f - 1e-5f) << i;
          EXPECT_LE(thk[i], 1.0 / std::cos(kPi / 48) + 1e-5) << i;
        }
      } else {
        if (end) {
          EXPECT_EQ(thk[i], 0.5f) << i;
        }
        EXPECT_GE(thk[i], 0.0f) << i;
        EXPECT_LE(thk[i], 1.0f) << i;
      }
    }
  }
  // The normalisations read m_surface's profile: another mesh is refused.
  Capsule cap, other;
  MedialCurve mc(&cap.mesh, &cap.mesh);
  setCurve(mc, cap.axis(31));
  mc.m_normalize_thickness = true;
  std::vector<float> gof(other.V()), thk(other.V());
  EXPECT_THROW(mc.surf_function2(gof.data(), thk.data(), &other.mesh), std::invalid_argument);
}

TEST(MedialProfiles, NormalisedThicknessIsTheSameAtBothEndsAndWhenReversed) {
  // The capsule is its own mirror image in the plane z = 10 (vertex i's
  // mirror is vertex V + 1 - i when the rings are listed in the same turn)
  // and its axis runs pole to pole: a vertex and its mirror have one
  // normalised thickness, near the caps too, and reversing the curve swaps
  // nothing.
  Capsule cap;
  const std::vector<Point> pts = positions(cap.mesh);
  auto mirrorOf = [&](int i) {
    const Point want(pts[i].x, pts[i].y, Capsule::length - pts[i].z);
    for (int k = 0; k < cap.V(); ++k)
      if ((pts[k] - want).norm() < 1e-9) return k;
    return -1;
  };
  std::vector<float> maps[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    MedialCurve mc(&cap.mesh, &cap.mesh);
    std::vector<Point> axis = cap.axis(31);
    if (reversed) std::reverse(axis.begin(), axis.end());
    setCurve(mc, axis);
    mc.m_normalize_thickness = true;
    std::vector<float> gof(cap.V()), thk(cap.V());
    capturingStdout(tempPath("out"), [&] { mc.surf_function2(gof.data(), thk.data()); });
    maps[reversed] = thk;
  }
  int caps = 0;
  for (int i = 0; i < cap.V(); ++i) {
    const int m = mirrorOf(i);
    ASSERT_GE(m, 0) << i;
    EXPECT_NEAR(maps[0][i], maps[0][m], 1e-4) << i << " " << pts[i].z;
    EXPECT_NEAR(maps[0][i], maps[1][i], 1e-4) << i << " " << pts[i].z;
    // Every ratio is near 1, on the caps as on the wall (whose faces cut
    // inside the sphere by up to 2 percent near the poles).
    EXPECT_NEAR(maps[0][i], 1.0, 0.02) << i << " " << pts[i].z;
    if (pts[i].z < -2 || pts[i].z > 22) ++caps;
  }
  EXPECT_GT(caps, 0);
}

// A tube whose radius grows linearly from 2 at z = 0 to 4 at z = 20, flat at
// both ends, round a straight axis: the GOF of a wall point is z / 20, the
// flat caps' is 0 and 1. The loop at GOF L runs round the 48-gon rings of
// radius r(L) = 2 + 2L, the first (L = 0) round the bottom cap's rim: its
// perimeter-weighted distance lies between r cos(pi/48) and r, its area
// between pi r^2 cos^4(pi/48) (a polygon of corners at r cos(pi/48) at most
// 2 pi/48 apart) and pi r^2.
TEST(MedialProfiles, EveryLevelOfATaperedTubeFromItsFirstEnd) {
  struct Pose {
    const char* name;
    bool reversed;
    double scale;  // mm to metres and a turn and shift besides, or 1
  };
  const Pose poses[] = {{"as built", false, 1.0},
                        {"curve reversed", true, 1.0},
                        {"turned, moved, in metres", false, 1e-3}};
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (const Pose& pose : poses)
    for (int n : {2, 4})
      for (bool cross : {false, true}) {
        SCOPED_TRACE(std::string(pose.name) + " n " + std::to_string(n) +
                     (cross ? " cross area" : " thickness"));
        Solid tube;
        // 40 rings: no level falls on a ring.
        curvetest::buildTaperedTube(tube, 2.0, 4.0, 20.0, 48, 40);
        std::vector<Point> axis = line(21, Point(0, 0, 0), Point(0, 0, 20));
        if (pose.reversed) std::reverse(axis.begin(), axis.end());
        auto place = [&](const Point& p) {
          if (pose.scale == 1.0) return p;
          const Point turned(c * p.x - s * p.z, p.y, s * p.x + c * p.z);
          return (turned + Point(40, -25, 7)) * pose.scale;
        };
        for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
          it.value()->point = place(it.value()->point);
        for (Point& p : axis) p = place(p);
        MedialCurve mc(&tube, &tube);
        setCurve(mc, axis);
        std::vector<float> gof(tube.numVertices()), thk(tube.numVertices());
        mc.surf_function2(gof.data(), thk.data(), &tube);
        std::vector<float> profile(2 * n, -1.0f);
        std::vector<Point> range(2 * n);
        const std::string out = capturingStdout(tempPath("out"), [&] {
          mc.average_thickness(n, gof.data(), profile.data(), range.data(), cross);
        });
        EXPECT_EQ(out.find("skipped"), std::string::npos) << out;
        const double cosine = std::cos(kPi / 48);
        for (int j = 0; j < 2 * n; ++j) {
          const double L = static_cast<double>(j) / (2 * n);
          const double r = (pose.reversed ? 4.0 - 2 * L : 2.0 + 2 * L) * pose.scale;
          if (cross) {
            EXPECT_GE(profile[j], kPi * r * r * std::pow(cosine, 4) * (1 - 1e-5)) << j;
            EXPECT_LE(profile[j], kPi * r * r * (1 + 1e-5)) << j;
          } else {
            EXPECT_GE(profile[j], r * cosine * (1 - 1e-5)) << j;
            EXPECT_LE(profile[j], r * (1 + 1e-5)) << j;
            EXPECT_GE(range[j].x, r * cosine * (1 - 1e-5)) << j;
            EXPECT_LE(range[j].y, r * (1 + 1e-5)) << j;
          }
        }
      }
}

// ---- Curve from a surface map ----

TEST(MedialCurveFromMap, LinearMapGivesTheAxis) {
  Capsule cap(24, 21);
  MedialCurve mc(&cap.mesh, &cap.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  std::vector<float> map;
  // Linear along the axis over [0.2, 0.8]: the map is rescaled to [0, 1].
  for (const Point& p : positions(cap.mesh))
    map.push_back(static_cast<float>(0.2 + 0.6 * Capsule::along(p.z)));
  const std::string out =
      capturingStdout(tempPath("out"), [&] { mc.curve_from_surface_map(8, map.data()); });
  EXPECT_EQ(
      out.find("ribbon alloc = " + std::to_string(6 * cap.V()) + "\nribbons set\nmax ribbon size "),
      0u)
      << out;
  EXPECT_EQ(out.find("skipped"), std::string::npos);
  ASSERT_EQ(mc.curvePointCount(), 16);
  for (int i = 0; i < 16; ++i) {
    const Point p = mc.curvePoint(i);
    EXPECT_LT(std::hypot(p.x, p.y), 0.05) << i;
  }
  // The first and last levels lie at 1/32 and 31/32 (z = -4.0625 and
  // 24.0625); the ends are then cast out along the axis to the caps. (A ray
  // through the pole vertex itself may register no face, keeping the level's
  // point.)
  EXPECT_LE(mc.curvePoint(0).z, -4.0625 + 1e-4);
  EXPECT_GE(mc.curvePoint(15).z, 24.0625 - 1e-4);
  EXPECT_NEAR(*std::min_element(map.begin(), map.end()), 0.0f, 1e-6);
  EXPECT_NEAR(*std::max_element(map.begin(), map.end()), 1.0f, 1e-6);
}

TEST(MedialCurveFromMap, LevelsWithoutALoopTakeTheirNeighboursPoints) {
  // Values above 1 are rescaled from a minimum of 1 (the rescaling's start),
  // so that levels below about 0.21 meet no vertex range: they are skipped
  // by name and take the lowest traced level's point.
  Capsule cap(24, 21);
  MedialCurve mc(&cap.mesh, &cap.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  std::vector<float> map;
  for (const Point& p : positions(cap.mesh)) map.push_back(static_cast<float>(3 * p.z + 40));
  const std::string out =
      capturingStdout(tempPath("out"), [&] { mc.curve_from_surface_map(8, map.data()); });
  EXPECT_NE(out.find("level loop 0 skipped: no edge of its ribbon crosses the level\n"),
            std::string::npos)
      << out;
  EXPECT_NEAR(*std::min_element(map.begin(), map.end()), 24.0f / 114.0f, 1e-6);
  ASSERT_EQ(mc.curvePointCount(), 16);
  for (int i = 0; i < 16; ++i) {
    const Point p = mc.curvePoint(i);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    EXPECT_LT(std::hypot(p.x, p.y), 0.05) << i;
  }
}

}  // namespace

}  // namespace medialMapsTest
