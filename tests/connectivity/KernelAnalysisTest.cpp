/*
 * Checks the kernel analysis of CC (connectedness, clustering coefficients, approximation from
 * networks and matching of two network sets) against values worked out by hand or by an
 * independent oracle. The tests mostly load a small kernel through a temporary file, run one
 * analysis and compare its output arrays, kernel weights, log or written files. Ids count from 1
 * and run through the right hemisphere first, so results are found at (id - 1) % CC::kHemi in that
 * side's array. Analyses that change the kernel or the match state get a fresh CC for each case.
 * The meshes are declared before the CC that points to them and so outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// Ids of both hemispheres share one grid of directions, so the modulo sends a left id to the same
// point as its right counterpart: with 16384 ids a side, 16390 gives index 5, as id 6 does.
double sineOf(int id) {
  return std::sin(Tessary::Solid::point_on_sphere((id - 1) % CC::kHemi, 64).theta());
}

// A kernel read from a text file, its reader's progress swallowed.
void readText(CC& cc, const std::string& text) {
  const std::string path = conn::tempPath("kernel.txt");
  conn::writeFile(path, text);
  cc.read_kernel(path.c_str());
}

// Result buffers for compute_nodal_measures, one float per vertex and hemisphere. They start at
// zero, so a vertex the call leaves alone reads as 0 in the checks.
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

// Runs the measures with their log captured and dropped. Googletest allows one stdout capture at a
// time, so this must not be called while another capture is open.
void measures(CC& cc, Outputs& o, double scale) {
  testing::internal::CaptureStdout();
  cc.compute_nodal_measures(o.binR.data(), o.binL.data(), o.wR.data(), o.wL.data(), o.cR.data(),
                            o.cL.data(), scale);
  testing::internal::GetCapturedStdout();
}

// Adds magnitudes, so stray values of opposite sign cannot cancel and pass for an empty result.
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
  // Each end receives the link's weight times the sine at the opposite end. The two ids lie on
  // different rings, so using a vertex's own sine would fail here.
  EXPECT_FLOAT_EQ(R[0], static_cast<float>(2 * sineOf(200)));
  EXPECT_FLOAT_EQ(R[199], static_cast<float>(2 * sineOf(1)));
  // The two linked vertices account for the whole right side, so no other vertex received
  // anything.
  EXPECT_EQ(sum(R), std::fabs(R[0]) + std::fabs(R[199]));
  EXPECT_EQ(sum(L), 0.0);
}

TEST(Connectedness, ScaleIsLinearAndHemispheresAreSeparate) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  // A link across the hemispheres and a diagonal entry, one term of its row.
  readText(cc, "3 16390 1.5\n16390 16390 0.5\n");
  std::vector<float> R(CC::kHemi), L(CC::kHemi), R2(CC::kHemi), L2(CC::kHemi);
  testing::internal::CaptureStdout();
  cc.compute_connectedness(R.data(), L.data(), 1.0);
  cc.compute_connectedness(R2.data(), L2.data(), 2.0);
  testing::internal::GetCapturedStdout();
  // Id 16390 is index 5 of the left hemisphere, the direction of id 6, hence the name s6.
  const double s3 = sineOf(3), s6 = sineOf(16390);
  EXPECT_FLOAT_EQ(R[2], static_cast<float>(1.5 * s6));
  // The cross link brings 1.5 times the sine at id 3. The diagonal entry adds 0.5 times the
  // vertex's own sine once, not twice as a link counted from both ends would.
  EXPECT_FLOAT_EQ(L[5], static_cast<float>(1.5 * s3 + 0.5 * s6));
  EXPECT_FLOAT_EQ(R2[2], 2 * R[2]);
  EXPECT_FLOAT_EQ(L2[5], 2 * L[5]);
}

// Small graphs whose coefficients are known by hand: a triangle and a
// complete graph of four are 1 at every vertex whatever the unit of their
// equal weights, a diagonal entry is no neighbour, a star closes no
// triangle, and unequal weights enter as the triangle's geometric mean over
// the largest weight.
TEST(ClusteringCoefficients, SmallGraphsGiveTheirCoefficients) {
  // One graph with the coefficients expected at every id in ids; the graphs are regular enough
  // that one pair of values serves all their vertices.
  struct Case {
    const char* name;
    const char* kernel;
    std::vector<int> ids;
    double binary, weighted;
  };
  // Dividing each weight by the largest before the cube root equals dividing the root by it
  // afterwards: cbrt(8/64 * 27/64 * 64/64) = 24/64 = 0.375.
  const double mean = std::cbrt(8.0 * 27 * 64) / 64;  // 24 / 64
  const std::vector<Case> cases = {
      {"triangle", "1 2 1\n1 3 1\n2 3 1\n", {1, 2, 3}, 1, 1},
      {"triangle in another unit", "1 2 0.001\n1 3 0.001\n2 3 0.001\n", {1, 2, 3}, 1, 1},
      {"complete graph of four", "1 2 1\n1 3 1\n1 4 1\n2 3 1\n2 4 1\n3 4 1\n", {1, 2, 3, 4}, 1, 1},
      {"complete graph of four, halved and with its diagonal",
       "1 1 7\n1 2 0.5\n1 3 0.5\n1 4 0.5\n2 2 0.5\n2 3 0.5\n2 4 0.5\n3 4 0.5\n4 4 9\n",
       {1, 2, 3, 4},
       1,
       1},
      {"complete graph across the hemispheres",
       "5 16390 2\n5 20000 2\n16390 20000 2\n",
       {5, 16390, 20000},
       1,
       1},
      {"star", "1 2 1\n1 3 1\n1 4 1\n", {1, 2, 3, 4}, 0, 0},
      {"triangle of weights 8, 27, 64", "1 2 8\n1 3 27\n2 3 64\n", {1, 2, 3}, 1, mean},
      {"negative weights by magnitude", "1 2 -8\n1 3 27\n2 3 -64\n", {1, 2, 3}, 1, mean},
      // Degenerate weights clamp instead of spreading NaN.
      {"an infinite weight is as the largest", "1 2 inf\n1 3 1\n2 3 1\n", {1, 2, 3}, 1, 1},
      // NaN added to the weight of (1, 2) after reading: a file holding one
      // is refused, but a weight made so by arithmetic is measured all the
      // same.
      {"a NaN weight weighs nothing", "1 2 0\n1 3 1\n2 3 1\n", {1, 2, 3}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn::Meshes m;
    CC cc(&m.right, &m.left);
    readText(cc, c.kernel);
    // The file gives the pair (1, 2) a weight of 0 and adding NaN turns it into NaN. The entry
    // still joins the two vertices, so binary stays 1, while its zero contribution takes the
    // weighted mean to 0.
    if (std::string(c.name) == "a NaN weight weighs nothing") cc.accumulate(1, 2, std::nan(""));
    Outputs o;
    // A scale other than 1 shows that the coefficients do not depend on it.
    measures(cc, o, 3.0);
    for (int id : c.ids) {
      const int i = (id - 1) % CC::kHemi;
      const std::vector<float>& bin = id <= CC::kHemi ? o.binR : o.binL;
      const std::vector<float>& w = id <= CC::kHemi ? o.wR : o.wL;
      EXPECT_NEAR(bin[i], c.binary, 1e-6) << id;
      EXPECT_NEAR(w[i], c.weighted, 1e-6) << id;
    }
    // Nothing outside the graph.
    EXPECT_NEAR(sum(o.binR) + sum(o.binL), c.binary * c.ids.size(), 1e-5);
  }
}

namespace {

// A kernel read as text or as binary records.
void readKernelAs(CC& cc, const std::vector<std::array<double, 3>>& entries, bool binary) {
  if (binary) {
    // Each record is three floats: two ids and a weight. Ids up to 32768 are exact in a float, so
    // nothing is lost in storing them this way.
    std::vector<float> records;
    for (const auto& e : entries)
      records.insert(records.end(), {static_cast<float>(e[0]), static_cast<float>(e[1]),
                                     static_cast<float>(e[2])});
    const std::string path = conn::tempPath("kernel.bin");
    conn::writeRecords(path, records);
    testing::internal::CaptureStdout();
    cc.read_kernel_bin(path.c_str());
    testing::internal::GetCapturedStdout();
  } else {
    std::string text;
    char line[80];
    for (const auto& e : entries) {
      // The weight is narrowed to float first and printed with nine significant digits, enough to
      // restore any finite float exactly. Text and binary input therefore describe the same
      // kernel.
      std::snprintf(line, sizeof line, "%i %i %.9g\n", static_cast<int>(e[0]),
                    static_cast<int>(e[1]), static_cast<double>(static_cast<float>(e[2])));
      text += line;
    }
    readText(cc, text);
  }
}

}  // namespace

TEST(ClusteringCoefficients, RandomKernelsMatchTheDefinitionOnTheirMatrix) {
  // Random kernels over ids spread across several 64-id blocks and both
  // hemispheres, with repeated pairs (in both id orders), diagonal entries,
  // negative weights and ids left without entries, read as text and as
  // binary records. The oracle is the definition on the symmetric matrix
  // they make: A_ab = the sum of the entries of {a, b}, a != b; neighbours
  // are the ids paired with a; w^ = |A| / max |A|; at h with d neighbours,
  // binary = #{joined pairs of neighbours} / (d(d-1)/2) and weighted =
  // sum over those pairs of (w^_ha w^_hb w^_ab)^(1/3) / (d(d-1)/2).
  const std::vector<int> pool = {1,     2,     3,     5,     63,    64,    65,    66,
                                 127,   128,   129,   700,   701,   16383, 16384, 16385,
                                 16386, 16449, 20000, 20001, 32704, 32705, 32767, 32768};
  // Matrix rows and columns are positions in pool, not ids; pool[h] turns a position back into an
  // id when results are looked up.
  const int n = static_cast<int>(pool.size());
  struct Case {
    // Rates are out of 1000: edgesPer1000 for a pair's first entry, diagonalsPer1000 for an id
    // with itself, and repeatsPer1000 for each further copy of either.
    unsigned seed;
    int edgesPer1000, repeatsPer1000, diagonalsPer1000;
    bool binary;
  };
  const Case cases[] = {{1, 600, 0, 0, false},     {2, 900, 0, 100, true},
                        {3, 500, 150, 0, false},   {4, 800, 200, 200, true},
                        {5, 700, 100, 100, false}, {6, 300, 50, 50, true}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.seed);
    std::mt19937 rng(cs.seed);
    // Gives 0 to 999, so draw() < p holds about p times in 1000, and never for p = 0.
    auto draw = [&] { return static_cast<int>(rng() % 1000); };
    std::vector<std::array<double, 3>> entries;
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<std::vector<bool>> joined(n, std::vector<bool>(n, false));
    // Ids 2 and 16449 stay out of every entry.
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const int a = pool[i], b = pool[j];
        if (a == 2 || b == 2 || a == 16449 || b == 16449) continue;
        const int chance = a == b ? cs.diagonalsPer1000 : cs.edgesPer1000;
        // The first draw decides whether the pair exists at all, later ones whether it gets
        // another copy. With a repeat rate of 0 an accepted pair has exactly one entry.
        for (int copy = 0; draw() < (copy == 0 ? chance : cs.repeatsPer1000); ++copy) {
          // Magnitudes run from 1/97 to 1000/97, about 10.3, and roughly a quarter are negative.
          const float w = static_cast<float>(draw() + 1) / 97.0f * (draw() < 250 ? -1.0f : 1.0f);
          // Swapping the ids about half the time checks that both orders land on the same
          // undirected pair.
          if (draw() < 500)
            entries.push_back({double(a), double(b), w});
          else
            entries.push_back({double(b), double(a), w});
          // Diagonal entries go into the kernel but not into the oracle, which expects them to
          // affect neither the neighbours nor the largest weight.
          if (i != j) {
            A[i][j] += w;
            A[j][i] = A[i][j];
            // Kept apart from A because repeated entries of opposite sign may sum to zero, and
            // such a pair still counts as joined.
            joined[i][j] = joined[j][i] = true;
          }
        }
      }
    // Entries were made in pool order; shuffling them shows that the result does not rest on
    // sorted input.
    std::shuffle(entries.begin(), entries.end(), rng);
    double largest = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(A[i][j]));
    conn::Meshes m;
    CC cc(&m.right, &m.left);
    readKernelAs(cc, entries, cs.binary);
    Outputs o;
    measures(cc, o, 1.0);
    // Counts the vertices that close at least one triangle, so that the check after the loop fails
    // if a kernel is too sparse to test anything but zeros.
    int closed = 0;
    for (int h = 0; h < n; ++h) {
      std::vector<int> nb;
      for (int a = 0; a < n; ++a)
        if (joined[h][a]) nb.push_back(a);
      const double d = static_cast<double>(nb.size());
      double t = 0, wt = 0;
      // Starting y after x visits each pair of neighbours once, in line with the d(d-1)/2 pairs of
      // the denominator.
      for (std::size_t x = 0; x < nb.size(); ++x)
        for (std::size_t y = x + 1; y < nb.size(); ++y)
          if (joined[nb[x]][nb[y]]) {
            t += 1;
            wt += std::cbrt(std::fabs(A[h][nb[x]] * A[h][nb[y]] * A[nb[x]][nb[y]])) / largest;
          }
      // With fewer than two neighbours there is no pair and the denominator would be 0, so the
      // coefficient is defined as 0. With d = 2 the denominator is 1.
      const double bin = d >= 2 ? t / (d * (d - 1) / 2) : 0;
      const double wgt = d >= 2 ? wt / (d * (d - 1) / 2) : 0;
      closed += t > 0;
      const int id = pool[h], i = (id - 1) % CC::kHemi;
      const bool right = id <= CC::kHemi;
      EXPECT_NEAR((right ? o.binR : o.binL)[i], bin, 1e-6) << "id " << id;
      EXPECT_NEAR((right ? o.wR : o.wL)[i], wgt, 1e-6) << "id " << id;
    }
    EXPECT_GT(closed, 5);
  }
}

TEST(ClusteringCoefficients, TheWeightsUnitAndTheScaleCancel) {
  // Kernel times 1000 and a scale of 7: the same coefficients.
  const std::vector<std::array<double, 3>> entries = {
      {1, 2, 2}, {1, 3, 0.5}, {2, 3, 1}, {1, 130, 4}, {2, 130, 0.25}, {3, 130, 3}, {3, 3, 9}};
  std::vector<std::array<double, 3>> scaled = entries;
  // The diagonal entry grows to 9000 along with the rest, and b is read as binary while a is read
  // as text, so both readers take part in the comparison.
  for (auto& e : scaled) e[2] *= 1000;
  conn::Meshes m;
  CC a(&m.right, &m.left), b(&m.right, &m.left);
  readKernelAs(a, entries, false);
  readKernelAs(b, scaled, true);
  Outputs oa, ob;
  measures(a, oa, 1.0);
  measures(b, ob, 7.0);
  // Indices of ids 1, 2, 3 and 130, which form a complete graph of four with unequal weights. The
  // weighted tolerance is relative to the coefficient's own size.
  for (int i : {0, 1, 2, 129}) {
    EXPECT_GT(oa.binR[i], 0.0f) << i;
    EXPECT_NEAR(ob.binR[i], oa.binR[i], 1e-7) << i;
    EXPECT_NEAR(ob.wR[i], oa.wR[i], 1e-6 * oa.wR[i]) << i;
  }
}

TEST(ApproximateKernel, ReconstructsFromNetworksAndReportsErrors) {
  conn::Meshes m;
  std::vector<float> net(CC::kIds, 0.0f);
  // Ids 1, 2 and 16385 get 1, 2 and 0.5. With an eigenvalue of 3 the products are 3*1*2 = 6,
  // 3*1*0.5 = 1.5 and 3*2*2 = 12, exactly the kernel below, so one network can reproduce it in
  // full.
  net[0] = 1.0f;
  net[1] = 2.0f;
  net[16384] = 0.5f;
  float* nets[1] = {net.data()};
  const float lambda[1] = {3.0f};
  const std::string kernel = "1 2 6\n1 16385 1.5\n2 2 12\n";
  // The second case expects half of every weight and a relative error of 0.25, which is 0.5
  // squared: the error compares sums of squares. With no networks all weights become 0 and the
  // error is 1.
  struct Case {
    int n, a, b;
    float w12, w1_16385, w22;
    double rel;
  };
  for (const Case& c : {Case{1, 1, 1, 6, 1.5f, 12, 0}, Case{1, 1, 2, 3, 0.75f, 6, 0.25},
                        Case{0, 1, 1, 0, 0, 0, 1}}) {
    // The call replaces the kernel's weights with the reconstruction, as the lookups show, so each
    // case must read the kernel anew.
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
  // With no entries the relative error would be 0/0; it has to come out as 0 rather than NaN. The
  // null arrays go with a network count of 0.
  const Tessary::Point err = cc.approximate_kernel(nullptr, nullptr, 0, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "in approximate kernel\ntotal error, relative error: 0.000000 0.000000\n"
            "weighted total error, relative error: 0.000000 0.000000\n");
  EXPECT_EQ(err.x, 0.0);
  EXPECT_EQ(err.y, 0.0);
}

namespace {

// A ramp over 50 consecutive ids, from 1.0 to 5.9 in magnitude and zero elsewhere, wrapping past
// the last id. Bumps that start 50 or more ids apart do not overlap.
std::vector<float> bump(int at, float sign) {
  std::vector<float> v(CC::kIds, 0.0f);
  for (int k = 0; k < 50; ++k) v[(at + k) % CC::kIds] = sign * (1.0f + 0.1f * k);
  return v;
}

}  // namespace

TEST(MatchEigennetworks, EigenvalueRatioDecidesWhichPairsAreCompared) {
  conn::Meshes m;
  // The first networks of the two sets are identical, so only their eigenvalues can keep them from
  // matching. The fillers are nonzero at different single ids and resemble nothing else.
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
    // The second eigenvalue tops set 2 up to 20, which keeps the rescaling at 1. Against the limit
    // of 1.7, 10/5 = 2 is too far apart and 10/8 = 1.25 is close enough.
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
  // The first network of set 2 is the exact negative of that of set 1; the other two bumps overlap
  // nothing, so one pair at most can match.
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
  // The last line has no line end, and it belongs to an unmatched network, so it must not appear
  // in the output.
  conn::writeFile(r2, "b_r\nd_r");
  conn::writeFile(l2f, "b_l\nd_l\n");
  // Also writes the set 1 eigenvalue of each matched network, here the single float 4.
  cc.m_save_lambda1 = true;
  cc.m_lambda1_file = lam1.c_str();
  cc.write_matched_networks(r1.c_str(), l1f.c_str(), r2.c_str(), l2f.c_str(), o[0].c_str(),
                            o[1].c_str(), o[2].c_str(), o[3].c_str(), w.c_str());
  EXPECT_EQ(conn::readFile(o[0]), "a_r\n");
  EXPECT_EQ(conn::readFile(o[1]), "a_l\n");
  EXPECT_EQ(conn::readFile(o[2]), "b_r\n");
  EXPECT_EQ(conn::readFile(o[3]), "b_l\n");
  const std::string weights = conn::readFile(w), lambdas = conn::readFile(lam1);
  // Four bytes are one float, for the one matched pair. The assertion stops the test before the
  // casts below could read past a shorter string.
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
    // Names the line end in failure messages, where the raw characters would not be visible.
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    conn::Meshes m;
    CC cc(&m.right, &m.left);
    // Network 0 of set 1 matches network 1 of set 2, and 1 matches 0.
    cc.m_match1 = {1, 0};
    // The match results are set by hand instead of through match_eigennetworks, so writing is
    // tested on its own; the eigenvalues of set 2 are used as they stand, with no rescaling.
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
    // Set 2's lists come out in the order of their set 1 partners, so line n of every output
    // belongs to the same pair; here that swaps the two lines.
    EXPECT_EQ(conn::readFile(o[2]), "d_r" + end + "b_r" + end);
    EXPECT_EQ(conn::readFile(o[3]), "d_l" + end + "b_l" + end);
    // sqrt(4 x 1) and -sqrt(1 x 9).
    const std::string weights = conn::readFile(w);
    ASSERT_EQ(weights.size(), 8u);
    float got[2];
    // Copying the bytes into floats avoids relying on the alignment of the string's buffer.
    std::memcpy(got, weights.data(), sizeof got);
    EXPECT_FLOAT_EQ(got[0], 2.0f);
    EXPECT_FLOAT_EQ(got[1], -3.0f);
  }
}
}  // namespace kernelAnalysisTest
