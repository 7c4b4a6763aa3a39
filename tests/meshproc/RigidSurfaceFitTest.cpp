#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "meshproc/RigidSurfaceFit.h"
#include "meshproc/TriangleTree.h"

namespace rigidSurfaceFitTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

void readSample(Solid& mesh, const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  ASSERT_TRUE(mesh.read(in, name));
}

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->point);
  return out;
}

void place(Solid& mesh, const std::vector<Point>& points) {
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->point = points[i++];
}

// A turn of `angle` radians about `axis` through the origin, then a shift.
struct Pose {
  double angle;
  Point axis;
  Point shift;
};
const std::vector<Pose> kPoses = {{0, {0, 0, 1}, {0, 0, 0}},
                                  {0.3, {1, 2, 0.5}, {3, -2, 4}},
                                  {M_PI / 2, {0, 0, 1}, {-20, 5, 0}},
                                  {2.9, {-1, 0.3, 2}, {1, 1, 1}},
                                  {M_PI, {1, 0, 0}, {0, 0, 30}}};

std::vector<Point> posed(const std::vector<Point>& points, const Pose& pose) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(p.rotate(pose.angle, pose.axis) + pose.shift);
  return out;
}

// A Gaussian bump of the given height and spread (sigma) about a point,
// each vertex moved along its normal.
std::vector<Point> bumped(Solid& mesh, const Point& centre, double height, double sigma) {
  mesh.UpdateNormals();
  std::vector<Point> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    const double r2 = (p - centre) * (p - centre);
    out.push_back(p + it.value()->normal * (height * std::exp(-r2 / (2 * sigma * sigma))));
  }
  return out;
}

}  // namespace

// A moved copy is laid back where it came from, vertex on vertex, whatever
// the pose: the motion found undoes the one made.
TEST(RigidSurfaceFit, LaysAMovedCopyBackInAnyPose) {
  for (const char* name : {"hippocampus_L_2000.m", "amygdala_L_s1.m"}) {
    Solid standard;
    readSample(standard, name);
    const std::vector<Point> original = positions(standard);
    for (const Pose& pose : kPoses) {
      SCOPED_TRACE(std::string(name) + " turned by " + std::to_string(pose.angle));
      Solid copy;
      readSample(copy, name);
      place(copy, posed(original, pose));
      const RigidSurfaceFit fit = fitRigidSurface(standard, copy);
      moveRigidly(copy, fit.motion);
      const std::vector<Point> back = positions(copy);
      double most = 0;
      for (std::size_t i = 0; i < back.size(); ++i)
        most = std::fmax(most, (back[i] - original[i]).norm());
      EXPECT_LT(most, 1e-6);
      EXPECT_NEAR(fit.fittedShare, 1.0, 1e-12);
      EXPECT_LT(fit.medianDistance, 1e-6);
    }
  }
}

// A copy carrying a bump is laid by the rest of its surface: the motion
// found undoes the one made, every vertex returning to where the bump put
// it within a thousandth of the bump's height, and the bump itself is left
// out of the fit.
TEST(RigidSurfaceFit, ABumpIsLeftOutOfTheFit) {
  Solid standard;
  readSample(standard, "hippocampus_L_2000.m");
  const std::vector<Point> original = positions(standard);
  const Point centre = original[original.size() / 3];
  Solid copy;
  readSample(copy, "hippocampus_L_2000.m");
  const std::vector<Point> withBump = bumped(copy, centre, 1.0, 4.0);
  for (const Pose& pose : {kPoses[1], kPoses[3]}) {
    SCOPED_TRACE(pose.angle);
    place(copy, posed(withBump, pose));
    const RigidSurfaceFit fit = fitRigidSurface(standard, copy);
    moveRigidly(copy, fit.motion);
    const std::vector<Point> back = positions(copy);
    double most = 0;
    for (std::size_t i = 0; i < back.size(); ++i)
      most = std::fmax(most, (back[i] - withBump[i]).norm());
    EXPECT_LT(most, 1e-3);
    EXPECT_LT(fit.fittedShare, 0.9);
  }
}

// On a small structure a broad change covers much of the surface: a bump of
// 1 mm and sigma 4 mm on a broad face of the amygdala (about 17 mm across),
// alone or with one of 0.3 mm, outward or inward, at the far end. The
// flanks of the bump, each vertex alone within the cut, must not tilt the
// fit: the copy returns to where the bumps put it within 0.012 mm (root mean
// square over the vertices) with the bump alone, 0.08 mm with the second.
TEST(RigidSurfaceFit, TheFlanksOfABroadChangeDoNotTiltTheFit) {
  Solid standard;
  readSample(standard, "amygdala_L_s1.m");
  const std::vector<Point> original = positions(standard);
  // y is the axis of least spread: the bump sits at its far end, the other
  // at the vertex farthest from it.
  std::size_t top = 0;
  for (std::size_t i = 0; i < original.size(); ++i)
    if (original[i].y > original[top].y) top = i;
  std::size_t end = 0;
  for (std::size_t i = 0; i < original.size(); ++i)
    if ((original[i] - original[top]).norm() > (original[end] - original[top]).norm()) end = i;
  struct Case {
    double second;  // the height of the bump at the far end
    Pose pose;
    double bound;  // of the root mean square distance from where it belongs
  };
  for (const Case& c :
       {Case{0.0, kPoses[3], 0.012}, Case{0.3, kPoses[1], 0.08}, Case{-0.3, kPoses[4], 0.08}}) {
    SCOPED_TRACE(c.second);
    Solid copy;
    readSample(copy, "amygdala_L_s1.m");
    std::vector<Point> changed = bumped(copy, original[top], 1.0, 4.0);
    place(copy, original);
    const std::vector<Point> other = bumped(copy, original[end], c.second, 4.0);
    for (std::size_t i = 0; i < changed.size(); ++i) changed[i] += other[i] - original[i];
    place(copy, posed(changed, c.pose));
    const RigidSurfaceFit fit = fitRigidSurface(standard, copy);
    moveRigidly(copy, fit.motion);
    const std::vector<Point> back = positions(copy);
    double sum = 0;
    for (std::size_t i = 0; i < back.size(); ++i)
      sum += (back[i] - changed[i]) * (back[i] - changed[i]);
    EXPECT_LT(std::sqrt(sum / static_cast<double>(back.size())), c.bound);
  }
}

// A flat sheet fixes only its height, its tilt and nothing of the slide or
// turn within its plane: the fit lays the copy in the plane and leaves the
// free directions as they came, without a number that is not one.
TEST(RigidSurfaceFit, AFlatSheetIsLaidInItsPlane) {
  Solid standard, copy;
  support::buildGrid(standard, 6);
  support::buildGrid(copy, 6);
  std::vector<Point> moved = positions(copy);
  for (Point& p : moved) p = p.rotate(0.1, Point(1, 0.5, 0)) + Point(0.3, 0.2, 2.0);
  place(copy, moved);
  const RigidSurfaceFit fit = fitRigidSurface(standard, copy);
  moveRigidly(copy, fit.motion);
  for (const Point& p : positions(copy)) {
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(p.z, 0.0, 1e-9);
  }
}

}  // namespace rigidSurfaceFitTest
