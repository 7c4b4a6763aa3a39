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

// The second moment of the area about its centroid, which the axes are
// taken from: over a flat triangle of area A with corners d0, d1, d2 (offsets
// from the centroid), x_i x_j integrates to A/12 (sum of d_i times sum of
// d_j, plus the sum of d_i d_j).
void secondMoments(const Solid& mesh, double m[3][3]) {
  const Point c = mesh.center_mass();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = 0;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const double a = it.value()->area();
    Point d[3], sum(0, 0, 0);
    for (int k = 0; k < 3; ++k) {
      d[k] = it.value()->cornerPoint(k) - c;
      sum += d[k];
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] +=
            a / 12 * (sum[i] * sum[j] + d[0][i] * d[0][j] + d[1][i] * d[1][j] + d[2][i] * d[2][j]);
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

// The ellipsoid of semi-axes 20, 10 and 5 (in a mesh fine enough for its
// moments) whose halves on the negative side are stretched by `negative`
// along each axis: that side reaches further.
void buildLopsidedEllipsoid(Solid& mesh, Point semi, Point negative) {
  buildEllipsoid(mesh, semi, 40, 80);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    for (int k = 0; k < 3; ++k)
      if (p[k] < 0) p[k] *= negative[k];
  }
}

// How far the aligned surface reaches along +k and along -k from its centroid.
std::pair<double, double> reaches(const Solid& mesh, int k) {
  const Point c = mesh.center_mass();
  double plus = 0, minus = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    plus = std::fmax(plus, it.value()->point[k] - c[k]);
    minus = std::fmax(minus, c[k] - it.value()->point[k]);
  }
  return {plus, minus};
}

// When the three "reaches further" senses make a left-handed frame, the axis
// whose side is least decided gives way: on an ellipsoid whose negative
// sides reach 10 %, 10 % and 6 % further, z (the least margin as a length,
// 0.05 mm against 0.11 and 0.17) turns, and x and y point to their far sides.
TEST(PrincipalAxes, TheLeastDecidedAxisGivesWayToMakeTheFrameRightHanded) {
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE("turned by " + std::to_string(pose.angle));
    Solid mesh;
    buildLopsidedEllipsoid(mesh, Point(20, 10, 5), Point(1.1, 1.1, 1.06));
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      it.value()->point = it.value()->point.rotate(pose.angle, pose.axis) + Point(3, -2, 1);
    alignQuietly(mesh);
    for (int k : {0, 1}) {
      const auto [plus, minus] = reaches(mesh, k);
      EXPECT_GT(plus, minus + 0.05) << "axis " << k << " points to its near side";
    }
    const auto [plus, minus] = reaches(mesh, 2);
    EXPECT_LT(plus, minus) << "z does not give way";
  }
}

// A bump of 1 mm (sigma 4 mm) anywhere on a lopsided ellipsoid leaves the
// aligned pose where the template's is: the margins of the senses (lengths
// of 0.35, 0.21 and 0.11 mm) keep their order, so the same axis gives way.
// Ranked by skewness instead, x and z tie (0.0160 and 0.0164) and a bump
// turned most copies half round.
TEST(PrincipalAxes, ABumpDoesNotTurnTheAlignedPose) {
  Solid templ;
  buildLopsidedEllipsoid(templ, Point(40, 20, 10), Point(1.1, 1.1, 1.06));
  alignQuietly(templ);
  const std::vector<Point> aligned = positions(templ);
  const std::vector<Point> bumpAt = {{1, 0, 0},    {-1, 0, 0},   {0, 1, 0}, {0, -1, 0},
                                     {0, 0, 1},    {0, 0, -1},   {1, 1, 1}, {-1, 1, -1},
                                     {1, -1, 0.5}, {-0.5, -1, 1}};
  for (const Point& towards : bumpAt) {
    SCOPED_TRACE("bump towards " + std::to_string(towards.x) + " " + std::to_string(towards.y) +
                 " " + std::to_string(towards.z));
    Solid mesh;
    buildLopsidedEllipsoid(mesh, Point(40, 20, 10), Point(1.1, 1.1, 1.06));
    // The vertex farthest along the direction is the bump's centre; the
    // bump rises along the outward radial direction.
    Point centre;
    double best = -1e300;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      if (it.value()->point * towards > best) {
        best = it.value()->point * towards;
        centre = it.value()->point;
      }
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      const double r2 = (p - centre) * (p - centre);
      p = p + p / p.norm() * std::exp(-r2 / (2 * 16.0));
    }
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      it.value()->point = it.value()->point.rotate(2.3, Point(0.4, -1, 0.7)) + Point(5, 1, -3);
    alignQuietly(mesh);
    // Far from the bump the copy lies where the template does, but for a
    // turn of a few degrees (3 degrees move its tips by 2.3 mm); half round,
    // they would be some 80 mm away.
    const std::vector<Point> got = positions(mesh);
    const Point shift = mesh.center_mass() - templ.center_mass();
    double most = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      most = std::fmax(most, (got[i] - shift - aligned[i]).norm());
    EXPECT_LT(most, 2.3 + 1.0) << "the copy lies up to " << most << " mm from the template";
  }
}

}  // namespace

}  // namespace principalAxesTest
