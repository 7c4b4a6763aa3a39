// End-to-end tests of the commands that smooth per-vertex data through the
// regular sphere, average meshes with image-derived weights, and warp a
// shape at random. Expected values come from the heat kernel's action on a
// degree-1 harmonic, from the weighted-mean identity with the weights the
// commands write, and from bounds on random displacements (never from the
// drawn values themselves).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace sphereSmoothingCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- -gausssmooth_attribute, -gausssmooth_attribute3 ----

TEST(GausssmoothAttribute, HeatKernelScalesADegreeOneSignal) {
  const double sigma = 0.1;
  const double factor = std::exp(-2 * sigma);  // exp(-l (l + 1) sigma), l = 1
  TempDir dir;
  // The closed grid itself as the parameterisation: the grid samples its
  // own vertices, where z is exactly the degree-1 harmonic.
  writeSphere(dir, "param.m", 4, true);
  auto param = loadMesh(dir, "param.m");
  std::vector<float> z;
  for (AVL::TreeIterator<Tessary::Vertex> it(param->vertices); !it.end(); ++it)
    z.push_back(static_cast<float>(it.value()->point.z));
  writeFloats(dir, "z.raw", z);

  RunResult r = gyrant(dir, {"-gausssmooth_attribute", "4", "param.m", "z.raw", "0.1", "grid.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "smooth_regular_attribute done\npoles done\narray 1 freed\n"
                       "array 3 freed\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "lie in no face"));
  const std::vector<float> grid = readFloats(dir, "grid.raw");
  ASSERT_EQ(grid.size(), 66u);
  double south = 0, north = 0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(grid[static_cast<size_t>(i)], gridPoint(i, 4).z * factor, 1e-5) << i;
    if (i < 8) south += grid[static_cast<size_t>(i)];
    if (i >= 56) north += grid[static_cast<size_t>(i)];
  }
  EXPECT_NEAR(grid[64], south / 8, 1e-6);
  EXPECT_NEAR(grid[65], north / 8, 1e-6);

  r = gyrant(dir, {"-gausssmooth_attribute3", "4", "param.m", "z.raw", "0.1", "back.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "poles done\narray done\narray written\narray 1 freed\n")) << r.out;
  const std::vector<float> back = readFloats(dir, "back.raw");
  ASSERT_EQ(back.size(), 66u);
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(back[static_cast<size_t>(i)], z[static_cast<size_t>(i)] * factor, 1e-5);
}

TEST(GausssmoothAttribute, ShortDataAndUnsupportedBandwidthAreRefused) {
  TempDir dir;
  writeSphere(dir, "param.m", 4, true);
  writeFloats(dir, "short.raw", std::vector<float>(65, 1.0f));
  RunResult r = gyrant(dir, {"-gausssmooth_attribute", "4", "param.m", "short.raw", "0", "o.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "short.raw")) << r.out;
  EXPECT_FALSE(exists(dir, "o.raw"));
  writeFloats(dir, "d.raw", std::vector<float>(66, 1.0f));
  r = gyrant(dir, {"-gausssmooth_attribute", "3", "param.m", "d.raw", "0", "o.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir, "o.raw"));
}

// ---- -average_NMIweight family ----

// Two subjects on an 8^3 image of unit voxels. Subject 1's deformed target
// is its template (NMI 1 everywhere); subject 2's is unrelated to its
// template. Meshes: the cube of side 3 at (2, 2, 2), deformed by shifts.
struct NmiFixture {
  TempDir dir;
  Point shift1{0.1, 0, 0}, shift2{0, 0.3, -0.2};

  NmiFixture() { write(dir); }

  void write(const TempDir& to) const {
    auto pattern = [](long i, long j, long k) { return double((i * 7 + j * 3 + k * 5) % 11); };
    auto other = [](long i, long j, long k) { return double((i * i + 2 * j + k * k * 3) % 5); };
    const std::array<long, 3> size{8, 8, 8};
    const std::array<float, 3> steps{1, 1, 1};
    writeImage(to, "t1.img", size, steps, pattern);
    writeImage(to, "p1.img", size, steps, pattern);
    writeImage(to, "t2.img", size, steps, pattern);
    writeImage(to, "p2.img", size, steps, other);
    writeText(to, "o1.m", cubeText(3, Point(2, 2, 2)));
    writeText(to, "o2.m", cubeText(3, Point(2, 2, 2)));
    writeText(to, "d1.m", cubeText(3, Point(2, 2, 2) + shift1));
    writeText(to, "d2.m", cubeText(3, Point(2, 2, 2) + shift2));
    // The cube's corners seen from its centre, on the unit sphere.
    std::vector<Point> unit;
    for (const Point& p : cubeCorners())
      unit.push_back((p - Point(0.5, 0.5, 0.5)) / std::sqrt(0.75));
    writeText(to, "sphere.m", meshText(unit, cubeFaces()));
  }

  RunResult run(const std::string& word, const std::vector<std::string>& tail) {
    std::vector<std::string> args = {word,   "t1.img", "t2.img", "p1.img", "p2.img",
                                     "o1.m", "o2.m",   "d1.m",   "d2.m",   "avg.m"};
    args.insert(args.end(), tail.begin(), tail.end());
    return gyrant(dir, args);
  }

  // avg.m against sum_s w_s d_s / sum_s w_s with the weights NMI1.raw and
  // NMI2.raw that the command wrote.
  void expectWeightedMean() {
    const std::vector<float> w1 = readFloats(dir, "NMI1.raw"), w2 = readFloats(dir, "NMI2.raw");
    ASSERT_EQ(w1.size(), 8u);
    ASSERT_EQ(w2.size(), 8u);
    auto avg = loadMesh(dir, "avg.m");
    for (int i = 0; i < 8; ++i) {
      const Point base = cubeCorners()[static_cast<size_t>(i)] * 3.0 + Point(2, 2, 2);
      const double a = w1[static_cast<size_t>(i)], b = w2[static_cast<size_t>(i)];
      const Point want =
          a + b != 0 ? ((base + shift1) * a + (base + shift2) * b) / (a + b) : base + shift2;
      expectNear(avg->idVertex(i + 1)->point, want, 1e-5);
    }
  }
};

TEST(AverageNmiWeight, VoteGivesTheBestSubjectAndSoftWeightsGiveTheMean) {
  {
    NmiFixture f;
    const RunResult r = f.run("-average_NMIweight", {"-steps", "0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("argc = 13\nNO sphere used\nN = 2\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.out,
                         "done coumputing NMI weights\ndone single best\n"
                         "done normalizing for average\ndone for vote\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out,
                         "done setting verts\ndone normalizing final verts\n"
                         "done writing and returning\n"))
        << r.out;
    // Unsmoothed votes: subject 1 (NMI 1) everywhere.
    EXPECT_EQ(readFloats(f.dir, "NMI1.raw"), std::vector<float>(8, 1.0f));
    EXPECT_EQ(readFloats(f.dir, "NMI2.raw"), std::vector<float>(8, 0.0f));
    f.expectWeightedMean();
  }
  {
    NmiFixture f;
    const RunResult r = f.run("-average_NMIweight2", {});
    ASSERT_EQ(r.status, 0) << r.out;
    f.expectWeightedMean();
  }
}

TEST(AverageNmiWeight, SphereWordsSmoothOnTheSphereOrNotAtSigmaZero) {
  NmiFixture f;
  RunResult r = f.run("-average_NMI_sp", {"sphere.m", "-sigma", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "sphere used\n")) << r.out;
  EXPECT_EQ(readFloats(f.dir, "NMI1.raw"), std::vector<float>(8, 1.0f));
  f.expectWeightedMean();

  r = f.run("-average_NMI_sp2", {"sphere.m", "-sigma", "0.01"});
  ASSERT_EQ(r.status, 0) << r.out;
  f.expectWeightedMean();

  // Too few files for one subject: the usage line, and what is lacking.
  r = gyrant(f.dir, {"-average_NMI_sp", "t1.img", "sphere.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("usage: gyrant -average_NMI_sp ", 0), 0u) << r.out;
  // Enough files, but not four per subject.
  r = gyrant(f.dir, {"-average_NMI_sp", "t1.img", "t2.img", "t3.img", "t4.img", "t5.img", "avg.m",
                     "sphere.m", "-sigma", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "needs four files per subject, the output and the sphere\n"))
      << r.out;
  // An option's number is checked before anything is printed.
  for (const char* word : {"-average_NMI_sp", "-average_NMI_sp2"}) {
    r = f.run(word, {"sphere.m", "-sigma", "0.1x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "gyrant " + std::string(word) + ": argument ")) << r.err;
    EXPECT_TRUE(contains(r.err, " (sigma) '0.1x' is not a number\n")) << r.err;
  }
}

// The options are counted out of the files: a repeated option counts its
// words each time and its last value; a threshold above the distance
// between the subjects' points (0.37) keeps both, one below it only the
// best. What is printed starts with the argument count, so only the files
// are compared.
TEST(AverageNmiWeight, RepeatedOptionsCountTheirWordsAndTheLastValue) {
  auto setup = [](const TempDir& dir) { NmiFixture().write(dir); };
  const std::vector<OptionPair> pairs = {
      {{"-steps", "2", "-steps", "0"}, {"-steps", "0"}, true},
      {{"-steps", "0"}, {"-steps", "0", "-threshold_from_best", "1"}, true},
      {{"-steps", "0"}, {"-steps", "0", "-threshold_from_best", "0.1"}, false},
      {{"-steps", "0", "-threshold_from_best", "0.1", "-threshold_from_best", "1"},
       {"-steps", "0"},
       true},
      {{"-steps", "0", "-threshold_from_best", "1", "-use_single_best", "-use_single_best"},
       {"-steps", "0", "-threshold_from_best", "1", "-use_single_best"},
       true},
  };
  expectOptionPairs(setup,
                    {"-average_NMIweight2", "t1.img", "t2.img", "p1.img", "p2.img", "o1.m", "o2.m",
                     "d1.m", "d2.m", "avg.m"},
                    {"avg.m", "NMI1.raw", "NMI2.raw"}, pairs, false);
}

TEST(AverageNmiWeight, AMeshOfAnotherVertexCountIsRefused) {
  NmiFixture f;
  writeText(f.dir, "o2.m", kTetra);
  const RunResult r = f.run("-average_NMIweight2", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err,
                       "argument 5 (input) 'o1.m' has 8 vertices and argument 6 (input) 'o2.m' 4: "
                       "meshes compared vertex by vertex must share their vertex ids and faces\n"))
      << r.out << r.err;
  EXPECT_FALSE(exists(f.dir, "avg.m"));
}

// ---- -random_shape_warp ----

// A flat tetrahedron: largest extent 1, so the warp grid has steps of 1/300
// and only a few voxels across its thickness.
const char* const kFlatTetra =
    "Vertex 1 0 0 0\n"
    "Vertex 2 1 0 0\n"
    "Vertex 3 0 1 0\n"
    "Vertex 4 0.3 0.3 0.02\n"
    "Face 1 1 3 2\n"
    "Face 2 1 2 4\n"
    "Face 3 1 4 3\n"
    "Face 4 2 3 4\n";

TEST(RandomShapeWarp, ZeroMagnitudesWriteTheShapeUnchanged) {
  TempDir dir;
  writeText(dir, "tetra.m", kFlatTetra);
  const std::map<int, Point> before = vertexPoints(dir, "tetra.m");
  const RunResult r = gyrant(dir, {"-random_shape_warp", "tetra.m", "0", "2", "0", "0", "same.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "smoothing Euc fields"));
  EXPECT_TRUE(contains(r.out, "av edge ")) << r.out;
  EXPECT_TRUE(contains(r.out, "applying surf noise\nwriting\n")) << r.out;
  for (const auto& p : vertexPoints(dir, "same.m")) expectNear(p.second, before.at(p.first), 1e-6);
}

TEST(RandomShapeWarp, SmoothsTheNoiseOnASphereAndRefusesAMismatchedOne) {
  TempDir dir;
  writeText(dir, "tetra.m", kFlatTetra);
  std::vector<Point> unit;
  for (const Point& p : {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0.3, 0.3, 0.02)})
    unit.push_back((p - Point(0.325, 0.325, 0.005)) / (p - Point(0.325, 0.325, 0.005)).norm());
  writeText(dir, "sphere.m",
            meshText(unit, {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}));
  RunResult r =
      gyrant(dir, {"-random_shape_warp", "tetra.m", "0", "0", "0.05", "0.01", "out.m", "sphere.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "applying surf noise"));
  EXPECT_EQ(counts(dir, "out.m").vertices, 4);

  writeSphere(dir, "big.m", 2, true);
  r = gyrant(dir, {"-random_shape_warp", "tetra.m", "0", "0", "0.05", "0.01", "o2.m", "big.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err,
                       "argument 1 (mesh) 'tetra.m' has 4 vertices and argument 7 (sphere) "
                       "'big.m' 18: a surface and its map must share their vertex ids and faces\n"))
      << r.out;
  EXPECT_FALSE(exists(dir, "o2.m"));
}

// The normal displacement -random_shape_warp gave each vertex of `input`
// (spatial magnitude 0, so the vertices move along the input's normals
// only), by vertex rank, and the positions.
std::vector<double> normalShifts(const TempDir& dir, const std::string& input,
                                 const std::string& output, std::vector<Point>* at = nullptr) {
  auto in = loadMesh(dir, input);
  in->UpdateNormals();
  const std::map<int, Point> out = vertexPoints(dir, output);
  std::vector<double> shifts;
  for (AVL::TreeIterator<Tessary::Vertex> it(in->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    shifts.push_back((out.at(v->id) - v->point) * v->normal);
    if (at) at->push_back(v->point);
  }
  return shifts;
}

// The distance at which the correlation of the shifts of two vertices
// falls to one half: pairs binned by distance in steps of `step`, each bin's
// correlation taken over its own pairs (the vertices of the latitude-
// longitude grid crowd near its poles, where a smoothed noise is weaker).
double halfCorrelationDistance(const std::vector<double>& s, const std::vector<Point>& at,
                               double step) {
  double mean = 0.0;
  for (double v : s) mean += v;
  mean /= static_cast<double>(s.size());
  const std::size_t bins = 200;
  std::vector<double> ab(bins, 0.0), aa(bins, 0.0), bb(bins, 0.0);
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      const std::size_t bin = static_cast<std::size_t>((at[i] - at[j]).norm() / step);
      if (bin >= bins) continue;
      const double a = s[i] - mean, b = s[j] - mean;
      ab[bin] += a * b;
      aa[bin] += a * a;
      bb[bin] += b * b;
    }
  for (std::size_t b = 0; b < bins; ++b)
    if (aa[b] > 0.0 && bb[b] > 0.0 && ab[b] / std::sqrt(aa[b] * bb[b]) < 0.5)
      return step * static_cast<double>(b);
  return step * static_cast<double>(bins);
}

TEST(RandomShapeWarp, TheSurfaceNoiseIsCorrelatedOverALengthThatFollowsItsSigma) {
  // Without a sphere the noise used to stay white whatever the surface
  // sigma (correlation across edges about 0, the same bytes for every
  // sigma). Smoothed by the heat kernel of time sigma scaled from the unit
  // sphere to the surface's area, two vertices' shifts stay half correlated
  // up to about 2.35 sqrt(sigma area / 4 pi): twice as far for four times
  // the sigma.
  TempDir dir;
  const Point axes(30, 20, 15);
  writeSphere(dir, "e.m", 16, true, [&](int, Point p) {
    p = p / p.norm();
    return Point(axes.x * p.x, axes.y * p.y, axes.z * p.z);
  });
  const double area = loadMesh(dir, "e.m")->surfaceArea();
  double previous = 0.0;
  for (double sigma : {0.0, 0.002, 0.008, 0.032}) {
    SCOPED_TRACE(sigma);
    const RunResult r = gyrant(dir, {"-random_shape_warp", "e.m", "0", "2", "3",
                                     std::to_string(sigma), "w.m", "-seed", "11"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Point> at;
    const std::vector<double> s = normalShifts(dir, "e.m", "w.m", &at);
    const double half = halfCorrelationDistance(s, at, 0.25);
    if (sigma == 0.0) {
      // White: not even the nearest vertices are alike.
      EXPECT_LT(half, 0.5);
    } else {
      // One draw of the noise: its estimate wanders by a fifth or so.
      const double expected = 2.35 * std::sqrt(sigma * area / (4 * M_PI));
      EXPECT_NEAR(half, expected, 0.3 * expected);
      if (previous > 0.0) {
        EXPECT_GT(half / previous, 1.6);
        EXPECT_LT(half / previous, 2.5);
      }
      previous = half;
    }
  }
}

TEST(RandomShapeWarp, ASeedGivesOneWarpAndAnotherSeedAnother) {
  TempDir dir;
  writeSphere(dir, "e.m", 8, true, [](int, Point p) { return p * (10.0 / p.norm()); });
  for (const char* out : {"a.m", "b.m"})
    ASSERT_EQ(
        gyrant(dir, {"-random_shape_warp", "e.m", "0", "2", "1", "0.01", out, "-seed", "7"}).status,
        0);
  ASSERT_EQ(
      gyrant(dir, {"-random_shape_warp", "e.m", "0", "2", "1", "0.01", "c.m", "-seed", "8"}).status,
      0);
  EXPECT_EQ(readText(dir, "a.m"), readText(dir, "b.m"));
  EXPECT_NE(readText(dir, "a.m"), readText(dir, "c.m"));
  const RunResult r =
      gyrant(dir, {"-random_shape_warp", "e.m", "0", "2", "1", "0.01", "d.m", "-seed", "-3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir, "d.m"));
}

}  // namespace

}  // namespace sphereSmoothingCommandsTest
