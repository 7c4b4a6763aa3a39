/*
 * Checks signals sampled on the bandwidth-bw sphere grid: smoothing, a map of angular distances,
 * and generated cap and band patterns. Expected values come from closed forms, such as the decay
 * factor of each degree or the rings and columns that a shape covers. Samples are stored ring by
 * ring, and the pattern arrays carry two further entries for the poles. make_sphere_circle also
 * prints its parameters and writes test.txt to a relative path, so its tests hold an InTempDir.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/SphereGridSignals.h"
#include "support/Snapshots.h"

namespace sphereGridSignalsTest {

namespace {

using fixtures::Grid;
using fixtures::kPi;
using Tessary::Point;

TEST(RegularGaussSmooth, ScalesEachDegreeAndKeepsThePoleValues) {
  const int bw = 16;
  const Grid g{bw};
  const float s = 0.02f;
  // Vertex order: 2 + z + (3z^2 - 1); the mirror z -> -z does not matter.
  std::vector<float> values(g.samples() + 2);
  // Ends at the last sample, without the two pole entries that the float array carries, so the
  // double overload has to work on g.samples() entries alone.
  std::vector<double> doubles(g.samples());
  for (int i = 0; i < g.samples(); ++i) {
    const double z = Tessary::Solid::point_on_sphere(i, bw).z;
    doubles[i] = 2.0 + z + (3.0 * z * z - 1.0);
    values[i] = static_cast<float>(doubles[i]);
  }
  values[g.samples()] = -7.0f;
  values[g.samples() + 1] = 11.0f;

  regular_gauss_smooth(values.data(), bw, s);
  regular_gauss_smooth(doubles.data(), bw, s);
  // Degree l decays by exp(-l(l+1)s): z has degree 1 and 3z^2 - 1 has degree 2. With s = 0.02 the
  // factors are about 0.961 and 0.887, while the constant 2 keeps factor 1.
  const double w1 = std::exp(-2.0 * double(s)), w2 = std::exp(-6.0 * double(s));
  for (int i = 0; i < g.samples(); ++i) {
    const double z = Tessary::Solid::point_on_sphere(i, bw).z;
    const double want = 2.0 + w1 * z + w2 * (3.0 * z * z - 1.0);
    ASSERT_NEAR(doubles[i], want, 1e-12) << i;
    ASSERT_NEAR(values[i], want, 1e-5) << i;
  }
  EXPECT_EQ(values[g.samples()], -7.0f);
  EXPECT_EQ(values[g.samples() + 1], 11.0f);
}

TEST(RegularGaussSmooth, ConstantStaysAndZeroTimeProjects) {
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> constant(g.samples(), 4.5);
  regular_gauss_smooth(constant.data(), bw, 1.0f);
  for (double v : constant) ASSERT_NEAR(v, 4.5, 1e-12);

  // A sample spike is not band-limited: time 0 gives its projection, which
  // a second projection leaves as it is.
  std::vector<double> spike(g.samples(), 0.0);
  spike[37] = 1.0;
  regular_gauss_smooth(spike.data(), bw, 0.0f);
  EXPECT_LT(spike[37], 1.0);
  std::vector<double> again = spike;
  regular_gauss_smooth(again.data(), bw, 0.0f);
  for (int i = 0; i < g.samples(); ++i) ASSERT_NEAR(again[i], spike[i], 1e-12);
}

TEST(VertexDistMap, AngularDistanceFromTheAntipode) {
  const int bw = 8;
  const Grid g{bw};
  std::vector<double> out(g.samples());
  Point up(0, 0, 2);
  VertexDistMap(up, bw, out.data());
  for (int j = 0; j < g.n(); ++j)
    for (int k = 0; k < g.n(); ++k) ASSERT_NEAR(out[j * g.n() + k], kPi - g.theta(j), 1e-14);

  // Along a sample's own direction the cosine may round past 1: clamped.
  for (int s = 0; s < g.samples(); ++s) {
    Point p = g.direction(s) * 3.0;
    VertexDistMap(p, bw, out.data());
    for (double v : out) ASSERT_FALSE(std::isnan(v));
    // Near a cosine of 1 or -1 the angle is very sensitive: a rounding error of 1e-16 there shifts
    // it by about sqrt(2e-16) = 1.4e-8, hence 1e-7 here and not 1e-14.
    EXPECT_NEAR(out[s], kPi, 1e-7);
  }

  // No direction: nothing is written.
  std::vector<double> untouched(g.samples(), -1.0);
  Point zero(0, 0, 0);
  VertexDistMap(zero, bw, untouched.data());
  for (double v : untouched) EXPECT_EQ(v, -1.0);
}

std::vector<double> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

TEST(SpherePatterns, PolarCap) {
  fixtures::InTempDir dir;
  // The cap fills the last off = floor(rad / pi * 2bw) rings of 2bw samples. For bw = 4 and rad =
  // 1 that is floor(2.55) = 2 rings, so the cap starts at (8 - 2) * 8 = 48.
  struct Case {
    int bw;
    double rad;
    int firstCapEntry;  // entries from here to 4bw^2 - 1 hold 0.1
    const char* lines;
  };
  const Case cases[] = {
      {16, kPi / 4, 768, "rad = 0.785398\nfloor(rad/PI) = 0.000000\noff = 8\nbw = 16\n"},
      {16, 0.0, 1024, "rad = 0.000000\nfloor(rad/PI) = 0.000000\noff = 0\nbw = 16\n"},
      {16, kPi, 0, "rad = 3.141593\nfloor(rad/PI) = 1.000000\noff = 32\nbw = 16\n"},
      {4, 1.0, 48, "rad = 1.000000\nfloor(rad/PI) = 0.000000\noff = 2\nbw = 4\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    std::unique_ptr<double[]> cap(make_sphere_circle(c.bw, c.rad));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
    const int n = 4 * c.bw * c.bw;
    for (int i = 0; i < n; ++i) ASSERT_EQ(cap[i], i >= c.firstCapEntry ? 0.1 : 0.0) << i;
    // The pole entries do not depend on the radius: a cap of radius 0 still marks its own pole,
    // and one of radius pi leaves the opposite pole at 0.
    EXPECT_EQ(cap[n], 0.0);
    EXPECT_EQ(cap[n + 1], 0.1);
    const std::vector<double> file = linesOf("test.txt");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(file[i], cap[i]);
  }
}

TEST(SpherePatterns, BandWithAGapAtLongitudePi) {
  fixtures::InTempDir dir;
  const int bw = 16, n = 32;
  testing::internal::CaptureStdout();
  // The last argument is the full width of the gap around column 16. Columns are pi/16 apart, so
  // pi/2 removes four on either side, 12 to 20 with both ends, and a width of 0 still removes
  // column 16.
  std::unique_ptr<double[]> band(make_sphere_C(bw, kPi / 8, kPi / 2, 0.0));
  std::unique_ptr<double[]> gap(make_sphere_C(bw, kPi / 8, kPi / 2, kPi / 2));
  testing::internal::GetCapturedStdout();
  // Rings 16..27 hold the band (colatitude from +z between pi/8 and pi/2).
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const bool inBand = r >= 16 && r < 28;
      ASSERT_EQ(band[r * n + c], (inBand && c != 16) ? 0.1 : 0.0) << r << " " << c;
      ASSERT_EQ(gap[r * n + c], (inBand && (c < 12 || c > 20)) ? 0.1 : 0.0) << r << " " << c;
    }
  EXPECT_EQ(band[n * n + 1], 0.0);
  EXPECT_EQ(band[n * n], 0.0);
}

TEST(SpherePatterns, OutOfRangeAnglesStayInsideTheGrid) {
  fixtures::InTempDir dir;
  testing::internal::CaptureStdout();
  // A radius of 10 exceeds pi, so all 64 samples are in the cap; a gap of 20 exceeds a full turn
  // and leaves nothing of the band.
  std::unique_ptr<double[]> cap(make_sphere_circle(4, 10.0));
  std::unique_ptr<double[]> c(make_sphere_C(4, -1.0, 10.0, 20.0));
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(cap[i], 0.1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(c[i], 0.0);
}

TEST(SpherePatternsDeathTest, SideFileThatCannotBeCreated) {
  fixtures::InTempDir dir;
  // A directory cannot be opened for writing whatever rights the user has, so the error path is
  // reached even when the tests run as root.
  ASSERT_EQ(mkdir("test.txt", 0755), 0);  // a folder in its place
  EXPECT_EXIT_PRINTING(make_sphere_circle(4, 1.0), 1,
                       "ERROR: Can't open file test.txt\ncan't write test.txt: Is a directory\n");
}

}  // namespace

}  // namespace sphereGridSignalsTest
