/*
 * Checks a three-double value type in its two roles: a vector in space, and a symmetric 2 x 2
 * tensor stored as (xx, xy, yy). Many expected values come from references built here, such as an
 * explicit rotation matrix, full 2 x 2 products and central differences. Random cases use fixed
 * seeds and draw through helpers for points and positive definite tensors. rotate and PT return a
 * new point, while EulerRotate changes the one it is called on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Point.h"

namespace pointTest {

using Tessary::Point;

namespace {

constexpr double kPi = 3.14159265358979323846;

// With tol 0 the coordinates must be equal; NaN fails at any tolerance. A failure is reported at
// these lines, not at the caller's.
void expectNear(const Point& a, const Point& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Symmetric 2x2 (a, b, c) as [[a, b], [b, c]]; full product, so tests do not
// rely on the tensor operations they check.
struct M2 {
  double m[2][2];
};
M2 sym(const Point& p) { return M2{{{p.x, p.y}, {p.y, p.z}}}; }
M2 mul(const M2& a, const M2& b) {
  M2 r{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
  return r;
}
// Both off-diagonal entries are compared with p.y, so a product that loses its symmetry fails.
void expectSymNear(const M2& a, const Point& p, double tol) {
  EXPECT_NEAR(a.m[0][0], p.x, tol);
  EXPECT_NEAR(a.m[0][1], p.y, tol);
  EXPECT_NEAR(a.m[1][0], p.y, tol);
  EXPECT_NEAR(a.m[1][1], p.z, tol);
}

Point randomPoint(std::mt19937& rng, double lo = -2.0, double hi = 2.0) {
  std::uniform_real_distribution<double> u(lo, hi);
  // Argument evaluation order is unspecified, so compilers may give the same draws to different
  // coordinates; tests can't rely on particular points.
  return Point(u(rng), u(rng), u(rng));
}

// Positive definite tensor a c - b^2 > 0, a > 0.
Point randomSpd(std::mt19937& rng) {
  // |b| is at most 0.4 sqrt(a c), so the determinant is at least 0.84 a c, or 0.21 for a = c =
  // 0.5. That keeps inverses and roots well conditioned.
  std::uniform_real_distribution<double> u(0.5, 3.0), v(-0.4, 0.4);
  double a = u(rng), c = u(rng);
  return Point(a, v(rng) * std::sqrt(a * c), c);
}

TEST(PointTest, DefaultIsZeroAndLayoutIsFlat) {
  Point p;
  expectNear(p, Point(0, 0, 0), 0);
  Point arr[2] = {Point(1, 2, 3), Point(4, 5, 6)};
  // flat[3] must land on arr[1].x, which fails if Point gains a field, a vtable or padding.
  const double* flat = &arr[0].x;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(flat[i], i + 1);
}

TEST(PointTest, IndexAccessIsCheckedWithFixedMessage) {
  Point p(1, 2, 3);
  p[1] = 7;
  EXPECT_EQ(p.y, 7);
  const Point& cp = p;
  EXPECT_EQ(cp[0], 1);
  EXPECT_EQ(cp(2), 3);
  for (int bad : {3, -1, 1 << 30}) {
    // Caught by hand because the text matters as well as the type; FAIL leaves the test at once.
    try {
      p[bad] = 0;
      FAIL() << "no throw for " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid index for point coordinates");
    }
    EXPECT_THROW(cp[bad], std::out_of_range);
    EXPECT_THROW(cp(bad), std::out_of_range);
  }
}

TEST(PointTest, VectorArithmetic) {
  Point p(1, 2, 3), q(-4, 5, 0.5);
  expectNear(p + q, Point(-3, 7, 3.5));
  expectNear(p - q, Point(5, -3, 2.5));
  EXPECT_DOUBLE_EQ(p * q, -4 + 10 + 1.5);
  expectNear(p * 2.0, Point(2, 4, 6));
  expectNear(p / 2.0, Point(0.5, 1, 1.5));
  // += must return r itself: two additions give 1 - 4 - 4 = -7 in x, while a returned copy would
  // lose the second.
  Point r = p;
  (r += q) += q;
  expectNear(r, Point(-7, 12, 4));
  EXPECT_DOUBLE_EQ(Point(3, 4, 12).norm(), 13);
  // Cross product: right-handed and orthogonal to both factors.
  expectNear(Point(1, 0, 0) ^ Point(0, 1, 0), Point(0, 0, 1));
  Point c = p ^ q;
  EXPECT_NEAR(c * p, 0, 1e-12);
  EXPECT_NEAR(c * q, 0, 1e-12);
  EXPECT_TRUE(std::isinf((p / 0.0).x));
}

// theta is measured from +z, and phi from +x towards +y. A point on -y gets 1.5 pi rather than -pi
// / 2, and the zero vector gets 0 for both instead of NaN.
TEST(PointTest, SphericalAngles) {
  struct Case {
    Point p;
    double phi, theta;
  } cases[] = {
      {Point(1, 0, 0), 0, kPi / 2},          {Point(-1, 0, 0), kPi, kPi / 2},
      {Point(0, -1, 0), 1.5 * kPi, kPi / 2}, {Point(0, 0, -5), 0, kPi},
      {Point(3, 0, 0), 0, kPi / 2},          {Point(0, 0, 0), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.p.phi(), c.phi, 1e-15);
    EXPECT_NEAR(c.p.theta(), c.theta, 1e-15);
  }
  EXPECT_EQ(Point(0, 0, 0).theta(), 0.0);
  // Range [0, 2 pi) and round trip through spherical coordinates.
  std::mt19937 rng(5);
  for (int k = 0; k < 50; ++k) {
    Point p = randomPoint(rng);
    double ph = p.phi(), th = p.theta(), r = p.norm();
    EXPECT_GE(ph, 0);
    EXPECT_LT(ph, 2 * kPi);
    expectNear(
        Point(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th)),
        p, 1e-12);
  }
}

TEST(PointTest, AngleBetweenVectors) {
  EXPECT_NEAR(Point(1, 0, 0).angle(Point(0, 2, 0)), kPi / 2, 1e-15);
  // acos is steep near -1: a rounding error of 1e-16 in the cosine moves the angle by about 1e-8,
  // hence the wider tolerance.
  EXPECT_NEAR(Point(1, 1, 0).angle(Point(-3, -3, 0)), kPi, 1e-7);
  EXPECT_TRUE(std::isnan(Point(1, 0, 0).angle(Point(0, 0, 0))));
}

TEST(PointTest, ParallelVectorsMeetAtZeroAndOppositeOnesAtPiDespiteRounding) {
  // The cosine of a vector and a scaled copy rounds past 1 for some pairs.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0), k(0.1, 10.0);
  int roundedPast = 0;
  for (int i = 0; i < 2000; ++i) {
    const Point p(u(rng), u(rng), u(rng));
    const double s = k(rng);
    const Point q = p * s;
    // acos of a value above 1 is NaN, and comparisons with NaN are false, so an unclamped cosine
    // would fail the assertion below.
    if ((p * q) / (p.norm() * q.norm()) > 1.0) ++roundedPast;
    ASSERT_LT(p.angle(q), 1e-7) << i;
    ASSERT_GT(p.angle(q * -1.0), kPi - 1e-7) << i;
  }
  EXPECT_GT(roundedPast, 0);  // the table does reach the rounding case
}

TEST(PointTest, PrintAndStreamFormats) {
  testing::internal::CaptureStdout();
  Point(1.5, -2, 1e-7).print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Point: 1.5 -2 1e-07\n");
  std::ostringstream os;
  os.precision(3);
  os << Point(1.23456, 2, -3);
  EXPECT_EQ(os.str(), "Point: 1.23 2 -3\n");
}

TEST(PointTest, RotateMatchesRotationMatrix) {
  // The axis has length 2, so rotate must normalise it; a positive angle about +z takes +x to +y.
  expectNear(Point(1, 0, 0).rotate(kPi / 2, Point(0, 0, 2)), Point(0, 1, 0));
  std::mt19937 rng(11);
  for (int k = 0; k < 20; ++k) {
    Point p = randomPoint(rng), axis = randomPoint(rng);
    double ang = std::uniform_real_distribution<double>(-4, 4)(rng);
    Point n = axis / axis.norm();
    double c = std::cos(ang), s = std::sin(ang), t = 1 - c;
    // Axis-angle matrix written out entry by entry.
    double R[3][3] = {{c + n.x * n.x * t, n.x * n.y * t - n.z * s, n.x * n.z * t + n.y * s},
                      {n.y * n.x * t + n.z * s, c + n.y * n.y * t, n.y * n.z * t - n.x * s},
                      {n.z * n.x * t - n.y * s, n.z * n.y * t + n.x * s, c + n.z * n.z * t}};
    Point expect(R[0][0] * p.x + R[0][1] * p.y + R[0][2] * p.z,
                 R[1][0] * p.x + R[1][1] * p.y + R[1][2] * p.z,
                 R[2][0] * p.x + R[2][1] * p.y + R[2][2] * p.z);
    Point before = p;
    expectNear(p.rotate(ang, axis * 3.7), expect, 1e-12);
    expectNear(p, before, 0);
    EXPECT_NEAR(p.rotate(ang, axis).norm(), p.norm(), 1e-12);
  }
}

TEST(PointTest, EulerRotateConvention) {
  // A quarter turn in a or g takes +x to +y, and one in b takes +x to +z. The order shows in
  // (pi/2, pi/2, 0): b lifts +x to +z, where a leaves it; a first would give +y.
  struct Case {
    double a, b, g;
    Point in, out;
  } cases[] = {
      {0, kPi / 2, 0, Point(1, 0, 0), Point(0, 0, 1)},
      {0, kPi / 2, 0, Point(0, 0, 1), Point(-1, 0, 0)},
      {kPi / 2, 0, 0, Point(1, 0, 0), Point(0, 1, 0)},
      {0, 0, kPi / 2, Point(1, 0, 0), Point(0, 1, 0)},
      // gamma first, then beta, then alpha.
      {kPi / 2, kPi / 2, kPi / 2, Point(1, 0, 0), Point(-1, 0, 0)},
      {kPi / 2, kPi / 2, 0, Point(1, 0, 0), Point(0, 0, 1)},
      {0, kPi / 2, kPi / 2, Point(0, -1, 0), Point(0, 0, 1)},
  };
  for (const auto& c : cases) {
    Point p = c.in;
    p.EulerRotate(c.a, c.b, c.g);
    expectNear(p, c.out, 1e-15);
  }
  // (-gamma, -beta, -alpha) undoes (alpha, beta, gamma).
  std::mt19937 rng(3);
  for (int k = 0; k < 20; ++k) {
    Point p = randomPoint(rng), q = p;
    // Angles up to 7 go past a full turn of about 6.28.
    Point ang = randomPoint(rng, -7, 7);
    q.EulerRotate(ang.x, ang.y, ang.z);
    EXPECT_NEAR(q.norm(), p.norm(), 1e-12);
    q.EulerRotate(-ang.z, -ang.y, -ang.x);
    expectNear(q, p, 1e-12);
  }
}

TEST(PointTest, ParallelTransportKnownCases) {
  Point q(0.3, -0.4, 0.866), v(1, 2, 3);
  // v isn't tangent at q, yet equal base points return it whole, and the antipode negates it. The
  // general case further down drops the normal part.
  expectNear(v.PT(q, q, false), v, 0);
  expectNear(v.PT(q * -1.0, q, false), v * -1.0, 0);
  // A zero base gives a ratio that is not a number: no guard, NaN result.
  EXPECT_TRUE(std::isnan(v.PT(Point(0, 0, 0), q, false).x));
  Point pOld(1, 0, 0), pNew(0, 1, 0);
  // The first argument is the destination. Moving from +x to +y is a quarter turn about z, which
  // takes the tangent +y to -x and leaves +z alone.
  expectNear(Point(0, 1, 0).PT(pNew, pOld, false), Point(-1, 0, 0), 1e-15);
  expectNear(Point(0, 0, 1).PT(pNew, pOld, false), Point(0, 0, 1), 1e-15);
  // The normal component at p_old is dropped.
  expectNear(Point(1, 0, 0).PT(pNew, pOld, false), Point(0, 0, 0), 1e-15);
}

TEST(PointTest, ParallelTransportIsTheGreatCircleRotation) {
  std::mt19937 rng(7);
  for (int k = 0; k < 30; ++k) {
    Point a = randomPoint(rng), b = randomPoint(rng);
    a = a / a.norm();
    b = b / b.norm();
    Point axis = a ^ b;
    double ang = a.angle(b);
    Point t = randomPoint(rng);
    // PT drops the part along a but rotate keeps it, so the two agree just when t is tangent.
    t = t - a * (t * a);  // tangent at a
    Point moved = t.PT(b, a, false);
    expectNear(moved, t.rotate(ang, axis), 1e-10);
    EXPECT_NEAR(moved * b, 0, 1e-12);
    EXPECT_NEAR(moved.norm(), t.norm(), 1e-12);
    // Sphere radius does not matter.
    expectNear(t.PT(b * 5.0, a * 0.2, false), moved, 1e-10);
  }
}

TEST(PointTest, ParallelTransportVerboseOutput) {
  testing::internal::CaptureStdout();
  Point(0, 1, 0).PT(Point(0, 1, 0), Point(1, 0, 0), true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "in PT\np old:Point: 1 0 0\np new:Point: 0 1 0\n"
            "norm axis, ratio = 1.000000, 1.000000\n");
  testing::internal::CaptureStdout();
  // Parallel base points define no axis, so the output stops before the norm line.
  Point(0, 1, 0).PT(Point(2, 0, 0), Point(1, 0, 0), true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "in PT\np old:Point: 1 0 0\np new:Point: 2 0 0\n");
}

TEST(PointTest, LineDistance) {
  Point scratch(9, 9, 9);
  EXPECT_NEAR(Point(0, 1, 0).line_dist(Point(0, 0, 0), Point(5, 0, 0), scratch), 1, 1e-15);
  // Two equal points define no line; the expected values fit a fallback direction of (1, 1, 1).
  // For (1, 0, 0) the distance is sqrt(1 - 1/3).
  EXPECT_NEAR(Point(1, 1, 1).line_dist(Point(0, 0, 0), Point(0, 0, 0), scratch), 0, 1e-15);
  EXPECT_NEAR(Point(1, 0, 0).line_dist(Point(0, 0, 0), Point(0, 0, 0), scratch),
              std::sqrt(2.0 / 3.0), 1e-15);
  // The foot may lie outside the segment: it is a line, not a segment.
  EXPECT_NEAR(Point(10, 3, 4).line_dist(Point(0, 0, 0), Point(1, 0, 0), scratch), 5, 1e-12);
  double d = -1;
  EXPECT_NEAR(Point(10, 3, 4).line_dist(Point(0, 0, 0), Point(1, 0, 0), scratch, &d), 5, 1e-12);
  EXPECT_EQ(d, -1);
}

TEST(PointTest, SymmetricTensorBasics) {
  // As a matrix this is [[2, 1], [1, 2]]: determinant 4 - 1 = 3, and the squared norm counts the
  // off-diagonal twice, 4 + 2 * 1 + 4 = 10.
  Point s(2, 1, 2);
  EXPECT_DOUBLE_EQ(s.SymDet(), 3);
  EXPECT_DOUBLE_EQ(s.SymTrace(), 4);
  EXPECT_DOUBLE_EQ(s.SymNorm2(), 10);
  EXPECT_DOUBLE_EQ(s.SymNorm(), std::sqrt(10.0));
  expectNear(s.SymInverse(), Point(2.0 / 3, -1.0 / 3, 2.0 / 3), 1e-15);
  expectNear(Point(4, 0, 9).SymRoot(), Point(2, 0, 3), 1e-15);
  EXPECT_DOUBLE_EQ(s.SymDet_derivative(Point(1, 2, 3)), 1 * 2 + 2 * 3 - 2 * 1 * 2);
}

TEST(PointTest, SymmetricTensorIdentitiesOnRandomTensors) {
  std::mt19937 rng(13);
  for (int k = 0; k < 30; ++k) {
    Point s = randomSpd(rng), m = randomPoint(rng);
    // S S^-1 = I
    M2 id = mul(sym(s), sym(s.SymInverse()));
    expectSymNear(id, Point(1, 0, 1), 1e-12);
    // root^2 = S, root positive definite
    Point r = s.SymRoot();
    expectSymNear(mul(sym(r), sym(r)), s, 1e-12);
    // -R squares to S as well; a positive corner and determinant pick the positive definite root.
    EXPECT_GT(r.x, 0);
    EXPECT_GT(r.SymDet(), 0);
    // congruence M S M
    expectSymNear(mul(mul(sym(m), sym(s)), sym(m)), s | m, 1e-12);
    // identity tensor gives M M
    expectSymNear(mul(sym(m), sym(m)), Point(1, 0, 1) | m, 1e-12);
  }
}

TEST(PointTest, SymmetricDerivativesMatchFiniteDifferences) {
  std::mt19937 rng(17);
  // Central differences err by order h^2 = 1e-12 plus rounding near 1e-16 / h = 1e-10, both far
  // below the tolerances.
  const double h = 1e-6;
  for (int k = 0; k < 20; ++k) {
    Point s = randomSpd(rng), P = randomPoint(rng, -1, 1);
    auto invRoot = [](const Point& t) { return t.SymRoot().SymInverse(); };
    // The step is tiny beside the smallest determinant randomSpd allows, so both tensors stay
    // positive definite and their roots stay defined.
    Point plus = s + P * h, minus = s - P * h;
    EXPECT_NEAR(s.SymDet_derivative(P), (plus.SymDet() - minus.SymDet()) / (2 * h), 1e-7);
    expectNear(s.SymInverse_derivative(P), (plus.SymInverse() - minus.SymInverse()) / (2 * h),
               1e-6);
    expectNear(s.SymInvRoot_derivative(P), (invRoot(plus) - invRoot(minus)) / (2 * h), 1e-6);
    // S | M is linear in S, so its derivative along component i is exact.
    Point m = randomPoint(rng);
    for (int i = 0; i < 3; ++i) {
      Point e;
      // e[1] = 1 sets both off-diagonal entries at once, so component 1 stands for a symmetric
      // pair. SymConjDeriv is called on M, not on S.
      e[i] = 1;
      expectNear(m.SymConjDeriv(i), e | m, 1e-12);
    }
  }
}

TEST(PointDeathTest, SymConjDerivRejectsBadComponent) {
  // The message goes to standard output; route it to stderr where the death
  // test can see it.
  for (int bad : {3, -1}) {
    // The statement runs in a child process, so the redirect leaves this process's standard output
    // alone. The anchored pattern must match the child's whole output.
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          Point(1, 2, 3).SymConjDeriv(bad);
        },
        testing::ExitedWithCode(1), "^SymConjDeriv only takes coordintes between 0 and 2\n$");
  }
}

}  // namespace

}  // namespace pointTest
