// Gradients, mutual information, components, median and ranges on tiny
// volumes whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "VolumeFixtures.h"
#include "volume/VoxelOperations.h"

namespace voxelOperationsTest {

using namespace Tessary;

// The expected slopes are the coefficients over the spacings: 2 / 0.5 = 4, -1 / 1 = -1 and 4 / 2 =
// 2. A linear ramp has the same slope from a one-sided as from a central difference, so faces and
// interior share one expectation.
TEST(VoxelOperations, GradientOfARampIsItsSlopeInsideAndOnTheFaces) {
  Grid3D g = volfix::grid(5, 4, 3, 0.5f, 1.0f, 2.0f);
  floatArray3D f =
      volfix::volumeOf(5, 4, 3, [](long i, long j, long k) { return 2.0 * i - j + 4.0 * k; });
  // 99 is none of the slopes, so it marks the voxels that grad_3D did not write.
  floatArray3D gx = volfix::volumeOf(5, 4, 3, [](long, long, long) { return 99.0; });
  floatArray3D gy = gx, gz = gx;
  grad_3D(f, gx, gy, gz, g);
  for (long i = 0; i < 5; ++i)
    for (long j = 0; j < 4; ++j)
      for (long k = 0; k < 3; ++k) {
        // Counts the axes on which the voxel is at an end: 0 is interior, 1 a face, 2 an edge, 3 a
        // corner.
        const int onBoundary = (i == 0 || i == 4) + (j == 0 || j == 3) + (k == 0 || k == 2);
        if (onBoundary >= 2) {
          EXPECT_EQ(gx(i, j, k), 99.0f);  // edges and corners keep their values
          continue;
        }
        EXPECT_FLOAT_EQ(gx(i, j, k), 4.0f) << i << j << k;
        EXPECT_FLOAT_EQ(gy(i, j, k), -1.0f);
        EXPECT_FLOAT_EQ(gz(i, j, k), 2.0f);
      }
  // A grid without interior leaves the outputs alone.
  Grid3D thin = volfix::grid(5, 2, 3);
  // With n = 2 every j is an end. hx starts as a copy of gx, so equality afterwards means it was
  // not written.
  floatArray3D hx = gx;
  grad_3D(f, hx, gy, gz, thin);
  EXPECT_EQ(hx(2, 1, 1), gx(2, 1, 1));
}

// The slopes are 1.5 / 0.5 = 3 and 4 / 1 = 4, giving a norm of 5 at every voxel, ends included.
// The single k layer must add nothing.
TEST(VoxelOperations, GradientNormUsesOneSidedDifferencesAtTheEnds) {
  Grid3D g = volfix::grid(4, 3, 1, 0.5f, 1.0f, 1.0f);
  floatArray3D f =
      volfix::volumeOf(4, 3, 1, [](long i, long j, long) { return 1.5 * i + 4.0 * j; });
  const floatArray3D n = grad_norm(f, g);
  for (long i = 0; i < 4; ++i)
    for (long j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(n(i, j, 0), 5.0f) << i << j;  // |(3, 4)|
  // The result also carries the grid's spacing.
  EXPECT_EQ(n.spacing[0], 0.5);
}

TEST(VoxelOperations, MutualInformationOfAnImageWithItselfIsOne) {
  Grid3D g = volfix::grid(9, 9, 9);
  floatArray3D a = volfix::volumeOf(
      9, 9, 9, [](long i, long j, long k) { return (i * 31 + j * 17 + k * 7) % 23; });
  floatArray3D flat = volfix::volumeOf(9, 9, 9, [](long, long, long) { return 4.0; });
  EXPECT_NEAR(NMI(a, a, g, 4, 4, 4, 4), 1.0, 1e-6);
  EXPECT_NEAR(NMI(a, a, g, 0, 0, 0, 4), 1.0, 1e-6);  // a corner box, clipped
  // A constant image has zero entropy. The exact comparison with 0 also rules out a NaN from
  // dividing by it.
  EXPECT_EQ(NMI(a, flat, g, 4, 4, 4, 4), 0.0);
  EXPECT_EQ(NMI(flat, flat, g, 4, 4, 4, 2), 0.0);
  // Independent halves: a box where b is a function of nothing a shows.
  floatArray3D stripes = volfix::volumeOf(9, 9, 9, [](long i, long, long) { return i % 2; });
  // Of nine indices 5 are even and 4 odd, so both images are 0 in 5 * 5 * 9 = 225 of 729 voxels,
  // which is exactly (5/9) * (5/9). The other pairs factor likewise, so the mutual information is
  // 0 up to rounding.
  floatArray3D layers = volfix::volumeOf(9, 9, 9, [](long, long, long k) { return k % 2; });
  EXPECT_NEAR(NMI(stripes, layers, g, 4, 4, 4, 4), 0.0, 1e-6);
}

TEST(VoxelOperations, LargestComponentIsSixConnected) {
  Grid3D g = volfix::grid(6, 4, 3);
  floatArray3D v(6, 4, 3);
  // Component A: three voxels in a row; component B: three voxels touching A
  // only at a corner, found later in scan order; a lone voxel C.
  for (long i = 0; i < 3; ++i) v(i, 0, 0) = 2.0f;
  // (3, 1, 1) differs from A's end (2, 0, 0) in all three indices. Joining across corners would
  // make one component of six voxels.
  v(3, 1, 1) = 2.0f;
  v(3, 2, 1) = 2.0f;
  v(3, 3, 1) = 2.0f;
  v(5, 3, 2) = 2.0f;
  // Not counted in the total of 7, which is 3 + 3 + 1 voxels of value 2. A and B tie at three, and
  // the first one found is kept.
  v(5, 0, 0) = 1.0f;  // another value
  floatArray3D out;
  const std::string said = volfix::printed([&] { out = Keep_largest_component_mask(v, 2.0f, g); });
  EXPECT_EQ(said,
            "about to do voxels\nvoxels set, total = 7\ncomp 0 size = 3\ncomp 1 size = 3\n"
            "comp 2 size = 1\n");
  for (long i = 0; i < 6; ++i)
    for (long j = 0; j < 4; ++j)
      for (long k = 0; k < 3; ++k)
        EXPECT_EQ(out(i, j, k), (j == 0 && k == 0 && i < 3) ? 2.0f : 0.0f) << i << j << k;

  // A larger component found later replaces the first.
  v(3, 0, 1) = 2.0f;
  // The new voxel is a face neighbour of (3, 1, 1), so B grows to four. It shares only an edge
  // with A's (2, 0, 0), so A stays at three and is cleared.
  volfix::printed([&] { out = Keep_largest_component_mask(v, 2.0f, g); });
  EXPECT_EQ(out(3, 0, 1), 2.0f);
  EXPECT_EQ(out(0, 0, 0), 0.0f);

  // On a single-voxel grid the call ends the process with status 1, so it has to run in a child.
  Grid3D one = volfix::grid(1, 1, 1);
  floatArray3D single(1, 1, 1);
  single(0, 0, 0) = 2.0f;
  EXPECT_EXIT_SAYING(Keep_largest_component_mask(single, 2.0f, one), 1,
                     "Exception, grid iterator\n");
}

TEST(VoxelOperations, MedianFilterRemovesASpikeAndZeroesTheBoundary) {
  floatArray3D v = volfix::volumeOf(5, 5, 5, [](long, long, long) { return 3.0; });
  v(2, 2, 2) = 1000.0f;
  // Filters in place. Every window around an inner voxel holds the spike once among 26 threes, so
  // its median is 3.
  MedianFilter(v);
  for (long i = 0; i < 5; ++i)
    for (long j = 0; j < 5; ++j)
      for (long k = 0; k < 5; ++k) {
        const bool boundary = i == 0 || j == 0 || k == 0 || i == 4 || j == 4 || k == 4;
        EXPECT_EQ(v(i, j, k), boundary ? 0.0f : 3.0f) << i << j << k;
      }
  // The median of 27 distinct values is the 14th.
  floatArray3D r = volfix::volumeOf(
      3, 3, 3, [](long i, long j, long k) { return (9 * i + 3 * j + k) * 5 % 27; });
  // 5 has no factor in common with 27, so the formula yields each of 0 to 26 once and the 14th
  // smallest is 13. The centre starts as 13 * 5 % 27 = 11, so an unfiltered voxel would fail.
  MedianFilter(r);
  EXPECT_EQ(r(1, 1, 1), 13.0f);
}

// The values are 10, 15, 20 and 25, so 15 maps to (15 - 10) / 15 * 255 = 85.
TEST(VoxelOperations, ScaleIntensityMapsTheRangeAndLeavesConstantsAlone) {
  Grid3D g = volfix::grid(2, 2, 1);
  floatArray3D v =
      volfix::volumeOf(2, 2, 1, [](long i, long j, long) { return 10.0 + 10.0 * i + 5.0 * j; });
  const std::string said = volfix::printed([&] { scale_intensity(v, g, 255.0); });
  EXPECT_EQ(said, "intensity range: 10.000000 25.000000\n");
  EXPECT_EQ(v(0, 0, 0), 0.0f);
  EXPECT_EQ(v(1, 1, 0), 255.0f);
  EXPECT_EQ(v(0, 1, 0), 85.0f);
  // A constant volume has a range of 0, which cannot be divided by, so its values must stay as
  // they are.
  floatArray3D flat = volfix::volumeOf(2, 2, 1, [](long, long, long) { return 7.0; });
  volfix::printed([&] { scale_intensity(flat, g, 255.0); });
  EXPECT_EQ(flat(1, 0, 0), 7.0f);
  floatArray3D empty;
  // Both start at 1 to show that volumeRange writes zeros for an empty volume.
  float lo = 1, hi = 1;
  volumeRange(empty, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
}

// Upper-case MAX and MIN are extremes of the absolute values, lower-case ones of the signed
// values: -3 and 2 give 3 and 2, then 2 and -3. The 2D text has a full stop after MIN where the 3D
// text has a comma.
TEST(VoxelOperations, FindMaxMinPrintsAbsoluteAndSignedExtremes) {
  floatArray3D v(2, 1, 1);
  v(0, 0, 0) = -3.0f;
  v(1, 0, 0) = 2.0f;
  EXPECT_EQ(volfix::printed([&] { findMaxMin(v); }), "MAX = 3, MIN = 2, max = 2, min = -3\n");
  floatArray2D a(1, 2);
  a(0, 0) = 0.5f;
  a(0, 1) = -0.25f;
  EXPECT_EQ(volfix::printed([&] { findMaxMin(a); }),
            "MAX = 0.5, MIN = 0.25. max = 0.5, min = -0.25\n");
}

namespace {

// The scan the range functions promise: from the first value, replaced on a
// strictly smaller or greater one.
void scanRange(const std::vector<float>& v, bool absolute, float& lo, float& hi) {
  // Needs at least one value. A NaN here stays to the end, because every later comparison with it
  // is false.
  lo = hi = absolute ? std::fabs(v[0]) : v[0];
  for (float x : v) {
    const float a = absolute ? std::fabs(x) : x;
    // Zeros of either sign compare equal, so the first one met is kept; a later NaN compares false
    // and changes nothing.
    if (a < lo) lo = a;
    if (a > hi) hi = a;
  }
}

// With == the two zeros would match and a NaN would not match itself, so the bits are compared
// instead.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Checks volumeRange and volumeExtremes bit for bit against the plain scan, including which zero
// or NaN survives.
TEST(VoxelOperations, RangesMatchTheScanInSignedZerosAndNaNs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 29 values: three blocks of eight and a tail, so that every lane and the
  // tail take part; `set` places the values the case is about.
  struct Case {
    const char* name;
    float fill;
    // Index and value pairs written over the fill; indices 24 to 28 fall in the tail.
    std::vector<std::pair<int, float>> set;
  } cases[] = {
      {"negative zero first among non-positive values", -1.0f, {{3, -0.0f}, {20, 0.0f}}},
      {"positive zero first among non-negative values", 2.0f, {{5, 0.0f}, {9, -0.0f}, {28, 0.0f}}},
      {"negative zero as the first value", 3.0f, {{0, -0.0f}, {14, 0.0f}}},
      {"negative zero in a later lane than positive zero", -1.0f, {{13, -0.0f}, {18, 0.0f}}},
      {"positive zero in a later lane than negative zero", 1.0f, {{15, 0.0f}, {17, -0.0f}}},
      {"negative zero in the tail", -5.0f, {{27, -0.0f}}},
      {"a NaN first is kept", 1.0f, {{0, nan}, {5, 7.0f}, {6, -7.0f}}},
      {"a later NaN is passed over", 1.0f, {{4, nan}, {13, 9.0f}, {26, nan}, {28, -4.0f}}},
      {"infinities", 0.5f, {{11, inf}, {12, -inf}}},
      {"all zeros of both signs", 0.0f, {{1, -0.0f}, {17, -0.0f}}},
  };
  for (const Case& c : cases) {
    std::vector<float> values(29, c.fill);
    for (const auto& s : c.set) values[s.first] = s.second;
    // A fill of 0 is skipped because -0.0 == 0.0: the placed negative zeros would match and be
    // overwritten with positive ones. Other fills are spread by index, so -5 becomes -5 to -5.2.
    for (std::size_t i = 0; i < values.size() && c.fill != 0.0f; ++i)
      if (values[i] == c.fill) values[i] = c.fill * (1.0f + 0.01f * (i % 5));  // not all equal
    floatArray3D v(1, 1, 29);
    for (long k = 0; k < 29; ++k) v(0, 0, k) = values[k];
    float lo, hi, absLo, absHi, gotLo, gotHi;
    scanRange(values, false, lo, hi);
    // fabs turns -0.0 into 0.0, so the absolute extremes need a scan of their own.
    scanRange(values, true, absLo, absHi);
    volumeRange(v, gotLo, gotHi);
    EXPECT_TRUE(sameBits(gotLo, lo) && sameBits(gotHi, hi))
        << c.name << ": " << gotLo << " " << gotHi << " for " << lo << " " << hi;
    // One call returns both pairs, and each must match its separate scan.
    const VolumeExtremes e = volumeExtremes(v);
    EXPECT_TRUE(sameBits(e.min, lo) && sameBits(e.max, hi)) << c.name;
    EXPECT_TRUE(sameBits(e.absMin, absLo) && sameBits(e.absMax, absHi)) << c.name;
  }
}

}  // namespace voxelOperationsTest
