// Trilinear sampling against the functions it reproduces exactly, its box,
// pads and resampling onto another grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "VolumeFixtures.h"
#include "volume/INIT_img3D.h"

namespace samplingTest {

using namespace Tessary;

namespace {

// Origins and steps are exact in binary, so voxel positions carry no rounding. The box runs from
// -1 to 1.5 in x, 2 to 7 in y and 0.5 to 6.5 in z, with different sizes and steps on each axis to
// expose a mix-up.
Grid3D offsetGrid() {
  Grid3D g = volfix::grid(6, 5, 4, 0.5f, 1.25f, 2.0f);
  g.xMin = -1.0f;
  g.yMin = 2.0f;
  g.zMin = 0.5f;
  return g;
}

double affine(double x, double y, double z) { return 3.0 - 2.0 * x + 0.5 * y + 1.5 * z; }
// Trilinear, not affine: products of the coordinates are reproduced too.
double bilinear(double x, double y, double z) {
  // Each term is at most linear in each single coordinate, which is the condition for trilinear
  // interpolation to be exact inside a cell. A term such as x * x would break the test.
  return x * y - 2.0 * y * z + x * z + 0.25 * x * y * z;
}

}  // namespace

TEST(Sampling, ReproducesAffineAndTrilinearFunctions) {
  const Grid3D g = offsetGrid();
  // The fixed seed makes a failing point come up again on the next run.
  std::mt19937 rng(7);
  for (auto f : {affine, bilinear}) {
    const floatArray3D v = volfix::volumeOf(g.m, g.n, g.p, [&](long i, long j, long k) {
      return f(g.xMin + i * g.dx, g.yMin + j * g.dy, g.zMin + k * g.dz);
    });
    // The box ends at the last voxel's position, m - 1 steps from the origin and not m. Points
    // drawn beyond it would return kOutsideValue instead of an interpolated value.
    std::uniform_real_distribution<float> ux(g.xMin, g.xMin + (g.m - 1) * g.dx);
    std::uniform_real_distribution<float> uy(g.yMin, g.yMin + (g.n - 1) * g.dy);
    std::uniform_real_distribution<float> uz(g.zMin, g.zMin + (g.p - 1) * g.dz);
    for (int s = 0; s < 200; ++s) {
      const float p[3] = {ux(rng), uy(rng), uz(rng)};
      const double want = f(p[0], p[1], p[2]);
      // The tolerance grows with the expected value, and the added 1 keeps it from vanishing where
      // the function crosses zero.
      EXPECT_NEAR(INIT_img3D::interpolate_point(p, v, &g, false, false), want,
                  1e-5 * (1.0 + std::fabs(want)));
    }
  }
}

TEST(Sampling, VoxelPositionsAndMidpoints) {
  const Grid3D g = offsetGrid();
  // The remainder makes neighbouring voxels jump: v(2, 3, 1) is 82 % 17 = 14 and v(3, 3, 1) is 89
  // % 17 = 4. A read from the wrong voxel therefore shows, and the midpoint must give 9.
  const floatArray3D v = volfix::volumeOf(
      g.m, g.n, g.p, [](long i, long j, long k) { return (i * 7 + j * 13 + k * 29) % 17; });
  const float atVoxel[3] = {g.xMin + 2 * g.dx, g.yMin + 3 * g.dy, g.zMin + 1 * g.dz};
  EXPECT_EQ(INIT_img3D::interpolate_point(atVoxel, v, &g, false, false), v(2, 3, 1));
  const float mid[3] = {g.xMin + 2.5f * g.dx, g.yMin + 3 * g.dy, g.zMin + 1 * g.dz};
  EXPECT_FLOAT_EQ(INIT_img3D::interpolate_point(mid, v, &g, false, false),
                  0.5f * (v(2, 3, 1) + v(3, 3, 1)));
}

TEST(Sampling, OutsideTheClosedBoxGivesTheOutsideValue) {
  const Grid3D g = offsetGrid();
  // In a constant volume every weighting gives 5, so the result depends only on whether the point
  // is taken as inside.
  const floatArray3D v = volfix::volumeOf(g.m, g.n, g.p, [](long, long, long) { return 5.0; });
  const float lastX = g.xMin + (g.m - 1) * g.dx;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The two ends differ: the upper one tolerates rounding, while the nearest float below xMin is
  // already outside. NaN has its own case because it compares false with everything, so a check
  // that only asks whether a coordinate is too small or too large would let it through.
  struct Case {
    float p[3];
    bool inside;
  } cases[] = {
      {{lastX, g.yMin, g.zMin}, true},
      {{g.xMin, g.yMin, g.zMin}, true},
      // One unit in the last place beyond the last voxel is within the rounding
      // of its position; a thousandth of a voxel is not.
      {{std::nextafter(lastX, 100.0f), g.yMin, g.zMin}, true},
      {{lastX + 1e-3f * g.dx, g.yMin, g.zMin}, false},
      {{std::nextafter(g.xMin, -100.0f), g.yMin, g.zMin}, false},
      {{g.xMin, g.yMin - 1e-3f, g.zMin}, false},
      {{g.xMin, g.yMin, 1e30f}, false},
      {{nan, g.yMin, g.zMin}, false},
      {{g.xMin, -inf, g.zMin}, false},
  };
  for (const Case& c : cases) {
    const float got = INIT_img3D::interpolate_point(c.p, v, &g, false, false);
    if (c.inside)
      EXPECT_EQ(got, 5.0f) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    else
      EXPECT_EQ(got, kOutsideValue) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  }
  // The value must lie strictly above the threshold for a greater-than comparison with
  // kOutsideTest to recognise it.
  EXPECT_GT(kOutsideValue, kOutsideTest);
  // With the fourth argument true, an outside point ends the run with status 1 instead of
  // returning kOutsideValue.
  const float out[3] = {g.xMin - 1.0f, g.yMin, g.zMin};
  EXPECT_EXIT_SAYING(INIT_img3D::interpolate_point(out, v, &g, true, false), 1, "outside range\n");
}

TEST(Sampling, ThePositionOfTheLastVoxelAsAUserWritesItReadsThatVoxel) {
  // The last voxel's coordinate written in decimal and read as a float, as
  // mesh files give it: 0.3 on a step of 0.1 lies on voxel 3 although
  // 0.3f / 0.1f rounds above 3.
  struct Case {
    double step[3];
    double origin[3];  // in voxels
  } cases[] = {
      {{0.1, 0.9, 1.3}, {0, 0, 0}},
      {{0.1, 0.7, 0.3}, {-126, -146, -119}},
      {{0.001, 0.003, 0.007}, {3, -5, 0}},
  };
  for (const Case& c : cases) {
    Grid3D g = volfix::grid(4, 3, 5, static_cast<float>(c.step[0]), static_cast<float>(c.step[1]),
                            static_cast<float>(c.step[2]));
    // The origin is a product of floats, while the sampled positions below are computed in double
    // and rounded once. The two roundings can disagree about where the last voxel lies, and
    // origins over a hundred voxels away enlarge that difference.
    g.xMin = static_cast<float>(c.origin[0]) * g.dx;
    g.yMin = static_cast<float>(c.origin[1]) * g.dy;
    g.zMin = static_cast<float>(c.origin[2]) * g.dz;
    // The value spells out the voxel: the three expected results are 114 at (3, 1, 1), 122 at (1,
    // 2, 1) and 412 at (1, 1, 4).
    const floatArray3D v = volfix::volumeOf(
        4, 3, 5, [](long i, long j, long k) { return 1.0 + i + 10.0 * j + 100.0 * k; });
    const long last[3] = {3, 2, 4};
    for (int a = 0; a < 3; ++a) {
      float at[3];
      for (int b = 0; b < 3; ++b) {
        // Only axis a sits on its last voxel; the others stay at interior voxel 1, so a failure
        // points to one axis.
        const long voxel = b == a ? last[b] : 1;
        at[b] = static_cast<float>((c.origin[b] + static_cast<double>(voxel)) * c.step[b]);
      }
      const float want = v(a == 0 ? 3 : 1, a == 1 ? 2 : 1, a == 2 ? 4 : 1);
      // The other two coordinates carry their own rounding far from the origin.
      EXPECT_NEAR(INIT_img3D::interpolate_point(at, v, &g, false, false), want, 1e-3)
          << "axis " << a << " step " << c.step[a] << " at " << at[a];
      // Bounds the tolerance from the other side: a thousandth of a voxel past the end, 0.3001 for
      // a step of 0.1 from origin 0, must already be outside.
      at[a] = static_cast<float>((c.origin[a] + last[a] + 1e-3) * c.step[a]);
      EXPECT_EQ(INIT_img3D::interpolate_point(at, v, &g, false, false), kOutsideValue)
          << "axis " << a << " step " << c.step[a] << " at " << at[a];
    }
  }
}

TEST(Sampling, PadsShiftTheVolumeIndicesButNotTheBox) {
  Grid3D g = volfix::grid(3, 2, 2);
  g.xPad = 2;
  // The padded volume has 2 extra voxels on each side along x.
  const floatArray3D v = volfix::volumeOf(7, 2, 2, [](long i, long, long) { return 10.0 * i; });
  // Position 0 reads volume index 0 + xPad = 2, value 20, when the last argument applies the pads,
  // and index 0 without it.
  const float first[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(INIT_img3D::interpolate_point(first, v, &g, false, true), 20.0f);
  EXPECT_EQ(INIT_img3D::interpolate_point(first, v, &g, false, false), 0.0f);
  const float beyond[3] = {3.0f, 0.0f, 0.0f};  // index 3 = m: outside though the volume has it
  EXPECT_EQ(INIT_img3D::interpolate_point(beyond, v, &g, false, true), kOutsideValue);
}

TEST(Sampling, InterpolateFillsTheTargetInsideItsMargins) {
  const Grid3D source = volfix::grid(4, 4, 4, 1.0f, 1.0f, 1.0f);
  const floatArray3D in =
      volfix::volumeOf(4, 4, 4, [](long i, long j, long k) { return affine(i, j, k); });
  Grid3D target = volfix::grid(6, 3, 3, 0.75f, 1.5f, 1.5f);
  target.xMargin = 1;
  // The fill of -7 marks untouched voxels. No interpolated value can equal it, as the smallest one
  // expected here is 3 - 2 * 2.25 = -1.5.
  floatArray3D out = volfix::volumeOf(6, 3, 3, [](long, long, long) { return -7.0; });
  const std::string said =
      volfix::printed([&] { INIT_img3D::interpolate(out, in, &target, &source, false); });
  EXPECT_EQ(said, "interpolating...\ndone\n");
  for (long j = 0; j < 3; ++j)
    for (long k = 0; k < 3; ++k) {
      EXPECT_EQ(out(0, j, k), -7.0f);
      EXPECT_EQ(out(5, j, k), -7.0f);
      for (long i = 1; i <= 4; ++i) {
        // The margin voxel does not count towards the position: target voxel 1 lies at x = 0 and
        // voxel 4 at 2.25. In y and z the last voxel lies at 3.0, exactly on the source's closed
        // upper edge, so it is still interpolated.
        const double x = (i - 1) * 0.75, y = j * 1.5, z = k * 1.5;
        const double want = (y > 3.0 || z > 3.0) ? 0.0 : affine(x, y, z);
        EXPECT_NEAR(out(i, j, k), want, 1e-5) << i << j << k;
      }
    }
}

}  // namespace samplingTest
