// End-to-end tests of the sphere warp application and metric averaging
// commands on the regular sphere of bandwidth 4, where each moved vertex is
// known in closed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace sphereWarpCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 4;

// A tangent turn about z, small enough for the arcsin convention.
Point turn(const Point& p) { return Point(-p.y, p.x, 0.0) * 0.1; }

Point moved(const Point& p, const Point& v, double s) { return p * std::sqrt(1.0 - v * v) + v * s; }

TEST(ApplySphereWarpArcsin, MovesEachVertexByTheFieldOfItsRankEitherWay) {
  for (const auto& [word, s] : {std::pair<const char*, double>{"-apply_sphere_warp_arcsin", 1.0},
                                {"-apply_sphere_warp_arcsin3", -1.0}}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeSphere(dir, "s.m", kBw, true);
    writeSphere(dir, "f.m", kBw, true, [](int, Point p) { return turn(p); });
    const auto sphere = vertexPoints(dir, "s.m");
    const RunResult r = gyrant(dir, {word, "s.m", "f.m", "o.m"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto out = vertexPoints(dir, "o.m");
    ASSERT_EQ(out.size(), sphere.size());
    for (const auto& [id, p] : sphere) expectNear(out.at(id), moved(p, turn(p), s), 1e-5);
  }
}

TEST(ApplySphereWarpArcsin, RefusesAFieldWithOtherVertices) {
  TempDir dir;
  writeSphere(dir, "s.m", kBw, true);
  writeSphere(dir, "f.m", kBw, false);
  const RunResult r = gyrant(dir, {"-apply_sphere_warp_arcsin", "s.m", "f.m", "o.m"});
  EXPECT_EQ(r.status, 1);
  // Both files and both counts (66 with the poles, 64 without), on a line of its own.
  EXPECT_NE(r.err.find("argument 1 (input sphere) 's.m' has 66 vertices and argument 2 (field "
                       "with the sphere's vertices) 'f.m' 64: meshes compared vertex by vertex "
                       "must share their vertex ids and faces\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(exists(dir, "o.m"));
}

TEST(ApplySphereWarpArcsin2, AConstantFieldMovesEveryVertexAlikeWithOrWithoutPoleVertices) {
  const Point c(0.05, -0.02, 0.1);
  for (bool closedField : {true, false})
    for (const auto& [word, s] : {std::pair<const char*, double>{"-apply_sphere_warp_arcsin2", 1.0},
                                  {"-apply_sphere_warp_arcsin4", -1.0}}) {
      SCOPED_TRACE(std::string(word) + (closedField ? " closed field" : " field without poles"));
      TempDir dir;
      writeSphere(dir, "s.m", kBw, true);
      writeSphere(dir, "f.m", kBw, closedField, [&](int, Point) { return c; });
      const auto sphere = vertexPoints(dir, "s.m");
      const RunResult r = gyrant(dir, {word, "4", "s.m", "f.m", "o.m"});
      ASSERT_EQ(r.status, 0) << r.out;
      const auto out = vertexPoints(dir, "o.m");
      ASSERT_EQ(out.size(), sphere.size());
      for (const auto& [id, p] : sphere) expectNear(out.at(id), moved(p, c, s), 1e-5);
    }
}

TEST(ApplySphereWarpArcsin2, RefusesAFieldLargerThanTheGrid) {
  TempDir dir;
  writeSphere(dir, "s.m", kBw, true);
  writeSphere(dir, "f.m", kBw, true);
  const RunResult r = gyrant(dir, {"-apply_sphere_warp_arcsin2", "2", "s.m", "f.m", "o.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("f.m"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir, "o.m"));
}

TEST(AverageMetric, MeanOfProportionalTensorsIsTheirGeometricMean) {
  // T and kT give sqrt(k) T, however anisotropic T is.
  TempDir dir;
  writeFloats(dir, "a.raw", {1, 0, 1, 2, 0.5, 3, 1, 0.9, 1, 1, 0.9, 1, 1, -0.99, 1});
  writeFloats(dir, "b.raw", {4, 0, 4, 2, 0.5, 3, 4, 3.6, 4, 16, 14.4, 16, 9, -8.91, 9});
  const RunResult r = gyrant(dir, {"-average_metric", "a.raw", "b.raw", "m.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("N = 2\n"), std::string::npos);
  EXPECT_NE(r.out.find("done reading\n"), std::string::npos);
  EXPECT_NE(r.out.find("thru means\n"), std::string::npos);
  const std::vector<float> m = readFloats(dir, "m.raw");
  const std::vector<float> want = {2, 0, 2, 2, 0.5, 3, 2, 1.8, 2, 4, 3.6, 4, 3, -2.97, 3};
  ASSERT_EQ(m.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(m[i], want[i], 1e-5 * std::fabs(want[i - i % 3])) << i;
}

TEST(AverageMetric, RefusesMissingUnevenAndUnequalInputs) {
  struct Case {
    std::vector<float> a, b;
    bool writeB;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{1, 0, 1}, {}, false, "file b.raw: No such file or directory\n"},
      {{1, 0, 1, 1},
       {1, 0, 1, 1},
       true,
       "metrics must be stored as triplets: a.raw holds 4 values, not a multiple of 3\n"},
      {{1, 0, 1},
       {1, 0, 1, 1, 0, 1},
       true,
       "array b.raw has different length than first input: 6 values, a.raw 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    writeFloats(dir, "a.raw", c.a);
    if (c.writeB) writeFloats(dir, "b.raw", c.b);
    const RunResult r = gyrant(dir, {"-average_metric", "a.raw", "b.raw", "m.raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "m.raw"));
  }
}

TEST(StoreMetricDistortion, AScaledCopyChangesLengthsByItsLogAndNoAngle) {
  TempDir dir;
  writeSphere(dir, "a.m", kBw, true);
  writeSphere(dir, "b.m", kBw, true, [](int, Point p) { return p * 2.0; });
  const auto mesh = loadMesh(dir, "a.m");
  const RunResult r =
      gyrant(dir, {"-store_metric_distortion", "a.m", "b.m", "c.raw", "e.raw", "va.raw", "vd.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto corners = readFloats(dir, "c.raw");
  const auto edges = readFloats(dir, "e.raw");
  const auto angles = readFloats(dir, "va.raw");
  const auto lengths = readFloats(dir, "vd.raw");
  ASSERT_EQ(corners.size(), 3u * static_cast<std::size_t>(mesh->numFaces()));
  ASSERT_EQ(edges.size(), static_cast<std::size_t>(mesh->numEdges()));
  ASSERT_EQ(angles.size(), static_cast<std::size_t>(mesh->numVertices()));
  ASSERT_EQ(lengths.size(), angles.size());
  for (float c : corners) EXPECT_NEAR(c, 0.0, 1e-5);
  for (float e : edges) EXPECT_NEAR(e, std::log(0.5), 1e-5);
  for (float a : angles) EXPECT_NEAR(a, 0.0, 1e-5);
  for (float l : lengths) EXPECT_NEAR(l, std::log(2.0), 1e-5);
}

TEST(StoreMetricDistortion, RefusesASecondMeshWithoutTheFirstOnesVertices) {
  TempDir dir;
  writeSphere(dir, "a.m", kBw, true);
  writeSphere(dir, "b.m", 2, true);
  const RunResult r =
      gyrant(dir, {"-store_metric_distortion", "a.m", "b.m", "c.raw", "e.raw", "va.raw", "vd.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("b.m"), std::string::npos) << r.out;
}

// The five numbers of a comparison line.
std::vector<double> comparison(const TempDir& dir) {
  std::vector<double> v(5, -1.0);
  EXPECT_EQ(std::sscanf(readText(dir, "c.txt").c_str(), "%lf\t%lf\t%lf\t%lf\t%lf\n", &v[0], &v[1],
                        &v[2], &v[3], &v[4]),
            5);
  return v;
}

TEST(CompareSphereWarps, AFieldAgainstItselfAndAgainstAZeroTarget) {
  TempDir dir;
  writeSphere(dir, "f.m", kBw, true, [](int, Point p) { return turn(p); });
  writeSphere(dir, "z.m", kBw, true, [](int, Point) { return Point(0, 0, 0); });
  // S_tw = sum of cell areas times |t|^2 over the grid vertices.
  double Stw = 0.0;
  const double cell = 0.5 * (M_PI / kBw) * (M_PI / kBw);
  for (const auto& [id, t] : vertexPoints(dir, "f.m"))
    if (id <= 4 * kBw * kBw)
      Stw += cell * std::sin(Tessary::Solid::point_on_sphere(id - 1, kBw).theta()) * (t * t);
  {
    const RunResult r = gyrant(dir, {"-compare_sphere_warps", "4", "f.m", "f.m", "c.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto v = comparison(dir);
    EXPECT_NEAR(v[0], 0.0, 1e-6);
    EXPECT_NEAR(v[1], 0.0, 1e-6);
    EXPECT_NEAR(v[2], Stw, 1e-5);
    EXPECT_NEAR(v[3], 1.0, 1e-6);
    EXPECT_NEAR(v[4], 0.0, 1e-6);
  }
  {
    // A zero target: the relative terms are 0, not NaN.
    const RunResult r = gyrant(dir, {"-compare_sphere_warps", "4", "z.m", "f.m", "c.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto v = comparison(dir);
    EXPECT_NEAR(v[0], std::sqrt(Stw) / (4 * M_PI), 1e-5);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(v[4], 0.0);
  }
}

// A field with its two pole vertices (as the demons and -close_spherical_shape
// write it) and one without (an open grid) compare over
// the grid they share, in either order: the poles weigh nothing, so the
// form of either field does not change the line.
TEST(CompareSphereWarps, FieldsWithAndWithoutPolesCompareAlikeInEitherOrder) {
  TempDir dir;
  const auto other = [](int, Point p) { return Point(0.02, -0.01, 0.03) - p * (0.03 * p.z); };
  for (bool closed : {true, false}) {
    writeSphere(dir, closed ? "fc.m" : "fo.m", kBw, closed, [](int, Point p) { return turn(p); });
    writeSphere(dir, closed ? "gc.m" : "go.m", kBw, closed, other);
  }
  const auto line = [&](const char* target, const char* field) {
    const RunResult r = gyrant(dir, {"-compare_sphere_warps", "4", target, field, "c.txt"});
    EXPECT_EQ(r.status, 0) << target << " " << field << ": " << r.out;
    return readText(dir, "c.txt");
  };
  const std::string fg = line("fo.m", "go.m");
  const std::string gf = line("go.m", "fo.m");
  EXPECT_NE(fg, gf);
  for (const char* f : {"fc.m", "fo.m"})
    for (const char* g : {"gc.m", "go.m"}) {
      SCOPED_TRACE(std::string(f) + " " + g);
      EXPECT_EQ(line(f, g), fg);
      EXPECT_EQ(line(g, f), gf);
    }
}

// Fields scaled by 0.001 give the same line scaled (the first two measures
// as the fields, the third as their square, the last two not at all) to six
// significant digits, though the fields differ by thousandths of that.
TEST(CompareSphereWarps, SmallMeasuresKeepTheirDigits) {
  std::vector<double> reference;
  for (double scale : {1.0, 0.001}) {
    SCOPED_TRACE(scale);
    TempDir dir;
    writeSphere(dir, "t.m", kBw, true, [&](int, Point p) { return turn(p) * scale; });
    writeSphere(dir, "w.m", kBw, true, [&](int, Point p) {
      return (turn(p) + Point(0.0123, -0.0045, 0.0067) - p * (0.0089 * p.z)) * scale;
    });
    const RunResult r = gyrant(dir, {"-compare_sphere_warps", "4", "t.m", "w.m", "c.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<double> v = comparison(dir);
    const int power[5] = {1, 1, 2, 0, 0};
    for (int k = 0; k < 5; ++k) v[k] /= std::pow(scale, power[k]);
    if (reference.empty()) {
      reference = v;
      continue;
    }
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(v[k], reference[k], 1e-5 * std::fabs(reference[k]))
          << k << " " << readText(dir, "c.txt");
  }
}

TEST(CompareSphereWarps, RefusesFieldsOfAnotherBandwidth) {
  TempDir dir;
  writeSphere(dir, "f.m", kBw, true);
  writeSphere(dir, "g.m", 2, true);
  RunResult r = gyrant(dir, {"-compare_sphere_warps", "4", "g.m", "f.m", "c.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("target warp doesn't match bandwidth: g.m has 18 vertices"),
            std::string::npos)
      << r.err;
  r = gyrant(dir, {"-compare_sphere_warps", "4", "f.m", "g.m", "c.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("new warp doesn't match bandwidth: g.m has 18 vertices"), std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir, "c.txt"));
}

TEST(TestResamplingMatrix, AZeroWarpResamplesByTheIdentity) {
  const int n = 4 * kBw * kBw + 2;
  std::vector<float> ramp(n);
  for (int i = 0; i < n; ++i)
    ramp[i] = static_cast<float>(Tessary::Solid::point_on_sphere(i % (n - 2), kBw).z + 0.01 * i);
  for (bool closedField : {true, false}) {
    SCOPED_TRACE(closedField ? "closed field" : "field without poles");
    TempDir dir;
    writeSphere(dir, "f.m", kBw, closedField, [](int, Point) { return Point(0, 0, 0); });
    writeFloats(dir, "c.raw", std::vector<float>(n, 3.0f));
    writeFloats(dir, "r.raw", ramp);
    RunResult r = gyrant(dir, {"-test_resampling_matrix", "4", "f.m", "c.raw", "o.raw"});
    ASSERT_EQ(r.status, 0) << r.out;
    for (float v : readFloats(dir, "o.raw")) EXPECT_NEAR(v, 3.0f, 1e-5);
    r = gyrant(dir, {"-test_resampling_matrix", "4", "f.m", "r.raw", "o.raw"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto out = readFloats(dir, "o.raw");
    ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n - 2; ++i) EXPECT_NEAR(out[i], ramp[i], 1e-5) << i;
  }
}

TEST(TestResamplingMatrix, RefusesAFieldOfAnotherBandwidthAndAShortArray) {
  TempDir dir;
  writeSphere(dir, "f.m", kBw, true);
  writeFloats(dir, "short.raw", std::vector<float>(10, 1.0f));
  RunResult r = gyrant(dir, {"-test_resampling_matrix", "2", "f.m", "short.raw", "o.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("f.m"), std::string::npos) << r.err;
  r = gyrant(dir, {"-test_resampling_matrix", "4", "f.m", "short.raw", "o.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.raw"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "o.raw"));
}

TEST(SampleMetricTensors, TheUnitSphereHasTheIdentityFormAndScalingByKMultipliesItByKSquared) {
  TempDir dir;
  writeSphere(dir, "s.m", 8, true);
  writeSphere(dir, "big.m", 8, true, [](int, Point p) { return p * 3.0; });
  RunResult r = gyrant(dir, {"-sample_metric_tensors", "4", "s.m", "s.m", "unit.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = gyrant(dir, {"-sample_metric_tensors", "4", "big.m", "s.m", "big.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto unit = readFloats(dir, "unit.raw");
  const auto big = readFloats(dir, "big.raw");
  ASSERT_EQ(unit.size(), 3u * (4 * 4 * 4 + 2));
  ASSERT_EQ(big.size(), unit.size());
  for (std::size_t k = 0; k < unit.size(); k += 3) {
    EXPECT_NEAR(unit[k], 1.0, 0.05) << k / 3;
    EXPECT_NEAR(unit[k + 1], 0.0, 0.05) << k / 3;
    EXPECT_NEAR(unit[k + 2], 1.0, 0.05) << k / 3;
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(big[k + c], 9.0 * unit[k + c], 1e-4);
  }
}

TEST(MetricChecks, ComputeAndWriteNothing) {
  TempDir dir;
  writeSphere(dir, "s.m", kBw, true);
  writeSphere(dir, "big.m", kBw, true, [](int, Point p) { return p * 2.0; });
  writeSphere(dir, "q.m", 2, true);
  const std::vector<std::string> before = entries(dir);
  RunResult r = gyrant(dir, {"-testFundForm", "big.m", "s.m", "q.m"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = gyrant(dir, {"-testMetricMismatch", "4", "big.m", "s.m", "s.m", "s.m"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(entries(dir), before);
  // Neither word checks its count: a missing argument ends the run.
  r = gyrant(dir, {"-testFundForm", "big.m", "s.m"});
  EXPECT_EQ(r.status, 1);
  r = gyrant(dir, {"-testMetricMismatch", "4", "big.m", "s.m", "s.m"});
  EXPECT_EQ(r.status, 1);
}

TEST(SurfRecon, ReshapesTheInitialSurfaceAndRefusesACountMismatch) {
  const int n = 4 * kBw * kBw + 2;
  TempDir dir;
  writeSphere(dir, "s.m", kBw, true);
  writeSphere(dir, "small.m", 2, true);
  ASSERT_EQ(gyrant(dir, {"-sample_metric_tensors", "4", "s.m", "s.m", "metric.raw"}).status, 0);
  writeFloats(dir, "curv.raw", std::vector<float>(n, 1.0f));
  RunResult r = gyrant(dir, {"-surf_recon", "4", "s.m", "metric.raw", "curv.raw", "o.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("file metric.raw, first entry "), std::string::npos) << r.out;
  const auto out = vertexPoints(dir, "o.m");
  EXPECT_EQ(out.size(), static_cast<std::size_t>(n));
  for (const auto& [id, p] : out) EXPECT_TRUE(std::isfinite(p.norm())) << id;

  r = gyrant(dir, {"-surf_recon", "4", "small.m", "metric.raw", "curv.raw", "o2.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gyrant -surf_recon: init & spherical param have different number of "
                       "verts/faces: small.m has 18 vertices and 32 faces, the closed regular "
                       "sphere of bandwidth 4 66 and 128\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir, "o2.m"));

  writeFloats(dir, "short.raw", std::vector<float>(5, 1.0f));
  r = gyrant(dir, {"-surf_recon", "4", "s.m", "short.raw", "curv.raw", "o3.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.raw"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "o3.m"));
}

TEST(SurfRecon, TheMetricOfAnEllipsoidTurnsTheSphereIntoIt) {
  // The ellipsoid 14 x 10 x 8 as the map u -> A u of the unit sphere: its
  // metric in the frame of each sample (e1 towards growing longitude, e2 =
  // u x e1; (1, 0, 0) and (0, 1, 0) at the poles) is (|A e1|^2, A e1 . A e2,
  // |A e2|^2), its mean curvature the ellipsoid's. From the sphere of radius
  // 10 the output must be the ellipsoid up to a rigid motion: every distance
  // between two grid vertices as on the ellipsoid, within the grid's
  // accuracy (edges are about 4 long). Moving along the normals only, the
  // sphere bulged instead (distances off by up to 11, the area 23% large).
  const int bw = 8;
  const int ring = 4 * bw * bw;
  const Point axes(14, 10, 8);
  auto A = [&](Point u) { return Point(axes.x * u.x, axes.y * u.y, axes.z * u.z); };
  std::vector<float> metric, curvature;
  auto add = [&](Point u, Point e1, Point e2) {
    const Point a = A(e1), b = A(e2), x = A(u);
    metric.insert(metric.end(), {static_cast<float>(a * a), static_cast<float>(a * b),
                                 static_cast<float>(b * b)});
    const double a2 = axes.x * axes.x, b2 = axes.y * axes.y, c2 = axes.z * axes.z;
    const double q = x.x * x.x / (a2 * a2) + x.y * x.y / (b2 * b2) + x.z * x.z / (c2 * c2);
    curvature.push_back(
        static_cast<float>((a2 + b2 + c2 - x * x) / (2 * a2 * b2 * c2 * q * std::sqrt(q))));
  };
  for (int i = 0; i < ring; ++i) {
    const Point u = gridPoint(i, bw);
    const double phi = std::atan2(u.y, u.x);
    const Point e1(-std::sin(phi), std::cos(phi), 0);
    add(u, e1, u ^ e1);
  }
  add(Point(0, 0, -1), Point(1, 0, 0), Point(0, 1, 0));
  add(Point(0, 0, 1), Point(1, 0, 0), Point(0, 1, 0));
  TempDir dir;
  writeSphere(dir, "s.m", bw, true, [](int, Point p) { return p * (10.0 / p.norm()); });
  writeFloats(dir, "metric.raw", metric);
  writeFloats(dir, "curv.raw", curvature);
  const RunResult r = gyrant(dir, {"-surf_recon", "8", "s.m", "metric.raw", "curv.raw", "o.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto out = vertexPoints(dir, "o.m");
  std::vector<Point> got(ring), want(ring);
  for (int i = 0; i < ring; ++i) {
    got[i] = out.at(i + 1);
    want[i] = A(gridPoint(i, bw));
  }
  double worst = 0;
  std::vector<double> errors;
  for (int i = 0; i < ring; ++i)
    for (int j = i + 1; j < ring; ++j) {
      const double e = std::fabs((got[i] - got[j]).norm() - (want[i] - want[j]).norm());
      worst = std::max(worst, e);
      errors.push_back(e);
    }
  std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
  EXPECT_LT(worst, 1.0);
  EXPECT_LT(errors[errors.size() / 2], 0.2);
}

namespace {

// An ellipsoid with the given semi-axes through a map of the unit sphere
// onto itself (the identity, or a twist about z growing with z and a slide
// of every latitude towards the z = -1 pole, which -surf_recon must undo by
// sliding the vertices along the surface): its mesh on the closed regular
// sphere of bandwidth bw, the spherical map, the metric -sample_metric_tensors
// measures through it and the closed-form mean curvature at each sample.
struct MappedEllipsoid {
  Point axes;
  bool twisted;
  Point map(Point u) const {
    u = u / u.norm();
    if (twisted) {
      double theta = std::acos(std::max(-1.0, std::min(1.0, u.z)));
      double phi = std::atan2(u.y, u.x);
      theta += 0.25 * std::sin(theta);
      phi += 0.8 * u.z;
      u = Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
    return Point(axes.x * u.x, axes.y * u.y, axes.z * u.z);
  }
  float meanCurvature(Point x) const {
    const double a2 = axes.x * axes.x, b2 = axes.y * axes.y, c2 = axes.z * axes.z;
    const double q = x.x * x.x / (a2 * a2) + x.y * x.y / (b2 * b2) + x.z * x.z / (c2 * c2);
    return static_cast<float>((a2 + b2 + c2 - x * x) / (2 * a2 * b2 * c2 * q * std::sqrt(q)));
  }
  // The ring's points (poles last) where the samples lie on the ellipsoid.
  std::vector<Point> write(const TempDir& dir, int bw) const {
    const int ring = 4 * bw * bw;
    auto unit = [](int, Point p) { return p / p.norm(); };
    writeSphere(dir, "map.m", bw, true, unit);
    writeSphere(dir, "ell.m", bw, true, [&](int, Point p) { return map(p); });
    EXPECT_EQ(
        gyrant(dir, {"-sample_metric_tensors", std::to_string(bw), "ell.m", "map.m", "metric.raw"})
            .status,
        0);
    std::vector<Point> at;
    for (int i = 0; i < ring; ++i) at.push_back(map(gridPoint(i, bw)));
    at.push_back(map(Point(0, 0, -1)));
    at.push_back(map(Point(0, 0, 1)));
    std::vector<float> curvature;
    for (const Point& x : at) curvature.push_back(meanCurvature(x));
    writeFloats(dir, "curv.raw", curvature);
    return at;
  }
};

struct ShapeError {
  double median, worst, edge;
};

// How far the grid vertices of `name` lie from `want` up to a rigid motion:
// the differences of all their distances, two by two, and the mean length
// of the grid's edges along rings and meridians on the wanted surface.
ShapeError shapeError(const TempDir& dir, const std::string& name, const std::vector<Point>& want,
                      int bw) {
  const int ring = 4 * bw * bw, row = 2 * bw;
  const auto out = vertexPoints(dir, name);
  std::vector<Point> got;
  for (int i = 0; i < ring; ++i) got.push_back(out.at(i + 1));
  std::vector<double> errors;
  double worst = 0.0;
  for (int i = 0; i < ring; ++i)
    for (int j = i + 1; j < ring; ++j) {
      const double e = std::fabs((got[i] - got[j]).norm() - (want[i] - want[j]).norm());
      worst = std::max(worst, e);
      errors.push_back(e);
    }
  std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
  double edge = 0.0;
  int edges = 0;
  for (int i = 0; i < ring; ++i) {
    edge += (want[i] - want[i / row * row + (i + 1) % row]).norm();
    ++edges;
    if (i + row < ring) {
      edge += (want[i] - want[i + row]).norm();
      ++edges;
    }
  }
  return {errors[errors.size() / 2], worst, edge / edges};
}

}  // namespace

namespace {

struct ReconCase {
  int bw;
  Point axes;
  double start;  // radius of the start sphere
};

// Runs -surf_recon on the ellipsoid's metric from the start sphere and
// checks the output against the ellipsoid up to a rigid motion, within the
// grid's accuracy: its chords lie about edge^2 / (8 radius) inside the
// surface, a few hundredths of an edge here.
void expectEllipsoidBack(const ReconCase& c) {
  SCOPED_TRACE("bw " + std::to_string(c.bw) + ", " + std::to_string(c.axes.x) + " x " +
               std::to_string(c.axes.y) + " x " + std::to_string(c.axes.z) + " from radius " +
               std::to_string(c.start));
  TempDir dir;
  const std::vector<Point> want = MappedEllipsoid{c.axes, false}.write(dir, c.bw);
  writeSphere(dir, "s.m", c.bw, true, [&](int, Point p) { return p * (c.start / p.norm()); });
  const RunResult r =
      gyrant(dir, {"-surf_recon", std::to_string(c.bw), "s.m", "metric.raw", "curv.raw", "o.m"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const ShapeError e = shapeError(dir, "o.m", want, c.bw);
  EXPECT_LT(e.median, 0.06 * e.edge);
  EXPECT_LT(e.worst, 0.4 * e.edge);
}

}  // namespace

TEST(SurfRecon, AnEllipsoidComesBackFromAnySphere) {
  // From a sphere of radius 6 the run used to end 2.6 mm off (median; the
  // area element down to 0.016); only the radius-10 start came back.
  for (const ReconCase& c : {ReconCase{8, {14, 10, 8}, 10}, ReconCase{16, {14, 10, 8}, 6},
                             ReconCase{16, {10, 30, 10}, 100}})
    expectEllipsoidBack(c);
}

TEST(SurfRecon, EllipsoidsUpToThreeToOneComeBack) {
  // Along the poles' axis too. The run used to end 3.3 mm off for 20 x 8 x 8
  // and 9 mm for 90 x 30 x 30 (bulging where it should slide).
  for (const ReconCase& c : {ReconCase{16, {20, 8, 8}, 10}, ReconCase{16, {90, 30, 30}, 30},
                             ReconCase{16, {10, 10, 30}, 3}})
    expectEllipsoidBack(c);
}

TEST(SurfRecon, ATwistedMapOfAnEllipsoidComesBackNearerOnAFinerGrid) {
  // The samples lie on the ellipsoid through a twisted map of the sphere,
  // so that no linear image of the sphere has its metric: the vertices must
  // slide along the surface to their places.
  const MappedEllipsoid shape{{14, 10, 8}, true};
  double previous = 0.0;
  for (int bw : {8, 16}) {
    SCOPED_TRACE(bw);
    TempDir dir;
    const std::vector<Point> want = shape.write(dir, bw);
    writeSphere(dir, "s.m", bw, true, [](int, Point p) { return p * (10.0 / p.norm()); });
    const RunResult r =
        gyrant(dir, {"-surf_recon", std::to_string(bw), "s.m", "metric.raw", "curv.raw", "o.m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const ShapeError e = shapeError(dir, "o.m", want, bw);
    EXPECT_LT(e.median, 0.08 * e.edge);
    EXPECT_LT(e.worst, 0.6 * e.edge);
    if (previous > 0.0) {
      EXPECT_LT(e.median, 0.5 * previous);
    }
    previous = e.median;
  }
}

TEST(SurfRecon, AMetricNoSurfaceHasIsToldOnStandardError) {
  // The ellipsoid's metric stretched threefold along the rings on one
  // hemisphere only: the two halves cannot meet.
  const int bw = 8;
  TempDir dir;
  MappedEllipsoid{{14, 10, 8}, false}.write(dir, bw);
  std::vector<float> metric = readFloats(dir, "metric.raw");
  for (int i = 0; i < 4 * bw * bw; ++i)
    if (gridPoint(i, bw).z > 0) metric[3 * static_cast<std::size_t>(i)] *= 3.0f;
  writeFloats(dir, "torn.raw", metric);
  writeSphere(dir, "s.m", bw, true, [](int, Point p) { return p * (10.0 / p.norm()); });
  const RunResult r = gyrant(dir, {"-surf_recon", "8", "s.m", "torn.raw", "curv.raw", "o.m"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("gyrant -surf_recon: the surface meets the metric of torn.raw only to "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("of its squared edge lengths (root mean square): the descent found no "
                       "surface with this metric and these curvatures\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(exists(dir, "o.m"));
}

TEST(RandomSphereWarp, AnUnsupportedBandwidthIsRefusedAndASupportedOneKeepsTheSphere) {
  {
    // The transform starts at bandwidth 4: refused before the sphere is read.
    TempDir dir;
    writeSphere(dir, "s.m", kBw, true);
    const RunResult r =
        gyrant(dir, {"-random_sphere_warp", "2", "s.m", "0.01", "1.0", "o.m", "f.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "gyrant -random_sphere_warp: argument 1 (bw) '2' must be a power of two from 4 to "
              "1024, a bandwidth of the spherical-harmonic transform\n");
    EXPECT_FALSE(exists(dir, "o.m"));
  }
  {
    TempDir dir;
    writeSphere(dir, "s.m", kBw, true);
    const RunResult r = gyrant(dir, {"-random_sphere_warp", "8", "s.m", "0.001", "0.2", "o.m"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(exists(dir, "f.m"));
    const auto in = vertexPoints(dir, "s.m");
    const auto out = vertexPoints(dir, "o.m");
    ASSERT_EQ(out.size(), in.size());
    double moved = 0.0;
    for (const auto& [id, p] : out) {
      // Near the poles the interpolated vectors are only nearly tangent.
      EXPECT_NEAR(p.norm(), 1.0, 0.05) << id;
      moved = std::max(moved, (p - in.at(id)).norm());
    }
    EXPECT_GT(moved, 1e-4);
  }
}

// The field is written on the sphere it was given, each vertex holding the
// vector that moved it: applied to that sphere it gives the warped sphere
// again, whatever grid the sphere has (closed 258 vertices, open 256, or
// another bandwidth's).
TEST(RandomSphereWarp, TheFieldLiesOnTheGivenSphereAndAppliesToIt) {
  struct Case {
    int bw;
    bool closed;
  };
  for (const Case& c : {Case{8, true}, Case{8, false}, Case{4, true}}) {
    SCOPED_TRACE(std::to_string(c.bw) + (c.closed ? " closed" : " open"));
    TempDir dir;
    writeSphere(dir, "rs.m", c.bw, c.closed);
    const RunResult r =
        gyrant(dir, {"-random_sphere_warp", "8", "rs.m", "0.3", "0.1", "rw.m", "rwf.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto sphere = vertexPoints(dir, "rs.m");
    const auto warped = vertexPoints(dir, "rw.m");
    const auto field = vertexPoints(dir, "rwf.m");
    ASSERT_EQ(field.size(), sphere.size());
    double largest = 0;
    for (const auto& [id, p] : sphere) {
      ASSERT_EQ(field.count(id), 1u) << id;
      const Point v = field.at(id);
      largest = std::max(largest, v.norm());
      expectNear(warped.at(id), moved(p, v, 1.0), 1e-5);
    }
    EXPECT_GT(largest, 1e-4);
    const RunResult applied = gyrant(dir, {"-apply_sphere_warp_arcsin", "rs.m", "rwf.m", "aw.m"});
    ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
    const auto again = vertexPoints(dir, "aw.m");
    ASSERT_EQ(again.size(), warped.size());
    for (const auto& [id, p] : warped) expectNear(again.at(id), p, 1e-5);
  }
}

// Warps with nothing special at the poles, for comparing the poles of an
// inverse with the rest of the grid. The tangent part of a cubic map with
// seeded coefficients, scaled so that its longest vector on the grid of
// bandwidth bw is `scale`: smooth, of low degree, and moving both poles.
std::function<Point(Point)> cubicField(unsigned seed, double scale, int bw) {
  // The engine's own output (the same on every library), spread over [-1, 1].
  std::mt19937 rng(seed);
  std::vector<double> c(3 * (1 + 3 + 9 + 27));
  for (double& x : c) x = 2.0 * (static_cast<double>(rng()) / 4294967295.0) - 1.0;
  auto raw = [c](Point p) {
    p = p / p.norm();
    const double u[3] = {p.x, p.y, p.z};
    double w[3];
    for (int i = 0; i < 3; ++i) {
      const double* a = &c[static_cast<std::size_t>(40 * i)];
      double sum = a[0];
      for (int j = 0; j < 3; ++j) {
        sum += a[1 + j] * u[j];
        for (int k = 0; k < 3; ++k) {
          sum += a[4 + 3 * j + k] * u[j] * u[k];
          for (int l = 0; l < 3; ++l) sum += a[13 + 9 * j + 3 * k + l] * u[j] * u[k] * u[l];
        }
      }
      w[i] = sum;
    }
    const Point v(w[0], w[1], w[2]);
    return v - p * (v * p);
  };
  double longest = 0.0;
  for (int i = 0; i < 4 * bw * bw; ++i) longest = std::max(longest, raw(gridPoint(i, bw)).norm());
  for (double z : {-1.0, 1.0}) longest = std::max(longest, raw(Point(0, 0, z)).norm());
  const double k = scale / longest;
  return [raw, k](Point p) { return raw(p) * k; };
}

// The tangent field of the turn by `angle` about `axis`: in the arcsin
// convention it moves every point exactly where the turn does.
std::function<Point(Point)> turnField(Point axis, double angle) {
  return [axis, angle](Point p) {
    p = p / p.norm();
    const Point q = p.rotate(angle, axis);
    return q - p * (q * p);
  };
}

// The arcsin vector at direction q of the inverse of `field`: the point x
// that the field moves to q, found by repeated correction, as a tangent
// vector at q (x = sqrt(1 - |v|^2) q + v).
Point inverseAt(const std::function<Point(Point)>& field, Point q) {
  q = q / q.norm();
  Point x = q;
  for (int it = 0; it < 200; ++it) {
    x = x + (q - moved(x, field(x), 1.0));
    x = x / x.norm();
  }
  return x - q * (x * q);
}

// The angle between the directions of a and b. The pole vertices of the
// closed grid lie at the centre of the ring next to them, cos(pi / (4 bw))
// from the origin, so a measure of positions rather than directions would
// read pi / (4 bw) there whatever the warp.
double directionAngle(const Point& a, const Point& b) {
  return std::acos(std::clamp((a * b) / (a.norm() * b.norm()), -1.0, 1.0));
}

struct WarpCase {
  std::string name;
  int bw;
  std::function<Point(Point)> field;
};

std::vector<WarpCase> warpCases() {
  return {{"cubic, seed 1, 0.05", 8, cubicField(1, 0.05, 8)},
          {"cubic, seed 2, 0.15", 8, cubicField(2, 0.15, 8)},
          {"cubic, seed 3, 0.1", 16, cubicField(3, 0.1, 16)},
          {"cubic, seed 4, 0.15", 16, cubicField(4, 0.15, 16)},
          {"turn of 5 degrees about a tilted axis", 8,
           turnField(Point(1.0, 2.0, 0.5) / std::sqrt(5.25), 5.0 * M_PI / 180.0)}};
}

// Each pole's error against the largest over the rest of the grid.
void expectPolesWithinTheGrid(const std::map<int, double>& error, int bw) {
  const int grid = 4 * bw * bw;
  double worst = 0.0;
  for (const auto& [id, e] : error)
    if (id <= grid) worst = std::max(worst, e);
  for (int pole : {grid + 1, grid + 2}) {
    ASSERT_EQ(error.count(pole), 1u) << pole;
    EXPECT_LE(error.at(pole), worst) << "pole " << pole;
  }
}

// The inverse's vector at every grid point and at both poles, against the
// inverse solved point by point: the poles come out as close as the grid.
TEST(InvertSphereWarpArcsin, TheInverseIsAsCloseAtThePolesAsOnTheGrid) {
  for (const WarpCase& c : warpCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeSphere(dir, "g.m", c.bw, true);
    writeSphere(dir, "f.m", c.bw, true, [&](int, Point p) { return c.field(p); });
    const RunResult r =
        gyrant(dir, {"-invert_sphere_warp_arcsin", std::to_string(c.bw), "f.m", "fi.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto grid = vertexPoints(dir, "g.m");
    const auto inverse = vertexPoints(dir, "fi.m");
    ASSERT_EQ(inverse.size(), grid.size());
    std::map<int, double> error;
    double largest = 0.0;
    for (const auto& [id, g] : grid) {
      const Point want = inverseAt(c.field, g);
      error[id] = (inverse.at(id) - want).norm();
      largest = std::max(largest, want.norm());
    }
    // A tenth of the warp at most, anywhere: the grid's own accuracy.
    for (const auto& [id, e] : error) EXPECT_LT(e, 0.1 * largest) << id;
    expectPolesWithinTheGrid(error, c.bw);
  }
}

// Warping the closed grid and then the inverse brings every vertex back,
// the two poles as near as the rest.
TEST(InvertSphereWarpArcsin, WarpThenInverseBringsThePolesBackAsNearAsTheGrid) {
  for (const WarpCase& c : warpCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string bw = std::to_string(c.bw);
    writeSphere(dir, "g.m", c.bw, true);
    writeSphere(dir, "f.m", c.bw, true, [&](int, Point p) { return c.field(p); });
    RunResult r = gyrant(dir, {"-invert_sphere_warp_arcsin", bw, "f.m", "fi.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = gyrant(dir, {"-apply_sphere_warp_arcsin", "g.m", "f.m", "w.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = gyrant(dir, {"-apply_sphere_warp_arcsin2", bw, "w.m", "fi.m", "back.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto grid = vertexPoints(dir, "g.m");
    const auto warped = vertexPoints(dir, "w.m");
    const auto back = vertexPoints(dir, "back.m");
    ASSERT_EQ(back.size(), grid.size());
    std::map<int, double> error;
    double moved = 0.0;
    for (const auto& [id, g] : grid) {
      error[id] = directionAngle(back.at(id), g);
      moved = std::max(moved, directionAngle(warped.at(id), g));
    }
    // A tenth of the largest move at most (a fifth at bandwidth 8), anywhere.
    for (const auto& [id, e] : error) EXPECT_LT(e, (c.bw < 16 ? 0.2 : 0.1) * moved) << id;
    expectPolesWithinTheGrid(error, c.bw);
  }
}

TEST(InvertSphereWarpArcsin, AZeroFieldStaysZeroAndASmallTurnIsUndoneToFirstOrder) {
  TempDir dir;
  writeSphere(dir, "z.m", 8, true, [](int, Point) { return Point(0, 0, 0); });
  writeSphere(dir, "f.m", 8, true, [](int, Point p) { return turn(p); });
  writeSphere(dir, "g.m", 8, true);
  RunResult r = gyrant(dir, {"-invert_sphere_warp_arcsin", "8", "z.m", "zi.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto zero = vertexPoints(dir, "zi.m");
  EXPECT_EQ(zero.size(), 4u * 8 * 8 + 2);
  for (const auto& [id, v] : zero) EXPECT_NEAR(v.norm(), 0.0, 1e-9) << id;

  r = gyrant(dir, {"-invert_sphere_warp_arcsin", "8", "f.m", "fi.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto inverse = vertexPoints(dir, "fi.m");
  const auto grid = vertexPoints(dir, "g.m");
  ASSERT_EQ(inverse.size(), grid.size());
  for (const auto& [id, g] : grid) {
    EXPECT_NEAR((inverse.at(id) + turn(g)).norm(), 0.0, 0.01) << id;
    EXPECT_NEAR(inverse.at(id) * g, 0.0, 0.01) << id;
  }

  r = gyrant(dir, {"-invert_sphere_warp_arcsin", "4", "f.m", "x.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("f.m"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir, "x.m"));
}

}  // namespace

}  // namespace sphereWarpCommandsTest
