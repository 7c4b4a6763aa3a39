/*
 * Checks the three corner weights that a Barry object computes for a point against a triangle.
 * Fixed cases pin exact weights, and random triangles rebuild the point from its weights and
 * compare it with the projection onto the plane. A collinear triangle must throw, while a NaN
 * corner passes through as NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/Barry.h"

namespace barryTest {

using Tessary::Barry;
using Tessary::Point;

namespace {

void expectWeights(const Barry& b, double w0, double w1, double w2, double tol = 1e-14) {
  EXPECT_NEAR(b(0), w0, tol);
  EXPECT_NEAR(b(1), w1, tol);
  EXPECT_NEAR(b(2), w2, tol);
}

TEST(BarryTest, UnitTriangleCases) {
  Point T[3] = {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)};
  struct Case {
    Point p;
    double w0, w1, w2;
  } cases[] = {
      {Point(0.25, 0.25, 0), 0.5, 0.25, 0.25},
      {Point(0.25, 0.25, 7), 0.5, 0.25, 0.25},  // off the plane: projection
      {Point(0, 0, 0), 1, 0, 0},
      {Point(0, 1, 0), 0, 0, 1},
      {Point(1, 1, 0), -1, 1, 1},         // outside, still summing to 1
      {Point(0.5, 0.5, 0), 0, 0.5, 0.5},  // on the border
  };
  for (auto& c : cases) {
    Barry b(T, c.p);
    expectWeights(b, c.w0, c.w1, c.w2);
  }
}

// Here p projects to w0 = 0.3, w1 = 0.1, w2 = 0.6, so the reversed triangle has to give 0.3, 0.6,
// 0.1.
TEST(BarryTest, ReversedCornerOrderSwapsOnlyW1AndW2) {
  Point T[3] = {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)};
  Point R[3] = {T[0], T[2], T[1]};
  Point p(0.1, 0.6, -3);
  Barry b(T, p), r(R, p);
  expectWeights(r, b(0), b(2), b(1));
}

TEST(BarryTest, WeightsReproduceTheProjectedPoint) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int k = 0; k < 50; ++k) {
    Point T[3];
    for (auto& t : T) t = Point(u(rng), u(rng), u(rng));
    Point p(u(rng), u(rng), u(rng));
    Barry b(T, p);
    EXPECT_NEAR(b(0) + b(1) + b(2), 1, 1e-10);
    // In Point, ^ is the cross product and * between two points the dot product; dividing by the
    // norm gives the unit normal the projection needs.
    Point n = (T[1] - T[0]) ^ (T[2] - T[0]);
    n = n / n.norm();
    Point proj = p - n * ((p - T[0]) * n);
    Point back = T[0] * b(0) + T[1] * b(1) + T[2] * b(2);
    EXPECT_NEAR((back - proj).norm(), 0, 1e-9);
  }
}

TEST(BarryTest, DegenerateTriangleThrows) {
  Point T[3] = {Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2)};
  Point p(1, 0, 0);
  try {
    Barry b(T, p);
    FAIL() << "no throw";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "area must be >1e-14");
  }
  // The NaN corner makes the area NaN, which must not be taken for a small area: construction
  // succeeds and the weight is NaN.
  Point nan = Point(NAN, 0, 0);
  Point U[3] = {nan, Point(1, 0, 0), Point(0, 1, 0)};
  Barry b(U, p);
  EXPECT_TRUE(std::isnan(b(0)));
}

}  // namespace

}  // namespace barryTest
