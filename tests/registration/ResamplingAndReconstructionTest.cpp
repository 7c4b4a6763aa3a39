#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/Field2Matrix.h"
#include "registration/SurfRecon.h"
#include "support/Snapshots.h"

namespace resamplingAndReconstructionTest {

using namespace Tessary;
using namespace registrationTest;

namespace {

std::vector<float> resample(Field2Matrix& m, std::vector<float> in) {
  std::vector<float> out(in.size(), -1.0f);
  m.apply_resampling(in.data(), out.data());
  return out;
}

}  // namespace

TEST(Field2Matrix, ZeroWarpGivesTheIdentityAndKeepsConstants) {
  const int bw = 4;
  const int n = 4 * bw * bw + 2;
  std::vector<Point> warp(n);
  testing::internal::CaptureStdout();
  Field2Matrix m(bw, warp.data());
  // Before Process every output is 0.
  EXPECT_EQ(resample(m, std::vector<float>(n, 3.0f)), std::vector<float>(n, 0.0f));
  m.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.unlocated, 0);
  for (int i = 0; i < n; ++i) {
    const Field2Matrix::Row& row = m.rows[i];
    ASSERT_EQ(row.count, 3) << i;
    for (int k = 0; k < 3; ++k) {
      const EdgeKey& e = row.entry[k];
      EXPECT_GE(e.value, 3 * i);
      EXPECT_LE(e.value, 3 * i + 2);
      if (k > 0) {
        EXPECT_LT(Field2Matrix::column(row.entry[k - 1], i), Field2Matrix::column(e, i));
      }
      const float w = m.entry_weights[e.value];
      EXPECT_NEAR(w, Field2Matrix::column(e, i) == i ? 1.0f : 0.0f, 1e-5) << i;
    }
  }
  std::vector<float> ramp(n);
  for (int i = 0; i < n; ++i) ramp[i] = 0.5f * i;
  const std::vector<float> same = resample(m, ramp);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(same[i], ramp[i], 1e-3) << i;
}

TEST(Field2Matrix, RowsSumToOneUnderASmallWarp) {
  const int bw = 4;
  const int n = 4 * bw * bw + 2;
  // A small turn about z: every vector along the longitude direction.
  std::vector<Point> warp(n);
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Point p = Solid::point_on_sphere(i, bw);
    warp[i] = Point(-p.y, p.x, 0.0) * 0.05;
  }
  testing::internal::CaptureStdout();
  Field2Matrix m(bw, warp.data());
  m.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.unlocated, 0);
  const std::vector<float> out = resample(m, std::vector<float>(n, 2.5f));
  for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], 2.5f, 1e-4) << i;
}

TEST(SurfReconDeathTest, RefusesMeshesOfDifferentCounts) {
  const int bw = 4;
  auto sphere = closedRegular(bw);
  auto surface = spheremapTest::icosphere(1);
  std::vector<Point> metrics(sphere->numVertices(), Point(1, 0, 1));
  std::vector<float> curvatures(sphere->numVertices(), 1.0f);
  SurfRecon recon(sphere.get(), metrics.data(), curvatures.data());
  recon.bw = bw;
  // Nothing is printed before the message.
  EXPECT_EXIT_PRINTING(recon.Process(surface.get()), 1,
                       "init & spherical param have different number of verts/faces: 42 "
                       "vertices and 80 faces, the parameterisation 66 and 128\n");
}

TEST(SurfRecon, TheSphereWithItsOwnMetricHardlyMoves) {
  // The unit metric (1, 0, 1) in the sphere's frame gives every edge its own
  // squared chord to the second order; curvature target 1 is the unit
  // sphere's. On a unit sphere the curvature term outweighs the lengths, and
  // the cotangent curvature of the latitude-longitude grid swings from ring
  // to ring, so the vertices settle a little off their places: the less the
  // finer the grid.
  double previous = 1e300;
  for (int bw : {4, 8, 16}) {
    auto sphere = closedRegular(bw);
    auto surface = closedRegular(bw);
    std::vector<Point> metrics(sphere->numVertices(), Point(1, 0, 1));
    std::vector<float> curvatures(sphere->numVertices(), 1.0f);
    SurfRecon recon(sphere.get(), metrics.data(), curvatures.data());
    recon.bw = bw;
    testing::internal::CaptureStdout();
    recon.Process(surface.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("iter 0 cost, deriv norm, step = "), std::string::npos);
    EXPECT_NE(out.find("dif from orig "), std::string::npos);
    auto before = vertices(*sphere);
    auto after = vertices(*surface);
    double worst = 0.0;
    for (size_t k = 0; k < before.size(); ++k) {
      const Point b = after[k]->point;
      ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << k;
      worst = std::fmax(worst, (b - before[k]->point).norm());
    }
    EXPECT_LT(worst, 0.6 * previous) << bw;
    previous = worst;
  }
  EXPECT_LT(previous, 0.02);
}

namespace {

// A reconstruction prepared on the regular sphere of bandwidth bw (unit
// metric, curvature target 1) with the surface scaled by r0.
struct PreparedRecon {
  std::unique_ptr<Solid> sphere, surface;
  std::vector<Point> metrics;
  std::vector<float> curvatures;
  std::unique_ptr<SurfRecon> recon;
  PreparedRecon(int bw, double r0) : sphere(closedRegular(bw)), surface(closedRegular(bw)) {
    scale(*surface, r0);
    metrics.assign(sphere->numVertices(), Point(1, 0, 1));
    curvatures.assign(sphere->numVertices(), 1.0f);
    recon = std::make_unique<SurfRecon>(sphere.get(), metrics.data(), curvatures.data());
    recon->bw = bw;
  }
};

}  // namespace

TEST(SurfRecon, CostRateIsTheDerivativeOfTheCostAlongAnyMotion) {
  // Moves that change the normals too (vertices pushed sideways and
  // unevenly), checked against central differences of the cost.
  PreparedRecon r(4, 1.1);
  Solid& surface = *r.surface;
  // A bumpy start, so that every term of the cost is away from its minimum.
  for (Vertex* v : vertices(surface)) v->point = v->point * (1.0 + 0.05 * std::sin(3.0 * v->id));
  surface.reset_id2s();
  r.sphere->reset_id2s();
  surface.UpdateNormals();
  testing::internal::CaptureStdout();
  r.recon->initialize(&surface);
  testing::internal::GetCapturedStdout();
  const std::vector<Vertex*> vs = vertices(surface);
  std::vector<Point> X;
  for (Vertex* v : vs) X.push_back(v->point);
  std::vector<double> scratch(vs.size());
  auto costAt = [&](const std::vector<Point>& D, double sigma) {
    for (size_t k = 0; k < vs.size(); ++k) vs[k]->point = X[k] - D[k] * sigma;
    surface.UpdateNormals();
    return r.recon->evaluate_cost(&surface, scratch.data());
  };
  struct Motion {
    const char* name;
    Point (*of)(const Point& p, int id);
  };
  const Motion motions[] = {
      {"radial", [](const Point& p, int) { return p * 0.3; }},
      {"uneven radial", [](const Point& p, int id) { return p * std::cos(0.7 * id); }},
      {"sideways", [](const Point& p, int id) { return (p ^ Point(0.3, -0.5, 0.8)) * (id % 3); }},
  };
  for (const Motion& m : motions) {
    std::vector<Point> D;
    for (Vertex* v : vs) D.push_back(m.of(v->point, v->id));
    // The cost sums single-precision terms: steps large enough to rise
    // above their rounding, and a four-point difference.
    const double h = 1e-3;
    const double fd =
        (8 * (costAt(D, -h) - costAt(D, h)) - (costAt(D, -2 * h) - costAt(D, 2 * h))) / (12 * h);
    costAt(D, 0.0);
    const double rate = -r.recon->costRateAlong(&surface, D);
    EXPECT_NEAR(rate, fd, 1e-4 * std::fabs(fd)) << m.name;
    // The gradient is the same derivative taken in reverse.
    std::vector<Point> grad;
    r.recon->costGradient(&surface, grad);
    double dot = 0.0;
    for (size_t k = 0; k < D.size(); ++k) dot += grad[k] * D[k];
    EXPECT_NEAR(dot, rate, 1e-10 * std::fabs(rate)) << m.name;
  }
}

TEST(SurfRecon, TheLineSearchKeepsDescendingFromAnOversizedSphere) {
  // Started 30% too large, the search used to refuse every step once the
  // stand-in slope outgrew the true one, and the cost stayed where the first
  // large step left it (0.83).
  PreparedRecon r(8, 1.3);
  testing::internal::CaptureStdout();
  r.recon->Process(r.surface.get());
  const std::string out = testing::internal::GetCapturedStdout();
  double last = -1.0;
  for (size_t at = out.find("iter "); at != std::string::npos; at = out.find("iter ", at + 1)) {
    int i;
    double cost;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "iter %i cost, deriv norm, step = %lf", &i, &cost), 2);
    EXPECT_TRUE(last < 0 || cost <= last) << "iteration " << i;
    last = cost;
  }
  EXPECT_LT(last, 0.7);
  double radius = 0.0;
  for (Vertex* v : vertices(*r.surface)) radius = std::fmax(radius, v->point.norm());
  EXPECT_LT(radius, 1.27);
}

namespace {

// The mean curvature the reconstruction measures on the unit sphere itself
// (unit metric): with these targets the unit sphere leaves only the small
// length term, the chords being a little longer than their tangent images.
std::vector<float> ownCurvatures(int bw) {
  auto sphere = closedRegular(bw);
  auto unit = closedRegular(bw);
  std::vector<Point> metrics(sphere->numVertices(), Point(1, 0, 1));
  std::vector<float> zero(sphere->numVertices(), 0.0f);
  SurfRecon probe(sphere.get(), metrics.data(), zero.data());
  unit->UpdateNormals();
  testing::internal::CaptureStdout();
  probe.initialize(unit.get());
  testing::internal::GetCapturedStdout();
  std::vector<double> scratch(zero.size());
  std::vector<float> out(zero.size());
  for (Vertex* v : vertices(*unit)) {
    const Vector4 w = probe.process_vertex(unit.get(), v->id, scratch.data(), true);
    out[v->id2 - 1] = static_cast<float>((Point(w[0], w[1], w[2]) * v->normal) / 2.0);
  }
  return out;
}

// Runs Process and returns the progress lines' costs.
std::vector<double> processCosts(SurfRecon& recon, Solid& surface) {
  testing::internal::CaptureStdout();
  recon.Process(&surface);
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<double> costs;
  for (size_t at = out.find("iter "); at != std::string::npos; at = out.find("iter ", at + 1)) {
    int i;
    double cost;
    if (std::sscanf(out.c_str() + at, "iter %i cost, deriv norm, step = %lf", &i, &cost) == 2)
      costs.push_back(cost);
  }
  return costs;
}

double costOfScaledSphere(PreparedRecon& r, double radius) {
  const std::vector<Vertex*> base = vertices(*r.sphere), vs = vertices(*r.surface);
  for (size_t k = 0; k < vs.size(); ++k) vs[k]->point = base[k]->point * radius;
  r.surface->UpdateNormals();
  std::vector<double> scratch(vs.size());
  return r.recon->evaluate_cost(r.surface.get(), scratch.data());
}

}  // namespace

TEST(SurfRecon, LargerSpheresShrinkToTheUnitSphereWhoseCurvatureIsTheTarget) {
  // Started 10% and 30% too large, the run used to stop at radius 1.08 and
  // 1.25 (cost 0.10 and 0.90). The poles' spokes carry no cotangent, so the
  // poles are held by the length term alone, and the ring next to each sits
  // a few thousandths in.
  const int bw = 16;
  const std::vector<float> targets = ownCurvatures(bw);
  for (double start : {1.1, 1.3}) {
    PreparedRecon r(bw, 1.0);
    r.curvatures = targets;
    r.recon = std::make_unique<SurfRecon>(r.sphere.get(), r.metrics.data(), r.curvatures.data());
    r.recon->bw = bw;
    testing::internal::CaptureStdout();
    r.recon->initialize(r.surface.get());
    testing::internal::GetCapturedStdout();
    const double unitCost = costOfScaledSphere(r, 1.0);
    scale(*r.surface, start);
    const std::vector<double> costs = processCosts(*r.recon, *r.surface);
    ASSERT_FALSE(costs.empty());
    EXPECT_LT(costs.size(), 1000u) << start;
    double worst = 0.0;
    for (Vertex* v : vertices(*r.surface))
      worst = std::fmax(worst, std::fabs(v->point.norm() - 1.0));
    EXPECT_LT(worst, 6e-3) << start;
    std::vector<double> scratch(r.sphere->numVertices());
    EXPECT_LT(r.recon->evaluate_cost(r.surface.get(), scratch.data()), 1.5 * unitCost) << start;
  }
}

TEST(SurfRecon, TargetCurvatureOneEndsFarBelowTheBestUniformSphere) {
  // On the latitude-longitude sphere the measured curvature of a round
  // sphere swings from ring to ring, so with target 1 the minimum is a
  // rippled shape. The run used to stall at costs 0.073 (from radius 1.1)
  // and 0.62 (from 1.3), with the best round sphere at 0.119.
  const int bw = 8;
  for (double start : {1.1, 1.3}) {
    PreparedRecon r(bw, 1.0);
    r.sphere->reset_id2s();
    r.surface->reset_id2s();
    testing::internal::CaptureStdout();
    r.recon->initialize(r.surface.get());
    testing::internal::GetCapturedStdout();
    double bestRound = 1e300;
    for (double radius = 0.9; radius < 1.2; radius += 1e-3)
      bestRound = std::fmin(bestRound, costOfScaledSphere(r, radius));
    scale(*r.surface, start);
    const std::vector<double> costs = processCosts(*r.recon, *r.surface);
    ASSERT_FALSE(costs.empty());
    for (size_t i = 1; i < costs.size(); ++i) EXPECT_LE(costs[i], costs[i - 1]) << i;
    // It ends by the drop test, long before the iteration cap.
    EXPECT_LT(costs.size(), 300u) << start;
    std::vector<double> scratch(r.sphere->numVertices());
    EXPECT_LT(r.recon->evaluate_cost(r.surface.get(), scratch.data()), 0.15 * bestRound) << start;
  }
}

}  // namespace resamplingAndReconstructionTest
