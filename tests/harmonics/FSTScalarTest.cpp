// Scalar mode: conventions, forward and inverse drive, filters and measures,
// checked against closed-form integrals and harmonics.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "support/Snapshots.h"

namespace fSTScalarTest {

namespace {

using fixtures::Grid;
using fixtures::kPi;
using Tessary::FST;
using Tessary::Point;

// The degree-0 harmonic is the constant 1 / sqrt(4 pi), so a constant signal c has the coefficient
// c * sqrt(4 pi); 2.5 becomes 8.862.
const double kSqrt4Pi = std::sqrt(4.0 * kPi);

// A band-limited test signal with every degree up to 4 and several orders.
double mixedSignal(const Point& p) {
  // The highest term has degree 4, so bandwidth 8 or 16 represents the signal exactly and a round
  // trip may differ by rounding alone.
  return 0.7 + p.x - 2.0 * p.y * p.z + 0.5 * p.z * p.z * p.z + 0.3 * p.x * p.x * p.y * p.z;
}

// The largest absolute difference between entries at the same index. The length comes from a, so b
// must be at least as long; an empty a gives 0.
double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
  return worst;
}

TEST(FSTScalar, ConstantTransformsToItsMeanTimesRootFourPiAndBack) {
  for (int bw : {4, 32}) {
    const Grid g{bw};
    const double c = 2.5;
    std::vector<double> samples(g.samples(), c);
    // The object works on the caller's array: Process_FST reads it and inverse_general writes the
    // result back into it. The last argument says whether the tables are kept between the two.
    FST fst(samples.data(), bw, true);
    fst.Process_FST();
    for (int l = 0; l < bw; ++l)
      for (int m = -l; m <= l; ++m) {
        const int i = tarnindex(m, l, bw);
        const double expected = (l == 0) ? c * kSqrt4Pi : 0.0;
        EXPECT_NEAR(fst.re1[i], expected, 1e-12) << bw << " " << l << " " << m;
        EXPECT_NEAR(fst.im1[i], 0.0, 1e-12);
      }
    fst.inverse_general(bw);
    for (double v : samples) ASSERT_NEAR(v, c, 1e-12);
    // The inverse reads the coefficients without rescaling them.
    EXPECT_NEAR(fst.re1[0], c * kSqrt4Pi, 1e-12);
  }
}

// The signals are the normalised harmonics of order 0, so the transform must give 1 at their own
// index and 0 at the other bw^2 - 1. This pins down normalisation and sign together.
TEST(FSTScalar, ZonalHarmonicsGiveOneAtTheirDegree) {
  struct Case {
    int l;
    double (*f)(const Point&);
  };
  const Case cases[] = {
      {1, [](const Point& p) { return std::sqrt(3.0 / (4.0 * kPi)) * p.z; }},
      {2, [](const Point& p) { return std::sqrt(5.0 / (16.0 * kPi)) * (3.0 * p.z * p.z - 1.0); }},
      {3,
       [](const Point& p) {
         return std::sqrt(7.0 / (16.0 * kPi)) * (5.0 * p.z * p.z * p.z - 3.0 * p.z);
       }},
  };
  const int bw = 8;
  const Grid g{bw};
  for (const Case& c : cases) {
    std::vector<double> samples = g.sample(c.f);
    FST fst(samples.data(), bw, false);
    fst.Process_FST();
    for (int i = 0; i < bw * bw; ++i) {
      // Order 0 first, then the degree. Checking every index also catches a value stored in the
      // wrong place.
      const double expected = (i == tarnindex(0, c.l, bw)) ? 1.0 : 0.0;
      EXPECT_NEAR(fst.re1[i], expected, 1e-13) << "l " << c.l << " index " << i;
      EXPECT_NEAR(fst.im1[i], 0.0, 1e-13);
    }
  }
}

TEST(FSTScalar, Norm2IsTheIntegralOfTheSquare) {
  struct Case {
    const char* name;
    double (*f)(const Point&);
    double integral;
  };
  const Case cases[] = {
      {"1", [](const Point&) { return 1.0; }, 4.0 * kPi},
      {"2", [](const Point&) { return 2.0; }, 16.0 * kPi},
      {"x", [](const Point& p) { return p.x; }, 4.0 * kPi / 3.0},
      {"z", [](const Point& p) { return p.z; }, 4.0 * kPi / 3.0},
      {"z^2", [](const Point& p) { return p.z * p.z; }, 4.0 * kPi / 5.0},
      {"xy", [](const Point& p) { return p.x * p.y; }, 4.0 * kPi / 15.0},
      {"x+1", [](const Point& p) { return p.x + 1.0; }, 4.0 * kPi / 3.0 + 4.0 * kPi},
  };
  const int bw = 16;
  const Grid g{bw};
  for (const Case& c : cases) {
    std::vector<double> samples = g.sample(c.f);
    FST fst(samples.data(), bw, true);
    fst.Process_FST();
    // For an orthonormal basis the squared coefficients add up to the integral of the squared
    // signal. In x + 1 the cross term 2x integrates to zero, leaving 4 pi / 3 + 4 pi = 16.755.
    EXPECT_NEAR(fst.norm2(), c.integral, 1e-12) << c.name;
    // Measures after an inverse see the same coefficients.
    fst.inverse_general(bw);
    EXPECT_NEAR(fst.norm2(), c.integral, 1e-12) << c.name;
  }
}

TEST(FSTScalar, RepeatedInversesAgree) {
  const int bw = 16;
  const Grid g{bw};
  const std::vector<double> original = g.sample(mixedSignal);
  // A separate copy, since each inverse overwrites samples and the original is needed for the
  // comparison.
  std::vector<double> samples = original;
  FST fst(samples.data(), bw, true);
  fst.Process_FST();
  fst.inverse_general(bw);
  EXPECT_LT(maxAbsDifference(samples, original), 1e-12);
  fst.inverse_general(bw);
  EXPECT_LT(maxAbsDifference(samples, original), 1e-12);
  // Unlike inverse_general, Inv_FST puts its result in inverse1, which release_new then empties.
  fst.Inv_FST();
  EXPECT_LT(maxAbsDifference(fst.inverse1, original), 1e-12);
  fst.release_new();
  EXPECT_TRUE(fst.inverse1.empty());
}

// The cutoff is the number of degrees kept, so 1 leaves the mean alone. Zero and negative values
// keep nothing, and values above the bandwidth act like the bandwidth.
TEST(FSTScalar, LowPassCutoffs) {
  const int bw = 8;
  const Grid g{bw};
  struct Case {
    int cutoff;
    double (*expected)(const Point&);
  };
  // mixedSignal: mean 0.7 (the odd and the yz, x^2yz terms average to 0).
  const Case cases[] = {
      {0, [](const Point&) { return 0.0; }},
      {-3, [](const Point&) { return 0.0; }},
      {1, [](const Point&) { return 0.7; }},
      {bw, mixedSignal},
      {bw + 5, mixedSignal},
  };
  for (const Case& c : cases) {
    // Sampled anew for each case, because the inverse leaves the filtered signal in this array.
    std::vector<double> samples = g.sample(mixedSignal);
    FST fst(samples.data(), bw, true);
    fst.Process_FST();
    fst.inverse_general(c.cutoff);
    EXPECT_LT(maxAbsDifference(samples, g.sample(c.expected)), 1e-12) << c.cutoff;
  }
}

TEST(FSTScalar, HeatKernelIsASemigroupAndScalesEachDegree) {
  const int bw = 16;
  const Grid g{bw};
  const double t1 = 0.013, t2 = 0.04;

  std::vector<double> twice = g.sample(mixedSignal);
  FST a(twice.data(), bw, true);
  a.Process_FST();
  a.convolve_gaussian2(t1);
  a.inverse_general(bw);
  // Transforms the smoothed samples again, so the second smoothing starts from a full round trip
  // and not from coefficients still in memory.
  a.Process_FST();
  a.convolve_gaussian2(t2);
  a.inverse_general(bw);

  std::vector<double> once = g.sample(mixedSignal);
  FST b(once.data(), bw, true);
  b.Process_FST();
  // Degree l is scaled by exp(-l (l + 1) t), so two passes multiply to one pass with the summed
  // time, here 0.053.
  b.convolve_gaussian2(t1 + t2);
  b.inverse_general(bw);
  EXPECT_LT(maxAbsDifference(twice, once), 1e-12);

  // Y_2^0 is an eigenfunction: smoothing multiplies it by exp(-6 t); the mean stays.
  auto signal = [](const Point& p) { return 1.5 + 3.0 * p.z * p.z - 1.0; };
  std::vector<double> samples = g.sample(signal);
  FST c(samples.data(), bw, true);
  c.Process_FST();
  c.convolve_gaussian2(t1);
  c.inverse_general(bw);
  // Degree 2 gives l (l + 1) = 6, so w = exp(-0.078) = 0.925. The signal is 1.5 plus 3 z^2 - 1,
  // whose mean is zero, so 1.5 is the part that stays.
  const double w = std::exp(-6.0 * t1);
  const auto expected = g.sample([w](const Point& p) { return 1.5 + w * (3.0 * p.z * p.z - 1.0); });
  EXPECT_LT(maxAbsDifference(samples, expected), 1e-12);
}

TEST(FSTScalar, HeatKernelAtZeroAndNegativeTime) {
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> samples = g.sample(mixedSignal);
  FST fst(samples.data(), bw, true);
  fst.Process_FST();
  const std::vector<double> re = fst.re1, im = fst.im1;
  fst.convolve_gaussian2(0.0);
  // Every weight is exp(0) = 1 exactly, which is why the comparison needs no tolerance.
  EXPECT_EQ(fst.re1, re);
  EXPECT_EQ(fst.im1, im);
  fst.convolve_gaussian2(-0.1);  // amplifies: degree 1 by exp(0.2)
  const int i = tarnindex(1, 1, bw);
  EXPECT_NEAR(fst.re1[i], re[i] * std::exp(0.2), 1e-12);
  // Degree 0 has the weight 1 at any time, negative ones included, so the mean is unchanged to the
  // last bit.
  EXPECT_EQ(fst.re1[0], re[0]);
}

TEST(FSTScalar, ExponentialLowPass) {
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> samples = g.sample(mixedSignal);
  FST fst(samples.data(), bw, true);
  fst.Process_FST();
  const std::vector<double> re = fst.re1, im = fst.im1;
  // This filter scales degree l by exp(-l / s), which falls more slowly with the degree than the
  // heat kernel: degree 7 at s = 100 keeps exp(-0.07) = 0.932. At s = 0 the quotient for degree 0
  // would be 0 / 0, so that case needs handling of its own.
  fst.convolve_gaussian(100.0);
  for (int l = 0; l < bw; ++l)
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, bw);
      EXPECT_NEAR(fst.re1[i], re[i] * std::exp(-l / 100.0), 1e-14);
      EXPECT_NEAR(fst.im1[i], im[i] * std::exp(-l / 100.0), 1e-14);
    }
  // s = 0: the limit keeps the mean and removes the rest, without NaN.
  fst.convolve_gaussian(0.0);
  fst.inverse_general(bw);
  for (double v : samples) ASSERT_NEAR(v, 0.7, 1e-12);
}

TEST(FSTScalar, ZonalConvolutionFollowsFunkHecke) {
  // With kernel K(t) = t (samples cos(theta)), the integral of K(w.n) f(n)
  // over n is (4 pi / 3) f(w) for f of degree 1 and 0 for a constant; the
  // convolution carries a further factor 2 pi.
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> kernelSamples = g.sample([](const Point& p) { return p.z; });
  FST kernel(kernelSamples.data(), bw, true);
  kernel.Process_FST();
  // Kept to show that convolve reads the kernel's coefficients without changing them.
  const std::vector<double> kernelRe = kernel.re1;

  std::vector<double> samples = g.sample([](const Point& p) { return 3.0 + p.x - 2.0 * p.z; });
  FST fst(samples.data(), bw, true);
  fst.Process_FST();
  fst.convolve(kernel);
  fst.inverse_general(bw);
  const double factor = 2.0 * kPi * 4.0 * kPi / 3.0;
  // The kernel z has no degree-0 part, so the constant 3 disappears, and degree 1 is scaled by 8
  // pi^2 / 3 = 26.32.
  const auto expected = g.sample([factor](const Point& p) { return factor * (p.x - 2.0 * p.z); });
  EXPECT_LT(maxAbsDifference(samples, expected), 1e-11);
  EXPECT_EQ(kernel.re1, kernelRe);
}

TEST(FSTScalar, TablesReleasedWithoutKeepAreBuiltAgain) {
  const int bw = 8;
  const Grid g{bw};
  const std::vector<double> original = g.sample(mixedSignal);
  std::vector<double> samples = original;
  FST fst(samples.data(), bw, false);
  fst.Process_FST();
  EXPECT_FALSE(fst.tables_built);
  EXPECT_TRUE(fst.zero_imag.empty());
  const std::vector<double> first = fst.re1;
  // The tables are gone at this point, so the call has to build them again, and the same samples
  // must give identical coefficients.
  fst.Process_FST();
  EXPECT_EQ(fst.re1, first);
  fst.inverse_general(bw);
  // An inverse turns keep_tables on by itself, although the object was made with false, so its
  // tables stay for the next call.
  EXPECT_TRUE(fst.keep_tables);
  EXPECT_TRUE(fst.tables_built);
  EXPECT_LT(maxAbsDifference(samples, original), 1e-12);

  fst.release_FST();
  // An explicit release_FST drops the tables even while keep_tables is on.
  EXPECT_FALSE(fst.tables_built);
  fst.Process_FST();  // builds them again (the samples went through a round trip)
  EXPECT_LT(maxAbsDifference(fst.re1, first), 1e-13);
}

TEST(FSTScalar, CopiedCoefficientsReconstructTheOtherSignal) {
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> a = g.sample(mixedSignal);
  std::vector<double> b(g.samples(), 0.0);
  FST fa(a.data(), bw, true), fb(b.data(), bw, true);
  fa.Process_FST();
  // fb has not been transformed, so everything its inverse uses comes from this copy. The result
  // lands in b, which started as zeros.
  fb.Copy_coeffs_from(fa);
  fb.inverse_general(bw);
  EXPECT_LT(maxAbsDifference(b, g.sample(mixedSignal)), 1e-12);
}

TEST(FSTScalar, DestroyingLeavesTheCallersArray) {
  const int bw = 4;
  std::vector<double> samples(4 * bw * bw, 1.25);
  {
    FST fst(samples.data(), bw, true);
    fst.Process_FST();
    // Keeps the mean alone, which for a constant signal is the signal itself, so the array should
    // still read 1.25 once the object is gone.
    fst.inverse_general(1);
  }
  for (double v : samples) EXPECT_NEAR(v, 1.25, 1e-13);
}

TEST(FSTScalar, GaussianKernelSamples) {
  const int bw = 8;
  const Grid g{bw};
  // Filled with -1 so that a sample create_Gaussian failed to write would stand out.
  std::vector<double> samples(g.samples(), -1.0);
  FST fst(samples.data(), bw, true);
  fst.create_Gaussian(0.5);
  double sum = 0.0;
  for (double v : samples) sum += v;
  // The samples are scaled by their plain sum, with no area weights for the rows.
  EXPECT_NEAR(sum, 1.0, 1e-13);
  for (int j = 0; j < g.n(); ++j) {
    // The value depends on the row alone. For sigma 0.5 the divisor 2 sigma^2 is 0.5, and rows are
    // pi / 16 apart at bandwidth 8, so each row is exp(-0.393) = 0.675 times the one before.
    const double row = samples[j * g.n()];
    for (int k = 0; k < g.n(); ++k) EXPECT_EQ(samples[j * g.n() + k], row);
    if (j > 0) {
      EXPECT_LT(row, samples[(j - 1) * g.n()]);
    }
    // exp(-theta / (2 sigma^2)): linear in theta.
    EXPECT_NEAR(row / samples[0], std::exp(-(g.theta(j) - g.theta(0)) / 0.5), 1e-12);
  }
  fst.create_Gaussian(0.0);  // no mass: zeros, not NaN
  for (double v : samples) EXPECT_EQ(v, 0.0);
}

TEST(FSTScalar, GradientFieldDerivesAlongLongitudeAndWeightsByDegree) {
  const int bw = 8;
  const Grid g{bw};
  // The results are single precision, hence the 1e-6 tolerances below.
  std::vector<float> a(g.samples()), b(g.samples());

  // x = sin(theta) cos(phi): d/dphi = -y; degree 1 throughout.
  std::vector<double> xs = g.sample([](const Point& p) { return p.x; });
  FST fx(xs.data(), bw, true);
  fx.Process_FST();
  fx.gradient_field(a.data(), b.data());
  for (int s = 0; s < g.samples(); ++s) {
    const Point p = g.direction(s);
    EXPECT_NEAR(a[s], -p.y, 1e-6);
    // Degree 1 comes back with the weight 1; in the zonal case below, degree 2 comes back with the
    // weight 2 and the constant 1/3 drops out.
    EXPECT_NEAR(b[s], p.x, 1e-6);
  }

  // Zonal: no longitude derivative; z^2 = 1/3 + (2/3) P2 gives b = 2 (z^2 - 1/3).
  std::vector<double> zz = g.sample([](const Point& p) { return p.z * p.z; });
  FST fz(zz.data(), bw, true);
  fz.Process_FST();
  // The buffers still hold the first field, so this call has to overwrite each entry.
  fz.gradient_field(a.data(), b.data());
  for (int s = 0; s < g.samples(); ++s) {
    const Point p = g.direction(s);
    EXPECT_NEAR(a[s], 0.0, 1e-6);
    EXPECT_NEAR(b[s], 2.0 * (p.z * p.z - 1.0 / 3.0), 1e-6);
  }
}

TEST(FSTScalarDeathTest, UnsupportedBandwidthsAreRefused) {
  for (int bw : {0, 2, 5, 12, 2048}) {
    // Sixteen values are far too few for bandwidth 2048, which would need 4 * 2048^2, so the
    // refusal must come before any sample is read.
    std::vector<double> samples(16, 0.0);
    EXPECT_EXIT_PRINTING(
        FST fst(samples.data(), bw, true), 1,
        "FST: bandwidth " + std::to_string(bw) + " is not supported (4, 8, 16, ..., 1024)\n");
  }
}

}  // namespace

}  // namespace fSTScalarTest
