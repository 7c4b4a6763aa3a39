// End-to-end tests of the commands that draw spherical signals: the distance
// map of a point, a patch of a signal, the circle and C test patterns, and
// the vector-harmonic smoothing arrows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace sphereSignalCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kArrowVertices = 38;  // one arrow glyph

std::vector<double> readDoubles(const TempDir& dir, const std::string& name) {
  const std::string bytes = readText(dir, name);
  std::vector<double> values(bytes.size() / sizeof(double));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

double angleBetween(Point a, Point b) {
  const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.norm() * b.norm());
  return std::acos(std::max(-1.0, std::min(1.0, c)));
}

// Value i belongs to vertex i + 1 of the regular sphere of bandwidth 16, as
// every grid array does: a point off the equator tells the grid from its
// mirror in z.
TEST(TestVertexMap, WritesPiMinusTheAngleToEveryVertexOfTheGrid) {
  for (const Point p : {Point(0, 0, 2), Point(0, 0, -1), Point(1, 0, 0), Point(0.3, -0.5, 0.8)}) {
    SCOPED_TRACE(p.x);
    SCOPED_TRACE(p.z);
    TempDir dir;
    const RunResult r = gyrant(
        dir, {"-testVertexMap", std::to_string(p.x), std::to_string(p.y), std::to_string(p.z)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<double> map = readDoubles(dir, "testVertexMap.raw");
    ASSERT_EQ(map.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
      ASSERT_NEAR(map[i], M_PI - angleBetween(p, gridPoint(i, 16)), 1e-12) << i;
  }
  // Ring 0, the ring next to z = -1, is pi / 64 from (0, 0, -1).
  TempDir dir;
  ASSERT_EQ(gyrant(dir, {"-testVertexMap", "0", "0", "-1"}).status, 0);
  EXPECT_NEAR(readDoubles(dir, "testVertexMap.raw")[0], M_PI - M_PI / 64, 1e-12);

  // The origin has no direction: zeros.
  ASSERT_EQ(gyrant(dir, {"-testVertexMap", "0", "0", "0"}).status, 0);
  EXPECT_EQ(readDoubles(dir, "testVertexMap.raw"), std::vector<double>(1024, 0.0));
}

std::vector<float> constantMap(int bw, float value) {
  return std::vector<float>(4 * bw * bw + 2, value);
}

TEST(ShowSphericalPatch, ColoursTheCapAroundTheCentre) {
  const int bw = 8;
  const int centre = 2 * bw * bw + 5;  // on the equator
  TempDir dir;
  writeFloats(dir, "ones.raw", constantMap(bw, 1.0f));
  // Radius 0.25 pi keeps four of the sixteen rows.
  const RunResult r = gyrant(
      dir, {"-show_spherical_patch", "8", "ones.raw", std::to_string(centre), "0.25", "patch.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto patch = loadMesh(dir, "patch.m");
  ASSERT_EQ(patch->numVertices(), 4 * bw * bw);
  const Point c = gridPoint(centre - 1, bw);
  int inside = 0;
  // The largest value takes the colour (0, 0, 1), zeros (1, 0, 0).
  for (int id = 1; id <= 4 * bw * bw; ++id) {
    const Tessary::Vertex* v = patch->idVertex(id);
    EXPECT_NEAR(v->point.norm(), 1.0, 2e-5);
    if (v->string.str() == rgb(0, 0, 1)) {
      ++inside;
      EXPECT_LT(angleBetween(v->point, c), 0.25 * M_PI) << id;
    } else {
      EXPECT_EQ(v->string.str(), rgb(1, 0, 0)) << id;
      EXPECT_GT(angleBetween(v->point, c), 0.2 * M_PI) << id;
    }
  }
  EXPECT_EQ(inside, 4 * 2 * bw);
}

TEST(ShowSphericalPatch, ACentreOffTheSphereIsRefused) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) { writeFloats(dir, "ones.raw", constantMap(8, 1.0f)); },
      {"-show_spherical_patch", "8", "ones.raw", "257", "0.25", "patch.m"},
      "the regular sphere has no vertex 257");
}

TEST(MakeCircleC, TurnsAboutThePoleByWholeColumns) {
  const int bw = 8;
  const int n = 4 * bw * bw;
  TempDir dir;
  auto run = [&](const std::string& alpha, const std::string& beta, const std::string& suffix) {
    const RunResult r = gyrant(dir, {"-make_circle_C", "8", "0.2", "0.1", "0.4", "0.25", alpha,
                                     beta, "0", "circle" + suffix + ".raw", "c" + suffix + ".raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r;
  };
  const RunResult r = run("0", "0", "0");
  EXPECT_NE(r.out.find("rad = "), std::string::npos);
  EXPECT_TRUE(exists(dir, "test.txt"));
  // Two grid columns are pi / 4.
  run(std::to_string(M_PI / 4), "0", "1");
  const std::vector<float> circle0 = readFloats(dir, "circle0.raw");
  const std::vector<float> c0 = readFloats(dir, "c0.raw");
  const std::vector<float> circle1 = readFloats(dir, "circle1.raw");
  const std::vector<float> c1 = readFloats(dir, "c1.raw");
  for (const auto* a : {&circle0, &c0, &circle1, &c1}) {
    ASSERT_EQ(a->size(), static_cast<std::size_t>(n + 2));
    double south = 0, north = 0;
    for (int i = 0; i < 2 * bw; ++i) {
      south += (*a)[i];
      north += (*a)[n - 2 * bw + i];
    }
    EXPECT_NEAR((*a)[n], south / (2 * bw), 1e-6);
    EXPECT_NEAR((*a)[n + 1], north / (2 * bw), 1e-6);
  }
  for (int i = 0; i < n; ++i) {
    const int ring = i / (2 * bw), column = i % (2 * bw);
    const int from = ring * 2 * bw + (column + 2 * bw - 2) % (2 * bw);
    // The circle is symmetric about the pole; the C moves by two columns.
    EXPECT_NEAR(circle1[i], circle0[i], 1e-6) << i;
    EXPECT_NEAR(c1[i], c0[from], 1e-6) << i;
  }
  // The C has its mouth: it is not symmetric about the pole.
  bool differs = false;
  for (int i = 0; i < n; ++i) differs = differs || std::fabs(c1[i] - c0[i]) > 1e-3;
  EXPECT_TRUE(differs);
}

TEST(VSHIllustrate, DrawsTheSpikeAndItsSmoothings) {
  TempDir dir;
  const RunResult r = gyrant(
      dir, {"-VSH_illustrate", "16", "1", "0.01", "0.5", "spike.m", "smoothed.m", "projected.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The spike at index 512 passes the thinning with spacing 2.
  auto spike = loadMesh(dir, "spike.m");
  EXPECT_EQ(spike->numVertices(), kArrowVertices);
  for (const char* name : {"smoothed.m", "projected.m"}) {
    auto arrows = loadMesh(dir, name);
    EXPECT_GT(arrows->numVertices(), kArrowVertices) << name;
    EXPECT_EQ(arrows->numVertices() % kArrowVertices, 0) << name;
  }
}

TEST(VSHIllustrate, BelowBandwidthEightEveryVertexMayGetItsArrow) {
  TempDir dir;
  const RunResult r =
      gyrant(dir, {"-VSH_illustrate", "4", "1", "0.01", "0.5", "a.m", "b.m", "c.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(loadMesh(dir, "a.m")->numVertices(), kArrowVertices);
}

}  // namespace

}  // namespace sphereSignalCommandsTest
