// End-to-end tests of the single-map demons words on bandwidth-8 maps: a
// smooth map registered to a turned copy of itself for a few iterations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;
const int kGrid = 4 * kBw * kBw;

double smoothMap(const Point& p) { return p.x + 0.5 * p.z + 0.3 * p.x * p.y; }

// The map at every grid point, then the two poles (z = -1 first).
std::vector<float> mapOnGrid(double turn) {
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Point& p) {
    values.push_back(
        static_cast<float>(smoothMap(Point(c * p.x - s * p.y, s * p.x + c * p.y, p.z))));
  };
  for (int i = 0; i < kGrid; ++i) add(gridPoint(i, kBw));
  add(Point(0, 0, -1));
  add(Point(0, 0, 1));
  return values;
}

void writeMaps(const TempDir& dir) {
  writeFloats(dir, "tar.raw", mapOnGrid(0.0));
  writeFloats(dir, "tmp.raw", mapOnGrid(0.15));
}

std::vector<std::string> demonsArgs(const char* word, const char* iters) {
  return {word, std::to_string(kBw), "0.01", "tar.raw", "tmp.raw", "0.02", iters, "-1", "w.m",
          "f.m"};
}

// The fidelity printed by each progress line, in order.
std::vector<double> fidelities(const std::string& text) {
  std::vector<double> out;
  for (std::size_t at = text.find(" fid \t "); at != std::string::npos;
       at = text.find(" fid \t ", at + 1))
    out.push_back(std::atof(text.c_str() + at + 7));
  return out;
}

TEST(SingleMapDemons, NoIterationLeavesTheClosedSphereAndAZeroField) {
  TempDir dir;
  writeMaps(dir);
  writeSphere(dir, "grid.m", kBw, true);
  const RunResult r = gyrant(dir, demonsArgs("-Demons_VSH", "0"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("fst field norm pre-iters: 0.000000\n"), std::string::npos);
  EXPECT_EQ(r.out.find("in loop"), std::string::npos);
  const auto grid = vertexPoints(dir, "grid.m");
  const auto warped = vertexPoints(dir, "w.m");
  const auto field = vertexPoints(dir, "f.m");
  ASSERT_EQ(warped.size(), static_cast<std::size_t>(kGrid + 2));
  ASSERT_EQ(field.size(), warped.size());
  for (const auto& [id, p] : grid) expectNear(warped.at(id), p, 1e-5);
  for (const auto& [id, u] : field) expectNear(u, Point(0, 0, 0));
}

TEST(SingleMapDemons, EachVariantLowersTheFidelityOfATurnedCopy) {
  for (const char* word : {"-Demons_VSH", "-Demons_spatial"}) {
    for (bool eulerian : {false, true}) {
      SCOPED_TRACE(std::string(word) + (eulerian ? " eulerian symm" : ""));
      TempDir dir;
      writeMaps(dir);
      auto args = demonsArgs(word, "4");
      if (eulerian) {
        args.push_back("-eulerian");
        args.push_back("-symm");
      }
      const RunResult r = gyrant(dir, args);
      ASSERT_EQ(r.status, 0) << r.out;
      const auto fid = fidelities(r.out);
      ASSERT_EQ(fid.size(), 4u) << r.out;
      EXPECT_LT(fid.back(), fid.front());
      EXPECT_NE(r.out.find("in loop 0\t"), std::string::npos);
      const auto field = vertexPoints(dir, "f.m");
      ASSERT_EQ(field.size(), static_cast<std::size_t>(kGrid + 2));
      double largest = 0.0;
      for (const auto& [id, u] : field) largest = std::max(largest, std::sqrt(u * u));
      EXPECT_GT(largest, 0.0);
      EXPECT_LT(largest, 1.0);
      EXPECT_EQ(vertexPoints(dir, "w.m").size(), field.size());
    }
  }
}

TEST(SingleMapDemons, VerboseWordsWriteProgressAndArrowsToFixedFiles) {
  for (const char* word : {"-Demons_VSH_verb", "-Demons_spatial_verb"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeMaps(dir);
    const RunResult r = gyrant(dir, demonsArgs(word, "2"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("in loop"), std::string::npos);
    const std::string log = readText(dir, "vsh_test.txt");
    EXPECT_EQ(fidelities(log).size(), 2u) << log;
    EXPECT_NE(log.find("fst field norm pre-iters"), std::string::npos);
    EXPECT_TRUE(exists(dir, "output_svf.m"));
    EXPECT_TRUE(exists(dir, "f.m"));
  }
}

TEST(SingleMapDemons, APreviousWarpIsTheStartingField) {
  TempDir dir;
  writeMaps(dir);
  writeSphere(dir, "prev.m", kBw, true, [](int, Point p) { return Point(-p.y, p.x, 0.0) * 0.05; });
  auto args = demonsArgs("-Demons_spatial", "0");
  args.push_back("-prev_warp");
  args.push_back("prev.m");
  const RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto prev = vertexPoints(dir, "prev.m");
  const auto field = vertexPoints(dir, "f.m");
  for (int id = 1; id <= kGrid; ++id) expectNear(field.at(id), prev.at(id), 1e-5);
}

// -metric_cost with identical target and template surfaces (an ellipsoid over
// its own spherical map) and a constant template map, one iteration of the
// spatial word without smoothing: the written field is -stepsize times the
// force. Shifting the target map by -h, 0, +h shifts the map difference D by
// as much; the second difference of the three fields keeps only the terms of
// the force in D^2, which come from the normalisation weight w = (det T
// det M)^(1/4), the local area ratio. The force is the derivative of w D^2
// (plus the metric terms, which see no map): in the direct term the weight
// moves with the template only, so its derivative there is the template part
// of grad w, which at T = M is half of grad w; the divergence term takes twice
// the whole grad w. Together D^2 (1/2 + 2) grad w, and grad w is known in
// closed form. Without -metric_normalize no term depends on the target map.
TEST(SingleMapDemons, MetricNormalizationWeighsTheAreaRatioGradient) {
  const int sphereBw = 16;
  const double a = 1.4;       // the ellipsoid's z semi-axis
  const double step = 0.01;   // stepsize
  const double weight = 2.0;  // scalar mismatch weight
  const double h = 0.5;       // shift of the target map
  struct Run {
    std::map<int, Point> field;
    double areaScale;  // 4 pi over the surface's area: the command's rescaling of the metric
    std::string out;
  };
  auto firstUpdate = [&](double shift, bool normalize) {
    TempDir dir;
    std::vector<float> target = mapOnGrid(0.0);
    for (float& v : target) v = static_cast<float>(v + shift);
    writeFloats(dir, "tar.raw", target);
    writeFloats(dir, "tmp.raw", std::vector<float>(kGrid + 2, 0.25f));
    writeSphere(dir, "sph.m", sphereBw, true, [](int, Point p) { return p / std::sqrt(p * p); });
    writeSphere(dir, "surf.m", sphereBw, true, [&](int, Point p) {
      const Point u = p / std::sqrt(p * p);
      return Point(u.x, u.y, a * u.z);
    });
    std::vector<std::string> args = {"-Demons_spatial",
                                     std::to_string(kBw),
                                     "0",
                                     "tar.raw",
                                     "tmp.raw",
                                     std::to_string(step),
                                     "1",
                                     "-1",
                                     "w.m",
                                     "f.m",
                                     "-metric_cost",
                                     "surf.m",
                                     "surf.m",
                                     "sph.m",
                                     "sph.m",
                                     std::to_string(weight)};
    if (normalize) args.push_back("-metric_normalize");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out;
    return Run{vertexPoints(dir, "f.m"), 4 * M_PI / loadMesh(dir, "surf.m")->surfaceArea(), r.out};
  };

  const Run low = firstUpdate(-h, true), mid = firstUpdate(0.0, true), high = firstUpdate(h, true);
  for (const char* line : {"MSM2 about to declare\n", "MSM set\n", "MSM normalization set\n",
                           "metric cost: 0.000000\t"})  // identical surfaces cost nothing
    EXPECT_NE(mid.out.find(line), std::string::npos) << line;
  ASSERT_EQ(mid.field.size(), static_cast<std::size_t>(kGrid + 2));
  double largest = 0.0, worst = 0.0;
  for (int i = 0; i < kGrid; ++i) {
    const Point p = gridPoint(i, kBw);
    if (std::fabs(p.z) > 0.9) continue;  // the regular sphere's pole fans fit poorly
    // w = k^2 sqrt(a^2 (1 - z^2) + z^2) on the unit sphere, and its gradient there.
    const double w0 = std::sqrt(a * a * (1 - p.z * p.z) + p.z * p.z);
    const Point gradW = (Point(0, 0, 1) - p * p.z) * (mid.areaScale * p.z * (1 - a * a) / w0);
    const Point want = gradW * (-step * weight * 2 * h * h * 2.5);
    const Point got = high.field.at(i + 1) + low.field.at(i + 1) - mid.field.at(i + 1) * 2.0;
    largest = std::max(largest, std::sqrt(want * want));
    worst = std::max(worst, std::sqrt((got - want) * (got - want)));
  }
  EXPECT_GT(largest, 1e-3);
  // Weighing the two derivatives the other way round would be off by a fifth.
  EXPECT_LT(worst, 0.03 * largest) << "largest " << largest << " worst " << worst;

  const Run plainLow = firstUpdate(-h, false), plainHigh = firstUpdate(h, false);
  EXPECT_NE(plainLow.out.find("MSM normalization set\n"), std::string::npos);
  for (int i = 1; i <= kGrid; ++i)
    expectNear(plainHigh.field.at(i), plainLow.field.at(i), 1e-3 * largest);
}

TEST(SingleMapDemons, IdenticalSurfacesAndMapsGiveNoMetricForce) {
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
    TempDir dir;
    writeFloats(dir, "tar.raw", std::vector<float>(kGrid + 2, 0.25f));
    writeFloats(dir, "tmp.raw", std::vector<float>(kGrid + 2, 0.25f));
    writeSphere(dir, "sph.m", sphereBw, true, [&](int, Point p) { return turned(p); });
    writeSphere(dir, "surf.m", sphereBw, true, [&](int, Point p) {
      const Point u = turned(p);
      return Point(2.0 * u.x, u.y, u.z);
    });
    std::vector<std::string> args = {"-Demons_spatial",
                                     std::to_string(kBw),
                                     "0",
                                     "tar.raw",
                                     "tmp.raw",
                                     "0.5",
                                     "1",
                                     "-1",
                                     "w.m",
                                     "f.m",
                                     "-metric_cost",
                                     "surf.m",
                                     "surf.m",
                                     "sph.m",
                                     "sph.m",
                                     "1"};
    if (normalize) args.push_back("-metric_normalize");
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out;
    double largest = 0.0;
    for (const auto& [id, v] : vertexPoints(dir, "f.m")) largest = std::max(largest, v.norm());
    // What is left comes from single-precision tensor arithmetic and the
    // template sphere carried through the (zero) warp.
    EXPECT_LT(largest, 2e-3);
  }
}

TEST(SingleMapDemons, RefusesBadInputsWithoutWritingOutputs) {
  {
    TempDir dir;
    writeMaps(dir);
    writeFloats(dir, "tmp.raw", std::vector<float>(10, 1.0f));
    const RunResult r = gyrant(dir, demonsArgs("-Demons_VSH", "2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tmp.raw"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "f.m"));
  }
  {
    TempDir dir;
    writeMaps(dir);
    auto args = demonsArgs("-Demons_spatial", "2");
    args[1] = "6";
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unsupported bandwidth 6"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "w.m"));
  }
  {
    TempDir dir;
    writeMaps(dir);
    writeSphere(dir, "prev.m", 4, true);
    auto args = demonsArgs("-Demons_VSH", "1");
    args.push_back("-prev_warp");
    args.push_back("prev.m");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("warp prev.m doesn't match bandwidth 8"), std::string::npos) << r.out;
  }
}

}  // namespace
