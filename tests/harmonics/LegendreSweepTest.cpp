#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harmonics/LegendreSweep.h"

namespace legendreSweepTest {

namespace {

using Tessary::kRingChunk;
using Tessary::LegendreTables;
using Tessary::ringDataIndex;

const LegendreTables& tablesOf(int bw) {
  static std::map<int, std::unique_ptr<LegendreTables>> tables;
  auto& t = tables[bw];
  if (!t) t = std::make_unique<LegendreTables>(bw);
  return *t;
}

// Runs `body` once with each instruction set the processor runs, then restores
// the default.
template <class Body>
void forEachSweepKind(Body body) {
  const std::string original = Tessary::legendreSweepKind();
  for (const std::string& kind : Tessary::runnableLegendreSweeps()) {
    ASSERT_TRUE(Tessary::useLegendreSweep(kind));
    body(kind);
  }
  Tessary::useLegendreSweep(original);
}

// Q_l^m(x_j) for l = m..bw-1 at [l - m]: the recurrence run ring by ring from
// its start, zero before (the tables' values are checked against a
// high-precision reference elsewhere).
std::vector<double> qColumn(const LegendreTables& t, int m, int j) {
  std::vector<double> q(t.bw() - m, 0.0);
  const int s = t.startL(m)[j];
  if (s >= t.bw()) return q;
  double q0 = t.startQ0(m)[j], q1 = t.startQ1(m)[j];
  q[s - m] = q1;
  for (int l = s + 1; l < t.bw(); ++l) {
    const double q2 = t.A(m)[l - m] * t.cosTheta()[j] * q1 - q0;
    q0 = q1;
    q1 = q2;
    q[l - m] = q1;
  }
  return q;
}

// Random ring data of one order; padding rings stay zero.
std::vector<double> randomRingData(const LegendreTables& t, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> d(Tessary::ringDataSize(t), 0.0);
  for (int j = 0; j < t.bw(); ++j)
    for (int p = 0; p < 4; ++p) d[ringDataIndex(j, p)] = normal(rng);
  return d;
}

TEST(LegendreSweepTest, StartEventsListEachChunksStartsInOrder) {
  // Every ring that starts appears in exactly one event, the one at its start
  // degree; degrees ascend; the list closes at bw.
  for (int bw : {8, 64, 256}) {
    const LegendreTables& t = tablesOf(bw);
    for (int m = 0; m < bw; ++m) {
      for (int c = 0; c < t.paddedRings() / kRingChunk; ++c) {
        const Tessary::StartEvent* ev = t.startEvents(m, c);
        std::uint32_t seen = 0;
        int last = m - 1;
        for (; ev->degree < bw; ++ev) {
          ASSERT_GT(ev->degree, last) << bw << " " << m << " " << c;
          ASSERT_NE(ev->lanes, 0u);
          for (int i = 0; i < kRingChunk; ++i) {
            if (!(ev->lanes >> i & 1u)) continue;
            EXPECT_EQ(t.startL(m)[c * kRingChunk + i], ev->degree) << bw << " " << m << " " << i;
            EXPECT_FALSE(seen >> i & 1u);
            seen |= 1u << i;
          }
          last = ev->degree;
        }
        for (int i = 0; i < kRingChunk; ++i)
          EXPECT_EQ(bool(seen >> i & 1u), t.startL(m)[c * kRingChunk + i] < bw)
              << bw << " " << m << " " << c * kRingChunk + i;
      }
    }
  }
}

TEST(LegendreSweepTest, SweepsAgreeWithPlainSums) {
  // Analysis: sum[l - m] = sum_j Q_l(x_j) G_j with G the even (l + m even) or
  // odd data; synthesis: even[j] = sum over l + m even of f_l Q_l(x_j), odd
  // likewise. bw 256 has two degree blocks of the analysis below order 128;
  // the high orders start most polar rings late, some across that boundary.
  // The reference runs the recurrence without fused multiply-adds: the two
  // differ by rounding that grows with the number of degrees.
  struct Case {
    int bw;
    std::vector<int> orders;
  };
  const Case cases[] = {
      {8, {0, 3, 7}}, {64, {0, 1, 40, 63}}, {256, {0, 1, 100, 127, 128, 200, 255}}};
  forEachSweepKind([&](const std::string& kind) {
    for (const Case& c : cases) {
      const LegendreTables& t = tablesOf(c.bw);
      for (int m : c.orders) {
        const int nl = c.bw - m;
        const std::vector<double> g = randomRingData(t, 11u + m);
        std::vector<double> sumRe(nl), sumIm(nl);
        Tessary::legendreAnalysis(t, m, g.data(), sumRe.data(), sumIm.data());

        std::mt19937 rng(5u + m);
        std::normal_distribution<double> normal;
        std::vector<double> fr(nl), fi(nl);
        for (int k = 0; k < nl; ++k) fr[k] = normal(rng), fi[k] = normal(rng);
        std::vector<double> out(Tessary::ringDataSize(t), -1.0);
        Tessary::legendreSynthesis(t, m, fr.data(), fi.data(), out.data());

        std::vector<std::vector<double>> Q(c.bw);
        for (int j = 0; j < c.bw; ++j) Q[j] = qColumn(t, m, j);
        std::vector<double> ref(4 * c.bw, 0.0), mag(4 * c.bw, 0.0);
        for (int l = m; l < c.bw; ++l) {
          const int parity = (l + m) % 2 ? 2 : 0;  // odd data in parts 2 and 3
          double re = 0.0, im = 0.0, size = 0.0;
          for (int j = 0; j < c.bw; ++j) {
            const double v = Q[j][l - m];
            re += v * g[ringDataIndex(j, parity)];
            im += v * g[ringDataIndex(j, parity + 1)];
            size += std::fabs(v) * (std::fabs(g[ringDataIndex(j, parity)]) +
                                    std::fabs(g[ringDataIndex(j, parity + 1)]));
            ref[4 * j + parity] += fr[l - m] * v;
            ref[4 * j + parity + 1] += fi[l - m] * v;
            mag[4 * j + parity] += std::fabs(fr[l - m] * v);
            mag[4 * j + parity + 1] += std::fabs(fi[l - m] * v);
          }
          EXPECT_NEAR(sumRe[l - m], re, 1e-13 * size)
              << kind << " " << c.bw << " " << m << " " << l;
          EXPECT_NEAR(sumIm[l - m], im, 1e-13 * size)
              << kind << " " << c.bw << " " << m << " " << l;
        }
        for (int j = 0; j < c.bw; ++j)
          for (int p = 0; p < 4; ++p)
            EXPECT_NEAR(out[ringDataIndex(j, p)], ref[4 * j + p], 1e-13 * mag[4 * j + p] + 1e-300)
                << kind << " " << c.bw << " " << m << " ring " << j << " part " << p;
        for (int j = c.bw; j < t.paddedRings(); ++j)
          for (int p = 0; p < 4; ++p) EXPECT_EQ(out[ringDataIndex(j, p)], 0.0);
      }
    }
  });
}

TEST(LegendreSweepTest, AnalysisRepeatsAcrossBandwidthsAndKinds) {
  // The sweeps keep working storage between calls; a call must not see what
  // an earlier one, of another bandwidth or instruction set, left there.
  const LegendreTables& big = tablesOf(256);
  const LegendreTables& small = tablesOf(64);
  const std::vector<double> g = randomRingData(big, 3u);
  const std::vector<double> h = randomRingData(small, 4u);
  forEachSweepKind([&](const std::string& kind) {
    std::vector<double> re1(256), im1(256), re2(256), im2(256), r(64), i(64);
    Tessary::legendreAnalysis(big, 0, g.data(), re1.data(), im1.data());
    for (const std::string& other : Tessary::runnableLegendreSweeps()) {
      Tessary::useLegendreSweep(other);
      Tessary::legendreAnalysis(small, 5, h.data(), r.data(), i.data());
      Tessary::legendreAnalysis(big, 200, g.data(), r.data(), i.data());
    }
    Tessary::useLegendreSweep(kind);
    Tessary::legendreAnalysis(big, 0, g.data(), re2.data(), im2.data());
    EXPECT_EQ(re1, re2) << kind;
    EXPECT_EQ(im1, im2) << kind;
  });
}

TEST(LegendreSweepTest, RegroupingFollowsItsFormulas) {
  // Forward: even = w (N + S), odd = w (N - S); inverse: N = even + odd,
  // S = even - odd; for each ring of the block and each order, to the bit.
  struct Case {
    int bw, firstRing, rings;
  };
  const Case cases[] = {{4, 0, 4}, {8, 0, 8}, {64, 0, 16}, {64, 48, 16}};
  forEachSweepKind([&](const std::string& kind) {
    for (const Case& c : cases) {
      const LegendreTables& t = tablesOf(c.bw);
      const int stride = c.bw + 3;
      const std::size_t orderStride = Tessary::ringDataSize(t) + 8;
      std::mt19937 rng(c.bw + c.firstRing);
      std::normal_distribution<double> normal;
      std::vector<double> north(2 * stride * c.rings), south(north.size()), weight(t.paddedRings());
      for (double& v : north) v = normal(rng);
      for (double& v : south) v = normal(rng);
      for (double& v : weight) v = normal(rng);
      const Tessary::SpectraBlock block{north.data(), south.data(), stride,     c.firstRing,
                                        c.rings,      c.bw,         orderStride};
      std::vector<double> data(c.bw * orderStride, 0.0);
      Tessary::spectraToRingData(block, weight.data(), data.data());
      for (int m = 0; m < c.bw; ++m) {
        for (int b = 0; b < c.rings; ++b) {
          const double* n = &north[2 * (b * stride + m)];
          const double* s = &south[2 * ((c.rings - 1 - b) * stride + m)];
          const double w = weight[c.firstRing + b];
          const double* d = &data[m * orderStride + ringDataIndex(c.firstRing + b, 0)];
          const std::string where = kind + " " + std::to_string(c.bw) + " m " + std::to_string(m) +
                                    " ring " + std::to_string(b);
          EXPECT_EQ(d[0], w * (n[0] + s[0])) << where;
          EXPECT_EQ(d[kRingChunk], w * (n[1] + s[1])) << where;
          EXPECT_EQ(d[2 * kRingChunk], w * (n[0] - s[0])) << where;
          EXPECT_EQ(d[3 * kRingChunk], w * (n[1] - s[1])) << where;
        }
      }
      const std::vector<double> n0 = north, s0 = south;
      Tessary::ringDataToSpectra(block, data.data());
      for (int m = 0; m < c.bw; ++m) {
        for (int b = 0; b < c.rings; ++b) {
          const double* d = &data[m * orderStride + ringDataIndex(c.firstRing + b, 0)];
          const double* n = &north[2 * (b * stride + m)];
          const double* s = &south[2 * ((c.rings - 1 - b) * stride + m)];
          EXPECT_EQ(n[0], d[0] + d[2 * kRingChunk]);
          EXPECT_EQ(n[1], d[kRingChunk] + d[3 * kRingChunk]);
          EXPECT_EQ(s[0], d[0] - d[2 * kRingChunk]);
          EXPECT_EQ(s[1], d[kRingChunk] - d[3 * kRingChunk]);
        }
      }
      // Orders from bw on are not touched.
      for (int b = 0; b < c.rings; ++b)
        for (int m = c.bw; m < stride; ++m)
          for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(north[2 * (b * stride + m) + k], n0[2 * (b * stride + m) + k]);
            EXPECT_EQ(south[2 * (b * stride + m) + k], s0[2 * (b * stride + m) + k]);
          }
    }
  });
}

}  // namespace

}  // namespace legendreSweepTest
