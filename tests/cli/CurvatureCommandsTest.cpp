// End-to-end tests of the vertex area and curvature maps. Hand values on a
// regular tetrahedron and a symmetric saddle; on a finely triangulated
// sphere of radius r the mean curvature approaches 1/r and the Gaussian
// 1/r^2, the vertex areas add up to the surface area and the angle deficits
// to 4 pi whatever the triangulation.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandFixtures.h"

namespace curvatureCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const double kPi = 3.14159265358979323846;

// Regular tetrahedron with edge 2 sqrt 2 about the origin, faces outward:
// every face has area T = 2 sqrt 3, every vertex the mixed area T, Gaussian
// curvature pi / T and mean curvature 1 / sqrt 3 (below sqrt K, so both
// principal curvatures equal the mean).
const char* const kRegularTetraMesh =
    "Vertex 1 1 1 1\n"
    "Vertex 2 1 -1 -1\n"
    "Vertex 3 -1 1 -1\n"
    "Vertex 4 -1 -1 1\n"
    "Face 1 1 2 3\n"
    "Face 2 1 3 4\n"
    "Face 3 1 4 2\n"
    "Face 4 2 4 3\n";

// The same with every face turned inside out.
const char* const kInwardTetra =
    "Vertex 1 1 1 1\n"
    "Vertex 2 1 -1 -1\n"
    "Vertex 3 -1 1 -1\n"
    "Vertex 4 -1 -1 1\n"
    "Face 1 1 3 2\n"
    "Face 2 1 4 3\n"
    "Face 3 1 2 4\n"
    "Face 4 2 3 4\n";

// Icosahedron subdivided `levels` times, every vertex pushed onto the sphere
// of radius r about c; faces outward.
std::string icosphereText(int levels, double r, Point c) {
  return subdividedIcosahedron(levels, [&](Point p) { return c + p * r; });
}

struct Maps {
  std::vector<float> first, second;
};

Maps runCurvature(const TempDir& dir, const std::string& word, const std::string& mesh) {
  const RunResult r = gyrant(dir, {word, mesh, "a.raw", "b.raw"});
  EXPECT_EQ(r.status, 0) << word;
  EXPECT_EQ(r.out, "area done\ngauss done\nmean done, 0 bad verts\n") << word;
  return {readFloats(dir, "a.raw"), readFloats(dir, "b.raw")};
}

std::vector<float> runArea(const TempDir& dir, const std::string& mesh) {
  const RunResult r = gyrant(dir, {"-store_att_area", mesh, "area.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "area done\n");
  return readFloats(dir, "area.raw");
}

TEST(CurvatureMaps, RegularTetrahedronByHand) {
  const double T = 2 * std::sqrt(3.0);
  const double H = 1 / std::sqrt(3.0);
  const double K = kPi / T;
  struct Case {
    const char* word;
    const char* mesh;
    double first, second;
  };
  const std::vector<Case> cases = {
      {"-store_att_curv", kRegularTetraMesh, H, K},
      {"-store_att_curv2", kRegularTetraMesh, H, H},
      {"-store_att_curv3", kRegularTetraMesh, H, H},
      {"-store_att_curv4", kRegularTetraMesh, H, 1.0},
      // Inward faces: the mean curvature changes sign, the Gaussian does not.
      {"-store_att_curv", kInwardTetra, -H, K},
      {"-store_att_curv2", kInwardTetra, -H, -H},
      {"-store_att_curv3", kInwardTetra, H, H},
      {"-store_att_curv4", kInwardTetra, H, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.mesh == kRegularTetraMesh ? " outward" : " inward"));
    TempDir dir;
    writeText(dir, "tetra.m", c.mesh);
    const Maps maps = runCurvature(dir, c.word, "tetra.m");
    ASSERT_EQ(maps.first.size(), 4u);
    ASSERT_EQ(maps.second.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(maps.first[i], c.first, 1e-6) << i;
      EXPECT_NEAR(maps.second[i], c.second, 1e-6) << i;
    }
  }
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetraMesh);
  for (float area : runArea(dir, "tetra.m")) EXPECT_NEAR(area, T, 1e-6);
}

// Vertex 1 at the origin with four neighbours alternately above and below,
// (1, 0, 1), (0, 1, -1), (-1, 0, 1), (0, -1, -1): the mean curvature vector
// cancels, every angle at vertex 1 is 120 degrees (an obtuse corner, so each
// face gives it half its area, sqrt 3 / 4) and K = (2 pi - 8 pi / 3) / sqrt 3.
TEST(CurvatureMaps, SymmetricSaddleVertexHasShapeIndexZero) {
  const std::string saddle = meshText({{0, 0, 0}, {1, 0, 1}, {0, 1, -1}, {-1, 0, 1}, {0, -1, -1}},
                                      {{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 5}, {4, 1, 5, 2}});
  const double area = std::sqrt(3.0);
  const double K = (2 * kPi - 8 * kPi / 3) / area;
  const double k = std::sqrt(-K);
  struct Case {
    const char* word;
    double first, second;
  };
  const std::vector<Case> cases = {{"-store_att_curv", 0.0, K},
                                   {"-store_att_curv2", -k, k},
                                   {"-store_att_curv3", k, k},
                                   {"-store_att_curv4", k, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeText(dir, "saddle.m", saddle);
    const Maps maps = runCurvature(dir, c.word, "saddle.m");
    ASSERT_EQ(maps.first.size(), 5u);
    EXPECT_NEAR(maps.first[0], c.first, 1e-6);
    EXPECT_NEAR(maps.second[0], c.second, 1e-6);
  }
  TempDir dir;
  writeText(dir, "saddle.m", saddle);
  EXPECT_NEAR(runArea(dir, "saddle.m")[0], area, 1e-6);
}

TEST(CurvatureMaps, SphereHasMeanCurvatureOneOverTheRadius) {
  const double r = 2.0;
  TempDir dir;
  writeText(dir, "sphere.m", icosphereText(3, r, Point(1, -2, 0.5)));
  const Maps curv = runCurvature(dir, "-store_att_curv", "sphere.m");
  ASSERT_EQ(curv.first.size(), 642u);
  for (std::size_t i = 0; i < curv.first.size(); ++i) {
    EXPECT_NEAR(curv.first[i], 1 / r, 0.01 / r) << i;
    EXPECT_NEAR(curv.second[i], 1 / (r * r), 0.05 / (r * r)) << i;
  }
  const std::vector<float> areas = runArea(dir, "sphere.m");
  ASSERT_EQ(areas.size(), 642u);
  // The areas tile the surface; the angle deficits add up to 2 pi times the
  // Euler characteristic.
  double areaSum = 0.0, deficit = 0.0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    areaSum += areas[i];
    deficit += static_cast<double>(curv.second[i]) * areas[i];
  }
  EXPECT_NEAR(areaSum, loadMesh(dir, "sphere.m")->surfaceArea(), 1e-4);
  EXPECT_NEAR(deficit, 4 * kPi, 1e-4);

  // Principal curvatures bracket the mean and average to it; on a sphere
  // they are both close to 1/r, so the shape index is close to 1.
  const Maps principal = runCurvature(dir, "-store_att_curv2", "sphere.m");
  const Maps absolute = runCurvature(dir, "-store_att_curv3", "sphere.m");
  const Maps shape = runCurvature(dir, "-store_att_curv4", "sphere.m");
  for (std::size_t i = 0; i < curv.first.size(); ++i) {
    SCOPED_TRACE(i);
    const float kmin = principal.first[i], kmax = principal.second[i];
    EXPECT_LE(kmin, kmax);
    EXPECT_NEAR((kmin + kmax) / 2, curv.first[i], 1e-6);
    EXPECT_NEAR(kmin, 1 / r, 0.05 / r);
    EXPECT_NEAR(kmax, 1 / r, 0.05 / r);
    EXPECT_FLOAT_EQ(absolute.first[i], std::min(std::fabs(kmin), std::fabs(kmax)));
    EXPECT_FLOAT_EQ(absolute.second[i], std::max(std::fabs(kmin), std::fabs(kmax)));
    EXPECT_NEAR(shape.first[i], std::sqrt((kmin * kmin + kmax * kmax) / 2), 1e-6);
    EXPECT_NEAR(shape.second[i], 2 / kPi * std::atan2(kmax + kmin, kmax - kmin), 1e-6);
    EXPECT_GT(shape.second[i], 0.9);
    // Equal principal curvatures give exactly 1.
    if (kmin == kmax) {
      EXPECT_EQ(shape.second[i], 1.0f);
    }
  }
}

TEST(CurvatureMaps, FailuresEndWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole of standard output
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-store_att_area", "missing.m", "a.raw"},
       "",
       "gyrant -store_att_area: Error is opening file missing.m: No such file or directory\n"},
      {{"-store_att_curv", "missing.m", "a.raw", "b.raw"},
       "",
       "gyrant -store_att_curv: Error is opening file missing.m: No such file or directory\n"},
      {{"-store_att_curv4", "missing.m", "a.raw", "b.raw"},
       "",
       "gyrant -store_att_curv4: Error is opening file missing.m: No such file or directory\n"},
      // an output refused before any work
      {{"-store_att_area", "tetra.m", "no/a.raw"},
       "",
       "gyrant -store_att_area: argument 2 (output raw) 'no/a.raw' cannot be written: the folder no "
       "does not exist\n"},
      {{"-store_att_curv2", "tetra.m", "a.raw", "no/b.raw"},
       "",
       "gyrant -store_att_curv2: argument 3 (second raw) 'no/b.raw' cannot be written: the folder no "
       "does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    writeText(dir, "tetra.m", kRegularTetraMesh);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (!c.err.empty()) {
      EXPECT_FALSE(exists(dir, "a.raw"));
    }
  }
}

}  // namespace

}  // namespace curvatureCommandsTest
