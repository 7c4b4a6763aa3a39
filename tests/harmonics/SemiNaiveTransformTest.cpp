/*
 * Checks the spherical harmonic transform pair FST_semi_fly and InvFST_semi_fly, together with the
 * coefficient index and the Legendre tables beneath them. The index tests come first because the
 * later ones place and look up coefficients through tarnindex. The transform tests go through the
 * helpers forward and inverse, which size the arrays and fix the remaining arguments, and they
 * compare against random coefficients, analytic harmonics or a quadrature worked out here. The
 * sweep in use is state shared by the whole process, so the test that switches it puts the
 * original back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "harmonics/LegendreSweep.h"
#include "harmonics/SemiNaiveTransform.h"

namespace semiNaiveTransformTest {

namespace {

const double kPi = 3.141592653589793;

// The sampling grid has 2 bw rings of 2 bw longitudes, stored ring by ring, so sample (j, k) is at
// j * n() + k. Rings sit half a step off the poles: for bw = 4, theta runs from pi / 16 to 15 pi /
// 16, and no ring falls on a pole or on the equator. The bw^2 coefficients cover degrees 0..bw-1
// with both signs of the order.
struct Grid {
  int bw;
  int n() const { return 2 * bw; }
  int samples() const { return 4 * bw * bw; }
  int coeffs() const { return bw * bw; }
  double theta(int j) const { return kPi * (2 * j + 1) / (4.0 * bw); }
  double phi(int k) const { return kPi * k / bw; }
};

// Analyses a real signal by passing zeros as the imaginary part. The outputs are resized here, so
// callers may hand in empty vectors.
void forward(const Grid& g, const std::vector<double>& samples, std::vector<double>& re,
             std::vector<double>& im) {
  re.assign(g.coeffs(), 0.0);
  im.assign(g.coeffs(), 0.0);
  std::vector<double> zero(g.samples(), 0.0);
  FST_semi_fly(samples.data(), zero.data(), re.data(), im.data(), g.n(), nullptr, nullptr, 1, g.bw);
}

std::vector<double> inverse(const Grid& g, const std::vector<double>& re,
                            const std::vector<double>& im) {
  std::vector<double> out(g.samples(), 0.0);
  // The imaginary output starts at 1 so that the check below proves the routine wrote zeros there,
  // and did not merely leave the buffer alone.
  std::vector<double> imag(g.samples(), 1.0);
  InvFST_semi_fly(re.data(), im.data(), out.data(), imag.data(), g.n(), nullptr, nullptr, 1, g.bw);
  for (double v : imag) EXPECT_EQ(v, 0.0);
  return out;
}

// Random coefficients of a real signal: f(l, -m) = (-1)^m conj f(l, m), f(l, 0) real.
void randomRealCoefficients(const Grid& g, unsigned seed, std::vector<double>& re,
                            std::vector<double>& im) {
  // A fixed seed makes a run repeatable on a given standard library. The order in which
  // normal(rng) is called decides which coefficient gets which number.
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  re.assign(g.coeffs(), 0.0);
  im.assign(g.coeffs(), 0.0);
  for (int m = 0; m < g.bw; ++m) {
    for (int l = m; l < g.bw; ++l) {
      const int p = tarnindex(m, l, g.bw);
      re[p] = normal(rng);
      im[p] = m == 0 ? 0.0 : normal(rng);
      if (m > 0) {
        const int q = tarnindex(-m, l, g.bw);
        // For odd m, s = -1: the real part changes sign and the imaginary part is copied. For even
        // m it is the other way round. Without this symmetry the synthesised signal would not be
        // real and the round trip could not return these values.
        const double s = (m % 2) ? -1.0 : 1.0;
        re[q] = s * re[p];
        im[q] = -s * im[p];
      }
    }
  }
}

double maxAbs(const std::vector<double>& v) {
  double r = 0.0;
  for (double x : v) r = std::max(r, std::fabs(x));
  return r;
}

// Runs over the length of a, so b must be at least as long.
double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double r = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) r = std::max(r, std::fabs(a[i] - b[i]));
  return r;
}

// The corners of the layout, by example for bw = 4: (0, 3) is at 3, (1, 1) at 4, (3, 3) at 9, (-3,
// 3) at 10 and (-1, 3) at 15, the last of the 16 places.
TEST(TarnIndex, LayoutEnds) {
  for (int bw : {4, 8, 64, 1024}) {
    EXPECT_EQ(tarnindex(0, 0, bw), 0);
    EXPECT_EQ(tarnindex(0, bw - 1, bw), bw - 1);
    EXPECT_EQ(tarnindex(1, 1, bw), bw);
    EXPECT_EQ(tarnindex(bw - 1, bw - 1, bw), bw * (bw + 1) / 2 - 1);
    EXPECT_EQ(tarnindex(-(bw - 1), bw - 1, bw), bw * (bw + 1) / 2);
    EXPECT_EQ(tarnindex(-1, bw - 1, bw), bw * bw - 1);
  }
}

TEST(TarnIndex, BijectionInDocumentedOrder) {
  for (int bw : {4, 8, 32}) {
    // Orders 0..bw-1, then -(bw-1)..-1, each with ascending degrees, fill 0..bw^2-1.
    int expected = 0;
    // For bw = 4, orders 0 to 3 take places 0-3, 4-6, 7-8 and 9; then order -3 takes 10, order -2
    // takes 11-12 and order -1 takes 13-15. Counting up without gaps to bw^2 proves that no place
    // is shared or left out.
    for (int m = 0; m < bw; ++m)
      for (int l = m; l < bw; ++l) EXPECT_EQ(tarnindex(m, l, bw), expected++) << m << " " << l;
    for (int m = -(bw - 1); m < 0; ++m)
      for (int l = -m; l < bw; ++l) EXPECT_EQ(tarnindex(m, l, bw), expected++) << m << " " << l;
    EXPECT_EQ(expected, bw * bw);
  }
}

TEST(TarnIndex, PairGivesBothSigns) {
  const int bw = 16;
  int out[2];
  for (int m = 1; m < bw; ++m) {
    for (int l = m; l < bw; ++l) {
      tarnindex2(m, l, bw, out);
      EXPECT_EQ(out[0], tarnindex(m, l, bw));
      EXPECT_EQ(out[1], tarnindex(-m, l, bw));
    }
  }
  // Order 0 has no partner of opposite sign, so just the first entry is checked. Its index is the
  // degree itself.
  tarnindex2(0, 5, bw, out);
  EXPECT_EQ(out[0], 5);
}

// For bw = 4 the sizes are 6 for order 0 and 4 for order 1. The last check says that no higher
// order needs more room than order 0.
TEST(TableSizeTest, MatchesClosedForm) {
  for (int bw : {4, 8, 256, 1024}) {
    EXPECT_EQ(2 * TableSize(0, bw), bw * (bw + 2) / 2);
    EXPECT_EQ(TableSize(1, bw), (bw / 2) * (bw / 2));
    for (int m = 1; m < bw; ++m) EXPECT_LE(TableSize(m, bw), TableSize(0, bw));
  }
}

TEST(LegendreTablesTest, ValuesMatchHighPrecisionReference) {
  // Reference values of Pbar_l^m(cos theta_j) from the closed form of Pbar_m^m
  // and the three-term recurrence carried out with 80 significant digits.
  // The high orders lie where sin^m theta underflows a double; values below
  // 2^-64 count as zero.
  struct Case {
    int bw, l, m, j;
    double value;
  };
  const Case cases[] = {
      {8, 0, 0, 0, 7.0710678118654752e-1},
      {8, 7, 3, 2, -1.1089259506663657},
      {64, 40, 0, 5, -1.1507535151326475e-1},
      {64, 63, 63, 31, -3.1949898127438544e-10},
      {512, 400, 3, 1, -2.1009783926407631},
      {512, 511, 300, 152, 1.0797233481155582e-18},
      {512, 511, 300, 171, 2.2862802858286953e-9},
      {512, 511, 300, 184, 1.1328306864140206e-4},
      {1024, 700, 0, 0, 2.4591116356534821e+1},
      {1024, 1023, 1000, 763, 1.0455193657245235e-18},
      {1024, 1023, 1000, 806, 1.3365942010413572e-9},
      {1024, 1023, 1000, 837, 1.0547443541229457e-4},
      {256, 255, 100, 0, 2.4566520076661995e-199},
      {1024, 1023, 200, 3, 6.6373492162658941e-287},
      {1024, 1023, 1023, 511, -2.0435993163119407e-154},
  };
  // Tables are built once per bandwidth and kept, since several cases share one and the cases are
  // not grouped by bandwidth.
  std::map<int, std::unique_ptr<Tessary::LegendreTables>> tables;
  for (const Case& c : cases) {
    auto& t = tables[c.bw];
    if (!t) t = std::make_unique<Tessary::LegendreTables>(c.bw);
    const double got = t->value(c.l, c.m, c.j);
    // The absolute part, 2^-64 or about 5.4e-20, lets values such as 2.5e-199 come back as zero. A
    // value near 1e-18 is still held to about five percent, and the large ones to the relative
    // 2e-12.
    EXPECT_NEAR(got, c.value, 2e-12 * std::fabs(c.value) + 0x1p-64)
        << c.bw << " " << c.l << " " << c.m << " " << c.j;
  }
}

TEST(LegendreTablesTest, NormalisedOverTheQuadrature) {
  // With the Driscoll-Healy weights, sum_j w_j Pbar_l^m Pbar_l'^m = delta(l, l').
  const int bw = 32;
  const Tessary::LegendreTables t(bw);
  std::vector<double> w(2 * bw);
  // The weights are computed from their formula here, so the check does not lean on the
  // transform's own. They sum to 2, the length of the cos(theta) interval, which is why the
  // normalised functions give exactly 1.
  for (int j = 0; j < 2 * bw; ++j) {
    const double th = kPi * (2 * j + 1) / (4.0 * bw);
    double s = 0.0;
    for (int i = 0; i < bw; ++i) s += std::sin((2 * i + 1) * th) / (2 * i + 1);
    w[j] = 2.0 / bw * std::sin(th) * s;
  }
  for (int m : {0, 5, 31}) {
    for (int l = m; l < bw; ++l) {
      for (int l2 = m; l2 < bw; ++l2) {
        double sum = 0.0;
        // Just the upper bw rings are read from the table. Ring 2 bw - 1 - j has the same weight,
        // and the product of the two functions there differs by (-1)^(l + l2), as the sign from
        // the common order cancels. Degrees of unlike parity therefore drop out, and those of like
        // parity count twice.
        for (int j = 0; j < bw; ++j) {
          const double sign = ((l + l2) % 2) ? -1.0 : 1.0;  // mirror ring
          sum += (1.0 + sign) * w[j] * t.value(l, m, j) * t.value(l2, m, j);
        }
        EXPECT_NEAR(sum, l == l2 ? 1.0 : 0.0, 1e-13) << l << " " << l2 << " " << m;
      }
    }
  }
}

class RoundTrip : public ::testing::TestWithParam<int> {};

// Starting from coefficients makes the signal band-limited by construction, so the analysis has to
// return them up to rounding. Sampling an arbitrary function would not allow that. The error is
// measured against the largest coefficient because single ones may be close to zero.
TEST_P(RoundTrip, SynthesisThenAnalysisReturnsTheCoefficients) {
  const Grid g{GetParam()};
  std::vector<double> re, im;
  randomRealCoefficients(g, 1234u + g.bw, re, im);
  const std::vector<double> samples = inverse(g, re, im);
  std::vector<double> re2, im2;
  forward(g, samples, re2, im2);
  const double scale = std::max(maxAbs(re), maxAbs(im));
  EXPECT_LE(maxDiff(re, re2), 1e-12 * scale);
  EXPECT_LE(maxDiff(im, im2), 1e-12 * scale);
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, RoundTrip, ::testing::Values(4, 8, 64, 256, 1024));

TEST(RoundTripSweeps, EveryInstructionSetAgrees) {
  // Each vector width the processor runs gives the coefficients back and the
  // same samples to rounding.
  const std::string original = Tessary::legendreSweepKind();
  for (int bw : {4, 64, 256}) {
    const Grid g{bw};
    std::vector<double> re, im;
    randomRealCoefficients(g, 77u, re, im);
    std::vector<double> first;
    for (const std::string& kind : Tessary::runnableLegendreSweeps()) {
      ASSERT_TRUE(Tessary::useLegendreSweep(kind));
      const std::vector<double> samples = inverse(g, re, im);
      // The first runnable sweep becomes the reference for the others at this bandwidth. For that
      // sweep itself the comparison is trivial, and its real check is the round trip below.
      if (first.empty()) first = samples;
      EXPECT_LE(maxDiff(samples, first), 1e-12 * maxAbs(first)) << kind << " bw " << bw;
      std::vector<double> re2, im2;
      forward(g, samples, re2, im2);
      EXPECT_LE(maxDiff(re, re2), 1e-12 * maxAbs(re)) << kind << " bw " << bw;
      EXPECT_LE(maxDiff(im, im2), 1e-12 * maxAbs(re)) << kind << " bw " << bw;
    }
  }
  // An unknown name is reported by the return value, not by an exception.
  EXPECT_FALSE(Tessary::useLegendreSweep("no such kind"));
  Tessary::useLegendreSweep(original);
}

// Y_0^0 is 1 / sqrt(4 pi), so a constant c integrates to c * 4 pi / sqrt(4 pi) = c sqrt(4 pi),
// about -8.862 for c = -2.5. All other coefficients must vanish.
TEST(Transform, ConstantGivesSqrtFourPiAtDegreeZero) {
  for (int bw : {4, 16, 128}) {
    const Grid g{bw};
    const double c = -2.5;
    std::vector<double> re, im;
    forward(g, std::vector<double>(g.samples(), c), re, im);
    EXPECT_NEAR(re[0], c * std::sqrt(4.0 * kPi), 1e-13);
    for (int i = 0; i < g.coeffs(); ++i) {
      EXPECT_NEAR(im[i], 0.0, 1e-13);
      if (i > 0) {
        EXPECT_NEAR(re[i], 0.0, 1e-13) << i;
      }
    }
    const std::vector<double> back = inverse(g, re, im);
    for (double v : back) EXPECT_NEAR(v, c, 1e-12);
  }
}

TEST(Transform, SingleHarmonicComesBackAsOneCoefficient) {
  // Y_l^m = Pbar_l^m(cos theta) e^{i m phi} / sqrt(2 pi), sampled with the
  // standard library's spherical Legendre function (Condon-Shortley phase).
  // A real signal holds Y_l^m only with its partner Y_l^{-m}:
  // Re Y_l^m = (Y_l^m + (-1)^m Y_l^{-m})/2 and Im Y_l^m = (Y_l^m - (-1)^m Y_l^{-m})/(2i).
  struct Case {
    int bw, l, m;
    bool imaginaryPart;
  };
  // The cases include order 0, the top order l = m = bw - 1 and the top degree with a low order.
  // Order 0 appears with the real part alone, since the imaginary part of Y_l^0 is zero
  // everywhere.
  const Case cases[] = {{4, 0, 0, false},      {4, 3, 2, false},    {8, 5, 0, false},
                        {8, 7, 7, true},       {64, 40, 17, false}, {64, 63, 1, true},
                        {256, 201, 150, false}};
  for (const Case& c : cases) {
    const Grid g{c.bw};
    std::vector<double> samples(g.samples());
    for (int j = 0; j < g.n(); ++j) {
      const double p = std::sph_legendre(c.l, c.m, g.theta(j));  // Y_l^m(theta_j, 0)
      for (int k = 0; k < g.n(); ++k) {
        const double a = c.m * g.phi(k);
        samples[j * g.n() + k] = p * (c.imaginaryPart ? std::sin(a) : std::cos(a));
      }
    }
    std::vector<double> re, im;
    forward(g, samples, re, im);

    // Starts as all zeros, so the loop below also checks that nothing leaks into the other
    // coefficients.
    std::vector<std::complex<double>> expected(g.coeffs());
    const double s = (c.m % 2) ? -1.0 : 1.0;
    if (c.m == 0) {
      expected[tarnindex(0, c.l, g.bw)] = 1.0;
    } else if (!c.imaginaryPart) {
      expected[tarnindex(c.m, c.l, g.bw)] = 0.5;
      expected[tarnindex(-c.m, c.l, g.bw)] = 0.5 * s;
    } else {
      // 1 / (2i) is -0.5i, which gives this coefficient, and the partner gets -(-1)^m / (2i) = 0.5
      // s i. For l = m = 7, s is -1 and both come out as -0.5i.
      expected[tarnindex(c.m, c.l, g.bw)] = std::complex<double>(0.0, -0.5);
      expected[tarnindex(-c.m, c.l, g.bw)] = std::complex<double>(0.0, 0.5 * s);
    }
    for (int i = 0; i < g.coeffs(); ++i) {
      const std::string where = std::to_string(c.bw) + " " + std::to_string(c.l) + " " +
                                std::to_string(c.m) + " @" + std::to_string(i);
      EXPECT_NEAR(re[i], expected[i].real(), 1e-12) << where;
      EXPECT_NEAR(im[i], expected[i].imag(), 1e-12) << where;
    }

    // And the inverse of those coefficients is the sampled harmonic.
    const std::vector<double> back = inverse(g, re, im);
    EXPECT_LE(maxDiff(back, samples), 1e-12) << c.bw << " " << c.l << " " << c.m;
  }
}

// The sum of the squared coefficients must equal the integral of f^2 over the sphere. f^2 reaches
// degree 2 bw - 2 = 62, still below the 64 up to which this quadrature is exact, so the two agree
// to rounding.
TEST(Transform, ParsevalForBandLimitedSignals) {
  const Grid g{32};
  std::vector<double> re, im;
  randomRealCoefficients(g, 7u, re, im);
  const std::vector<double> f = inverse(g, re, im);
  double energy = 0.0;
  for (int i = 0; i < g.coeffs(); ++i) energy += re[i] * re[i] + im[i] * im[i];
  // Integral of f^2 by the same exact quadrature, computed independently here.
  double integral = 0.0;
  for (int j = 0; j < g.n(); ++j) {
    const double th = g.theta(j);
    double s = 0.0;
    for (int i = 0; i < g.bw; ++i) s += std::sin((2 * i + 1) * th) / (2 * i + 1);
    // The ring weight is multiplied by the longitude step 2 pi / n, so that the weights of all
    // samples add up to the sphere's area, 4 pi.
    const double w = 2.0 / g.bw * std::sin(th) * s * (2.0 * kPi / g.n());
    for (int k = 0; k < g.n(); ++k) integral += w * f[j * g.n() + k] * f[j * g.n() + k];
  }
  EXPECT_NEAR(energy, integral, 1e-10 * energy);
}

// The second call must match the first bit for bit, so no state left behind by a transform may
// influence the next one.
TEST(Transform, InverseLeavesCoefficientsAloneAndRepeats) {
  const Grid g{16};
  std::vector<double> re, im;
  randomRealCoefficients(g, 99u, re, im);
  const std::vector<double> re0 = re, im0 = im;
  const std::vector<double> a = inverse(g, re, im);
  EXPECT_EQ(re, re0);
  EXPECT_EQ(im, im0);
  const std::vector<double> b = inverse(g, re, im);
  EXPECT_EQ(a, b);
}

// The inverse takes the signal to be real and derives the negative orders from the others. Huge
// values written into the negative half must therefore change nothing, not even the last bit.
TEST(Transform, InverseReadsOnlyNonNegativeOrders) {
  const Grid g{16};
  std::vector<double> re, im;
  randomRealCoefficients(g, 5u, re, im);
  const std::vector<double> a = inverse(g, re, im);
  for (int m = 1; m < g.bw; ++m)
    for (int l = m; l < g.bw; ++l) {
      re[tarnindex(-m, l, g.bw)] = 1e9;
      im[tarnindex(-m, l, g.bw)] = -1e9;
    }
  EXPECT_EQ(inverse(g, re, im), a);
}

TEST(Transform, ForwardLeavesSamplesAloneAndAcceptsAnyAlignment) {
  const Grid g{32};
  std::vector<double> re, im;
  randomRealCoefficients(g, 11u, re, im);
  const std::vector<double> f = inverse(g, re, im);
  // The same samples one double off the allocation's alignment.
  std::vector<double> shifted(g.samples() + 1);
  std::copy(f.begin(), f.end(), shifted.begin() + 1);
  const std::vector<double> shifted0 = shifted;
  std::vector<double> re1(g.coeffs()), im1(g.coeffs()), re2, im2;
  // This call also passes a null pointer for the imaginary samples, where forward passes zeros.
  // Both forms have to give identical coefficients.
  FST_semi_fly(shifted.data() + 1, nullptr, re1.data(), im1.data(), g.n(), nullptr, nullptr, 1,
               g.bw);
  EXPECT_EQ(shifted, shifted0);
  forward(g, f, re2, im2);
  EXPECT_EQ(re1, re2);
  EXPECT_EQ(im1, im2);

  std::vector<double> out(g.samples() + 1, 0.0);
  InvFST_semi_fly(re.data(), im.data(), out.data() + 1, nullptr, g.n(), nullptr, nullptr, 1, g.bw);
  // The element in front of the output is a guard: a vector store rounded down to an aligned
  // address would overwrite it.
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(std::vector<double>(out.begin() + 1, out.end()), f);
}

TEST(Transform, UnsupportedBandwidthsAreRefused) {
  std::vector<double> buf(16, 0.0);  // refused before any access
  // These are grid sizes 2 bw, not bandwidths: 4 means bw = 2, 24 means 12 and 4096 means 2048.
  // The smallest size accepted is 8. One 16-element buffer serves all the calls because the size
  // has to be rejected before any data is touched.
  for (int size : {0, 2, 4, 6, 7, 12, 24, 4096}) {
    try {
      FST_semi_fly(buf.data(), nullptr, buf.data(), buf.data(), size, nullptr, nullptr, 1, 0);
      ADD_FAILURE() << "grid size " << size << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("unsupported"), std::string::npos) << e.what();
    }
    EXPECT_THROW(
        InvFST_semi_fly(buf.data(), buf.data(), buf.data(), nullptr, size, nullptr, nullptr, 1, 0),
        std::invalid_argument);
  }
  for (int bw = 0; bw <= 2048; ++bw)
    EXPECT_EQ(Tessary::supportedBandwidth(bw), bw == 4 || bw == 8 || bw == 16 || bw == 32 ||
                                                   bw == 64 || bw == 128 || bw == 256 ||
                                                   bw == 512 || bw == 1024)
        << bw;
}

}  // namespace

}  // namespace semiNaiveTransformTest
