// Routines of the volume subsystem that no command reaches: the double
// header writers, the segmentation writer that points elsewhere, and the
// two-image initialisation onto a common grid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "VolumeFixtures.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace sideRoutinesTest {

using Tessary::FileIO_3D;
using Tessary::floatArray3D;
using Tessary::Grid3D;
using Tessary::INIT_img3D;
using volfix::valueAt;

TEST(MakeHeaderDouble, WritesTheSizesStepsTypeAndRangeOfAnalyze) {
  // Offsets of the Analyze 7.5 header: dim at 40, datatype 70, bitpix 72,
  // pixdim at 76, glmax 140, glmin 144.
  volfix::TempFolder dir;
  const floatArray3D v(3, 4, 5);
  Grid3D g = volfix::grid(3, 4, 5, 0.5f, 1.25f, 2.0f);
  // One call passes a grid and a full file name; the other passes neither, and then the steps are
  // expected to be 1.
  FileIO_3D::make_header_double(v, dir / "grid.hdr", &g);
  FileIO_3D::make_header_double(v, dir / "plain");  // the base name: ".hdr" is added
  struct Case {
    const char* name;
    float dx, dy, dz;
  } cases[] = {{"grid.hdr", 0.5f, 1.25f, 2.0f}, {"plain.hdr", 1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    const auto h = volfix::fileBytes(dir / c.name);
    // An Analyze header is 348 bytes long and repeats that number in its first field. The size is
    // asserted first because the reads below go to fixed offsets and need the bytes to be there.
    ASSERT_EQ(h.size(), 348u) << c.name;
    EXPECT_EQ(valueAt<std::int32_t>(h, 0), 348) << c.name;
    // The first dim entry is the number of dimensions, 4, so the three sizes follow from offset
    // 42.
    EXPECT_EQ(valueAt<std::int16_t>(h, 40), 4) << c.name;
    EXPECT_EQ(valueAt<std::int16_t>(h, 42), 3) << c.name;
    EXPECT_EQ(valueAt<std::int16_t>(h, 44), 4) << c.name;
    EXPECT_EQ(valueAt<std::int16_t>(h, 46), 5) << c.name;
    // Two separate fields that happen to agree: 64 is the Analyze code for double, and a double
    // also has 64 bits.
    EXPECT_EQ(valueAt<std::int16_t>(h, 70), 64) << c.name;
    EXPECT_EQ(valueAt<std::int16_t>(h, 72), 64) << c.name;
    // The first pixdim entry, at 76, is not a voxel step, so x begins one float later.
    EXPECT_EQ(valueAt<float>(h, 80), c.dx) << c.name;
    EXPECT_EQ(valueAt<float>(h, 84), c.dy) << c.name;
    EXPECT_EQ(valueAt<float>(h, 88), c.dz) << c.name;
    EXPECT_EQ(valueAt<std::int32_t>(h, 140), 1000) << c.name;
    EXPECT_EQ(valueAt<std::int32_t>(h, 144), -1000) << c.name;
  }
}

TEST(WriteImageSeg3DDeathTest, PointsToTheTextWriterAndEndsTheRun) {
  const floatArray3D v(2, 2, 2);
  // The call ends the process with status 1 instead of returning, and its message names the
  // functions to use instead.
  EXPECT_EXIT_SAYING(FileIO_3D::writeImageSeg3D(v, 3), 1,
                     "Use  write_ascii( A, str ) or write_ascii( A, str, number ) with str = "
                     "\"u_seg\" \nExiting...\n");
}

TEST(MasterInitialize, AnImageWithItselfComesBackScaledTo255OnItsOwnGrid) {
  // Both images the same: the common box is the image's own, the centring
  // offsets are 0 and every voxel is sampled at its own position, so each
  // output is 255 f / max f.
  volfix::TempFolder dir;
  // Positive everywhere, so the division by the maximum is well defined. The maximum is 12.5 at
  // (4, 3, 2), and the smallest voxel, 2 at the origin, must come back as 255 * 2 / 12.5 = 40.8.
  // The uneven terms in i, j and k make swapped axes visible.
  const auto f = [](long i, long j, long k) { return 2.0 + i + 0.5 * j * j + 0.25 * i * k; };
  const floatArray3D v = volfix::volumeOf(5, 4, 3, f);
  Grid3D written = volfix::grid(5, 4, 3, 1.0f, 1.0f, 1.0f);
  volfix::printed([&] { FileIO_3D::write_bin_double(v, dir / "a.img", dir / "a.hdr", &written); });
  double top = 0.0;
  for (long i = 0; i < 5; ++i)
    for (long j = 0; j < 4; ++j)
      for (long k = 0; k < 3; ++k) top = std::fmax(top, f(i, j, k));

  floatArray3D T, S;
  Grid3D g;  // counts 0: the steps are chosen
  Grid3D back;
  const std::string out = volfix::printed([&] {
    // T, S and g are filled by the call, so they must be declared outside the lambda to be checked
    // afterwards; the returned grid is kept for its origin.
    back = INIT_img3D::master_initialize(T, S, dir / "a.hdr", (dir / "a.img").c_str(),
                                         dir / "a.hdr", (dir / "a.img").c_str(), &g, true, 0);
  });
  EXPECT_NE(out.find("target and source domains have 100.000000 % overlap\n"), std::string::npos)
      << out;
  // The zero count is printed as it was passed in, although g.m holds 5 once the call is over.
  EXPECT_NE(out.find("grid.m = 0\n"), std::string::npos);
  EXPECT_NE(out.find("intensity range: "), std::string::npos);
  EXPECT_EQ(g.m, 5);
  EXPECT_EQ(g.n, 4);
  EXPECT_EQ(g.p, 3);
  EXPECT_EQ(g.dx, 1.0f);
  EXPECT_EQ(back.xMin, 0.0f);
  double worst = 0.0;
  for (long i = 0; i < 5; ++i)
    for (long j = 0; j < 4; ++j)
      for (long k = 0; k < 3; ++k) {
        worst = std::fmax(worst, std::fabs(T(i, j, k) - 255.0 * f(i, j, k) / top));
        // Both images come from the same files and take the same arithmetic, so they must agree
        // bit for bit; only the comparison with the formula needs a tolerance.
        EXPECT_EQ(T(i, j, k), S(i, j, k));
      }
  // One check on the largest error replaces sixty separate ones. The bound leaves room for float
  // rounding, since neighbouring floats just below 255 are about 1.5e-5 apart.
  EXPECT_LT(worst, 1e-4);
}

TEST(MasterInitialize, TheFinerStepOfTheTwoImagesIsChosen) {
  volfix::TempFolder dir;
  const auto f = [](long i, long j, long k) { return 1.0 + i + j + k; };
  const floatArray3D fine = volfix::volumeOf(7, 3, 3, f), coarse = volfix::volumeOf(5, 3, 3, f);
  // Both images span 6 units in x, 6 steps of 1.0 here and 4 steps of 1.5 in the coarse one, and
  // they agree in y and z. The boxes coincide, so only the choice of step is in question.
  Grid3D gFine = volfix::grid(7, 3, 3, 1.0f, 1.0f, 1.0f);
  Grid3D gCoarse = volfix::grid(5, 3, 3, 1.5f, 1.0f, 1.0f);
  volfix::printed([&] {
    FileIO_3D::write_bin_double(fine, dir / "t.img", dir / "t.hdr", &gFine);
    FileIO_3D::write_bin_double(coarse, dir / "s.img", dir / "s.hdr", &gCoarse);
  });
  floatArray3D T, S;
  Grid3D g;
  const std::string out = volfix::printed([&] {
    INIT_img3D::master_initialize(T, S, dir / "t.hdr", (dir / "t.img").c_str(), dir / "s.hdr",
                                  (dir / "s.img").c_str(), &g, false, 0);
  });
  EXPECT_EQ(g.dx, 1.0f) << out;
  EXPECT_NE(out.find("grid.m = 0\n"), std::string::npos);
  // Both outputs reach 255 exactly at their largest voxel.
  float maxT = 0, maxS = 0;
  // The loops take their bounds from g because the call sets the sizes of the common grid.
  for (long i = 0; i < g.m; ++i)
    for (long j = 0; j < g.n; ++j)
      for (long k = 0; k < g.p; ++k) {
        maxT = std::fmax(maxT, T(i, j, k));
        maxS = std::fmax(maxS, S(i, j, k));
      }
  // Each image is scaled by its own maximum, 11 for the fine one and 9 for the coarse one. A
  // factor shared between them would leave S at about 208.6.
  EXPECT_FLOAT_EQ(maxT, 255.0f);
  EXPECT_FLOAT_EQ(maxS, 255.0f);
}

}  // namespace sideRoutinesTest
