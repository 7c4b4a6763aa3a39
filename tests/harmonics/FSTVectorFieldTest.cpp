// Vector-field mode: tangent fields on the regular sphere in vector spherical
// harmonics (curl-free set first, divergence-free set second).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace fSTVectorFieldTest {

namespace {

using fixtures::kPi;
using Tessary::FST;
using Tessary::Point;
using Tessary::Solid;

// Drives the spherical-harmonic transform in vector-field mode with tangent fields whose
// coefficients are known in closed form, or with random coefficients. A typical test samples a
// field at the grid vertices and binds an FST to that array. Process_FST then fills the
// coefficient sets re1/im1 and re2/im2, and an inverse writes vectors back into the same array,
// where they are compared with the samples or with an analytic result. Since the array is both
// input and output, references are copied or resampled separately. The last tests check the
// normalizer tables, the two conversions between polar and vector-harmonic coefficients, and the
// refusal of a bandwidth.
const double kSqrt4Pi = std::sqrt(4.0 * kPi);

// One vector per regular-sphere vertex in vertex order, plus two pole slots.
std::vector<Point> fieldOf(int bw, const std::function<Point(const Point&)>& f) {
  // The fill value 9 marks entries nobody wrote: the loop covers just the 4 bw^2 grid vertices, so
  // the two pole slots keep it and a later check can tell whether an inverse touched them.
  std::vector<Point> field(4 * bw * bw + 2, Point(9, 9, 9));
  for (int i = 0; i < 4 * bw * bw; ++i) field[i] = f(Solid::point_on_sphere(i, bw));
  return field;
}

// The tangent fields with known vector-harmonic coefficients.
Point turnAboutZ(const Point& p) { return Point(0, 0, 1) ^ p; }  // 2/sqrt(6) sqrt(4pi) Phi_10
// The constant vector e_z with its radial part removed, p being a unit vector. Its squared length
// is 1 - z^2, which integrates to 8pi/3 over the sphere.
Point gradientOfZ(const Point& p) { return Point(0, 0, 1) - p * p.z; }  // sqrt(8pi/3) Psi_10
// Chain rule: grad z^2 = 2z grad z. The squared length 4z^2 (1 - z^2) integrates to 2pi * 4 * (2/3
// - 2/5) = 32pi/15.
Point gradientOfZ2(const Point& p) { return (Point(0, 0, 1) - p * p.z) * (2.0 * p.z); }
Point turnAboutX(const Point& p) { return Point(1, 0, 0) ^ p; }

// Compares the first n entries only; callers pass 4 bw^2 so that the pole slots stay out of the
// result.
double maxDistance(const std::vector<Point>& a, const std::vector<Point>& b, int n) {
  double worst = 0.0;
  for (int i = 0; i < n; ++i) worst = std::fmax(worst, (a[i] - b[i]).norm());
  return worst;
}

// One nonzero coefficient. There is no imaginary value because the fields listed with it have
// purely real coefficients, and expectCoefficients requires every imaginary part to vanish.
struct Expected {
  int set;  // 1: curl-free, 2: divergence-free
  int l, m;
  double value;
};

// Every coefficient of both sets is 0 except the listed ones.
void expectCoefficients(const FST& fst, const std::vector<Expected>& nonzero, double tolerance,
                        const char* name) {
  const int bw = fst.bw;
  for (int set = 1; set <= 2; ++set) {
    const std::vector<double>& re = set == 1 ? fst.re1 : fst.re2;
    const std::vector<double>& im = set == 1 ? fst.im1 : fst.im2;
    for (int l = 0; l < bw; ++l)
      for (int m = -l; m <= l; ++m) {
        // Zero unless listed, so energy leaking into another degree, order or set fails as well as
        // a wrong value.
        double want = 0.0;
        for (const Expected& e : nonzero)
          if (e.set == set && e.l == l && e.m == m) want = e.value;
        // The order comes before the degree in this index function; swapping the two would address
        // another coefficient.
        const int i = tarnindex(m, l, bw);
        EXPECT_NEAR(re[i], want, tolerance) << name << " set " << set << " l " << l << " m " << m;
        EXPECT_NEAR(im[i], 0.0, tolerance) << name << " set " << set << " l " << l << " m " << m;
      }
  }
}

TEST(FSTVectorField, FieldsWithKnownHarmonicsTransformAndReturnExactly) {
  const int bw = 8;
  struct Case {
    const char* name;
    Point (*f)(const Point&);
    std::vector<Expected> nonzero;
    // Must agree with the coefficients, since the harmonics are orthonormal: for the turn about z,
    // (2/sqrt(6))^2 * 4pi = 8pi/3.
    double norm2;  // integral of |V|^2
  };
  const Case cases[] = {
      {"turn about z", turnAboutZ, {{2, 1, 0, 2.0 / std::sqrt(6.0) * kSqrt4Pi}}, 8.0 * kPi / 3.0},
      {"gradient of z", gradientOfZ, {{1, 1, 0, std::sqrt(8.0 * kPi / 3.0)}}, 8.0 * kPi / 3.0},
      // z^2 = 1/3 + (2/3) sqrt(4pi/5) Y_2^0 and |grad Y_2^0| = sqrt(6) Psi_20.
      {"gradient of z^2",
       gradientOfZ2,
       {{1, 2, 0, 2.0 / 3.0 * std::sqrt(24.0 * kPi / 5.0)}},
       32.0 * kPi / 15.0},
      // x = sqrt(2pi/3) (Y_1^-1 - Y_1^1).
      {"turn about x",
       turnAboutX,
       {{2, 1, 1, -std::sqrt(4.0 * kPi / 3.0)}, {2, 1, -1, std::sqrt(4.0 * kPi / 3.0)}},
       8.0 * kPi / 3.0},
      {"gradient of x",
       [](const Point& p) { return Point(1, 0, 0) - p * p.x; },
       {{1, 1, 1, -std::sqrt(4.0 * kPi / 3.0)}, {1, 1, -1, std::sqrt(4.0 * kPi / 3.0)}},
       8.0 * kPi / 3.0},
  };
  for (const Case& c : cases) {
    const std::vector<Point> original = fieldOf(bw, c.f);
    std::vector<Point> field = original;
    // The last argument selects vector-field mode. The transform works on field's storage, so the
    // vector must outlive fst and must not be resized.
    FST fst(field.data(), bw, true);
    fst.Process_FST();
    expectCoefficients(fst, c.nonzero, 1e-12, c.name);
    EXPECT_NEAR(fst.norm2(), c.norm2, 1e-12) << c.name;

    fst.inverse_general(bw);
    EXPECT_LT(maxDistance(field, original, 4 * bw * bw), 1e-12) << c.name;
    EXPECT_EQ(field[4 * bw * bw].x, 9.0);  // pole slots are not written
    // The inverse leaves the vector-harmonic sets as they were.
    EXPECT_NEAR(fst.norm2(), c.norm2, 1e-12) << c.name;
    // Repeating the inverse without a new forward transform shows that the first one did not use
    // up the coefficients it reads.
    fst.inverse_general(bw);
    EXPECT_LT(maxDistance(field, original, 4 * bw * bw), 1e-12) << c.name;
  }
}

TEST(FSTVectorField, BandLimitedFieldsRoundTripThroughTheirCoefficients) {
  // Polar components over sin(theta) are not band-limited for orders other
  // than 0, but their projections onto the harmonics are polynomial integrals
  // the quadrature takes exactly: any field of degree below bw - 1 returns.
  for (int bw : {8, 32}) {
    std::vector<Point> field(4 * bw * bw + 2);
    FST fst(field.data(), bw, true);
    std::mt19937 rng(bw);
    std::normal_distribution<double> normal;
    for (auto* set : {&fst.re1, &fst.re2}) {
      std::vector<double>& re = *set;
      // Picks the imaginary array that belongs to the real one by comparing addresses, so both
      // sets share the loop below.
      std::vector<double>& im = set == &fst.re1 ? fst.im1 : fst.im2;
      // Degree 0 has no vector harmonic, and degree bw - 1 is left out because the conversion to
      // vector harmonics leaves it empty; a value there could not return.
      for (int l = 1; l <= bw - 2; ++l)
        for (int m = 0; m <= l; ++m) {
          const int i = tarnindex(m, l, bw), j = tarnindex(-m, l, bw);
          re[i] = normal(rng);
          im[i] = m == 0 ? 0.0 : normal(rng);
          // A real field needs a(l, -m) = (-1)^m conj(a(l, m)). With m = 1 and a = 0.5 + 0.2i, the
          // partner is -0.5 + 0.2i. For m = 0 both indices coincide, which is why the imaginary
          // part was set to 0 above.
          const double sign = (m % 2) ? -1.0 : 1.0;  // a real field
          re[j] = sign * re[i];
          im[j] = -sign * im[i];
        }
    }
    // Copied before the round trip, because Process_FST overwrites these arrays with what it
    // recovers.
    const std::vector<double> re1 = fst.re1, im1 = fst.im1, re2 = fst.re2, im2 = fst.im2;
    const double norm = fst.norm2();
    fst.Inv_FST();  // the field now holds the synthesised vectors
    for (int i = 0; i < 4 * bw * bw; ++i)
      ASSERT_NEAR(field[i] * Solid::point_on_sphere(i, bw), 0.0, 1e-12);  // tangent
    fst.Process_FST();
    double worst = 0.0;
    // Each set holds bw^2 coefficients, the sum of 2l + 1 over l = 0..bw - 1.
    for (int i = 0; i < bw * bw; ++i)
      worst = std::fmax(
          worst,
          std::fmax(std::fmax(std::fabs(fst.re1[i] - re1[i]), std::fabs(fst.im1[i] - im1[i])),
                    std::fmax(std::fabs(fst.re2[i] - re2[i]), std::fabs(fst.im2[i] - im2[i]))));
    EXPECT_LT(worst, 1e-10) << bw;
    EXPECT_NEAR(fst.norm2(), norm, 1e-9 * norm) << bw;
  }
}

TEST(FSTVectorField, RadialPartIsNotCarried) {
  const int bw = 8;
  // Adds a radial part of length 3 to a tangent field. Only the tangent part has vector-harmonic
  // coefficients, so the round trip must return the turn alone.
  std::vector<Point> field = fieldOf(bw, [](const Point& p) { return turnAboutZ(p) + p * 3.0; });
  FST fst(field.data(), bw, true);
  fst.Process_FST();
  fst.inverse_general(bw);
  EXPECT_LT(maxDistance(field, fieldOf(bw, turnAboutZ), 4 * bw * bw), 1e-12);
}

TEST(FSTVectorField, HeatKernelSmoothsBothSets) {
  const int bw = 8;
  const double t = 0.05;
  std::vector<Point> field =
      fieldOf(bw, [](const Point& p) { return turnAboutZ(p) * 2.0 + gradientOfZ2(p); });
  FST fst(field.data(), bw, true);
  fst.Process_FST();
  fst.convolve_gaussian2(t);
  fst.inverse_general(bw);
  // The heat kernel scales degree l by exp(-l(l + 1)t): for t = 0.05 that is exp(-0.1), about
  // 0.905, at l = 1 and exp(-0.3), about 0.741, at l = 2.
  const double w1 = std::exp(-2.0 * t), w2 = std::exp(-6.0 * t);
  const auto expected = fieldOf(
      bw, [&](const Point& p) { return turnAboutZ(p) * (2.0 * w1) + gradientOfZ2(p) * w2; });
  EXPECT_LT(maxDistance(field, expected, 4 * bw * bw), 1e-12);
}

TEST(FSTVectorField, LowPassOfAFieldCutsBothSets) {
  const int bw = 8;
  std::vector<Point> field =
      fieldOf(bw, [](const Point& p) { return gradientOfZ(p) + gradientOfZ2(p) + turnAboutZ(p); });
  FST fst(field.data(), bw, true);
  fst.Process_FST();
  // The bound is exclusive: degrees 0 and 1 stay, so the gradient of z^2, which is pure degree 2,
  // disappears while a degree 1 field of each set survives.
  fst.inverse_general(2);
  const auto expected = fieldOf(bw, [](const Point& p) { return gradientOfZ(p) + turnAboutZ(p); });
  EXPECT_LT(maxDistance(field, expected, 4 * bw * bw), 1e-12);
  EXPECT_EQ(fst.samples1, nullptr);
}

TEST(FSTVectorField, CopiedCoefficientsReconstructTheOtherField) {
  const int bw = 8;
  std::vector<Point> a = fieldOf(bw, gradientOfZ2);
  std::vector<Point> b = fieldOf(bw, turnAboutZ);
  FST fa(a.data(), bw, true), fb(b.data(), bw, true);
  fa.Process_FST();
  fb.Process_FST();
  // The two fields occupy opposite sets, so a set that was not copied, or an old one left in
  // place, would show. fb still writes to b, the array it was built on.
  fb.Copy_coeffs_from(fa);
  fb.inverse_general(bw);
  EXPECT_LT(maxDistance(b, fieldOf(bw, gradientOfZ2), 4 * bw * bw), 1e-12);
}

TEST(FSTVectorField, NormalizerTables) {
  const int bw = 8;
  std::vector<Point> field(4 * bw * bw + 2);
  FST fst(field.data(), bw, true);
  // The tables must be ready after construction alone; no transform has run here.
  ASSERT_TRUE(fst.normalizers_ready);
  ASSERT_EQ(fst.norm_a.size(), static_cast<std::size_t>(bw));
  struct Case {
    int l, m;
    double a, b, c;
  };
  // The listed values fit A = m / sqrt(l(l+1)), B = l sqrt((l+1)^2 - m^2) /
  // sqrt(l(l+1)(2l+1)(2l+3)) and C = (l+1) sqrt(l^2 - m^2) / sqrt(l(l+1)(2l-1)(2l+1)). Degree 0
  // would divide by zero and is expected to be 0 throughout.
  const Case cases[] = {
      {0, 0, 0.0, 0.0, 0.0},
      {1, 0, 0.0, 2.0 / std::sqrt(30.0), 2.0 / std::sqrt(6.0)},
      {1, 1, 1.0 / std::sqrt(2.0),
       std::sqrt(3.0) / (std::sqrt(3.0) * std::sqrt(2.0) * std::sqrt(5.0)), 0.0},
      {2, -1, -1.0 / std::sqrt(6.0),
       2.0 * std::sqrt(8.0) / (std::sqrt(5.0) * std::sqrt(6.0) * std::sqrt(7.0)),
       3.0 * std::sqrt(3.0) / (std::sqrt(5.0) * std::sqrt(6.0) * std::sqrt(3.0))},
  };
  for (const Case& c : cases) {
    // Row l stores orders -l..l, so order m sits at m + l: (2, -1) reads entry 1 of a row of 5.
    EXPECT_NEAR(fst.norm_a[c.l][c.m + c.l], c.a, 1e-15) << c.l << " " << c.m;
    EXPECT_NEAR(fst.norm_b[c.l][c.m + c.l], c.b, 1e-15) << c.l << " " << c.m;
    EXPECT_NEAR(fst.norm_c[c.l][c.m + c.l], c.c, 1e-15) << c.l << " " << c.m;
  }
  for (int l = 0; l < bw; ++l) {
    ASSERT_EQ(fst.norm_b[l].size(), static_cast<std::size_t>(2 * l + 1));
    EXPECT_EQ(fst.norm_a[l][l], 0.0);  // A(l, 0)
  }
}

// Fills a whole set with random complex values.
void randomSet(std::mt19937& rng, std::vector<double>& re, std::vector<double>& im) {
  std::normal_distribution<double> normal;
  for (double& v : re) v = normal(rng);
  for (double& v : im) v = normal(rng);
}

// The complex inner product, conjugating the first argument; the order of arguments therefore
// matters for the imaginary part.
std::complex<double> inner(const std::vector<double>& aRe, const std::vector<double>& aIm,
                           const std::vector<double>& bRe, const std::vector<double>& bIm) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < aRe.size(); ++i)
    sum += std::conj(std::complex<double>(aRe[i], aIm[i])) * std::complex<double>(bRe[i], bIm[i]);
  return sum;
}

TEST(FSTVectorField, ConversionsAreAdjointAndLeaveTheEndDegreesEmpty) {
  for (int bw : {4, 16}) {
    std::vector<Point> field(4 * bw * bw + 2);
    FST fst(field.data(), bw, true);
    std::mt19937 rng(7 + bw);

    randomSet(rng, fst.polar_re, fst.polar_im);
    randomSet(rng, fst.conf_re, fst.conf_im);
    // The output arrays start with random content, so the zeros expected below at the end degrees
    // must be written by the conversion and cannot be left over.
    randomSet(rng, fst.re1, fst.im1);
    randomSet(rng, fst.re2, fst.im2);
    const auto p1Re = fst.polar_re, p1Im = fst.polar_im, p2Re = fst.conf_re, p2Im = fst.conf_im;
    fst.polar_to_VSH();
    const auto tp1Re = fst.re1, tp1Im = fst.im1, tp2Re = fst.re2, tp2Im = fst.im2;
    for (int m = -(bw - 1); m < bw; ++m)
      for (int l : {0, bw - 1}) {
        // Degree 0 has only order 0, while degree bw - 1 has every order of the outer loop.
        if (std::abs(m) > l) continue;
        const int i = tarnindex(m, l, bw);
        EXPECT_EQ(tp1Re[i], 0.0);
        EXPECT_EQ(tp1Im[i], 0.0);
        EXPECT_EQ(tp2Re[i], 0.0);
        EXPECT_EQ(tp2Im[i], 0.0);
      }

    // A fresh S, independent of T P. Its end degrees are random too; T P is zero there, so the
    // identity holds only if VSH_to_polar ignores them.
    randomSet(rng, fst.re1, fst.im1);
    randomSet(rng, fst.re2, fst.im2);
    const auto s1Re = fst.re1, s1Im = fst.im1, s2Re = fst.re2, s2Im = fst.im2;
    fst.VSH_to_polar();
    // <T P, S> = <P, T* S> over both sets.
    const std::complex<double> lhs =
        inner(tp1Re, tp1Im, s1Re, s1Im) + inner(tp2Re, tp2Im, s2Re, s2Im);
    const std::complex<double> rhs =
        inner(p1Re, p1Im, fst.polar_re, fst.polar_im) + inner(p2Re, p2Im, fst.conf_re, fst.conf_im);
    // The tolerance is relative to the size of the product, which grows with the number of
    // coefficients.
    EXPECT_NEAR(lhs.real(), rhs.real(), 1e-10 * std::abs(lhs)) << bw;
    EXPECT_NEAR(lhs.imag(), rhs.imag(), 1e-10 * std::abs(lhs)) << bw;
  }
}

TEST(FSTVectorFieldDeathTest, UnsupportedBandwidthIsRefused) {
  // Larger than the 4 * 9 + 2 = 38 points bandwidth 3 would need, so the bandwidth is the only
  // reason to refuse.
  std::vector<Point> field(100);
  EXPECT_EXIT_PRINTING(FST fst(field.data(), 3, true), 1,
                       "FST: bandwidth 3 is not supported (4, 8, 16, ..., 1024)\n");
}

}  // namespace

}  // namespace fSTVectorFieldTest
