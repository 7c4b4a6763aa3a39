#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConnectivityFixtures.h"
#include "connectivity/CC.h"
#include "mesh/Solid.h"

namespace kernelAnalysisTest {

using Tessary::CC;

namespace {

double sineOf(int id) {
  return std::sin(Tessary::Solid::point_on_sphere((id - 1) % CC::kHemi, 64).theta());
}

// A kernel read from a text file, its reader's progress swallowed.
void readText(CC& cc, const std::string& text) {
  const std::string path = conn::tempPath("kernel.txt");
  conn::writeFile(path, text);
  cc.read_kernel(path.c_str());
}

struct Outputs {
  std::vector<float> binR, binL, wR, wL, cR, cL;
  Outputs()
      : binR(CC::kHemi),
        binL(CC::kHemi),
        wR(CC::kHemi),
        wL(CC::kHemi),
        cR(CC::kHemi),
        cL(CC::kHemi) {}
};

void measures(CC& cc, Outputs& o, double scale) {
  testing::internal::CaptureStdout();
  cc.compute_nodal_measures(o.binR.data(), o.binL.data(), o.wR.data(), o.wL.data(), o.cR.data(),
                            o.cL.data(), scale);
  testing::internal::GetCapturedStdout();
}

double sum(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += std::fabs(x);
  return s;
}

}  // namespace

TEST(Connectedness, StrengthsWeighTheOtherEndBySine) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // Vertex 1 lies on ring 0, vertex 200 on ring 1: their sines differ.
  readText(cc, "1 200 2\n");
  std::vector<float> R(CC::kHemi), L(CC::kHemi);
  testing::internal::CaptureStdout();
  cc.compute_connectedness(R.data(), L.data(), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "in compute connectedness\nthru compute connectedness\n");
  EXPECT_FLOAT_EQ(R[0], static_cast<float>(2 * sineOf(200)));
  EXPECT_FLOAT_EQ(R[199], static_cast<float>(2 * sineOf(1)));
  EXPECT_EQ(sum(R), std::fabs(R[0]) + std::fabs(R[199]));
  EXPECT_EQ(sum(L), 0.0);
}

TEST(Connectedness, ScaleIsLinearAndHemispheresAreSeparate) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // A link across the hemispheres and a diagonal entry, which adds twice.
  readText(cc, "3 16390 1.5\n16390 16390 0.5\n");
  std::vector<float> R(CC::kHemi), L(CC::kHemi), R2(CC::kHemi), L2(CC::kHemi);
  testing::internal::CaptureStdout();
  cc.compute_connectedness(R.data(), L.data(), 1.0);
  cc.compute_connectedness(R2.data(), L2.data(), 2.0);
  testing::internal::GetCapturedStdout();
  const double s3 = sineOf(3), s6 = sineOf(16390);
  EXPECT_FLOAT_EQ(R[2], static_cast<float>(1.5 * s6));
  EXPECT_FLOAT_EQ(L[5], static_cast<float>(1.5 * s3 + 2 * 0.5 * s6));
  EXPECT_FLOAT_EQ(R2[2], 2 * R[2]);
  EXPECT_FLOAT_EQ(L2[5], 2 * L[5]);
}

TEST(ClusteringCoefficients, ATriangleGivesEachVertexOneTerm) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  readText(cc, "1 2 1\n1 3 1\n2 3 1\n");
  Outputs o;
  measures(cc, o, 1.0);
  const double s = sineOf(1);  // ids 1..128 share ring 0
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(cc.node_count(v + 1), 2);
    EXPECT_EQ(o.binR[v], 0.0f) << v;  // k = 2: no binary coefficient
    // t = s^2 / 2 from the opposite edge; strength 2 s.
    EXPECT_FLOAT_EQ(o.wR[v], static_cast<float>(2 * (0.5 * s * s) / (4 * s * s))) << v;
    EXPECT_FLOAT_EQ(o.cR[v], static_cast<float>(2 * s)) << v;
  }
  EXPECT_EQ(sum(o.wR), 3 * std::fabs(o.wR[0]));
  EXPECT_EQ(sum(o.binL) + sum(o.wL) + sum(o.cL), 0.0);
}

TEST(ClusteringCoefficients, ACompleteGraphOfFourDividesByKTimesKMinusOne) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  readText(cc, "1 2 1\n1 3 1\n1 4 1\n2 3 1\n2 4 1\n3 4 1\n");
  Outputs o;
  measures(cc, o, 1.0);
  const double s = sineOf(1);
  for (int v = 0; v < 4; ++v) {
    // Three triangles per vertex, each s^2 / 2; k = 3 neighbours.
    const double t = 3 * 0.5 * s * s;
    EXPECT_FLOAT_EQ(o.binR[v], static_cast<float>(2 * t / (3 * 2))) << v;
    EXPECT_FLOAT_EQ(o.wR[v], static_cast<float>(2 * t / (9 * s * s))) << v;
  }
}

TEST(ClusteringCoefficients, WeightsEnterAsCubeRootsAndDuplicatesRepeat) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // Triangle {1, 2, 3} with weights 8, 27, 64; the edge (1, 3) is filed twice
  // (1 then 5): lookups use the earlier, walks visit both.
  readText(cc, "1 2 8\n1 3 1\n2 3 27\n3 1 5\n");
  std::vector<float> R(CC::kHemi), L(CC::kHemi);
  testing::internal::CaptureStdout();
  cc.compute_nodal_triangle_mean(R.data(), L.data(), 2.0);
  testing::internal::GetCapturedStdout();
  const double s2 = sineOf(1) * sineOf(1);
  const double c5 = std::cbrt(5.0);
  // Vertex 3, opposite edge (1, 2) of weight 8: neighbours of 1 reaching 3
  // are the two (1, 3) filings, each paired with (2, 3).
  EXPECT_NEAR(R[2], 2 * s2 * (1 * 3 + c5 * 3), 1e-5);
  // Vertex 2: from each (1, 3) entry, walking 1's list to 2, paired with (3, 2).
  EXPECT_NEAR(R[1], s2 * 1 * 2 * 3 + s2 * c5 * 2 * 3, 1e-5);
  // Vertex 1: from (2, 3), walking 2's list to 1, paired with the first (3, 1).
  EXPECT_NEAR(R[0], 3 * s2 * 2 * 1, 1e-5);
}

TEST(ApproximateKernel, ReconstructsFromNetworksAndReportsErrors) {
  conn::Meshes m;
  std::vector<float> net(CC::kIds, 0.0f);
  net[0] = 1.0f;
  net[1] = 2.0f;
  net[16384] = 0.5f;
  float* nets[1] = {net.data()};
  const float lambda[1] = {3.0f};
  const std::string kernel = "1 2 6\n1 16385 1.5\n2 2 12\n";
  struct Case {
    int n, a, b;
    float w12, w1_16385, w22;
    double rel;
  };
  for (const Case& c : {Case{1, 1, 1, 6, 1.5f, 12, 0}, Case{1, 1, 2, 3, 0.75f, 6, 0.25},
                        Case{0, 1, 1, 0, 0, 0, 1}}) {
    CC cc(&m.right, &m.left);
    readText(cc, kernel);
    testing::internal::CaptureStdout();
    const Tessary::Point err = cc.approximate_kernel(nets, lambda, c.n, c.a, c.b);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(cc.lookup(1, 2), c.w12);
    EXPECT_FLOAT_EQ(cc.lookup(1, 16385), c.w1_16385);
    EXPECT_FLOAT_EQ(cc.lookup(2, 2), c.w22);
    EXPECT_NEAR(err.x, c.rel, 1e-12);
    EXPECT_EQ(err.z, 0.0);
  }
}

TEST(ApproximateKernel, EmptyKernelReportsZeroErrors) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  testing::internal::CaptureStdout();
  const Tessary::Point err = cc.approximate_kernel(nullptr, nullptr, 0, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "in approximate kernel\ntotal error, relative error: 0.000000 0.000000\n"
            "weighted total error, relative error: 0.000000 0.000000\n");
  EXPECT_EQ(err.x, 0.0);
  EXPECT_EQ(err.y, 0.0);
}

namespace {

std::vector<float> bump(int at, float sign) {
  std::vector<float> v(CC::kIds, 0.0f);
  for (int k = 0; k < 50; ++k) v[(at + k) % CC::kIds] = sign * (1.0f + 0.1f * k);
  return v;
}

}  // namespace

TEST(MatchEigennetworks, EigenvalueRatioDecidesWhichPairsAreCompared) {
  conn::Meshes m;
  std::vector<float> a = bump(100, 1), b = bump(100, 1), filler1(CC::kIds, 0.0f),
                     filler2(CC::kIds, 0.0f);
  filler1[5000] = 1;
  filler2[9000] = 1;
  float* set1[2] = {a.data(), filler1.data()};
  float* set2[2] = {b.data(), filler2.data()};
  // Set-2 eigenvalues are scaled by T1/T2 = 20/20 = 1 here.
  struct Case {
    float mu;
    bool matched;
  };
  for (const Case& c : {Case{5, false}, Case{8, true}}) {
    CC cc(&m.right, &m.left);
    const float l1[2] = {10, 10}, l2[2] = {c.mu, 20 - c.mu};
    testing::internal::CaptureStdout();
    cc.match_eigennetworks(set1, set2, l1, l2, 2, 1.7f, 0.7f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cc.m_match1[0] == 0, c.matched) << c.mu;
  }
}

TEST(MatchEigennetworks, OppositeSignsMatchAsAnInversionWithANegativeWeight) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  std::vector<float> a = bump(300, 1), b = bump(300, -1), c = bump(7000, 1), d = bump(20000, 1);
  float* set1[2] = {a.data(), c.data()};
  float* set2[2] = {b.data(), d.data()};
  const float l1[2] = {4, -1}, l2[2] = {4, 2};  // network 1 of set 1 is never matched
  testing::internal::CaptureStdout();
  cc.match_eigennetworks(set1, set2, l1, l2, 2, 1.7f, 0.1f);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cc.m_match1[0], 0);
  EXPECT_TRUE(cc.m_flip1[0]);
  EXPECT_EQ(cc.m_match1[1], -1);
  EXPECT_NE(log.find("inversion\n"), std::string::npos);
  EXPECT_NE(log.find("total matches 1\n"), std::string::npos);

  const std::string r1 = conn::tempPath("r1"), l1f = conn::tempPath("l1"),
                    r2 = conn::tempPath("r2"), l2f = conn::tempPath("l2"),
                    o[4] = {conn::tempPath("o1"), conn::tempPath("o2"), conn::tempPath("o3"),
                            conn::tempPath("o4")},
                    w = conn::tempPath("w"), lam1 = conn::tempPath("lam1");
  conn::writeFile(r1, "a_r\nc_r\n");
  conn::writeFile(l1f, "a_l\nc_l\n");
  conn::writeFile(r2, "b_r\nd_r");
  conn::writeFile(l2f, "b_l\nd_l\n");
  cc.m_save_lambda1 = true;
  cc.m_lambda1_file = lam1.c_str();
  cc.write_matched_networks(r1.c_str(), l1f.c_str(), r2.c_str(), l2f.c_str(), o[0].c_str(),
                            o[1].c_str(), o[2].c_str(), o[3].c_str(), w.c_str());
  EXPECT_EQ(conn::readFile(o[0]), "a_r\n");
  EXPECT_EQ(conn::readFile(o[1]), "a_l\n");
  EXPECT_EQ(conn::readFile(o[2]), "b_r\n");
  EXPECT_EQ(conn::readFile(o[3]), "b_l\n");
  const std::string weights = conn::readFile(w), lambdas = conn::readFile(lam1);
  ASSERT_EQ(weights.size(), 4u);
  ASSERT_EQ(lambdas.size(), 4u);
  // Set 2 scaled by T1/T2 = 4/6.
  const float expected = -std::sqrt(4.0f * (4.0f * 4.0f / 6.0f));
  EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(weights.data()), expected);
  EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(lambdas.data()), 4.0f);
}

// The network lists are copied line by line in the matched order, each line
// with its own end, whichever system ended it.
TEST(MatchEigennetworks, MatchedListsKeepTheLinesOfAnySystem) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    conn::Meshes m;
    CC cc(&m.right, &m.left);
    // Network 0 of set 1 matches network 1 of set 2, and 1 matches 0.
    cc.m_match1 = {1, 0};
    cc.m_flip1 = {false, true};
    cc.m_lambda1 = {4, 1};
    cc.m_lambda2 = {9, 1};
    const std::string r1 = conn::tempPath("r1"), l1 = conn::tempPath("l1"),
                      r2 = conn::tempPath("r2"), l2 = conn::tempPath("l2"),
                      o[4] = {conn::tempPath("o1"), conn::tempPath("o2"), conn::tempPath("o3"),
                              conn::tempPath("o4")},
                      w = conn::tempPath("w");
    conn::writeFile(r1, "a_r" + end + "c_r" + end);
    conn::writeFile(l1, "a_l" + end + "c_l" + end);
    conn::writeFile(r2, "b_r" + end + "d_r" + end);
    conn::writeFile(l2, "b_l" + end + "d_l" + end);
    cc.write_matched_networks(r1.c_str(), l1.c_str(), r2.c_str(), l2.c_str(), o[0].c_str(),
                              o[1].c_str(), o[2].c_str(), o[3].c_str(), w.c_str());
    EXPECT_EQ(conn::readFile(o[0]), "a_r" + end + "c_r" + end);
    EXPECT_EQ(conn::readFile(o[1]), "a_l" + end + "c_l" + end);
    EXPECT_EQ(conn::readFile(o[2]), "d_r" + end + "b_r" + end);
    EXPECT_EQ(conn::readFile(o[3]), "d_l" + end + "b_l" + end);
    // sqrt(4 x 1) and -sqrt(1 x 9).
    const std::string weights = conn::readFile(w);
    ASSERT_EQ(weights.size(), 8u);
    float got[2];
    std::memcpy(got, weights.data(), sizeof got);
    EXPECT_FLOAT_EQ(got[0], 2.0f);
    EXPECT_FLOAT_EQ(got[1], -3.0f);
  }
}

TEST(ClusteringCoefficients, TriangleSumsOfARandomKernelAreTheSumsOverItsTriangles) {
  // A dense random graph on 12 ids spread over both hemispheres: every
  // vertex h sums, over the pairs {a, b} of its neighbours that are joined,
  // 0.5 sin(a) sin(b) (|w_ab w_ah w_bh|)^(1/3).
  const int ids[12] = {1, 2, 5, 9, 130, 131, 700, 16384, 16385, 16390, 20000, 32768};
  std::vector<std::vector<double>> w(12, std::vector<double>(12, 0.0));
  std::string text;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000;
  };
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j) {
      if (next() < 350) continue;
      w[i][j] = w[j][i] = (static_cast<double>(next()) + 1) / 250.0 * (next() < 200 ? -1 : 1);
      text += std::to_string(ids[j]) + " " + std::to_string(ids[i]) + " " +
              std::to_string(w[i][j]) + "\n";
    }
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  readText(cc, text);
  std::vector<float> R(CC::kHemi), L(CC::kHemi);
  testing::internal::CaptureStdout();
  cc.compute_nodal_triangle_mean(R.data(), L.data(), 1.0);
  testing::internal::GetCapturedStdout();
  for (int h = 0; h < 12; ++h) {
    double t = 0;
    for (int a = 0; a < 12; ++a)
      for (int b = a + 1; b < 12; ++b)
        if (a != h && b != h && w[a][b] != 0 && w[a][h] != 0 && w[b][h] != 0)
          t += 0.5 * sineOf(ids[a]) * sineOf(ids[b]) *
               std::cbrt(std::fabs(w[a][b] * w[a][h] * w[b][h]));
    const float got = ids[h] <= CC::kHemi ? R[ids[h] - 1] : L[ids[h] - CC::kHemi - 1];
    EXPECT_NEAR(got, t, 1e-5 * (1 + t)) << "id " << ids[h];
  }
}

namespace {

// The triangle sums as the kernel's walk defines them, on plain arrays: the
// entries in ascending pairs (equal pairs as read), each id's list of the
// entries touching it in that order (a diagonal entry once), and for each
// entry (a, b), a != b, every h != a, b of a's list that has a first entry
// (b, h) in b's list adds c |w_ah|^(1/3) |w_bh|^(1/3) to h in float.
struct Entry {
  int a, b;
  float w;
};

std::vector<float> walkTriangleSums(std::vector<Entry> entries, double scale) {
  for (Entry& e : entries)
    if (e.a > e.b) std::swap(e.a, e.b);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  std::vector<std::vector<int>> lists(CC::kIds + 1);
  for (int e = 0; e < static_cast<int>(entries.size()); ++e) {
    lists[entries[e].a].push_back(e);
    if (entries[e].b != entries[e].a) lists[entries[e].b].push_back(e);
  }
  auto otherOf = [&](int e, int id) { return entries[e].a == id ? entries[e].b : entries[e].a; };
  auto root = [](float w) { return std::pow(std::fabs(static_cast<double>(w)), 1.0 / 3.0); };
  std::vector<float> sums(CC::kIds + 1, 0.0f);
  for (const Entry& e : entries) {
    if (e.a == e.b) continue;
    const double c = root(e.w) * sineOf(e.a) * sineOf(e.b) * (scale * 0.5);
    for (int r : lists[e.a]) {
      const int h = otherOf(r, e.a);
      if (h == e.a || h == e.b) continue;
      for (int s : lists[e.b])
        if (otherOf(s, e.b) == h) {
          sums[h] = static_cast<float>(static_cast<double>(sums[h]) +
                                       c * root(entries[r].w) * root(entries[s].w));
          break;
        }
    }
  }
  return sums;
}

}  // namespace

TEST(ClusteringCoefficients, TriangleSumsAddTheirTermsInTheWalkOrderBitForBit) {
  // Random kernels over ids spread across several 64-id blocks and both
  // hemispheres, with repeated pairs (in both id orders), diagonal entries,
  // negative weights and ids left without entries; each read as text and as
  // binary records, at scales that keep every term >= 0 and at one that
  // makes them negative, and with one infinite weight. Each sum must be the
  // walk's float for float.
  const std::vector<int> pool = {1,     2,     3,     5,     63,    64,    65,    66,
                                 127,   128,   129,   700,   701,   16383, 16384, 16385,
                                 16386, 16449, 20000, 20001, 32704, 32705, 32767, 32768};
  struct Case {
    unsigned seed;
    int edgesPer1000, repeatsPer1000, diagonalsPer1000;
    double scale;
    bool binary, infinite;
  };
  const Case cases[] = {
      {1, 600, 0, 0, 1.0, false, false},      {2, 900, 0, 100, 1.0, true, false},
      {3, 500, 150, 0, 0.37, false, false},   {4, 800, 200, 200, 2.5, true, false},
      {5, 700, 100, 100, -1.5, false, false}, {6, 300, 50, 50, 1.0, true, false},
      {7, 700, 0, 0, 1.0, true, true},
  };
  for (const Case& cs : cases) {
    std::mt19937 rng(cs.seed);
    auto draw = [&] { return static_cast<int>(rng() % 1000); };
    std::vector<Entry> entries;
    // Ids 2 and 16449 stay out of every entry.
    for (std::size_t i = 0; i < pool.size(); ++i)
      for (std::size_t j = i; j < pool.size(); ++j) {
        const int a = pool[i], b = pool[j];
        if (a == 2 || b == 2 || a == 16449 || b == 16449) continue;
        const int chance = a == b ? cs.diagonalsPer1000 : cs.edgesPer1000;
        for (int copy = 0; draw() < (copy == 0 ? chance : cs.repeatsPer1000); ++copy) {
          const float w = static_cast<float>(draw() + 1) / 97.0f * (draw() < 250 ? -1.0f : 1.0f);
          if (draw() < 500)
            entries.push_back({a, b, w});
          else
            entries.push_back({b, a, w});
        }
      }
    std::shuffle(entries.begin(), entries.end(), rng);
    if (cs.infinite) entries[0].w = INFINITY;
    conn::Meshes m;
    CC cc(&m.right, &m.left);
    if (cs.binary) {
      std::vector<float> records;
      for (const Entry& e : entries) records.insert(records.end(), {float(e.a), float(e.b), e.w});
      const std::string path = conn::tempPath("kernel.bin");
      conn::writeRecords(path, records);
      testing::internal::CaptureStdout();
      cc.read_kernel_bin(path.c_str());
      testing::internal::GetCapturedStdout();
    } else {
      std::string text;
      char line[64];
      for (const Entry& e : entries) {
        std::snprintf(line, sizeof line, "%i %i %.9g\n", e.a, e.b, static_cast<double>(e.w));
        text += line;
      }
      readText(cc, text);
    }
    std::vector<float> R(CC::kHemi), L(CC::kHemi);
    testing::internal::CaptureStdout();
    cc.compute_nodal_triangle_mean(R.data(), L.data(), cs.scale);
    testing::internal::GetCapturedStdout();
    const std::vector<float> expected = walkTriangleSums(entries, cs.scale);
    int nonZero = 0;
    for (int id = 1; id <= CC::kIds; ++id) {
      const float got = id <= CC::kHemi ? R[id - 1] : L[id - CC::kHemi - 1];
      nonZero += got != 0.0f;
      EXPECT_EQ(std::memcmp(&got, &expected[id], sizeof got), 0)
          << "seed " << cs.seed << " id " << id << ": " << got << " vs " << expected[id];
    }
    EXPECT_GT(nonZero, 5) << "seed " << cs.seed;
  }
}

}  // namespace kernelAnalysisTest
