/*
 * Checks the energy of a single triangle with its corner gradients, and the corrected circumradius
 * that enters it. The small helpers pack corners, weights and term factors into the point array
 * that EvalRad expects, and return the value while optionally exposing the gradient. Expected
 * results come from closed forms, central differences and symmetries, over a shared table of
 * acute, obtuse and thin triangles. The last test compares the direct entry point
 * triangle_energy::energy with EvalRad bit by bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "spheremap/BrumeRoutines.h"
#include "spheremap/TriangleEnergy.h"

namespace triangleEnergyTest {

using Tessary::BrumeRoutines;
using Tessary::Point;

namespace {

// theta is measured from the z axis and phi around it, so small theta values keep a triangle close
// to the pole.
Point onSphere(double theta, double phi) {
  return Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

struct Tri {
  const char* name;
  Point a, b, c;
};

// Acute, right and obtuse (at each corner) triangles, most of them on the
// unit sphere, all small enough to stay well inside a hemisphere.
const Tri kTriangles[] = {
    {"acute", onSphere(0.3, 0.1), onSphere(0.5, 1.9), onSphere(0.45, 4.0)},
    {"obtuse at A", onSphere(0.05, 0.0), onSphere(0.4, 0.2), onSphere(0.4, 2.9)},
    {"obtuse at B", onSphere(0.4, 0.2), onSphere(0.05, 0.0), onSphere(0.4, 2.9)},
    {"obtuse at C", onSphere(0.4, 0.2), onSphere(0.4, 2.9), onSphere(0.05, 0.0)},
    {"thin", onSphere(0.2, 0.0), onSphere(0.6, 0.05), onSphere(0.4, 0.5)},
    {"off the sphere", Point(0.1, 0.0, 0.8), Point(0.5, 0.2, 0.7), Point(0.0, 0.45, 0.75)},
};

// Slots 0 to 2 hold the corners, slot 3 the weight of each corner, and slot 4 the term factors: x
// divides the area term and z multiplies the Dirichlet term. The result is ten doubles, the energy
// first and then the gradient in blocks of three for a, b and c. A temporary BrumeRoutines is
// used, so tests that need last_area or last_dirichlet must make their own.
double evalEnergy(Point a, Point b, Point c, Point w, Point stu, double* out = nullptr) {
  Point p[5] = {a, b, c, w, stu};
  double local[10];
  BrumeRoutines().EvalRad(p, out ? out : local, false);
  return (out ? out : local)[0];
}

// Returns the squared radius, not the radius. `out` has the same layout as for the energy: the
// value, then nine derivatives.
double evalRadius(Point a, Point b, Point c, double* out = nullptr) {
  Point p[3] = {a, b, c};
  double local[10];
  return BrumeRoutines::EvalRadExt(p, out ? out : local)[0];
}

// Central differences of f over the nine corner coordinates.
template <class F>
void numericGradient(Point corners[3], F f, double h, double* g) {
  // Each derivative is (f(x + h) - f(x - h)) / 2h with one coordinate moved and fresh copies of
  // the corners, so shifts never add up. Entry 3 * k + i matches slot 1 + 3 * k + i of the
  // analytic output.
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      Point plus[3] = {corners[0], corners[1], corners[2]};
      Point minus[3] = {corners[0], corners[1], corners[2]};
      plus[k][i] += h;
      minus[k][i] -= h;
      g[3 * k + i] = (f(plus) - f(minus)) / (2.0 * h);
    }
  }
}

}  // namespace

TEST(EvalRad, EquilateralTriangleMatchesTheClosedForm) {
  for (double a : {0.1, 0.5, 1.2}) {
    // Side a, centred on the z axis at the height that puts it on the unit sphere.
    const double r = a / std::sqrt(3.0);
    // The corners lie at distance r from the axis, and r is also the circumradius, so r * r + z *
    // z = 1 puts them on the unit sphere.
    const double z = std::sqrt(1.0 - r * r);
    const Point A(r, 0, z);
    const Point B(r * std::cos(2.0 * M_PI / 3.0), r * std::sin(2.0 * M_PI / 3.0), z);
    const Point C(r * std::cos(4.0 * M_PI / 3.0), r * std::sin(4.0 * M_PI / 3.0), z);
    const double s = 0.37;
    // The squared cross product of two sides is 3 a^4 / 4 and the squared circumradius is a^2 / 3;
    // the energy is the first over s, divided by one minus the second. For a = 0.5 that is
    // 0.046875 / 0.37 / 0.91667, about 0.1382.
    const double expected = (3.0 * std::pow(a, 4) / 4.0) / s / (1.0 - a * a / 3.0);
    EXPECT_NEAR(evalEnergy(A, B, C, Point(1, 1, 1), Point(s, 1, 0)), expected,
                1e-12 * (1 + expected))
        << a;
    EXPECT_NEAR(evalRadius(A, B, C), a * a / 3.0, 1e-14) << a;
  }
}

TEST(EvalRad, GradientMatchesFiniteDifferences) {
  const Point weights[] = {Point(1, 1, 1), Point(1.19, 3.5, 11.4)};
  // The first entry switches the Dirichlet term off with z = 0 and the second turns it on, so the
  // gradient is tested with and without it.
  const Point terms[] = {Point(0.05, 1, 0), Point(0.02, 1, 0.7)};
  for (const Tri& t : kTriangles) {
    for (const Point& w : weights) {
      for (const Point& stu : terms) {
        Point corners[3] = {t.a, t.b, t.c};
        double out[10];
        evalEnergy(t.a, t.b, t.c, w, stu, out);
        double g[9];
        numericGradient(
            corners, [&](Point* q) { return evalEnergy(q[0], q[1], q[2], w, stu); }, 1e-6, g);
        // The tolerance is relative for large entries and absolute near zero, where a purely
        // relative one could not be met by finite differences.
        for (int i = 0; i < 9; ++i)
          EXPECT_NEAR(out[1 + i], g[i], 1e-5 * (1.0 + std::fabs(g[i]))) << t.name << " entry " << i;
        // The energy depends on differences of the corners only.
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(out[1 + i] + out[4 + i] + out[7 + i], 0.0,
                      1e-9 * (1.0 + std::fabs(out[1 + i])))
              << t.name;
      }
    }
  }
}

// Tests the radius gradient on its own, which helps to tell an error in the radius from one in the
// other factors of the energy.
TEST(EvalRadExt, RadiusGradientMatchesFiniteDifferences) {
  for (const Tri& t : kTriangles) {
    Point corners[3] = {t.a, t.b, t.c};
    double out[10];
    evalRadius(t.a, t.b, t.c, out);
    double g[9];
    numericGradient(
        corners, [&](Point* q) { return evalRadius(q[0], q[1], q[2]); }, 1e-6, g);
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(out[1 + i], g[i], 1e-6 * (1.0 + std::fabs(g[i]))) << t.name << i;
  }
}

TEST(EvalRadExt, RightAndObtuseIsoscelesTrianglesUseHalfTheLongestSide) {
  // Right triangle: the circumradius itself, half the hypotenuse.
  const Point A(0, 0, 0), B(0.3, 0, 0), C(0, 0.4, 0);
  // The legs 0.3 and 0.4 give a hypotenuse of 0.5, hence the squared radius 0.25 * 0.25. The
  // second call puts the right angle at another corner.
  EXPECT_NEAR(evalRadius(A, B, C), 0.25 * 0.25, 1e-15);
  EXPECT_NEAR(evalRadius(B, A, C), 0.25 * 0.25, 1e-15);
  // Obtuse isosceles with base a: R~^2 = a^2 / 4 whatever the apex angle.
  for (double apex : {1.7, 2.2, 2.8, 3.1}) {
    const double a = 0.6;
    // Half the base over the height is tan(apex / 2), which gives the height for a chosen apex
    // angle.
    const double h = (a / 2.0) / std::tan(apex / 2.0);
    const Point apexPoint(0, h, 0.1), left(-a / 2, 0, 0.1), right(a / 2, 0, 0.1);
    // Moves the obtuse angle through all three corner positions. The plain circumradius would fail
    // here: for an apex of 2.8 its square is about 0.80, against the expected 0.36 / 4 = 0.09.
    for (int rot = 0; rot < 3; ++rot) {
      Point q[3] = {apexPoint, left, right};
      EXPECT_NEAR(evalRadius(q[rot], q[(rot + 1) % 3], q[(rot + 2) % 3]), a * a / 4.0, 1e-12)
          << apex;
    }
  }
}

TEST(EvalRad, SwappingTwoCornersSwapsTheirBlocks) {
  for (const Tri& t : kTriangles) {
    // The weights belong to corners, so exchanging b and c means exchanging the second and third
    // weight as well. The energy must then stay the same, while the gradient blocks at 4 and 7
    // trade places.
    const Point w(2.0, 3.0, 5.0), wSwapped(2.0, 5.0, 3.0);
    double out[10], swapped[10];
    evalEnergy(t.a, t.b, t.c, w, Point(0.1, 1, 0.3), out);
    evalEnergy(t.a, t.c, t.b, wSwapped, Point(0.1, 1, 0.3), swapped);
    EXPECT_NEAR(out[0], swapped[0], 1e-12 * std::fabs(out[0])) << t.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[1 + i], swapped[1 + i], 1e-9 * (1 + std::fabs(out[1 + i]))) << t.name;
      EXPECT_NEAR(out[4 + i], swapped[7 + i], 1e-9 * (1 + std::fabs(out[4 + i]))) << t.name;
      EXPECT_NEAR(out[7 + i], swapped[4 + i], 1e-9 * (1 + std::fabs(out[7 + i]))) << t.name;
    }
  }
}

TEST(EvalRad, KeepsTheTwoWeightedTermsOfTheLastCall) {
  const Point A(0.1, 0, 0.9), B(0.4, 0.1, 0.8), C(0.2, 0.5, 0.8);
  BrumeRoutines br;
  Point p[5] = {A, B, C, Point(1.5, 2.5, 3.5), Point(0.2, 1.0, 0.0)};
  double out[10];
  br.EvalRad(p, out, false);
  // The ^ operator is the cross product. Here n = (0.04, 0.02, 0.14), so n * n = 0.0216 and the
  // area term is 0.0216 / 0.2 = 0.108.
  const Point n = (B - A) ^ (C - A);
  EXPECT_DOUBLE_EQ(br.last_dirichlet, 0.0);
  EXPECT_NEAR(br.last_area, (n * n) / 0.2, 1e-15);
  // Calls again on the same object with only the Dirichlet factor changed, so last_dirichlet has
  // to be replaced and not keep its earlier 0.
  p[4] = Point(0.2, 1.0, 0.7);
  br.EvalRad(p, out, false);
  // Each weight multiplies the side opposite its corner.
  const double D =
      0.5 * (1.5 * ((B - C) * (B - C)) + 2.5 * ((C - A) * (C - A)) + 3.5 * ((B - A) * (B - A)));
  // The squared sides are 0.20, 0.27 and 0.11, which gives D = 0.5 * (0.3 + 0.675 + 0.385) = 0.68
  // and a stored term of 0.7 * 0.68 = 0.476.
  EXPECT_NEAR(br.last_dirichlet, 0.7 * D, 1e-15);
}

TEST(EvalRad, CollinearTriangleStaysFinite) {
  BrumeRoutines br;
  Point p[5] = {Point(0, 0, 1), Point(0.1, 0, 1), Point(0.3, 0, 1), Point(1, 1, 1),
                Point(2.0, 1.0, 0.0)};
  double out[10];
  br.EvalRad(p, out, false);
  for (double v : out) EXPECT_TRUE(std::isfinite(v));
  // The cross product is zero here, yet the area term is 1e-8 / 2: a small floor takes its place,
  // which keeps the divisions finite.
  EXPECT_DOUBLE_EQ(br.last_area, 1e-8 / 2.0);
}

TEST(EvalRad, RefusesWeightsThatAreNotPositive) {
  // Each case spoils a different corner's weight. NaN compares false with everything, so a test
  // for weight <= 0 alone would let it through.
  for (Point w : {Point(0, 1, 1), Point(1, -1, 1), Point(1, 1, NAN)}) {
    Point p[5] = {Point(0.1, 0, 0.9), Point(0.4, 0.1, 0.8), Point(0.2, 0.5, 0.8), w,
                  Point(1, 1, 0)};
    double out[10];
    EXPECT_THROW(BrumeRoutines().EvalRad(p, out, false), std::invalid_argument);
  }
}

TEST(EvalHessian, PrintsTheSecondDerivativesOfTheRadius) {
  // Acute: the corrected and uncorrected radius agree, so differences of the
  // radius gradient give the printed second derivatives.
  const Tri& t = kTriangles[0];
  Point p[3] = {t.a, t.b, t.c};
  testing::internal::CaptureStdout();
  auto values = BrumeRoutines::EvalHessian(p);
  const std::string printed = testing::internal::GetCapturedStdout();
  double xx = 0, yy = 0, zz = 0;
  // Requiring three matches also fixes the labels and the line order of the printed text.
  ASSERT_EQ(std::sscanf(printed.c_str(), "X3_X3 = %lf\nY3_Y3 = %lf\nZ3_Z3 = %lf\n", &xx, &yy, &zz),
            3);
  double ext[10];
  evalRadius(t.a, t.b, t.c, ext);
  // The returned array must be the same ten values EvalRadExt gives; the second derivatives are
  // available only as printed text.
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(values[i], ext[i]);
  const double expected[3] = {xx, yy, zz};
  for (int i = 0; i < 3; ++i) {
    const double h = 1e-5;
    double plus[10], minus[10];
    Point cp = t.c, cm = t.c;
    cp[i] += h;
    cm[i] -= h;
    evalRadius(t.a, t.b, cp, plus);
    evalRadius(t.a, t.b, cm, minus);
    // Slots 7 to 9 are the gradient of the third corner. Moving its coordinate i and differencing
    // slot 7 + i gives the second derivative along that coordinate.
    const double numeric = (plus[7 + i] - minus[7 + i]) / (2 * h);
    EXPECT_NEAR(expected[i], numeric, 1e-4 * (1 + std::fabs(numeric))) << i;
  }
}

TEST(TriangleEnergy, WantedBlocksAreBitForBitThoseOfTheFullEvaluation) {
  // The descents ask only for the blocks of their moving corners; the maps
  // stay identical only if every value they read has the same bits as in
  // EvalRad. Corners with exact zeros (the fixed tetrahedron's) and a
  // collinear triangle are among the cases.
  std::vector<Tri> triangles(std::begin(kTriangles), std::end(kTriangles));
  triangles.push_back({"tetrahedron corners", Point(0, 0, 1), Point(0.942, 0, -0.335),
                       Point(-0.471, 0.816, -0.335)});
  triangles.push_back({"collinear", Point(0, 0, 1), Point(0.1, 0, 1), Point(0.3, 0, 1)});
  const Point weights[] = {Point(1, 1, 1), Point(1.19, 3.5, 11.4)};
  for (const Tri& t : triangles) {
    for (const Point& w : weights) {
      Point p[5] = {t.a, t.b, t.c, w, Point(0.05, 1, 0)};
      double full[10];
      BrumeRoutines br;
      br.EvalRad(p, full, false);
      // Bit k of the mask asks for the gradient block of corner k. Mask 5, for example, requests
      // corners 0 and 2, so slots 1 to 3 and 7 to 9 are compared.
      for (unsigned blocks = 1; blocks < 8; ++blocks) {
        double part[10];
        double dirichlet = -1.0, area = -1.0;
        // Takes the reciprocal of the area divisor, where EvalRad takes the divisor 0.05 itself;
        // both must round to the same bits.
        Tessary::triangle_energy::energy(t.a, t.b, t.c, w, 1.0 / 0.05, 0.0, part, dirichlet, area,
                                         blocks);
        // memcmp is stricter than ==, which would treat 0.0 and -0.0 as equal. The energy and both
        // terms must match for each mask, whichever blocks were requested.
        EXPECT_EQ(std::memcmp(&part[0], &full[0], sizeof(double)), 0) << t.name;
        EXPECT_EQ(std::memcmp(&area, &br.last_area, sizeof(double)), 0) << t.name;
        EXPECT_EQ(std::memcmp(&dirichlet, &br.last_dirichlet, sizeof(double)), 0) << t.name;
        for (int k = 0; k < 3; ++k) {
          // Blocks that were not requested are left out of the comparison, since `part` starts
          // uninitialised.
          if (!(blocks & (1u << k))) continue;
          EXPECT_EQ(std::memcmp(&part[1 + 3 * k], &full[1 + 3 * k], 3 * sizeof(double)), 0)
              << t.name << " mask " << blocks << " block " << k;
        }
      }
    }
  }
}

}  // namespace triangleEnergyTest
