#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/Solid.h"

namespace principalAxesTest {

using namespace Tessary;

namespace {

// An ellipsoid with the given semi-axes, as rings of latitude between two
// poles, faces outward.
void buildEllipsoid(Solid& mesh, Point semi, int rings, int sectors) {
  int id = 1;
  mesh.createVertex(id++)->point = Point(0, 0, semi.z);
  for (int r = 1; r < rings; ++r) {
    const double t = M_PI * r / rings;
    for (int s = 0; s < sectors; ++s) {
      const double p = 2 * M_PI * s / sectors;
      mesh.createVertex(id++)->point =
          Point(semi.x * std::sin(t) * std::cos(p), semi.y * std::sin(t) * std::sin(p),
                semi.z * std::cos(t));
    }
  }
  const int south = id;
  mesh.createVertex(south)->point = Point(0, 0, -semi.z);
  auto ring = [sectors](int r, int s) { return 2 + (r - 1) * sectors + (s % sectors); };
  int f = 1;
  for (int s = 0; s < sectors; ++s) {
    mesh.createFace(mesh.idVertex(1), mesh.idVertex(ring(1, s)), mesh.idVertex(ring(1, s + 1)),
                    f++);
    mesh.createFace(mesh.idVertex(south), mesh.idVertex(ring(rings - 1, s + 1)),
                    mesh.idVertex(ring(rings - 1, s)), f++);
  }
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < sectors; ++s) {
      mesh.createFace(mesh.idVertex(ring(r, s)), mesh.idVertex(ring(r + 1, s)),
                      mesh.idVertex(ring(r + 1, s + 1)), f++);
      mesh.createFace(mesh.idVertex(ring(r, s)), mesh.idVertex(ring(r + 1, s + 1)),
                      mesh.idVertex(ring(r, s + 1)), f++);
    }
  }
}

void readSample(Solid& mesh, const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  ASSERT_TRUE(mesh.read(in, name));
}

struct Shape {
  const char* name;
  // Asymmetric in every direction: its aligned pose does not depend on the
  // pose it came in.
  bool asymmetric;
};

void buildShape(Solid& mesh, const Shape& shape) {
  if (std::string(shape.name) == "ellipsoid")
    buildEllipsoid(mesh, Point(5, 3, 1.5), 16, 24);
  else
    readSample(mesh, shape.name);
}

// Turns about the origin: the identity first.
struct Pose {
  double angle;
  Point axis;
};
const std::vector<Pose> kPoses = {{0, {0, 0, 1}},      {0.7, {1, 2, 0.5}},
                                  {2.9, {-1, 0.3, 2}}, {M_PI / 2, {0, 0, 1}},
                                  {M_PI, {1, 0, 0}},   {4.1, {0.2, -1, -0.4}}};

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

double largestMove(const std::vector<Point>& a, const std::vector<Point>& b) {
  double most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::fmax(most, (a[i] - b[i]).norm());
  return most;
}

void alignQuietly(Solid& mesh) {
  testing::internal::CaptureStdout();
  mesh.align_main_axes();
  testing::internal::GetCapturedStdout();
}

// The sums of squares and cross products the axes are taken from.
void secondMoments(const Solid& mesh, double m[3][3]) {
  const Point c = mesh.center_mass();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = 0;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Point r = (it.value()->barycenter() - c) * it.value()->area();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] += r[i] * r[j];
  }
}

const std::vector<Shape> kShapes = {{"ellipsoid", false},
                                    {"hippocampus_L_2000.m", true},
                                    {"amygdala_L_s1.m", true},
                                    {"precuneus_L_1500.m", true}};

// Aligned, the moments are diagonal with the greatest along x and the least
// along z; aligning again moves nothing.
TEST(PrincipalAxes, AnAlignedMeshHasItsAxesInOrderAndStaysPut) {
  for (const Shape& shape : kShapes) {
    for (const Pose& pose : kPoses) {
      SCOPED_TRACE(std::string(shape.name) + " turned by " + std::to_string(pose.angle));
      Solid mesh;
      buildShape(mesh, shape);
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
        it.value()->point = it.value()->point.rotate(pose.angle, pose.axis) + Point(3, -2, 1);
      alignQuietly(mesh);
      double m[3][3];
      secondMoments(mesh, m);
      const double scale = m[0][0] + m[1][1] + m[2][2];
      EXPECT_GT(m[0][0], m[1][1]);
      EXPECT_GT(m[1][1], m[2][2]);
      EXPECT_NEAR(m[0][1] / scale, 0, 1e-9);
      EXPECT_NEAR(m[0][2] / scale, 0, 1e-9);
      EXPECT_NEAR(m[1][2] / scale, 0, 1e-9);

      const std::vector<Point> once = positions(mesh);
      alignQuietly(mesh);
      EXPECT_LT(largestMove(once, positions(mesh)), 1e-9);
    }
  }
}

// An asymmetric shape comes out the same whatever pose it came in; a
// symmetric one at least along the same axes.
TEST(PrincipalAxes, TheAlignedPoseDoesNotDependOnTheInputPose) {
  for (const Shape& shape : kShapes) {
    std::vector<Point> first;
    for (const Pose& pose : kPoses) {
      SCOPED_TRACE(std::string(shape.name) + " turned by " + std::to_string(pose.angle));
      Solid mesh;
      buildShape(mesh, shape);
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
        it.value()->point = it.value()->point.rotate(pose.angle, pose.axis);
      alignQuietly(mesh);
      std::vector<Point> got = positions(mesh);
      if (!shape.asymmetric)
        for (Point& p : got) p = Point(std::fabs(p.x), std::fabs(p.y), std::fabs(p.z));
      if (first.empty()) {
        first = got;
        continue;
      }
      EXPECT_LT(largestMove(first, got), 1e-6);
    }
  }
}

}  // namespace

}  // namespace principalAxesTest
