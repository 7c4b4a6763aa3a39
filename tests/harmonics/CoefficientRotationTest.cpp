// Rotations of coefficient sets checked against the rotated signal itself,
// against closed forms for special angles, and by round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CorrelationFixtures.h"
#include "HarmonicsFixtures.h"
#include "RotationFixtures.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"

namespace coefficientRotationTest {

namespace {

using fixtures::bumpy;
using fixtures::Grid;
using fixtures::kPi;
using fixtures::quietEngine;
using Tessary::CrossCor;
using Tessary::FST;
using Tessary::Point;

// Coefficients of a real signal with every degree below bw, seeded.
void fillRealCoefficients(FST& f, unsigned seed) {
  // The generator is seeded afresh on each call, so equal seeds give equal coefficients, and the
  // values depend on the draw order. Adding a draw or reordering the loops changes each later
  // coefficient.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int l = 0; l < f.bw; ++l) {
    f.re1[tarnindex(0, l, f.bw)] = u(rng);
    // Order 0 is its own mirror under the symmetry used below, so a real signal needs its
    // imaginary part to be zero.
    f.im1[tarnindex(0, l, f.bw)] = 0.0;
    for (int m = 1; m <= l; ++m) {
      // A real signal obeys f(l, -m) = (-1)^m conj f(l, m), so only orders m > 0 are drawn and the
      // negative ones follow. With m = 1 and (0.5, 0.2), the entry at -1 becomes (-0.5, 0.2); with
      // m = 2 it would be (0.5, -0.2).
      const double re = u(rng), im = u(rng), sign = (m % 2) ? -1.0 : 1.0;
      f.re1[tarnindex(m, l, f.bw)] = re;
      f.im1[tarnindex(m, l, f.bw)] = im;
      f.re1[tarnindex(-m, l, f.bw)] = sign * re;
      f.im1[tarnindex(-m, l, f.bw)] = -sign * im;
    }
  }
}

// Rotates f in place and discards the line of angles that the engine prints. GoogleTest allows one
// stdout capture at a time, so this must not be called while a capture is open.
void rotateQuietly(CrossCor& cc, FST& f, double a, double b, double g) {
  testing::internal::CaptureStdout();
  cc.Rotate_Signal_On_Sphere(&f, a, b, g, false);
  testing::internal::GetCapturedStdout();
}

TEST(CoefficientRotation, RotatedCoefficientsSynthesiseTheSignalTurnedByR) {
  // g(u) = f(R^-1 u): the value at u travels to R u.
  const int bw = 8;
  const Grid grid{bw};
  auto cc = quietEngine(bw, 32);
  // Besides two general rotations, the list holds the degenerate cases beta = 0, where only alpha
  // + gamma counts, and beta = pi.
  const double angles[][3] = {{0.3, 1.1, -0.7}, {2.0, 0.0, 0.5}, {0.0, kPi, 0.0}, {5.9, 2.7, 4.1}};
  for (const auto& a : angles) {
    // The samples are taken anew for each rotation because general_rotate writes the turned signal
    // back into this buffer, which the loop below reads.
    std::vector<double> samples = grid.sample(bumpy);
    FST f(samples.data(), bw, true);
    f.Process_FST();
    cc->general_rotate(&f, a[0], a[1], a[2]);
    // The inverse of a rotation matrix is its transpose, so no second set of Euler angles is
    // needed here.
    const fixtures::Matrix3 inverse = fixtures::transpose(fixtures::eulerMatrix(a[0], a[1], a[2]));
    double worst = 0.0;
    for (int s = 0; s < grid.samples(); ++s)
      worst = std::fmax(worst,
                        std::fabs(samples[s] - bumpy(fixtures::apply(inverse, grid.direction(s)))));
    EXPECT_LT(worst, 1e-12) << a[0] << " " << a[1] << " " << a[2];
  }
}

TEST(CoefficientRotation, RotationThenItsInverseRestoresTheCoefficients) {
  const int bw = 32;
  auto cc = quietEngine(bw, 32);
  // This only provides the 2bw x 2bw sample storage the transform is built on; the coefficients
  // are filled in directly and Process_FST is not run.
  std::vector<double> samples(4 * bw * bw, 0.0);
  FST f(samples.data(), bw, true);
  fillRealCoefficients(f, 7);
  // Copies are needed because both rotations overwrite f's own arrays.
  const std::vector<double> re = f.re1, im = f.im1;
  rotateQuietly(*cc, f, 1.3, 2.2, 0.4);
  // The inverse of (a, b, g) is (-g, -b, -a): the angles are negated and also change places, so
  // (1.3, 2.2, 0.4) is undone by (-0.4, -2.2, -1.3).
  rotateQuietly(*cc, f, -0.4, -2.2, -1.3);
  double worst = 0.0;
  for (std::size_t i = 0; i < re.size(); ++i)
    worst = std::fmax(worst, std::fmax(std::fabs(f.re1[i] - re[i]), std::fabs(f.im1[i] - im[i])));
  EXPECT_LT(worst, 1e-12);
}

TEST(CoefficientRotation, SpecialAnglesHaveClosedForms) {
  const int bw = 16;
  auto cc = quietEngine(bw, 32);
  std::vector<double> samples(4 * bw * bw, 0.0);
  FST base(samples.data(), bw, true);
  fillRealCoefficients(base, 11);
  // The argument order follows tarnindex, order before degree, whereas the expect functions below
  // take degree before order.
  const auto at = [](int m, int l) { return tarnindex(m, l, bw); };

  struct Case {
    const char* name;
    double a, b, g;
    // Expected (re, im) of f'(l, m) from the original coefficients.
    std::function<std::pair<double, double>(const FST&, int, int)> expect;
  };
  const Case cases[] = {
      {"identity", 0, 0, 0,
       [&](const FST& f, int l, int m) {
         return std::make_pair(f.re1[at(m, l)], f.im1[at(m, l)]);
       }},
      {"about z", 0.7, 0, 0.6,
       [&](const FST& f, int l, int m) {
         // exp(-i m (alpha + gamma)) f(l, m)
         const double t = -m * 1.3, re = f.re1[at(m, l)], im = f.im1[at(m, l)];
         // This is the complex product with exp(i t) written out. The angles 0.7 and 0.6 add up to
         // 1.3, so order 2 is turned by t = -2.6 and order 0 stays as it was.
         return std::make_pair(re * std::cos(t) - im * std::sin(t),
                               re * std::sin(t) + im * std::cos(t));
       }},
      {"half turn", 0, kPi, 0,
       [&](const FST& f, int l, int m) {
         // Since m never exceeds l, l - m is not negative and the remainder is 0 or 1. For l = 2,
         // m = 1 the expected value is -f(2, -1).
         const double sign = ((l - m) % 2) ? -1.0 : 1.0;
         return std::make_pair(sign * f.re1[at(-m, l)], sign * f.im1[at(-m, l)]);
       }},
  };
  for (const Case& c : cases) {
    // Each case rotates a fresh copy, while base stays unrotated as the source of the expected
    // values.
    FST f(samples.data(), bw, true);
    f.re1 = base.re1;
    f.im1 = base.im1;
    rotateQuietly(*cc, f, c.a, c.b, c.g);
    for (int l = 0; l < bw; ++l)
      for (int m = -l; m <= l; ++m) {
        const auto want = c.expect(base, l, m);
        ASSERT_NEAR(f.re1[at(m, l)], want.first, 1e-12) << c.name << " " << l << " " << m;
        ASSERT_NEAR(f.im1[at(m, l)], want.second, 1e-12) << c.name << " " << l << " " << m;
      }
  }

  // The quarter turn (0, pi/2, 0) is multiplication by T_l.
  FST f(samples.data(), bw, true);
  f.re1 = base.re1;
  f.im1 = base.im1;
  rotateQuietly(*cc, f, 0, kPi / 2, 0);
  for (int l = 0; l < bw; ++l)
    for (int m = -l; m <= l; ++m) {
      // T_l is real, so the real and imaginary parts are summed separately. In dlmn(l, m, n) m is
      // the order of the result and n the order summed over; long double keeps the rounding of
      // this reference sum small against the tolerance.
      long double re = 0.0L, im = 0.0L;
      for (int n = -l; n <= l; ++n) {
        re += cc->dlmn(l, m, n) * base.re1[at(n, l)];
        im += cc->dlmn(l, m, n) * base.im1[at(n, l)];
      }
      ASSERT_NEAR(f.re1[at(m, l)], static_cast<double>(re), 1e-12) << l << " " << m;
      ASSERT_NEAR(f.im1[at(m, l)], static_cast<double>(im), 1e-12) << l << " " << m;
    }
}

TEST(CoefficientRotation, RealSignalsStayRealAndDegreeZeroNeverMoves) {
  const int bw = 16;
  auto cc = quietEngine(bw, 32);
  std::vector<double> samples(4 * bw * bw, 0.0);
  FST f(samples.data(), bw, true);
  fillRealCoefficients(f, 3);
  const double c00 = f.re1[0];
  rotateQuietly(*cc, f, 0.9, 1.7, 3.3);
  // A degree 0 term is constant over the sphere, so no rotation can change it beyond rounding.
  EXPECT_NEAR(f.re1[0], c00, 1e-14);
  EXPECT_NEAR(f.im1[0], 0.0, 1e-14);
  for (int l = 1; l < bw; ++l)
    for (int m = 1; m <= l; ++m) {
      // The same mirror rule that fillRealCoefficients builds in must survive the rotation, or the
      // synthesised signal would gain an imaginary part.
      const double sign = (m % 2) ? -1.0 : 1.0;
      EXPECT_NEAR(f.re1[tarnindex(-m, l, bw)], sign * f.re1[tarnindex(m, l, bw)], 1e-13);
      EXPECT_NEAR(f.im1[tarnindex(-m, l, bw)], -sign * f.im1[tarnindex(m, l, bw)], 1e-13);
    }
}

TEST(CoefficientRotation, SignalRotationPrintsItsAnglesAndChecksTheBandwidth) {
  const int bw = 8;
  auto cc = quietEngine(bw, 32);
  std::vector<double> samples(4 * bw * bw, 1.0);
  FST f(samples.data(), bw, true);
  f.Process_FST();
  testing::internal::CaptureStdout();
  // The negative beta must be printed as passed, not folded into 0..pi: -pi / 256 is
  // -0.0122718..., which six decimals show as -0.012272.
  cc->Rotate_Signal_On_Sphere(&f, 0, -kPi / 256, 0, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "alpha, beta, gamma: 0.000000 -0.012272 0.000000\n");

  // A transform of bandwidth 16 is given to an engine built for 8, with a buffer large enough for
  // its own bandwidth.
  std::vector<double> other(4 * 16 * 16, 1.0);
  FST wrong(other.data(), 16, true);
  EXPECT_THROW(cc->general_rotate(&wrong, 0, 1, 0), std::invalid_argument);
  // A scalar transform has no y and z sets to turn.
  EXPECT_THROW(cc->Rotate_On_Sphere(&f, 0, 1, 0, false), std::invalid_argument);
}

TEST(CoefficientRotation, WideBandwidthsDropTheDegreesBeyondTheRotationCap) {
  const int bw = 256;
  auto cc = quietEngine(bw, 32);
  std::vector<double> samples(4 * bw * bw, 0.0);
  FST f(samples.data(), bw, true);
  fillRealCoefficients(f, 5);
  cc->general_rotate(&f, 0.2, 0.3, 0.4);
  // Analysing the samples again makes the check look at the signal general_rotate wrote, not at
  // coefficients left in f. Rounding in that analysis is why the bound below is small but not
  // zero.
  f.Process_FST();
  double top = 0.0;
  for (int l = 128; l < bw; ++l)
    for (int m = -l; m <= l; ++m) top = std::fmax(top, std::fabs(f.re1[tarnindex(m, l, bw)]));
  EXPECT_LT(top, 1e-9);

  // The signal rotation keeps every degree the table holds (0..129) and no more.
  fillRealCoefficients(f, 5);
  rotateQuietly(*cc, f, 0.2, 0.3, 0.4);
  EXPECT_NE(f.re1[tarnindex(0, 129, bw)], 0.0);
  // These comparisons are exact: degrees from 130 on must come back as zeros, not as small
  // remainders or their old values.
  EXPECT_EQ(f.re1[tarnindex(0, 130, bw)], 0.0);
  EXPECT_EQ(f.re1[tarnindex(3, 200, bw)], 0.0);
}

TEST(CoefficientRotation, RadiusOverlapsMatchTheirDefinitions) {
  const int bw = 16;
  auto cc = quietEngine(bw, 32);
  testing::internal::CaptureStdout();
  auto mesh = fixtures::sphereMesh(
      bw, [](const Point& p) { return p * (1.0 + 0.2 * p.x + 0.1 * p.y * p.z); });
  FST a(mesh.get(), bw, true, false);
  a.Process_FST();
  testing::internal::GetCapturedStdout();
  // The copies serve as the reference for the sums below and show whether a call has altered its
  // operands.
  const std::vector<double> re = a.radius_re, im = a.radius_im;

  double expected = 0.0;
  for (int l = 0; l < 16; ++l)
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, bw);
      expected += re[i] * re[i] + im[i] * im[i];
    }
  // With zero angles and the same transform on both sides, the overlap reduces to the sum of
  // squared magnitudes.
  EXPECT_NEAR(cc->Rotate_Signal_On_Sphere2(&a, &a, 0, 0, 0), expected, 1e-12 * expected);
  EXPECT_EQ(a.radius_re, re);
  EXPECT_EQ(a.radius_im, im);

  // The degree-weighted match with b turned by R, orders of both signs.
  {
    auto other = fixtures::sphereMesh(
        bw, [](const Point& p) { return p * (1.0 + 0.3 * p.y - 0.2 * p.x * p.z); });
    // One capture spans the transform and the rotation, so the rotation is called directly;
    // rotateQuietly would open a second capture inside this one.
    testing::internal::CaptureStdout();
    FST b(other.get(), bw, true, false);
    b.Process_FST();
    std::vector<double> scratch(4 * bw * bw, 0.0);
    FST turned(scratch.data(), bw, true);
    // Rotate_Signal_On_Sphere turns re1 and im1, so b's radius coefficients are moved into a
    // scratch transform to be turned there, leaving b itself unrotated for the call under test.
    turned.re1 = b.radius_re;
    turned.im1 = b.radius_im;
    cc->Rotate_Signal_On_Sphere(&turned, 0.3, 1.2, 2.9, false);
    testing::internal::GetCapturedStdout();
    double want = 0.0;
    for (int l = 0; l < 16; ++l)
      for (int m = -l; m <= l; ++m) {
        const int i = tarnindex(m, l, bw);
        // Each term is the real part of a times the conjugate of turned b, weighted by l(l + 1): 0
        // for degree 0, 2 for degree 1, 6 for degree 2.
        want += l * (l + 1) * (re[i] * turned.re1[i] + im[i] * turned.im1[i]);
      }
    EXPECT_NEAR(cc->Rotate_Signal_On_Sphere3(&a, &b, 0.3, 1.2, 2.9), want,
                1e-10 * std::fabs(want) + 1e-12);
  }

  // Only degree 0 left: the weight l(l + 1) removes it.
  for (int l = 1; l < bw; ++l)
    for (int m = -l; m <= l; ++m) {
      // This destroys a's coefficients, so the check has to stay last in the test.
      a.radius_re[tarnindex(m, l, bw)] = 0.0;
      a.radius_im[tarnindex(m, l, bw)] = 0.0;
    }
  EXPECT_EQ(cc->Rotate_Signal_On_Sphere3(&a, &a, 0.3, 0.2, 0.1), 0.0);
}

TEST(CoefficientRotation, ShapesTurnTheirParameterisationAndAreWritten) {
  fixtures::InTempDir dir;
  const int bw = 8;
  auto lumpy = [](const Point& u) { return u * (1.0 + 0.2 * u.x + 0.1 * u.y * u.z); };
  auto mesh = fixtures::sphereMesh(bw, lumpy);
  testing::internal::CaptureStdout();
  CrossCor cc(bw, 32);
  FST f(mesh.get(), bw, false, true);
  f.keep_tables = true;
  f.Process_FST();
  // Without an output name there is nowhere to write.
  EXPECT_THROW(cc.Rotate_On_Sphere(&f, 0.1, 0.2, 0.3, true), std::invalid_argument);
  // Processing f again gives the quarter turn fresh coefficients, whatever state the throwing call
  // left behind.
  f.Process_FST();
  cc.Rotate_On_Sphere(&f);  // the fixed quarter turn (0, pi/2, 0)
  // The name is set only now because the throw above depends on its absence; the quarter turn does
  // not use it and writes rotateonsphere.m.
  cc.outname = "turned.m";
  FST g(mesh.get(), bw, false, true);
  g.keep_tables = true;
  g.Process_FST();
  cc.Rotate_On_Sphere(&g, 0.4, 2.0, 5.0, true);
  testing::internal::GetCapturedStdout();

  struct Case {
    const char* path;
    double a, b, c;
  };
  const Case cases[] = {{"rotateonsphere.m", 0, kPi / 2, 0}, {"turned.m", 0.4, 2.0, 5.0}};
  for (const Case& c : cases) {
    // The grid point u receives the position that belonged to R^-1 u.
    const fixtures::Matrix3 Rinv = fixtures::transpose(fixtures::eulerMatrix(c.a, c.b, c.c));
    Tessary::Solid back;
    ASSERT_TRUE(back.read(c.path)) << c.path;
    ASSERT_EQ(back.numVertices(), 4 * bw * bw);
    double worst = 0.0;
    for (AVL::TreeIterator<Tessary::Vertex> it(back.vertices); !it.end(); ++it) {
      // Vertex ids start at 1 and grid indices at 0, so vertex 1 belongs to grid point 0.
      const Point u = Tessary::Solid::point_on_sphere(it.value()->id - 1, bw);
      worst = std::fmax(worst, (it.value()->point - lumpy(fixtures::apply(Rinv, u))).norm());
    }
    EXPECT_LT(worst, 1e-5) << c.path;
  }
}

}  // namespace

}  // namespace coefficientRotationTest
