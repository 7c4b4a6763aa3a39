// End-to-end tests of -volume (enclosed volume on a voxel grid) and
// -radial_attribute (distance of each vertex to the deepest inside point).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "support/SmallMeshes.h"
#include "volume/Volume.h"

namespace volumeMeasureCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

void writeInputs(const TempDir& dir) {
  Tessary::Solid box;
  support::buildBox(box, Point(4, 3, 5), Point(-4, 7, 0.25));
  box.write(pathIn(dir, "box.m").c_str());
  Tessary::Solid sphere;
  support::buildSphere(sphere, 3, 5.0);
  for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point + Point(1.5, -2, 3);
  sphere.write(pathIn(dir, "sphere.m").c_str());
  writeText(dir, "empty.m", "");
  writeText(dir, "bare.m", kBareMesh);
}

// The point x the values d_v = |p_v - x| are measured from:
// |p_v - x|^2 - |p_0 - x|^2 = d_v^2 - d_0^2 is linear in x; least squares
// over the vertices, by the normal equations (Cramer).
Point pointAtDistances(const std::vector<Point>& p, const std::vector<float>& d) {
  double A[3][3] = {}, b[3] = {};
  for (std::size_t v = 1; v < p.size(); ++v) {
    const Point row = (p[v] - p[0]) * 2.0;
    const double rhs = p[v] * p[v] - p[0] * p[0] - double(d[v]) * d[v] + double(d[0]) * d[0];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) A[i][j] += row[i] * row[j];
      b[i] += row[i] * rhs;
    }
  }
  auto det = [](const double M[3][3]) {
    return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
           M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
           M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
  };
  Point x;
  for (int k = 0; k < 3; ++k) {
    double Ak[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Ak[i][j] = j == k ? b[i] : A[i][j];
    x[k] = det(Ak) / det(A);
  }
  return x;
}

TEST(VolumeCommand, MeasuresTheEnclosedVolume) {
  struct Case {
    const char* mesh;
    const char* ratio;
    double volume, tolerance;
  };
  // The box holds 60; the subdivided sphere of radius 5 a little less than
  // 4/3 pi 125 (its flat faces cut in by under 2%). The voxel estimate is
  // good to about one layer of voxels.
  const std::vector<Case> cases = {{"box.m", "12", 60.0, 0.02}, {"sphere.m", "2", 523.6, 0.04}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, {"-volume", c.mesh, c.ratio, "vol.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("about to start findVolume\n"), std::string::npos) << r.out;
    const std::string text = readText(dir, "vol.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    const double v = std::atof(text.c_str());
    EXPECT_NEAR(v, c.volume, c.tolerance * c.volume) << text;
    // Six decimals, as "%lf" prints them.
    EXPECT_EQ(text.size() - text.find('.'), 8u) << text;
  }
}

TEST(VolumeCommand, RefusesWhatItCannotUse) {
  expectUnreadableMeshRefused(writeInputs, {"-volume", "missing.m", "2", "vol.txt"});
  expectEmptyMeshRefused(writeInputs, {"-volume", "empty.m", "2", "vol.txt"});
  expectRefusedWithLastLine(writeInputs, {"-volume", "bare.m", "2", "vol.txt"},
                            "bare.m holds no faces");
  for (const char* ratio : {"0", "-3"})
    expectRefusedWithLastLine(
        writeInputs, {"-volume", "box.m", ratio, "vol.txt"},
        std::string("argument 2 (edge ratio) '") + ratio + "' must be above 0");
  expectOutputRefusedBeforeAnyWork(writeInputs, {"-volume", "box.m", "2", "no/such/vol.txt"},
                                   "no/such/vol.txt");
  // The output name is missing: nothing is read.
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-volume", "box.m", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "usage: gyrant -volume mesh edge_ratio output_text_file\n");
  EXPECT_EQ(r.err, "gyrant -volume: argument 3 (output text file) is missing\n");
}

// A grid too coarse for the mesh reads a volume far too small (at 2 voxels
// across a ball the estimate is 80% short, below that it reads 0): a ratio
// that lays fewer than 4 voxels across the smallest extent is refused, naming
// the voxel and the extent, and the ratio it names instead measures the ball
// within 1%. The closed regular sphere of bandwidth 8 and radius 30 has a
// mean edge of about 7.6, so that the threshold lies near ratio 0.51; above
// it the estimate comes within about 5.6 / N^2 (here allowed 7 / N^2) of the
// polyhedron's volume, N the voxels across it.
TEST(VolumeCommand, ARatioWhoseGridCannotMeasureTheMeshIsRefused) {
  TempDir dir;
  writeSphere(dir, "ball.m", 8, true, [](int, Point p) { return p * 30.0; });
  auto mesh = loadMesh(dir, "ball.m");
  const double exact = mesh->volume();
  const double meanEdge = mesh->average_edge_length();
  const Point extent = mesh->Max_corner() - mesh->Min_corner();
  const double smallest = std::min({extent.x, extent.y, extent.z});
  for (const char* ratio : {"0.1", "0.2", "0.3", "0.5", "0.51", "1", "4"}) {
    SCOPED_TRACE(ratio);
    const double step = meanEdge / std::atof(ratio);
    const double across = smallest / step;
    const RunResult r = gyrant(dir, {"-volume", "ball.m", ratio, "v.txt"});
    if (across >= 4) {
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const double v = std::atof(readText(dir, "v.txt").c_str());
      EXPECT_NEAR(v, exact, 7.0 / (across * across) * exact);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(dir, "v.txt"));
    EXPECT_EQ(r.out.find("findVolume"), std::string::npos) << r.out;
    const std::string head = std::string("cannot measure the volume of ball.m with edge ratio ") +
                             ratio + ": its voxels of ";
    const std::size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NEAR(std::atof(r.err.c_str() + at + head.size()), step, 1e-4 * step) << r.err;
    const std::string extentText = "across its smallest extent, ";
    const std::size_t e = r.err.find(extentText);
    ASSERT_NE(e, std::string::npos) << r.err;
    EXPECT_NEAR(std::atof(r.err.c_str() + e + extentText.size()), smallest, 1e-4 * smallest);
    const std::string least = "a ratio of ";
    const std::size_t l = r.err.find(least);
    ASSERT_NE(l, std::string::npos) << r.err;
    ASSERT_EQ(r.err.back(), '\n');
    const std::string named =
        r.err.substr(l + least.size(), r.err.find(' ', l + least.size()) - (l + least.size()));
    EXPECT_NE(r.err.find("more lays 30 across it, which measures a ball within 1%\n"),
              std::string::npos)
        << r.err;
    const RunResult again = gyrant(dir, {"-volume", "ball.m", named, "v.txt"});
    ASSERT_EQ(again.status, 0) << named << again.out;
    EXPECT_NEAR(std::atof(readText(dir, "v.txt").c_str()), exact, 0.01 * exact) << named;
    std::remove(pathIn(dir, "v.txt").c_str());
  }
}

// The voxel of this word's grid spans a few edges (25 mm on the closed
// regular sphere of bandwidth 8 and radius 30.2); the deepest point is found
// far finer than that. A sphere and an ellipsoid, turned and moved, are
// deepest at their centres (their meshes keep the mirror symmetries), which
// the values must be measured from: an elongated ellipsoid is hardly less
// deep along its axis, where a search along the grid's axes stalls.
TEST(RadialAttribute, ValuesAreDistancesToTheCentreOfASphereOrAnEllipsoid) {
  struct Case {
    const char* name;
    int bw;
    Point axes;
  };
  const Point centre(3, 4, 5);
  for (const Case& c : {Case{"sphere of radius 30.2", 8, Point(30.2, 30.2, 30.2)},
                        Case{"sphere of radius 30.2, 1026 vertices", 16, Point(30.2, 30.2, 30.2)},
                        Case{"ellipsoid 90 x 30 x 30", 8, Point(45, 15, 15)}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeSphere(dir, "e.m", c.bw, true, [&](int, Point p) {
      p = p / p.norm();
      return centre +
             eulerRotate(Point(p.x * c.axes.x, p.y * c.axes.y, p.z * c.axes.z), 0.3, 1.1, -0.7);
    });
    const RunResult r = gyrant(dir, {"-radial_attribute", "e.m", "radial.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> d = readFloats(dir, "radial.raw");
    auto mesh = loadMesh(dir, "e.m");
    std::vector<Point> p;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
      p.push_back(it.value()->point);
    ASSERT_EQ(d.size(), p.size());
    // Every value within 1% of the sphere's radius; the point within 1% of the
    // ellipsoid's length.
    double worst = 0;
    for (std::size_t v = 0; v < p.size(); ++v)
      worst = std::max(worst, std::fabs(d[v] - (p[v] - centre).norm()));
    EXPECT_LT(worst, 0.01 * c.axes.z);
    EXPECT_LT((pointAtDistances(p, d) - centre).norm(), 0.02 * c.axes.x);
  }
}

// A closed surface however small against the grid fitted to it (the closed
// regular sphere of bandwidth 4 leaves every node of its fitted grid outside)
// is measured from a point inside it, as deep as its centre within a step of
// that grid. Each surface is an ellipsoid about a centre far from the origin,
// so a point left at the origin shows.
TEST(RadialAttribute, ASurfaceThatNoFittedGridNodeFallsInIsMeasuredFromInside) {
  struct Case {
    Point centre, axes;
  };
  const std::vector<Case> cases = {{Point(30, -40, 50), Point(2, 2, 2)},
                                   {Point(-60, 25, 80), Point(3, 3, 0.6)},
                                   {Point(0.5, 0.25, -0.75), Point(0.01, 0.004, 0.004)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre.x);
    TempDir dir;
    writeSphere(dir, "e.m", 4, true, [&c](int, Point p) {
      return c.centre + Point(p.x * c.axes.x, p.y * c.axes.y, p.z * c.axes.z);
    });
    const RunResult r = gyrant(dir, {"-radial_attribute", "e.m", "radial.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> d = readFloats(dir, "radial.raw");
    auto mesh = loadMesh(dir, "e.m");
    std::vector<Point> p;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
      p.push_back(it.value()->point);
    ASSERT_EQ(d.size(), p.size());

    const Point x = pointAtDistances(p, d);

    // The surface is convex: a point is inside when it lies on the inner
    // side of every face's plane, and its depth is its least distance to one.
    auto depth = [&mesh](const Point& q) {
      double least = HUGE_VAL;
      for (AVL::TreeIterator<Tessary::Face> it(mesh->faces); !it.end(); ++it) {
        const Tessary::HalfEdge* h = it.value()->halfedge();
        const Point a = h->target()->point, b = h->next()->target()->point,
                    c = h->prev()->target()->point;
        Point n = (b - a) ^ (c - a);
        n = n / n.norm();
        least = std::min(least, (a - q) * n);  // outward faces: positive inside
      }
      return least;
    };
    const double step = mesh->average_edge_length() / 0.3;
    EXPECT_GT(depth(x), 0.0) << x.x << " " << x.y << " " << x.z;
    EXPECT_GE(depth(x), depth(c.centre) - step) << x.x << " " << x.y << " " << x.z;
  }
}

TEST(RadialAttribute, RefusesWhatItCannotUse) {
  expectUnreadableMeshRefused(writeInputs, {"-radial_attribute", "missing.m", "radial.raw"});
  expectEmptyMeshRefused(writeInputs, {"-radial_attribute", "empty.m", "radial.raw"});
  expectRefusedWithLastLine(writeInputs, {"-radial_attribute", "bare.m", "radial.raw"},
                            "bare.m holds no faces");
  expectOutputRefusedBeforeAnyWork(
      writeInputs, {"-radial_attribute", "box.m", "no/such/radial.raw"}, "no/such/radial.raw");
}

}  // namespace

}  // namespace volumeMeasureCommandsTest
