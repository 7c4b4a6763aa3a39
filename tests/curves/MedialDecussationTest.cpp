#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "curves/CurveFixtures.h"
#include "curves/MedialCurve.h"
#include "curves/TubeMeshes.h"
#include "mesh/Elements.h"

namespace medialDecussationTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;
using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;

void setCurve(MedialCurve& mc, const std::vector<Point>& pts) {
  mc.m_medial.initialize_curve(static_cast<int>(pts.size()), pts.data());
}

// n evenly spaced points from a to b.
std::vector<Point> line(Point a, Point b, int n) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back(a + (b - a) * (static_cast<double>(i) / (n - 1)));
  return pts;
}

TEST(Decussation, CrossingParametersOfStraightCurves) {
  struct Case {
    const char* name;
    std::vector<Point> first, second;
    bool hit;
    double t, s;
  };
  const std::vector<Case> cases = {
      // Crossing at both midpoints, the lines 0.1 apart: the last hit is
      // the pair of segments beginning at the middle samples.
      {"midpoints", line({-1, 0, 0}, {1, 0, 0}, 5), line({0, -1, 0.1}, {0, 1, 0.1}, 5), true, 0.5,
       0.5},
      // x = 0.5 on a curve from x = -1 to 3; y = 0 on one from y = -1 to 3.
      {"off centre", line({-1, 0, 0}, {3, 0, 0}, 5), line({0.5, -1, 0.2}, {0.5, 3, 0.2}, 3), true,
       0.375, 0.25},
      // Just before the first point, within 5 percent of the first segment.
      {"before the start", line({0, 0, 0}, {4, 0, 0}, 5), line({-0.02, -1, 0}, {-0.02, 1, 0}, 3),
       true, -0.005, 0.5},
      {"parallel", line({0, 0, 0}, {4, 0, 0}, 5), line({0, 1, 0}, {4, 1, 0}, 5), false, 0.5, 0.5},
      // The lines cross beyond the other curve's end.
      {"out of reach", line({0, 0, 0}, {4, 0, 0}, 5), line({2, 1, 0}, {2, 3, 0}, 3), false, 0.5,
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    MedialCurve a(&mesh, &mesh), b(&mesh, &mesh);
    setCurve(a, c.first);
    setCurve(b, c.second);
    double t = -1, s = -1;
    const std::string out =
        capturingStdout(tempPath("decussation.out"), [&] { a.find_decussation(b, t, s); });
    EXPECT_NEAR(t, c.t, 1e-6);
    EXPECT_NEAR(s, c.s, 1e-6);
    EXPECT_EQ(out.find("hit, global decussation parameters (t,s): ") != std::string::npos, c.hit)
        << out;
    EXPECT_EQ(out.find("(local t,s = ") != std::string::npos, c.hit) << out;
  }
}

TEST(Decussation, RetimingIsPiecewiseLinearThroughTheCrossing) {
  struct Case {
    double tau;
    std::vector<float> in, out;
  };
  const std::vector<Case> cases = {
      {0.25, {0.0f, 0.125f, 0.25f, 0.625f, 1.0f}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {0.8, {0.0f, 0.4f, 0.8f, 0.9f, 1.0f}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {0.5, {0.0f, 0.1f, 0.7f, 1.0f}, {0.0f, 0.1f, 0.7f, 1.0f}},
      // A crossing at an end: the vertex there goes to 0.5 (0/0 counts as 0).
      {1.0, {0.5f, 1.0f}, {0.25f, 0.5f}},
      {0.0, {0.0f, 0.5f}, {0.5f, 0.75f}},
      // A crossing below 0 uses the upper branch for every vertex.
      {-0.25, {0.0f, 1.0f}, {0.6f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tau);
    std::vector<float> g = c.in;
    MedialCurve::retime_gof(g.data(), static_cast<int>(g.size()), c.tau);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], c.out[i], 1e-6) << i;
  }
}

// The position along a straight axis from z = 0 to z = 20: GOF z / 20,
// clamped at the caps.
double axisGof(const Point& p) { return std::min(1.0, std::max(0.0, p.z / 20.0)); }

TEST(Decussation, MapsOfTwoSurfacesRetimedAtTheCrossing) {
  Solid tube1, tube2;
  curvetest::buildCapsule(tube1, 2.0, 20.0, 12, 11, 2);
  curvetest::buildCapsule(tube2, 2.0, 20.0, 12, 11, 2);
  MedialCurve a(&tube1, &tube1), b(&tube2, &tube2);
  // a along the first tube's axis; b crosses it at z = 5 (a's t* = 0.25)
  // and is crossed at its own midpoint (s* = 0.5).
  setCurve(a, line({0, 0, 0}, {0, 0, 20}, 21));
  setCurve(b, line({-10, 0.5, 5}, {10, 0.5, 5}, 21));
  std::vector<float> g1(tube1.numVertices()), t1(g1.size()), g2(tube2.numVertices()), t2(g2.size());
  const std::string out = capturingStdout(tempPath("maps.out"), [&] {
    a.find_decussation_gof(g1.data(), t1.data(), g2.data(), t2.data(), &b);
  });
  EXPECT_NE(out.find("hit, global decussation parameters (t,s): 0.250000 0.500000\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("returning from surf function\nreturning from surf function\nGOF's done\n"),
            std::string::npos)
      << out;
  int i = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube1.vertices); !it.end(); ++it, ++i) {
    const Point& p = it.value()->point;
    const double g = axisGof(p);
    const double want = g < 0.25 ? 2.0 * g : 0.5 + (g - 0.25) / 1.5;
    EXPECT_NEAR(g1[i], want, 1e-5) << "vertex " << it.value()->id;
    if (p.z >= 0 && p.z <= 20) {
      EXPECT_NEAR(t1[i], 2.0, 1e-5);
    }
  }
  // s* = 0.5 leaves the second map the plain GOF: x along b from -10 to 10.
  i = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube2.vertices); !it.end(); ++it, ++i) {
    const Point& p = it.value()->point;
    EXPECT_NEAR(g2[i], (p.x + 10.0) / 20.0, 1e-5);
    EXPECT_NEAR(t2[i], std::hypot(p.y - 0.5, p.z - 5.0), 1e-4);
  }
}

// A capsule of radius 3 (wall z = 0..20) stretched to an elliptic section of
// semi-axes 4 and 2, its long axis turned 0.7 from x, round its pole-to-pole
// axis. Every ring of the grid is a loop of the GOF drawn on the surface, and
// the final turn puts column 0 (and column bw, opposite) on the section's
// long axis, the widest direction.
TEST(Reparameterize, RingsRunCounterClockwiseOnTheSurfaceFromTheLongAxis) {
  Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 24, 21, 4);
  const Point longAxis(std::cos(0.7), std::sin(0.7), 0), shortAxis(-longAxis.y, longAxis.x, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = longAxis * (p.x * 4 / 3) + shortAxis * (p.y * 2 / 3) + Point(0, 0, p.z);
  }
  MedialCurve mc(&tube, &tube);
  setCurve(mc, line({0, 0, -3}, {0, 0, 23}, 27));
  std::vector<float> gof(tube.numVertices()), thick(gof.size());
  mc.surf_function2(gof.data(), thick.data(), &tube);
  std::unique_ptr<Solid> grid;
  const int bw = 4, rings = 2 * bw;
  const std::string out = capturingStdout(tempPath("reparam.out"),
                                          [&] { grid = mc.reparameterize(bw, gof.data(), 20); });
  EXPECT_NE(out.find("ribbons set\n"), std::string::npos);
  EXPECT_NE(out.find("done with rotate on sphere\n"), std::string::npos);
  EXPECT_EQ(out.find("does not close"), std::string::npos) << out;
  ASSERT_EQ(grid->numVertices(), 4 * bw * bw);
  for (int i = 0; i < rings; ++i) {
    SCOPED_TRACE(i);
    Point centre(0, 0, 0);
    std::vector<Point> ring;
    for (int k = 0; k < rings; ++k) {
      const Tessary::Vertex* v = grid->idVertex(i * rings + k + 1);
      ASSERT_NE(v, nullptr);
      ring.push_back(v->point);
      centre += v->point / rings;
    }
    double turn = 0;
    for (int k = 0; k < rings; ++k)
      turn += ((ring[k] - centre) ^ (ring[(k + 1) % rings] - centre)).z;
    EXPECT_GT(turn, 0.0);
    for (const Point& p : ring) EXPECT_LT(curvetest::distanceToSurface(p, tube), 1e-4);
    // Ring i at GOF (i + 0.5) / 8 of the axis from z = -3 to 23.
    EXPECT_NEAR(centre.z, -3.0 + 26.0 * (i + 0.5) / rings, 0.3);
    if (centre.z < 1 || centre.z > 19) continue;
    // On the wall: columns 0 and bw at the ends of the long axis (4 from
    // the axis), columns bw/2 and 3bw/2 near the short one's.
    for (int k : {0, bw}) EXPECT_GT(std::fabs((ring[k] - centre) * longAxis), 3.9) << k;
    for (int k : {bw / 2, 3 * bw / 2})
      EXPECT_LT(std::fabs((ring[k] - centre) * longAxis), 1.0) << k;
  }
}

TEST(Reparameterize, RingsWithoutALoopAreNamedAndFilledFromTheirNeighbour) {
  Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 12, 11, 2);
  MedialCurve mc(&tube, &tube);
  setCurve(mc, line({0, 0, -3}, {0, 0, 23}, 14));
  std::vector<float> gof(tube.numVertices()), thick(gof.size());
  mc.surf_function2(gof.data(), thick.data(), &tube);
  // The map reaches only half way: the levels of rings 4 .. 7 lie beyond it.
  for (float& g : gof) g *= 0.5f;
  mc.m_optimize_phi = false;
  std::unique_ptr<Solid> grid;
  const std::string out =
      capturingStdout(tempPath("skipped.out"), [&] { grid = mc.reparameterize(4, gof.data(), 0); });
  for (int i = 4; i < 8; ++i)
    EXPECT_NE(out.find("level loop " + std::to_string(i) + " does not close; ring " +
                       std::to_string(i) + " skipped\n"),
              std::string::npos)
        << out;
  EXPECT_EQ(out.find("level loop 3 "), std::string::npos);
  ASSERT_EQ(grid->numVertices(), 64);
  for (AVL::TreeIterator<Tessary::Vertex> it(grid->vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
}

TEST(Reparameterize, RefusesABandwidthTheTransformDoesNotTake) {
  Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 12, 11, 2);
  MedialCurve mc(&tube, &tube);
  setCurve(mc, line({0, 0, -3}, {0, 0, 23}, 10));
  std::vector<float> gof(tube.numVertices(), 0.5f);
  for (int bw : {0, 3, 6})
    EXPECT_THROW(mc.reparameterize(bw, gof.data(), 0), std::invalid_argument);
}

}  // namespace

}  // namespace medialDecussationTest
