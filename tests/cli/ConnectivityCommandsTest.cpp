// End-to-end runs of the connectivity kernel commands on small kernels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "CommandFixtures.h"
#include "SphereFixtures.h"
#include "UcfTextFixtures.h"
#include "connectivity/CC.h"
#include "mesh/Solid.h"

namespace connectivityCommandsTest {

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
    EXPECT_NE(r.err.find("fibre file none.ucf holds no fibres\n"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, c.args[2]));
  }
}

// The four outputs of the clustering words: binary first hemisphere, binary
// second, weighted first, weighted second.
struct Clustering {
  std::vector<float> bR, bL, wR, wL;
  float binary(int id) const { return id <= kHemi ? bR[id - 1] : bL[id - kHemi - 1]; }
  float weighted(int id) const { return id <= kHemi ? wR[id - 1] : wL[id - kHemi - 1]; }
};

Clustering clustering(const TempDir& dir, const std::string& kernel, bool binary) {
  const RunResult r = gyrant(dir, {binary ? "-CC_clustering_coeff_bin" : "-CC_clustering_coeff",
                                   kernel, "br.raw", "bl.raw", "wr.raw", "wl.raw"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Clustering c{readFloats(dir, "br.raw"), readFloats(dir, "bl.raw"), readFloats(dir, "wr.raw"),
               readFloats(dir, "wl.raw")};
  for (const auto* v : {&c.bR, &c.bL, &c.wR, &c.wL}) expectPoles(*v);
  return c;
}

// A kernel's text lines as binary records.
void writeAsBinary(const TempDir& dir, const std::string& name, const std::string& text) {
  std::vector<std::vector<float>> entries;
  for (const std::string& line : textLines(text)) {
    int a = 0, b = 0;
    float w = 0;
    if (std::sscanf(line.c_str(), "%d %d %f", &a, &b, &w) == 3)
      entries.push_back({static_cast<float>(a), static_cast<float>(b), w});
  }
  writeBinaryKernel(dir, name, entries);
}

// A complete graph of equal weights is 1 at every vertex, whatever the unit
// of the weights and with the diagonal entries -CC writes; so is a triangle.
TEST(ConnectivityCommands, ClusteringCoefficientsOfCompleteGraphsAreOne) {
  struct Case {
    const char* name;
    std::string kernel;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {"four ids",
       "1 2 1.000000\n1 3 1.000000\n1 4 1.000000\n2 3 1.000000\n2 4 1.000000\n"
       "3 4 1.000000\n",
       {1, 2, 3, 4}},
      {"four ids, weights halved, with their diagonal",
       "1 1 3.000000\n1 2 0.500000\n1 3 0.500000\n1 4 0.500000\n2 2 3.000000\n"
       "2 3 0.500000\n2 4 0.500000\n3 3 3.000000\n3 4 0.500000\n4 4 3.000000\n",
       {1, 2, 3, 4}},
      {"a triangle in the second hemisphere",
       "16385 16386 2.0\n16385 16500 2.0\n16386 16500 2.0\n",
       {16385, 16386, 16500}},
  };
  for (const Case& c : cases)
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
      TempDir dir;
      if (binary)
        writeAsBinary(dir, "k", c.kernel);
      else
        writeText(dir, "k", c.kernel);
      const Clustering got = clustering(dir, "k", binary);
      double total = 0;
      for (int i = 0; i < kHemi; ++i) total += got.bR[i] + got.bL[i] + got.wR[i] + got.wL[i];
      for (int id : c.ids) {
        EXPECT_FLOAT_EQ(got.binary(id), 1.0f) << id;
        EXPECT_FLOAT_EQ(got.weighted(id), 1.0f) << id;
      }
      EXPECT_FLOAT_EQ(total, 2.0f * c.ids.size());
    }
  TempDir dir;
  const RunResult few = gyrant(dir, {"-CC_clustering_coeff_bin", "k.raw", "a.raw"});
  EXPECT_EQ(few.status, 1);
  EXPECT_FALSE(exists(dir, "a.raw"));
}

// An irregular weighted graph over both hemispheres (an edge in two entries,
// two diagonal entries, a vertex of one neighbour) against the coefficients
// networkx computes for it (tests/data/connectivity, made by
// make_clustering.py).
TEST(ConnectivityCommands, ClusteringCoefficientsMatchAnIndependentComputation) {
  const std::string data = std::string(TEST_DATA_DIR) + "/connectivity/";
  std::ifstream kernelFile(data + "clustering_kernel.txt");
  const std::string kernel{std::istreambuf_iterator<char>(kernelFile),
                           std::istreambuf_iterator<char>()};
  std::ifstream expected(data + "clustering_expected.txt");
  struct Row {
    int id;
    double binary, weighted;
  };
  std::vector<Row> rows;
  for (Row r{}; expected >> r.id >> r.binary >> r.weighted;) rows.push_back(r);
  ASSERT_EQ(rows.size(), 9u);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TempDir dir;
    if (binary)
      writeAsBinary(dir, "k", kernel);
    else
      writeText(dir, "k", kernel);
    const Clustering got = clustering(dir, "k", binary);
    for (const Row& r : rows) {
      EXPECT_NEAR(got.binary(r.id), r.binary, 1e-6) << r.id;
      EXPECT_NEAR(got.weighted(r.id), r.weighted, 1e-6) << r.id;
    }
  }
}

// Every record of a kernel is an entry, whichever it is: ids whole numbers,
// weights finite. A damaged record past the first ones checked, or a weight
// that is no number, is refused naming the record (or line) and the file.
TEST(ConnectivityCommands, EveryRecordOfAKernelIsAnEntry) {
  std::vector<float> records;
  for (int i = 1; i <= 1100; ++i) records.insert(records.end(), {float(i), float(i + 1), 0.5f});
  struct Case {
    const char* name;
    std::size_t at;  // the value replaced (record 3 k + field)
    float value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"an id not whole past the first records", 3 * 1050, 1500.5f,
       "kernel id 1500.5 in record 1050 of k.raw is not a whole number"},
      {"a weight that is no number", 3 * 3 + 2, std::numeric_limits<float>::quiet_NaN(),
       "kernel weight nan in record 3 of k.raw is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> damaged = records;
    damaged[c.at] = c.value;
    TempDir dir;
    writeFloats(dir, "k.raw", damaged);
    const RunResult r = gyrant(dir, {"-CC_compute_connectedness_bin", "k.raw", "r.raw", "l.raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.size() >= c.message.size() &&
                r.err.compare(r.err.size() - c.message.size() - 1, c.message.size(), c.message) ==
                    0)
        << r.err;
    EXPECT_EQ(entries(dir), std::vector<std::string>{"k.raw"});
  }
  expectRefusedWithLastErrorLine(
      [](const TempDir& dir) { writeText(dir, "k.txt", "1 2 0.5\n2 3 nan\n"); },
      {"-CC_compute_connectedness", "k.txt", "r.raw", "l.raw"},
      "kernel weight nan on line 2 of k.txt is not a number");
}

// The strength of a vertex is its row of the symmetric kernel against the
// sines, a diagonal entry once: the kernel-vector product of the sines.
TEST(ConnectivityCommands, ConnectednessIsTheProductWithTheSines) {
  TempDir dir;
  writeBinaryKernel(dir, "k.raw",
                    {{8193, 8193, 1},
                     {8193, 8194, 1},
                     {3, 3, 0.5f},
                     {3, 16390, 2},
                     {700, 701, 4},
                     {701, 700, 0.25f},
                     {20000, 20000, 3},
                     {16390, 20000, 1.5f}});
  std::vector<float> sines(CC::kIds);
  for (int i = 0; i < CC::kIds; ++i) sines[i] = static_cast<float>(sineOf(i + 1));
  writeFloats(dir, "sines.raw", sines);
  const RunResult product =
      gyrant(dir, {"-CC_test_kernel_multiply", "k.raw", "sines.raw", "p.raw"});
  ASSERT_EQ(product.status, 0) << product.out << product.err;
  const RunResult strength =
      gyrant(dir, {"-CC_compute_connectedness_bin", "k.raw", "r.raw", "l.raw"});
  ASSERT_EQ(strength.status, 0) << strength.out << strength.err;
  const std::vector<float> p = readFloats(dir, "p.raw"), R = readFloats(dir, "r.raw"),
                           L = readFloats(dir, "l.raw");
  EXPECT_NEAR(R[8192], sineOf(8193) + sineOf(8194), 1e-6);
  EXPECT_NEAR(L[20000 - kHemi - 1], 3 * sineOf(20000) + 1.5 * sineOf(16390), 1e-6);
  for (int i = 0; i < kHemi; ++i) {
    ASSERT_NEAR(R[i], p[i], 1e-6) << "id " << i + 1;
    ASSERT_NEAR(L[i], p[kHemi + i], 1e-6) << "id " << kHemi + i + 1;
  }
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
  EXPECT_NE(s.err.find("vector file short.raw holds 16386 values, not 32768\n"), std::string::npos)
      << s.out;
  EXPECT_FALSE(exists(dir, "s.raw"));

  const RunResult few = gyrant(dir, {"-CC_test_kernel_multiply", "k.raw", "v.raw"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(
      few.out,
      "usage: gyrant -CC_test_kernel_multiply [input kernel].raw [vector].raw [vector out].raw\n");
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

// The long-range part alone (-CC_nl_only and -CC_bin_nl_only without an
// input kernel); the within-hemisphere part follows below.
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

  // -CC_bin_nl_only writes the same entries as binary records, which the
  // binary readers take back.
  const RunResult bin =
      gyrant(dir, {"-CC_bin_nl_only", "right.m", "left.m", "fibres.ucf", "long.raw"});
  ASSERT_EQ(bin.status, 0) << bin.out << bin.err;
  const std::vector<float> records = readFloats(dir, "long.raw");
  ASSERT_EQ(records.size(), 3 * longPairs.size());
  std::string asText;
  for (std::size_t e = 0; e < longPairs.size(); ++e) {
    char line[96];
    std::snprintf(line, sizeof line, "%i %i %f\n", static_cast<int>(records[3 * e]),
                  static_cast<int>(records[3 * e + 1]), static_cast<double>(records[3 * e + 2]));
    asText += line;
  }
  EXPECT_EQ(asText, readText(dir, "long.txt"));
  const RunResult strengths =
      gyrant(dir, {"-CC_compute_connectedness_bin", "long.raw", "r.raw", "l.raw"});
  EXPECT_EQ(strengths.status, 0) << strengths.out << strengths.err;
  // Its input kernel is binary too: a cut record is refused as one.
  writeText(dir, "cut.raw", std::string(16, '\0'));
  const RunResult cut =
      gyrant(dir, {"-CC_bin_nl_only", "right.m", "left.m", "fibres.ucf", "o.raw", "cut.raw"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("kernel file cut.raw ends in a partial record of 4 bytes\n"),
            std::string::npos)
      << cut.out;

  // A fibre whose end points coincide cannot be extended.
  writeCurve(dir, "dup.ucf", {Point(-1.4, 0.1, 0), Point(-1.4, 0.1, 0), Point(0, 0.1, 0)});
  const RunResult dup = gyrant(dir, {"-CC_nl_only", "right.m", "left.m", "dup.ucf", "dup.txt"});
  EXPECT_EQ(dup.status, 1);
  EXPECT_NE(dup.err.find("duplicate end points in fiber file"), std::string::npos) << dup.out;
  EXPECT_FALSE(exists(dir, "dup.txt"));

  const RunResult few = gyrant(dir, {"-CC_bin", "right.m", "left.m", "fibres.ucf"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out,
            "usage: gyrant -CC_bin [right hemi].m [left hemi].m [fibers].ucf "
            "[kernel out].(txt/raw) (input kernel).(txt/raw)\n");
}

// The within-hemisphere weights of -CC and -CC_bin, computed from their
// definition rather than through the transforms. The ring-0 cap of the
// 128 x 128 grid, smoothed by exp(-0.003 l(l+1)) per degree below 64, is the
// zonal series
//   F(g) = 128 a0 sum_l (2l+1)/(4 pi) exp(-0.003 l(l+1)) P_l(cos t0) P_l(cos g)
// (t0 the polar angle of ring 0, a0 the area its samples stand for in the
// grid's exact quadrature); the profile is F centred on ring 0, column 0,
// read down column 0; its grid sum, times half the fibre count over 8 pi,
// scales it. A pair of grid vertices closer than the cutoff (where the
// profile falls to 3e-4; pairs that many rings apart on a meridian are not
// closer) gets the profile interpolated at their angle, profile sample t
// lying t ring steps of pi / 128 from the centre.
class WithinHemisphereWeights {
 public:
  explicit WithinHemisphereWeights(int fibres) {
    for (int j = 0; j < kRing; ++j) theta_[j] = M_PI * (2 * j + 1) / (4.0 * kBw);
    // Driscoll-Healy weights, scaled to integrate sin(theta) to 2.
    double weight[kRing], total = 0;
    for (int j = 0; j < kRing; ++j) {
      double s = 0;
      for (int k = 0; k < kBw; ++k)
        s += std::sin((2 * j + 1) * (2 * k + 1) * M_PI / (4.0 * kBw)) / (2 * k + 1);
      weight[j] = std::sin(theta_[j]) * s;
      total += weight[j];
    }
    const double a0 = weight[0] * 2.0 / total * 2 * M_PI / kRing;
    std::vector<double> p0 = legendre(std::cos(theta_[0]));
    for (int l = 0; l < kBw; ++l)
      coef_[l] = kRing * a0 * std::exp(-0.003 * l * (l + 1)) * (2 * l + 1) / (4 * M_PI) * p0[l];
    double norm = 0;
    for (int r = 0; r < kRing; ++r)
      for (int c = 0; c < kRing; ++c)
        norm += blob(angle({theta_[r], 2 * M_PI * c / kRing}, {theta_[0], 0})) *
                std::sin(theta_[r]) * 2 * M_PI * M_PI / (4.0 * kBw * kBw);
    multiplier_ = norm * fibres * 0.5 / (8 * M_PI);
    for (int t = 0; t < kRing; ++t) profile_[t] = blob(std::fabs(theta_[t] - theta_[0]));
    for (int t = 1; t < kRing; ++t)
      if (profile_[t - 1] > 3e-4 && profile_[t] <= 3e-4) cutoff_ = t * kStep * (1 - 1e-9);
  }

  // The angle between the grid vertices of two kernel ids.
  double angleOf(int a, int b) const { return angle(place(a), place(b)); }
  bool linked(int a, int b) const { return angleOf(a, b) < cutoff_; }
  double weight(int a, int b) const {
    const double x = angleOf(a, b);
    const int e = static_cast<int>(std::floor(x / kStep));
    const double te = e * kStep, te1 = (e + 1) * kStep;
    const double v = ((te1 - x) * profile_[e] + (x - te) * profile_[e + 1]) / (te1 - te);
    return std::max(v, 0.0) * multiplier_;
  }
  // Linked pairs of one hemisphere, a vertex with itself included.
  long pairsPerHemisphere() const {
    long ordered = 0;
    for (int r1 = 0; r1 < kRing; ++r1)
      for (int r2 = 0; r2 < kRing; ++r2)
        for (int d = 0; d < kRing; ++d)
          if (angle({theta_[r1], 0}, {theta_[r2], 2 * M_PI * d / kRing}) < cutoff_)
            ordered += kRing;
    return (ordered + kHemi) / 2;
  }

 private:
  static constexpr int kBw = CC::kBw, kRing = 2 * CC::kBw;
  // Profile sample t lies t ring steps from the blob's centre.
  static constexpr double kStep = M_PI / kRing;
  struct Polar {
    double theta, phi;
  };
  static double angle(Polar a, Polar b) {
    const double c = std::cos(a.theta) * std::cos(b.theta) +
                     std::sin(a.theta) * std::sin(b.theta) * std::cos(a.phi - b.phi);
    return std::acos(std::clamp(c, -1.0, 1.0));
  }
  // Grid vertex k lies on ring 127 - k / 128 from the z = +1 pole.
  Polar place(int id) const {
    const int k = (id - 1) % kHemi;
    return {theta_[kRing - 1 - k / kRing], 2 * M_PI * (k % kRing) / kRing};
  }
  static std::vector<double> legendre(double x) {
    std::vector<double> p = {1.0, x};
    for (int l = 2; l < kBw; ++l)
      p.push_back(((2 * l - 1) * x * p[l - 1] - (l - 1) * p[l - 2]) / l);
    return p;
  }
  double blob(double g) const {
    const std::vector<double> p = legendre(std::cos(g));
    double v = 0;
    for (int l = 0; l < kBw; ++l) v += coef_[l] * p[l];
    return v;
  }

  double theta_[kRing], coef_[kBw], profile_[kRing];
  double multiplier_ = 0, cutoff_ = M_PI;
};

// A UCF set of `count` two-point fibres far from both hemispheres: the
// within-hemisphere part only counts them.
void writeFarFibres(const TempDir& dir, const std::string& name, int count) {
  std::string text = "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n";
  text += "<levels>\n" + std::to_string(count) + "\n";
  for (int f = 0; f < count; ++f)
    text += "<level number=>\n" + std::to_string(f) + "\n<point_num=>\n2\n<contour_data=>\n50 " +
            std::to_string(f) + " 0\n51 " + std::to_string(f) + " 0\n<end of level>\n";
  writeText(dir, name, text + "<end>\n");
}

// -CC with an input kernel adds to it every linked pair of grid vertices in
// both hemispheres, (a, b) and (a + 16384, b + 16384) alike, and leaves the
// pairs across alone. 4000 fibres lift the weights to where the text file's
// six decimals hold four digits of them.
TEST(ConnectivityCommands, CCAddsTheWithinHemisphereWeightsToATextKernel) {
  TempDir dir;
  writeHemispheres(dir);
  writeFarFibres(dir, "far.ucf", 4000);
  writeText(dir, "in.txt", kSmallKernel);
  const RunResult r = gyrant(dir, {"-CC", "right.m", "left.m", "far.ucf", "out.txt", "in.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir, "test_auto.raw"));
  const WithinHemisphereWeights want(4000);

  std::ifstream in(pathIn(dir, "out.txt"));
  std::string line;
  long lines = 0, rows[2] = {0, 0};  // the entries of ids 1 and 16385
  int last[2] = {0, 0};
  double lastWeight = 0;
  bool across = false;
  while (std::getline(in, line)) {
    ++lines;
    int a = 0, b = 0;
    double w = 0;
    // Only the rows of ids 1 and 16385 and the pair across are read in full.
    const bool id1 = line.compare(0, 2, "1 ") == 0;
    const bool left1 = line.compare(0, 6, "16385 ") == 0;
    const bool pairAcross = line.compare(0, 8, "5 16387 ") == 0;
    if (!id1 && !left1 && !pairAcross && in.peek() != EOF) continue;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %lf", &a, &b, &w), 3) << line;
    last[0] = a, last[1] = b, lastWeight = w;
    if (pairAcross) {
      EXPECT_EQ(line, "5 16387 1.000000");
      across = true;
    } else if (id1 || left1) {
      ++rows[id1 ? 0 : 1];
      const int base = id1 ? 0 : kHemi;
      ASSERT_TRUE(want.linked(a - base, b - base)) << line;
      const double read = (id1 && b == 5) ? 2.0 : 0.0;  // the kernel's own (1, 5)
      // Six decimals, and a float's rounding of 2 + w.
      EXPECT_NEAR(w, read + want.weight(a, b), 8e-7) << line;
    }
  }
  // Each row holds every vertex linked to it (id 1 is the smallest of its
  // hemisphere), and the file every linked pair of both hemispheres once.
  long row = 0;
  for (int b = 1; b <= kHemi; ++b) row += want.linked(1, b);
  EXPECT_EQ(rows[0], row);
  EXPECT_EQ(rows[1], row);
  EXPECT_TRUE(across);
  EXPECT_EQ(lines, 2 * want.pairsPerHemisphere() + 1);
  EXPECT_EQ(last[0], 2 * kHemi);
  EXPECT_EQ(last[1], 2 * kHemi);
  EXPECT_NEAR(lastWeight, want.weight(1, 1), 8e-7);
}

// -CC_bin reads and writes binary kernels: single-precision weights, checked
// to their precision for one fibre.
TEST(ConnectivityCommands, CCBinAddsTheWithinHemisphereWeightsToABinaryKernel) {
  TempDir dir;
  writeHemispheres(dir);
  writeBinaryKernel(dir, "in.raw", {{1, 5, 2.0f}, {5, 16387, 1.0f}});
  const RunResult r =
      gyrant(dir, {"-CC_bin", "right.m", "left.m", "fibres.ucf", "out.raw", "in.raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  const WithinHemisphereWeights want(1);
  const std::vector<float> k = readFloats(dir, "out.raw");
  ASSERT_EQ(k.size() % 3, 0u);
  const std::size_t n = k.size() / 3;
  EXPECT_EQ(static_cast<long>(n), 2 * want.pairsPerHemisphere() + 1);
  long id1 = 0, left1 = 0;
  bool across = false;
  for (std::size_t e = 0; e < n; ++e) {
    const int a = static_cast<int>(k[3 * e]), b = static_cast<int>(k[3 * e + 1]);
    const float w = k[3 * e + 2];
    if (e > 0) {
      const int pa = static_cast<int>(k[3 * e - 3]), pb = static_cast<int>(k[3 * e - 2]);
      ASSERT_TRUE(pa < a || (pa == a && pb < b)) << "entry " << e;
    }
    if (a == 5 && b == 16387) {
      EXPECT_EQ(w, 1.0f);
      across = true;
    }
    if (a != 1 && a != kHemi + 1) continue;
    (a == 1 ? id1 : left1)++;
    const double read = (a == 1 && b == 5) ? 2.0 : 0.0;
    const double expected = read + want.weight(a, b);
    EXPECT_NEAR(w, expected, 2e-7 * expected) << a << " " << b;
  }
  long row = 0;
  for (int b = 1; b <= kHemi; ++b) row += want.linked(1, b);
  EXPECT_EQ(id1, row);
  EXPECT_EQ(left1, row);
  EXPECT_TRUE(across);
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
  EXPECT_NE(s.err.find("network file short.raw holds 100 values, fewer than 16384\n"),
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

}  // namespace connectivityCommandsTest
