#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace sphereSegmentationTest {

using namespace Tessary;
using meshtest::capturedStdout;

namespace {

// Point at colatitude beta from the z = +1 pole and longitude phi.
Point fromNorth(double beta, double phi) {
  return Point(std::sin(beta) * std::cos(phi), std::sin(beta) * std::sin(phi), std::cos(beta));
}

// n points of the circle at colatitude beta, between the meridians.
std::vector<Point> capCircle(double beta, int n) {
  std::vector<Point> out;
  for (int q = 0; q < n; ++q) out.push_back(fromNorth(beta, 2 * M_PI * (q + 0.5) / n));
  return out;
}

std::vector<float> segment(Solid& mesh, int bw, std::vector<Point> curve, bool fill) {
  std::vector<float> labels(4 * bw * bw + 2, 7.0f);
  capturedStdout([&] {
    mesh.segment_regular_by_curve(bw, curve.empty() ? nullptr : curve.data(),
                                  static_cast<int>(curve.size()), labels.data(), fill);
  });
  return labels;
}

// 1 on the rings nearest the z = +1 pole (the last `inside` rings), 0 elsewhere.
std::vector<float> capLabels(int bw, int inside) {
  const int n = 2 * bw;
  std::vector<float> want(n * n + 2, 0.0f);
  for (int j = n - inside; j < n; ++j)
    for (int k = 0; k < n; ++k) want[j * n + k] = 1.0f;
  want[n * n + 1] = inside > 0 ? 1.0f : 0.0f;
  return want;
}

TEST(SegmentRegularByCurve, CapCircleLabelsTheRingsItEncloses) {
  const int bw = 8;
  const double step = M_PI / (4.0 * bw);  // half the ring spacing
  for (int inside : {1, 2, 5}) {
    SCOPED_TRACE(inside);
    for (bool open : {true, false}) {
      Solid mesh;
      mesh.generate_regular_sphere(bw, 0, 0);
      if (!open) capturedStdout([&] { mesh.close_boundaries(false); });
      // The circle lies between ring 2bw - inside and the ring below it.
      const std::vector<float> labels = segment(mesh, bw, capCircle(2 * inside * step, 96), false);
      EXPECT_EQ(labels, capLabels(bw, inside));
      // An open mesh comes back closed, numbered in id order.
      EXPECT_EQ(mesh.numVertices(), 4 * bw * bw + 2);
      EXPECT_TRUE(meshtest::isClosed(mesh));
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
        EXPECT_EQ(it.value()->id2, it.value()->id);
    }
  }
}

// The surface need not be the unit sphere: a scaled, shifted copy carries the
// curve through its mesh locations.
TEST(SegmentRegularByCurve, CurveOnAMovedSurface) {
  const int bw = 6;
  Solid mesh;
  mesh.generate_regular_sphere(bw, 0, 0);
  const Point shift(3, -1, 2);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(2 * p.x, 2 * p.y, 0.5 * p.z) + shift;
  }
  std::vector<Point> curve = capCircle(3 * M_PI / (4.0 * bw) * 1.33, 80);
  for (Point& p : curve) p = Point(2 * p.x, 2 * p.y, 0.5 * p.z) + shift;
  EXPECT_EQ(segment(mesh, bw, curve, false), capLabels(bw, 2));
}

TEST(SegmentRegularByCurve, NoSampleInsideOrNoCurveGivesZeros) {
  const int bw = 8;
  const std::vector<float> zeros(4 * bw * bw + 2, 0.0f);
  {
    // A small loop around a point between four samples near the equator.
    const double theta = M_PI * 16 / (4.0 * bw);  // between rings 7 and 8
    const double phi = M_PI * 2.5 / bw;           // between columns 2 and 3
    std::vector<Point> curve;
    for (int q = 0; q < 24; ++q) {
      const double a = 2 * M_PI * q / 24;
      const double r = 0.3 * M_PI / (4.0 * bw);
      const double t = theta + r * std::cos(a), f = phi + r * std::sin(a);
      curve.push_back(Point(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), -std::cos(t)));
    }
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    EXPECT_EQ(segment(mesh, bw, curve, false), zeros);
  }
  {
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    EXPECT_EQ(segment(mesh, bw, {}, true), zeros);
  }
}

// A zigzag on a cap circle crosses meridian 0 three times, by the curve
// segments q, q + 1 and q + 2. The crossing of q + 2 (between rings 13 and
// 14) is found first; that of q (between rings 14 and 15) counts; that of
// q + 1 does not, the next curve segment's crossing being listed already.
// Column 0 counts two crossings while every other column counts one, so it
// is repaired: the later of its two crossings in list order, that of q, goes,
// and the one left puts rings 14 and 15 of column 0 inside. Unrepaired,
// column 0 would be outside throughout.
TEST(SegmentRegularByCurve, ParityRepairOfAColumn) {
  const int bw = 8;
  const double beta = 0.2;  // rings 15, 14 and 13 lie at 0.098, 0.295 and 0.491
  const double d = 0.25;    // meridians 1 and 15 lie at +-0.39
  const int n = 64;
  std::vector<Point> curve;
  for (int q = 3; q <= 60; ++q) curve.push_back(fromNorth(beta, 2 * M_PI * (q + 0.5) / n));
  for (const auto& [phi, b] :
       std::vector<std::pair<double, double>>{{-d, beta}, {d, beta}, {-d, 0.5}, {d, 0.45}})
    curve.push_back(fromNorth(b, phi));

  Solid mesh;
  mesh.generate_regular_sphere(bw, 0, 0);
  std::vector<float> want = capLabels(bw, 1);
  want[14 * 2 * bw + 0] = 1.0f;
  EXPECT_EQ(segment(mesh, bw, curve, false), want);
}

// With fill, a vertex just outside the region that has an edge far longer
// than the rim's edges joins the region.
TEST(SegmentRegularByCurve, FillTakesInVerticesWithLongEdges) {
  const int bw = 8;
  const int n = 2 * bw;
  Solid plain, stretched;
  plain.generate_regular_sphere(bw, 0, 0);
  stretched.generate_regular_sphere(bw, 0, 0);
  // Pull the ring-13 vertex of column 4 far out; its ring-14 neighbours are
  // on the rim of a two-ring cap.
  const int far = 13 * n + 4 + 1;
  stretched.idVertex(far)->point = stretched.idVertex(far)->point * 10.0;
  const std::vector<Point> curve = capCircle(4 * M_PI / (4.0 * bw), 96);

  std::vector<float> without = segment(plain, bw, curve, true);
  EXPECT_EQ(without, capLabels(bw, 2));
  std::vector<float> with = segment(stretched, bw, curve, true);
  std::vector<float> want = capLabels(bw, 2);
  int joined = 0;
  for (int i = 0; i < 4 * bw * bw + 2; ++i) {
    if (with[i] == want[i]) continue;
    // Only ring-13 vertices with a long edge, the far one and its ring-13
    // neighbours, may change, and only to 1.
    EXPECT_EQ(with[i], 1.0f) << i;
    EXPECT_EQ(i / n, 13) << i;
    EXPECT_TRUE(i + 1 == far || stretched.idEdge(i + 1, far) != nullptr) << i;
    ++joined;
  }
  EXPECT_EQ(joined, 3);
  EXPECT_EQ(with[far - 1], 1.0f);
}

TEST(SegmentRegularByCurve, BandwidthBelowTwoIsRefused) {
  Solid mesh;
  mesh.generate_regular_sphere(2, 0, 0);
  std::vector<float> labels(6, 7.0f);
  Point p(0, 0, 1);
  EXPECT_EQ(capturedStdout([&] { mesh.segment_regular_by_curve(1, &p, 1, labels.data(), false); }),
            "segment_regular_by_curve: bandwidth 1 is below 2\n");
  EXPECT_EQ(labels, std::vector<float>(6, 7.0f));
  EXPECT_EQ(mesh.numVertices(), 16);
}

}  // namespace

}  // namespace sphereSegmentationTest
