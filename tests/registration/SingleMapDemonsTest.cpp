// The single-map demons iteration on bandwidth-8 maps: a smooth map
// registered to a turned copy of itself, and the metric-tensor term on an
// ellipsoid over its own spherical map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/SingleMapDemons.h"

namespace singleMapDemonsTest {

using namespace Tessary;
using namespace registrationTest;

namespace {

const int kMapBw = 8;
const int kGrid = 4 * kMapBw * kMapBw;
const int kN = kGrid + 2;

std::vector<float> mapOnGrid(double turn) { return turnedMapOnGrid(kMapBw, turn); }

// The fidelity or regulariser printed by each progress line, in order.
std::vector<double> printed(const std::string& text, const char* label) {
  std::vector<double> out;
  const std::string key = std::string(" ") + label + " \t ";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    out.push_back(std::atof(text.c_str() + at + key.size()));
  return out;
}

// Positions by id - 1.
std::vector<Point> positions(const Solid& s) {
  std::vector<Point> out;
  for (Vertex* v : vertices(s)) out.push_back(v->point);
  return out;
}

struct DemonsRun {
  std::string out;
  std::vector<Point> field, warped;
  // The field after the last update, written or not.
  std::vector<Point> reached;
  int arrowVertices;
};

DemonsRun registerMaps(const SingleMapDemonsSettings& settings, SingleMapDemonsInput& input) {
  testing::internal::CaptureStdout();
  SingleMapDemons demons(kMapBw);
  Solid arrows;
  demons.run(settings, input, arrows);
  DemonsRun r;
  r.out = testing::internal::GetCapturedStdout();
  r.field = positions(demons.field());
  r.warped = positions(demons.warped());
  r.reached = demons.reached();
  r.arrowVertices = arrows.numVertices();
  return r;
}

SingleMapDemonsSettings turnedCopySettings(int iters) {
  SingleMapDemonsSettings s;
  s.sigma = 0.01;
  s.stepsize = 0.02;
  s.iters = iters;
  s.toler = -1;
  return s;
}

SingleMapDemonsInput turnedCopy() {
  SingleMapDemonsInput in;
  in.target = mapOnGrid(0.0);
  in.templ = mapOnGrid(0.15);
  return in;
}

double largestNorm(const std::vector<Point>& field) {
  double largest = 0.0;
  for (const Point& u : field) largest = std::max(largest, u.norm());
  return largest;
}

void expectNear(const Point& a, const Point& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void expectSame(const Point& a, const Point& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

}  // namespace

TEST(SingleMapIteration, NoIterationLeavesTheClosedSphereAndAZeroField) {
  SingleMapDemonsInput in = turnedCopy();
  const DemonsRun r = registerMaps(turnedCopySettings(0), in);
  EXPECT_NE(r.out.find("fst field norm pre-iters: 0.000000\n"), std::string::npos);
  EXPECT_EQ(r.out.find("in loop"), std::string::npos);
  ASSERT_EQ(r.warped.size(), static_cast<std::size_t>(kN));
  ASSERT_EQ(r.field.size(), r.warped.size());
  const std::vector<Point> grid = positions(*closedRegular(kMapBw));
  for (int i = 0; i < kN; ++i) expectNear(r.warped[i], grid[i], 1e-5);
  for (const Point& u : r.field) expectNear(u, Point(0, 0, 0), 1e-12);
  EXPECT_EQ(r.arrowVertices, 0);
}

TEST(SingleMapIteration, EachVariantLowersTheFidelityOfATurnedCopy) {
  for (bool vsh : {true, false}) {
    for (bool eulerian : {false, true}) {
      SCOPED_TRACE(std::string(vsh ? "vsh" : "spatial") + (eulerian ? " eulerian symm" : ""));
      SingleMapDemonsSettings s = turnedCopySettings(4);
      s.vsh = vsh;
      s.eulerian = s.symm = eulerian;
      SingleMapDemonsInput in = turnedCopy();
      const DemonsRun r = registerMaps(s, in);
      // A line for each of the four iterations and one for where the last
      // step led.
      const auto fid = printed(r.out, "fid");
      ASSERT_EQ(fid.size(), 5u) << r.out;
      EXPECT_LT(fid.back(), fid.front());
      EXPECT_NE(r.out.find("in loop 0\t"), std::string::npos);
      ASSERT_EQ(r.field.size(), static_cast<std::size_t>(kN));
      const double largest = largestNorm(r.field);
      EXPECT_GT(largest, 0.0);
      EXPECT_LT(largest, 1.0);
      EXPECT_EQ(r.warped.size(), r.field.size());
    }
  }
}

TEST(SingleMapIteration, TheSpatialRegulariserIsReportedWithoutChangingTheField) {
  SingleMapDemonsSettings s = turnedCopySettings(3);
  s.vsh = false;
  SingleMapDemonsInput plainIn = turnedCopy(), reportedIn = turnedCopy();
  const DemonsRun plain = registerMaps(s, plainIn);
  s.spatialLap = true;
  const DemonsRun reported = registerMaps(s, reportedIn);
  EXPECT_EQ(printed(plain.out, "fid"), printed(reported.out, "fid"));
  for (int i = 0; i < kN; ++i) {
    expectSame(plain.field[i], reported.field[i]);
    expectSame(plain.warped[i], reported.warped[i]);
  }
  // The first iteration starts from the zero field; the later ones, and
  // the pass that measures where the last step led, do not.
  EXPECT_EQ(printed(plain.out, "lap"), std::vector<double>(4, 0.0));
  const auto lap = printed(reported.out, "lap");
  ASSERT_EQ(lap.size(), 4u);
  EXPECT_EQ(lap[0], 0.0);
  EXPECT_GT(lap[1], 0.0);
  EXPECT_GT(lap[2], lap[1]);
  EXPECT_GT(lap[3], lap[2]);
}

TEST(SingleMapIteration, APreviousWarpIsTheStartingField) {
  auto prev = closedRegular(kMapBw);
  for (Vertex* v : vertices(*prev)) v->point = Point(-v->point.y, v->point.x, 0.0) * 0.05;
  SingleMapDemonsSettings s = turnedCopySettings(0);
  s.vsh = false;
  SingleMapDemonsInput in = turnedCopy();
  in.prevWarp = prev.get();
  const DemonsRun r = registerMaps(s, in);
  const std::vector<Point> start = positions(*prev);
  for (int i = 0; i < kGrid; ++i) expectNear(r.field[i], start[i], 1e-12);
}

TEST(SingleMapIteration, AFieldOutgrowingTheBallRestoresThePreviousOneAndEnds) {
  // A step so long that the second update throws vectors out of the unit ball.
  SingleMapDemonsSettings s = turnedCopySettings(4);
  s.vsh = false;
  s.stepsize = 50;
  SingleMapDemonsInput in = turnedCopy();
  const DemonsRun r = registerMaps(s, in);
  EXPECT_NE(r.out.find("field mag exceeds 1 at index "), std::string::npos) << r.out;
  EXPECT_LT(printed(r.out, "fid").size(), 4u);
  const std::vector<Point> grid = positions(*closedRegular(kMapBw));
  for (int i = 0; i < kN; ++i) {
    const Point& u = r.field[i];
    ASSERT_LE(u * u, 1.0);
    // The warped sphere is the grid moved by the restored field.
    expectNear(r.warped[i], grid[i] * std::sqrt(1 - u * u) + u, 1e-12);
  }
}

TEST(SingleMapIteration, ArrowsMarkEveryMovedGridPointAtBandwidthEight) {
  SingleMapDemonsSettings s = turnedCopySettings(2);
  s.arrows = true;
  SingleMapDemonsInput in = turnedCopy();
  const DemonsRun r = registerMaps(s, in);
  // bw / 8 = 1: every grid point whose vector is longer than 1e-6, each arrow
  // a closed bandwidth-3 glyph of 38 vertices.
  int moved = 0;
  for (int i = 0; i < kGrid; ++i) moved += r.field[i].norm() > 1e-6 ? 1 : 0;
  EXPECT_GT(moved, kGrid / 2);
  EXPECT_EQ(r.arrowVertices, 38 * moved);
}

// The metric term with identical target and template surfaces (an ellipsoid
// over its own spherical map) and a constant template map, one iteration of
// the spatial variant without smoothing: the field it reaches is -stepsize
// times the force. Shifting the target map by -h, 0, +h shifts the map difference D by
// as much; the second difference of the three fields keeps only the terms of
// the force in D^2, which come from the normalisation weight w = (det T
// det M)^(1/4), the local area ratio. The force is the derivative of w D^2
// (plus the metric terms, which see no map): in the direct term the weight
// moves with the template only, so its derivative there is the template part
// of grad w, which at T = M is half of grad w; the divergence term takes twice
// the whole grad w. Together D^2 (1/2 + 2) grad w, and grad w is known in
// closed form. Without normalisation no term depends on the target map.
TEST(SingleMapIteration, MetricNormalizationWeighsTheAreaRatioGradient) {
  const int sphereBw = 16;
  const double a = 1.4;       // the ellipsoid's z semi-axis
  const double step = 0.01;   // stepsize
  const double weight = 2.0;  // scalar mismatch weight
  const double h = 0.5;       // shift of the target map
  struct MetricRun {
    std::vector<Point> field;
    double areaScale;  // 4 pi over the surface's area: the rescaling of the metric
    std::string out;
  };
  auto firstUpdate = [&](double shift, bool normalize) {
    SingleMapDemonsSettings s;
    s.vsh = false;
    s.sigma = 0;
    s.stepsize = step;
    s.iters = 1;
    s.toler = -1;
    s.wt = weight;
    s.symm = s.eulerian = s.inEul = s.outEul = s.metricCost = true;
    s.metricNormalize = normalize;
    MetricCostMeshes metric;
    for (Solid* m : {&metric.target, &metric.templ, &metric.targetSphere, &metric.templSphere}) {
      m->generate_regular_sphere(sphereBw, 0, 0);
      m->close_std_shape(sphereBw, 0, 0);
    }
    for (Solid* m : {&metric.targetSphere, &metric.templSphere})
      for (Vertex* v : vertices(*m)) v->point = v->point / v->point.norm();
    for (Solid* m : {&metric.target, &metric.templ}) {
      for (Vertex* v : vertices(*m)) {
        const Point u = v->point / v->point.norm();
        v->point = Point(u.x, u.y, a * u.z);
      }
    }
    const double areaScale = 4 * M_PI / metric.target.surfaceArea();
    SingleMapDemonsInput in;
    in.target = mapOnGrid(0.0);
    for (float& v : in.target) v = static_cast<float>(v + shift);
    in.templ.assign(kN, 0.25f);
    in.metric = &metric;
    const DemonsRun r = registerMaps(s, in);
    return MetricRun{r.reached, areaScale, r.out};
  };

  const MetricRun low = firstUpdate(-h, true), mid = firstUpdate(0.0, true),
                  high = firstUpdate(h, true);
  for (const char* line : {"MSM2 about to declare\n", "MSM set\n", "MSM normalization set\n",
                           "metric cost: 0.000000\t"})  // identical surfaces cost nothing
    EXPECT_NE(mid.out.find(line), std::string::npos) << line;
  ASSERT_EQ(mid.field.size(), static_cast<std::size_t>(kN));
  double largest = 0.0, worst = 0.0;
  for (int i = 0; i < kGrid; ++i) {
    const Point p = Solid::point_on_sphere(i, kMapBw);
    if (std::fabs(p.z) > 0.9) continue;  // the regular sphere's pole fans fit poorly
    // w = k^2 sqrt(a^2 (1 - z^2) + z^2) on the unit sphere, and its gradient there.
    const double w0 = std::sqrt(a * a * (1 - p.z * p.z) + p.z * p.z);
    const Point gradW = (Point(0, 0, 1) - p * p.z) * (mid.areaScale * p.z * (1 - a * a) / w0);
    const Point want = gradW * (-step * weight * 2 * h * h * 2.5);
    const Point got = high.field[i] + low.field[i] - mid.field[i] * 2.0;
    largest = std::max(largest, want.norm());
    worst = std::max(worst, (got - want).norm());
  }
  EXPECT_GT(largest, 1e-3);
  // Weighing the two derivatives the other way round would be off by a fifth.
  EXPECT_LT(worst, 0.03 * largest) << "largest " << largest << " worst " << worst;

  const MetricRun plainLow = firstUpdate(-h, false), plainHigh = firstUpdate(h, false);
  EXPECT_NE(plainLow.out.find("MSM normalization set\n"), std::string::npos);
  for (int i = 0; i < kGrid; ++i) expectNear(plainHigh.field[i], plainLow.field[i], 1e-3 * largest);
}

TEST(SingleMapIteration, IdenticalSurfacesAndMapsGiveNoMetricForce) {
  // An ellipsoid against itself over its own spherical map, and equal maps:
  // neither the map nor the metric mismatch has anything to pull, with or
  // without the normalisation, so the field of the first update is zero.
  // The sphere is turned a little so that no grid direction falls on one of
  // its edges or vertices, where target and template could each take
  // another of the faces that meet there and fit another patch.
  const int sphereBw = 16;
  const auto turned = [](Point p) {
    const Point u = p / std::sqrt(p * p);
    const double a = 0.1, b = 0.05;
    const Point z(std::cos(a) * u.x - std::sin(a) * u.y, std::sin(a) * u.x + std::cos(a) * u.y,
                  u.z);
    return Point(z.x, std::cos(b) * z.y - std::sin(b) * z.z, std::sin(b) * z.y + std::cos(b) * z.z);
  };
  for (bool normalize : {false, true}) {
    SCOPED_TRACE(normalize);
    SingleMapDemonsSettings s;
    s.vsh = false;
    s.sigma = 0;
    s.stepsize = 0.5;
    s.iters = 1;
    s.toler = -1;
    s.wt = 1;
    s.symm = s.eulerian = s.inEul = s.outEul = s.metricCost = true;
    s.metricNormalize = normalize;
    MetricCostMeshes metric;
    for (Solid* m : {&metric.target, &metric.templ, &metric.targetSphere, &metric.templSphere}) {
      m->generate_regular_sphere(sphereBw, 0, 0);
      m->close_std_shape(sphereBw, 0, 0);
    }
    for (Solid* m : {&metric.targetSphere, &metric.templSphere})
      for (Vertex* v : vertices(*m)) v->point = turned(v->point);
    for (Solid* m : {&metric.target, &metric.templ}) {
      for (Vertex* v : vertices(*m)) {
        const Point u = turned(v->point);
        v->point = Point(2.0 * u.x, u.y, u.z);
      }
    }
    SingleMapDemonsInput in;
    in.target.assign(kN, 0.25f);
    in.templ.assign(kN, 0.25f);
    in.metric = &metric;
    const DemonsRun r = registerMaps(s, in);
    // What is left comes from single-precision tensor arithmetic and the
    // template sphere carried through the (zero) warp.
    EXPECT_LT(largestNorm(r.reached), 2e-3);
  }
}

}  // namespace singleMapDemonsTest
