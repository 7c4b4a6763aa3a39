// End-to-end runs of the connectivity kernel commands on small kernels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CommandFixtures.h"
#include "SphereFixtures.h"
#include "UcfTextFixtures.h"
#include "connectivity/CC.h"
#include "mesh/Solid.h"

namespace {

using namespace clitest;
using Tessary::CC;
using Tessary::Point;

constexpr int kHemi = CC::kHemi;

double sineOf(int id) { return CC::vertex_sine((id - 1) % kHemi); }

// The pole values the grid-array writers append: the means of the first and
// of the last 128 grid values.
void expectPoles(const std::vector<float>& values) {
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kHemi + 2));
  double first = 0, last = 0;
  for (int i = 0; i < 128; ++i) {
    first += values[i];
    last += values[kHemi - 128 + i];
  }
  EXPECT_NEAR(values[kHemi], first / 128, 1e-6);
  EXPECT_NEAR(values[kHemi + 1], last / 128, 1e-6);
}

void writeBinaryKernel(const TempDir& dir, const std::string& name,
                       const std::vector<std::vector<float>>& entries) {
  std::vector<float> flat;
  for (const auto& e : entries) flat.insert(flat.end(), e.begin(), e.end());
  writeFloats(dir, name, flat);
}

// Two entries in the right hemisphere, one across: (1, 5), (5, right id 3 of
// the left hemisphere).
const char* const kSmallKernel = "1 5 2.000000\n5 16387 1.000000\n";

TEST(ConnectivityCommands, ConnectednessSumsSineWeightedNeighbours) {
  for (const bool binary : {false, true}) {
    TempDir dir;
    if (binary)
      writeBinaryKernel(dir, "k.raw", {{1, 5, 2}, {5, 16387, 1}});
    else
      writeText(dir, "k.raw", kSmallKernel);
    const RunResult r =
        gyrant(dir, {binary ? "-CC_compute_connectedness_bin" : "-CC_compute_connectedness",
                     "k.raw", "r.raw", "l.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("thru compute connectedness\n"), std::string::npos);
    const std::vector<float> R = readFloats(dir, "r.raw"), L = readFloats(dir, "l.raw");
    expectPoles(R);
    expectPoles(L);
    EXPECT_NEAR(R[0], 2 * sineOf(5), 1e-6);
    EXPECT_NEAR(R[4], 2 * sineOf(1) + sineOf(16387), 1e-6);
    EXPECT_NEAR(L[2], sineOf(5), 1e-6);
    EXPECT_EQ(R[1], 0.0f);
    EXPECT_EQ(L[0], 0.0f);

    // Two fibre files of equal counts scale by 1.
    writeCurve(dir, "f1.ucf", {Point(0, 0, 0), Point(1, 0, 0)});
    writeCurve(dir, "f2.ucf", {Point(0, 0, 0), Point(2, 0, 0)});
    const RunResult scaled =
        gyrant(dir, {binary ? "-CC_compute_connectedness_bin" : "-CC_compute_connectedness",
                     "k.raw", "r2.raw", "l2.raw", "f1.ucf", "f2.ucf"});
    ASSERT_EQ(scaled.status, 0) << scaled.out << scaled.err;
    EXPECT_EQ(bits(readFloats(dir, "r2.raw")), bits(R));
    EXPECT_EQ(bits(readFloats(dir, "l2.raw")), bits(L));
  }
}

// A fibre-count ratio whose second file holds no fibres is refused, in every
// word that scales by one, rather than scaling by infinity or 0/0.
TEST(ConnectivityCommands, AFibreRatioOverNoFibresIsRefused) {
  const std::string noFibres =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
      "<levels>\n0\n<end>\n";
  struct Case {
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"-CC_compute_connectedness", "k.raw", "r.raw", "l.raw", "f.ucf", "none.ucf"}},
      {{"-CC_clustering_coeff", "k.raw", "b1.raw", "b2.raw", "w1.raw", "w2.raw", "f.ucf",
        "none.ucf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeText(dir, "k.raw", kSmallKernel);
    writeCurve(dir, "f.ucf", {Point(0, 0, 0), Point(1, 0, 0)});
    writeText(dir, "none.ucf", noFibres);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("fibre file none.ucf holds no fibres\n"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, c.args[2]));
  }
}

// A complete graph on four right ids: every node has three neighbours and
// sits on three triangles.
TEST(ConnectivityCommands, ClusteringCoefficientsOfACompleteGraph) {
  TempDir dir;
  writeText(dir, "k.txt",
            "1 2 1.000000\n1 3 1.000000\n1 4 1.000000\n2 3 1.000000\n2 4 1.000000\n3 4 1.000000\n");
  const RunResult r =
      gyrant(dir, {"-CC_clustering_coeff", "k.txt", "br.raw", "bl.raw", "wr.raw", "wl.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<float> bR = readFloats(dir, "br.raw"), bL = readFloats(dir, "bl.raw"),
                           wR = readFloats(dir, "wr.raw"), wL = readFloats(dir, "wl.raw");
  for (const auto* v : {&bR, &bL, &wR, &wL}) expectPoles(*v);
  for (int h = 1; h <= 4; ++h) {
    // Half the sine products of the three edges opposite h.
    double t = 0, strength = 0;
    for (int a = 1; a <= 4; ++a) {
      if (a != h) strength += sineOf(a);
      for (int b = a + 1; b <= 4; ++b)
        if (a != h && b != h) t += 0.5 * sineOf(a) * sineOf(b);
    }
    EXPECT_NEAR(bR[h - 1], 2 * t / (3 * 2), 1e-6 * t) << h;
    EXPECT_NEAR(wR[h - 1], 2 * t / (strength * strength), 1e-5 * wR[h - 1]) << h;
  }
  EXPECT_EQ(bR[4], 0.0f);
  for (int i = 0; i < kHemi; ++i) ASSERT_EQ(bL[i], 0.0f) << i;

  const RunResult few = gyrant(dir, {"-CC_clustering_coeff_bin", "k.raw", "a.raw"});
  EXPECT_EQ(few.status, 1);
  EXPECT_FALSE(exists(dir, "a.raw"));
}

TEST(ConnectivityCommands, KernelVectorProductFilesTheDiagonalOnce) {
  TempDir dir;
  writeBinaryKernel(dir, "k.raw", {{1, 2, 3}, {2, 2, 5}, {4, 16390, 0.5f}});
  std::vector<float> v(CC::kIds, 0.0f);
  v[0] = 1;
  v[1] = 2;
  v[16389] = 4;
  writeFloats(dir, "v.raw", v);
  const RunResult r = gyrant(dir, {"-CC_test_kernel_multiply", "k.raw", "v.raw", "o.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("N = 32768\n8*bw*bw = 128\n"), std::string::npos) << r.out;
  const std::vector<float> o = readFloats(dir, "o.raw");
  ASSERT_EQ(o.size(), v.size());
  EXPECT_FLOAT_EQ(o[0], 6);
  EXPECT_FLOAT_EQ(o[1], 13);
  EXPECT_FLOAT_EQ(o[3], 2);
  EXPECT_FLOAT_EQ(o[16389], 0);
  EXPECT_FLOAT_EQ(o[2], 0);

  // The product covers every id: a shorter vector is refused.
  v.resize(16386);
  writeFloats(dir, "short.raw", v);
  const RunResult s = gyrant(dir, {"-CC_test_kernel_multiply", "k.raw", "short.raw", "s.raw"});
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.out.find("vector file short.raw holds 16386 values, not 32768\n"), std::string::npos)
      << s.out;
  EXPECT_FALSE(exists(dir, "s.raw"));

  const RunResult few = gyrant(dir, {"-CC_test_kernel_multiply", "k.raw", "v.raw"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(
      few.out,
      "usage: gyrant -CC_test_kernel_multiply [input kernel].raw [vector].raw [vector out].raw");
}

// Kernel lines as (first, second) pairs.
std::vector<std::pair<int, int>> kernelPairs(const std::string& text) {
  std::vector<std::pair<int, int>> pairs;
  for (const std::string& line : textLines(text)) {
    int a = 0, b = 0;
    float w = 0;
    if (std::sscanf(line.c_str(), "%d %d %f", &a, &b, &w) == 3) pairs.emplace_back(a, b);
  }
  return pairs;
}

// Two unit spheres of bandwidth 64 about (-1.5, 0, 0) and (1.5, 0, 0), and
// one fibre running through both.
void writeHemispheres(const TempDir& dir) {
  writeSphere(dir, "right.m", 64, true, [](int, Point p) { return p + Point(-1.5, 0, 0); });
  writeSphere(dir, "left.m", 64, true, [](int, Point p) { return p + Point(1.5, 0, 0); });
  std::vector<Point> fibre;
  for (int i = 0; i < 29; ++i) fibre.push_back(Point(-1.4 + 2.8 * i / 28.0, 0.13, 0.07));
  writeCurve(dir, "fibres.ucf", fibre);
}

// The within-hemisphere part (-CC, -CC_bin, and every word given an input
// kernel) takes the better part of a minute; its sums are covered by the
// kernel construction tests, so these runs stay with the long-range part.
TEST(ConnectivityCommands, LongRangeKernelFromFibres) {
  TempDir dir;
  writeHemispheres(dir);
  const RunResult nl = gyrant(dir, {"-CC_nl_only", "right.m", "left.m", "fibres.ucf", "long.txt"});
  ASSERT_EQ(nl.status, 0) << nl.out << nl.err;
  EXPECT_NE(nl.out.find("start internal, end internal, both internal: 1 1 1\n"), std::string::npos)
      << nl.out;
  const auto longPairs = kernelPairs(readText(dir, "long.txt"));
  ASSERT_FALSE(longPairs.empty());
  // One fibre between the hemispheres: every entry joins the two.
  for (const auto& p : longPairs) {
    ASSERT_LE(p.first, kHemi);
    ASSERT_GT(p.second, kHemi);
  }
  EXPECT_TRUE(std::is_sorted(longPairs.begin(), longPairs.end()));
  EXPECT_FALSE(exists(dir, "test_auto.raw"));

  // Only -CC_bin writes binary kernels: -CC_bin_nl_only writes the same text.
  const RunResult bin =
      gyrant(dir, {"-CC_bin_nl_only", "right.m", "left.m", "fibres.ucf", "long2.txt"});
  ASSERT_EQ(bin.status, 0) << bin.out << bin.err;
  EXPECT_EQ(readText(dir, "long2.txt"), readText(dir, "long.txt"));

  // A fibre whose end points coincide cannot be extended.
  writeCurve(dir, "dup.ucf", {Point(-1.4, 0.1, 0), Point(-1.4, 0.1, 0), Point(0, 0.1, 0)});
  const RunResult dup = gyrant(dir, {"-CC_nl_only", "right.m", "left.m", "dup.ucf", "dup.txt"});
  EXPECT_EQ(dup.status, 1);
  EXPECT_NE(dup.out.find("duplicate end points in fiber file"), std::string::npos) << dup.out;
  EXPECT_FALSE(exists(dir, "dup.txt"));

  const RunResult few = gyrant(dir, {"-CC_bin", "right.m", "left.m", "fibres.ucf"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out,
            "usage: gyrant -CC/-CC_bin [right hemi].m [left hemi].m [fibers].ucf "
            "[kernel out].(txt/raw) (input kernel).(txt/raw)\n");
}

// One network per list: right values in r.raw, left in l.raw.
void writeNetwork(const TempDir& dir, const std::string& stem, float scale) {
  std::vector<float> r(kHemi), l(kHemi);
  for (int i = 0; i < kHemi; ++i) {
    r[i] = scale * static_cast<float>(std::cos(0.001 * i));
    l[i] = scale * static_cast<float>(std::sin(0.002 * i) + 0.5);
  }
  r[0] = scale * 1.0f;
  r[1] = scale * 2.0f;
  writeFloats(dir, stem + "_r.raw", r);
  writeFloats(dir, stem + "_l.raw", l);
  writeText(dir, stem + "_R.txt", stem + "_r.raw\n");
  writeText(dir, stem + "_L.txt", stem + "_l.raw\n");
}

TEST(ConnectivityCommands, ApproximateKernelFromOneNetwork) {
  TempDir dir;
  writeNetwork(dir, "n", 1.0f);
  writeFloats(dir, "lambda.raw", {0.5f});
  // 1 * 2 * 0.5 reproduces the weight exactly.
  writeText(dir, "k.txt", "1 2 1.000000\n");
  const RunResult r = gyrant(dir, {"-CC_approximate_kernel", "k.txt", "n_R.txt", "n_L.txt",
                                   "lambda.raw", "out.txt", "err.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readText(dir, "out.txt"), "1 2 1.000000\n");
  double e = -1, we = -1;
  ASSERT_EQ(std::sscanf(readText(dir, "err.txt").c_str(), "%lf, %lf", &e, &we), 2);
  EXPECT_EQ(e, 0.0);

  // Networks narrower than a hemisphere are refused before any use.
  writeFloats(dir, "short.raw", std::vector<float>(100, 1.0f));
  writeText(dir, "S.txt", "short.raw\n");
  const RunResult s = gyrant(dir, {"-CC_approximate_kernel", "k.txt", "S.txt", "n_L.txt",
                                   "lambda.raw", "o2.txt", "e2.txt"});
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.out.find("network file short.raw holds 100 values, fewer than 16384\n"),
            std::string::npos)
      << s.out;
  EXPECT_FALSE(exists(dir, "o2.txt"));
}

TEST(ConnectivityCommands, MatchFindsTheInvertedNetwork) {
  TempDir dir;
  writeSphere(dir, "s.m", 4, true);
  writeNetwork(dir, "a", 1.0f);
  writeNetwork(dir, "b", -1.0f);
  writeFloats(dir, "la.raw", {2.0f});
  writeFloats(dir, "lb.raw", {3.0f});
  const RunResult r = gyrant(dir, {"-CC_match", "s.m", "s.m", "a_R.txt", "a_L.txt", "b_R.txt",
                                   "b_L.txt", "la.raw", "lb.raw", "o1R.txt", "o1L.txt", "o2R.txt",
                                   "o2L.txt", "w.raw", "-lambda1_match", "l1.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("inversion\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("total matches 1\n"), std::string::npos) << r.out;
  EXPECT_NE(readText(dir, "o1R.txt").find("a_r.raw"), std::string::npos);
  EXPECT_NE(readText(dir, "o2L.txt").find("b_l.raw"), std::string::npos);
  // The second eigenvalues are rescaled to the first set's total: 3 * 2 / 3.
  const std::vector<float> w = readFloats(dir, "w.raw");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_FLOAT_EQ(w[0], -2.0f);
  EXPECT_EQ(readFloats(dir, "l1.raw"), std::vector<float>{2.0f});
  EXPECT_FALSE(exists(dir, "l2.raw"));

  const RunResult last =
      gyrant(dir, {"-CC_match", "s.m", "s.m", "a_R.txt", "a_L.txt", "b_R.txt", "b_L.txt", "la.raw",
                   "lb.raw", "o1R.txt", "o1L.txt", "o2R.txt", "o2L.txt", "w.raw", "-max_L2_diff"});
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.out.rfind("usage: gyrant -CC_match", 0), 0u) << last.out;
}

// The eigenvalues rescale to a ratio of 1 and the inverted network lies at
// distance 0: a match needs a ratio above the least and a distance below the
// largest, whichever -min_lambda_ratio and -max_L2_diff stand last.
TEST(ConnectivityCommands, MatchThresholdsComeFromTheLastOptions) {
  auto setup = [](const TempDir& dir) {
    writeSphere(dir, "s.m", 4, true);
    writeNetwork(dir, "a", 1.0f);
    writeNetwork(dir, "b", -1.0f);
    writeFloats(dir, "la.raw", {2.0f});
    writeFloats(dir, "lb.raw", {3.0f});
  };
  const std::vector<std::string> line = {"-CC_match", "s.m",     "s.m",     "a_R.txt", "a_L.txt",
                                         "b_R.txt",   "b_L.txt", "la.raw",  "lb.raw",  "o1R.txt",
                                         "o1L.txt",   "o2R.txt", "o2L.txt", "w.raw"};
  const std::vector<std::string> outputs = {"o1R.txt", "o1L.txt", "o2R.txt",
                                            "o2L.txt", "w.raw",   "l2.raw"};
  const std::vector<OptionPair> pairs = {
      {{}, {"-min_lambda_ratio", "0.7", "-max_L2_diff", "1.7"}, true},
      {{}, {"-min_lambda_ratio", "1"}, false},
      {{}, {"-max_L2_diff", "0"}, false},
      {{"-min_lambda_ratio", "1"}, {"-max_L2_diff", "0"}, true},
      {{"-min_lambda_ratio", "1", "-min_lambda_ratio", "0.5"}, {}, true},
      {{"-max_L2_diff", "0", "-max_L2_diff", "0.5"}, {}, true},
      {{"-max_L2_diff", "0.5", "-max_L2_diff", "0"}, {"-max_L2_diff", "0"}, true},
  };
  expectOptionPairs(setup, line, outputs, pairs);

  TempDir dir;
  setup(dir);
  std::vector<std::string> args = line;
  for (const char* w : {"-min_lambda_ratio", "1", "-lambda2_match", "l2.raw"}) args.push_back(w);
  RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("total matches 0\n"), std::string::npos) << r.out;
  args.resize(line.size());
  for (const char* w : {"-lambda2_match", "l2.raw"}) args.push_back(w);
  r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("total matches 1\n"), std::string::npos) << r.out;
  // The matched second eigenvalue, rescaled to the first set's total.
  EXPECT_EQ(readFloats(dir, "l2.raw"), std::vector<float>{2.0f});
  EXPECT_FALSE(exists(dir, "l1.raw"));
}

}  // namespace
