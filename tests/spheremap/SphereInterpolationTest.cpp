/*
 * Checks interpolation of scalars and tangent vectors at arbitrary angles on the spherical grid,
 * and the rescaling of an attribute to the unit interval. A query is first folded onto the sphere;
 * between the outermost rings it is bilinear in the angles, and inside the caps around the poles
 * it mixes samples with the pole entry by inverse distance. The last argument decides whether the
 * pole entries are first replaced by ring means, which changes the caller's array. Most tests pass
 * false so that the supplied pole values count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/Solid.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace sphereInterpolationTest {

using Tessary::BrumeRoutines;
using Tessary::Point;
using Tessary::Solid;

namespace {

// Small enough to index by hand: 8 rings of 8 columns, 64 samples, then the poles z = -1 at entry
// 64 and z = +1 at entry 65. Columns are pi / 4 apart and rings pi / 8.
constexpr int kBw = 4;
constexpr int kSamples = 4 * kBw * kBw;

// Distinct values everywhere, poles included.
std::vector<double> distinctValues() {
  std::vector<double> a(kSamples + 2);
  for (int i = 0; i < kSamples + 2; ++i) a[i] = std::sin(0.7 * i) + 0.01 * i;
  return a;
}

std::vector<float> asFloat(const std::vector<double>& a) { return {a.begin(), a.end()}; }

}  // namespace

TEST(SphereInterpolate, IsExactAtEveryGridPointAndAtThePoles) {
  std::vector<double> d = distinctValues();
  std::vector<float> f = asFloat(d);
  for (int i = 0; i < kSamples + 2; ++i) {
    const Point p = Solid::point_on_sphere(i, kBw);
    // The angles are recovered from a rounded position, so the query may miss the sample by a
    // rounding error; hence a tolerance and not equality.
    EXPECT_NEAR(BrumeRoutines::sphere_interpolate(d.data(), p.phi(), p.theta(), kBw, false), d[i],
                1e-12)
        << "entry " << i;
    EXPECT_NEAR(BrumeRoutines::sphere_interpolate(f.data(), p.phi(), p.theta(), kBw, false), f[i],
                1e-6)
        << "entry " << i;
  }
  // The poles themselves: the pole entries exactly, whatever the longitude.
  for (double phi : {0.0, 1.0, 5.5}) {
    // At theta 0 the distance to the pole is 0 and an inverse-distance weight would divide by it,
    // so the entry itself has to come back, with no rounding.
    EXPECT_EQ(BrumeRoutines::sphere_interpolate(d.data(), phi, 0.0, kBw, false), d[kSamples + 1]);
    EXPECT_EQ(BrumeRoutines::sphere_interpolate(d.data(), phi, M_PI, kBw, false), d[kSamples]);
    EXPECT_EQ(BrumeRoutines::sphere_interpolate(f.data(), phi, 0.0, kBw, false), f[kSamples + 1]);
    EXPECT_EQ(BrumeRoutines::sphere_interpolate(f.data(), phi, M_PI, kBw, false), f[kSamples]);
  }
}

TEST(SphereInterpolate, FoldsEveryAngleOntoTheSamePointOfTheSphere) {
  std::vector<double> a = distinctValues();
  struct Case {
    double phi, theta, samePhi, sameTheta;
  };
  // Passing over a pole turns the longitude by half a turn: theta = -0.1 at phi = 0 is theta = 0.1
  // at phi = pi. A full turn in theta leaves the longitude alone, so 2 pi + 0.3 is simply 0.3.
  // Longitude 13 loses two turns and becomes about 0.434.
  const Case cases[] = {
      {2 * M_PI, 1.0, 0.0, 1.0},
      {-0.25, 1.0, 2 * M_PI - 0.25, 1.0},
      {0.0, -0.1, M_PI, 0.1},
      {0.0, M_PI + 0.1, M_PI, M_PI - 0.1},
      {0.4, 2 * M_PI + 0.3, 0.4, 0.3},
      {0.4, -2 * M_PI + 0.3, 0.4, 0.3},
      {13.0, 2.0, 13.0 - 4 * M_PI, 2.0},
      {0.3, 0.02, 0.3, 0.02},  // a cap
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), c.phi, c.theta, kBw, false),
                BrumeRoutines::sphere_interpolate(a.data(), c.samePhi, c.sameTheta, kBw, false),
                1e-12)
        << c.phi << " " << c.theta;
  }
}

TEST(SphereInterpolate, IsBilinearInAngleInsideAndKeepsConstantsEverywhere) {
  // Rows count down from z = +1 while rings count up from z = -1, so row 2, column 5 is ring 5,
  // entry 5 * 8 + 5 = 45. Row 2 lies at 2.5 dTheta and row 3 at 3.5 dTheta, which puts 3.0 dTheta
  // halfway between them.
  const double dTheta = M_PI / (2 * kBw), dPhi = M_PI / kBw;
  std::vector<double> a = distinctValues();
  // Ring r holds row 2bw - 1 - r; rows counted from z = +1 at (row + 1/2) dTheta.
  auto at = [&](int row, int column) { return a[(2 * kBw - 1 - row) * 2 * kBw + column]; };
  // Halfway between rows 2 and 3 on column 5: the mean of the two.
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), 5 * dPhi, 3.0 * dTheta, kBw, false),
              0.5 * (at(2, 5) + at(3, 5)), 1e-12);
  // On row 4, a quarter of the way from column 7 to the last column's wrap to 0.
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), 7.25 * dPhi, 4.5 * dTheta, kBw, false),
              0.75 * at(4, 7) + 0.25 * at(4, 0), 1e-12);
  // The borders of the caps are interior, and bilinear there.
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), 2.5 * dPhi, dTheta / 2, kBw, false),
              0.5 * (at(0, 2) + at(0, 3)), 1e-12);

  std::vector<double> c(kSamples + 2, 2.5);
  std::vector<float> cf(kSamples + 2, 2.5f);
  // The caps reach dTheta / 2, about 0.196, from each pole. So 0.01, 0.1, 3.0 and 3.13 fall in
  // caps, 0.5 and 1.5 between them; a constant survives only if the weights add up to 1 in both
  // schemes.
  for (double theta : {0.01, 0.1, 0.5, 1.5, 3.0, 3.13}) {
    for (double phi : {0.0, 0.3, 3.9, 6.2}) {
      EXPECT_NEAR(BrumeRoutines::sphere_interpolate(c.data(), phi, theta, kBw, false), 2.5, 1e-12);
      EXPECT_NEAR(BrumeRoutines::sphere_interpolate(cf.data(), phi, theta, kBw, false), 2.5f, 1e-6);
    }
  }
}

TEST(SphereInterpolate, RecomputedPolesAreTheRingMeansEvenForAnInteriorQuery) {
  std::vector<float> f(kSamples + 2, 0.0f);
  for (int k = 0; k < 2 * kBw; ++k) {
    f[k] = 1.0f;
    f[kSamples - 2 * kBw + k] = 3.0f;
  }
  f[kSamples] = f[kSamples + 1] = -50.0f;
  // Only the side effect matters, so the result is dropped. The query lies far from both caps, yet
  // the poles must be rewritten: entry 64 from ring 0, entry 65 from ring 7.
  BrumeRoutines::sphere_interpolate(f.data(), 1.0, 1.5, kBw, true);
  EXPECT_EQ(f[kSamples], 1.0f);
  EXPECT_EQ(f[kSamples + 1], 3.0f);
  // Within the cap the pole value then weighs in: all three samples are 3.
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(f.data(), 0.2, 0.05, kBw, false), 3.0f, 1e-6);

  std::vector<double> d(kSamples + 2, 0.0);
  // Ring 0 holds 0 to 7, whose mean is 28 / 8 = 3.5; the last ring is all zero, so the other pole
  // becomes 0.
  for (int k = 0; k < 2 * kBw; ++k) d[k] = k;
  BrumeRoutines::sphere_interpolate(d.data(), 1.0, 1.5, kBw, true);
  EXPECT_DOUBLE_EQ(d[kSamples], (2 * kBw - 1) / 2.0);
  EXPECT_DOUBLE_EQ(d[kSamples + 1], 0.0);
}

TEST(SphereInterpolate, CapQueriesMixTheTwoNearestSamplesAndThePoleByInverseDistance) {
  std::vector<double> a(kSamples + 2, 0.0);
  // Entry 56 starts the ring nearest z = +1. Its columns 1 and 2 and the pole get the different
  // values 1, 2 and 4, so a mixed-up weight would show.
  const int lastRing = kSamples - 2 * kBw;
  a[lastRing + 1] = 1.0;
  a[lastRing + 2] = 2.0;
  a[kSamples + 1] = 4.0;
  const double dPhi = M_PI / kBw;
  const double theta = 0.1, phi = 1.25 * dPhi;  // between columns 1 and 2, near z = +1
  const Point q(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  // Distances are straight lines through space, not arcs or differences of angles.
  const double d1 = (q - Solid::point_on_sphere(lastRing + 1, kBw)).norm();
  const double d2 = (q - Solid::point_on_sphere(lastRing + 2, kBw)).norm();
  const double dp = (q - Point(0, 0, 1)).norm();
  const double expected = (1.0 / d1 + 2.0 / d2 + 4.0 / dp) / (1.0 / d1 + 1.0 / d2 + 1.0 / dp);
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), phi, theta, kBw, false), expected, 1e-12);
  // On a column the one sample counts twice.
  const Point q1(std::sin(theta) * std::cos(dPhi), std::sin(theta) * std::sin(dPhi),
                 std::cos(theta));
  // Both nearest columns are column 1 here, so its value 1 enters with weight 2 / e1 above and
  // below the line. Counting it once would give the pole too much influence.
  const double e1 = (q1 - Solid::point_on_sphere(lastRing + 1, kBw)).norm();
  const double ep = (q1 - Point(0, 0, 1)).norm();
  EXPECT_NEAR(BrumeRoutines::sphere_interpolate(a.data(), dPhi, theta, kBw, false),
              (2.0 / e1 + 4.0 / ep) / (2.0 / e1 + 1.0 / ep), 1e-12);
}

TEST(SphereInterpolatePT, IsExactAtSamplesAndGivesTangentVectors) {
  // A tangent field: the rotation about z plus a tilt, tangent at every grid point.
  std::vector<Point> field(kSamples + 2);
  // Subtracting the part of a along p leaves a vector tangent at p. The pole entries are filled
  // the same way, giving (0.3, -0.2, 0) at both.
  for (int i = 0; i < kSamples + 2; ++i) {
    const Point p = Solid::point_on_sphere(i, kBw);
    const Point a(0.3, -0.2, 1.0);
    field[i] = a - p * (a * p);
  }
  // Takes samples from the first, third and last rings, then both pole entries.
  for (int i : {0, 5, 17, kSamples - 1, kSamples, kSamples + 1}) {
    const Point p = Solid::point_on_sphere(i, kBw);
    const Point v =
        BrumeRoutines::sphere_interpolate_PT(field.data(), p.phi(), p.theta(), kBw, false);
    EXPECT_NEAR((v - field[i]).norm(), 0.0, 1e-9) << "entry " << i;
  }
  // 0.05 and 3.1 lie in the caps, 0.7 and 2.0 in the bilinear part, so both schemes are tested for
  // tangency.
  for (double theta : {0.05, 0.7, 2.0, 3.1}) {
    for (double phi : {0.1, 2.0, 6.0}) {
      const Point q(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                    std::cos(theta));
      const Point v = BrumeRoutines::sphere_interpolate_PT(field.data(), phi, theta, kBw, false);
      // Vectors tangent at neighbouring samples lie in different planes, and a plain weighted sum
      // of them would in general have a part along q.
      EXPECT_NEAR(v * q, 0.0, 1e-9) << theta << " " << phi;
    }
  }
}

TEST(RescaleAttribute, MapsOntoTheUnitIntervalAndSendsConstantsToOne) {
  // With minimum 2 and range 4, the middle value becomes (4 - 2) / 4 = 0.5.
  std::vector<float> a = {2.0f, 4.0f, 6.0f};
  BrumeRoutines::rescale_attribute(a.data(), 3);
  EXPECT_EQ(a, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  // The range is 0 here, so the same formula would give 0 / 0; the expected result is 1 for every
  // entry.
  std::vector<float> c = {7.0f, 7.0f};
  BrumeRoutines::rescale_attribute(c.data(), 2);
  EXPECT_EQ(c, (std::vector<float>{1.0f, 1.0f}));
}

}  // namespace sphereInterpolationTest
