// AIR records both ways and the displacement fields of transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "VolumeFixtures.h"
#include "volume/Air2Field.h"

namespace air2FieldTest {

using namespace Tessary;
using volfix::putAt;
using volfix::valueAt;

namespace {

// A general invertible transform. Each off-diagonal entry of the 3 x 3 part differs from its
// mirror across the diagonal (-0.2 against 0.25, 0.1 against -0.1, 0.05 against 0.15), so a
// transposed matrix or a mix-up of axes cannot pass by symmetry.
Matrix4x4 affine() {
  return Matrix4x4(Vector4(0.9f, -0.2f, 0.1f, 3.5f), Vector4(0.25f, 1.1f, 0.05f, -2.0f),
                   Vector4(-0.1f, 0.15f, 0.95f, 7.25f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

// The bottom row is compared too, and a tolerance of 0 demands equal values.
void expectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

// A 720-byte record written byte by byte.
std::vector<unsigned char> record(const double e[16], const double std[3], const double res[3]) {
  std::vector<unsigned char> b(720, 0);
  // Sixteen doubles fill bytes 0 to 127, so the first name field starts at byte 128.
  for (int i = 0; i < 16; ++i) putAt(b, 8 * i, e[i]);
  const char* s = "standard.img";
  const char* r = "reslice.img";
  // The names are copied without their closing zero; the zero fill of the buffer ends them.
  std::copy(s, s + std::strlen(s), b.begin() + 128);
  std::copy(r, r + std::strlen(r), b.begin() + 296);
  for (int a = 0; a < 3; ++a) {
    // The counts come out as 10, 11, 12 for the standard volume and 20, 21, 22 for the reslice
    // volume. All six differ, so a swapped axis or a swapped volume shows in the grids read back.
    putAt<std::uint32_t>(b, 260 + 4 * a, 10 + a);
    putAt<std::uint32_t>(b, 428 + 4 * a, 20 + a);
    // Three doubles from 272 end at byte 295, right before the reslice name at 296.
    putAt(b, 272 + 8 * a, std[a]);
    putAt(b, 440 + 8 * a, res[a]);
  }
  return b;
}

}  // namespace

TEST(Air2Field, ReadingScalesTheMatrixByTheVoxelSizes) {
  volfix::TempFolder dir;
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Both z sizes are 2, yet the expected z scale is 2 as on the other axes. The plain ratio of the
  // two z sizes would give 1 and their product 4, so neither per-axis shortcut passes.
  const double std[3] = {1, 1, 2}, res[3] = {2, 2, 2};
  volfix::writeBytes(dir / "a.air", record(identity, std, res));
  Air2Field air;
  const std::string said = volfix::printed([&] { air.readAir((dir / "a.air").c_str()); });
  expectMatrixNear(
      air.transform,
      Matrix4x4(Vector4(2, 0, 0, 0), Vector4(0, 2, 0, 0), Vector4(0, 0, 2, 0), Vector4(0, 0, 0, 1)),
      0.0f);
  EXPECT_EQ(air.standard_grid.m, 10);
  EXPECT_EQ(air.standard_grid.p, 12);
  EXPECT_EQ(air.standard_grid.dz, 2.0f);
  EXPECT_EQ(air.reslice_grid.n, 21);
  // The lines are searched for as one string, which checks their order as well as their wording.
  EXPECT_NE(
      said.find("air opened\nair read\nreslice file: reslice.img\nstandard file: standard.img\n"
                "grid transcribed\nm,n,p = 10 11 12\n"),
      std::string::npos)
      << said;
}

TEST(Air2Field, RecordsFromTransformsReadBackAsTheTransform) {
  volfix::TempFolder dir;
  // The two grids differ in every count and every voxel size, so a value taken from the wrong grid
  // is noticed.
  const Grid3D reslice = volfix::grid(30, 40, 20, 1.5f, 1.5f, 3.0f);
  const Grid3D standard = volfix::grid(64, 64, 32, 1.0f, 0.75f, 2.0f);
  Air2Field out;
  out.Matrix2Air(reslice, standard, affine(), "moving.img", "fixed.img");
  volfix::printed([&] {
    out.writeAir((dir / "s.air").c_str());
    out.writeAir728((dir / "l.air").c_str());
  });
  const auto shortForm = volfix::fileBytes(dir / "s.air");
  const auto longForm = volfix::fileBytes(dir / "l.air");
  ASSERT_EQ(shortForm.size(), 720u);
  ASSERT_EQ(longForm.size(), 728u);
  // Bytes 0 to 603 take in the matrix, both volume descriptions and the 16-bit number at 600; the
  // rest of the two forms is not compared here.
  EXPECT_TRUE(std::equal(shortForm.begin(), shortForm.begin() + 604, longForm.begin()));
  EXPECT_EQ(valueAt<std::uint32_t>(shortForm, 256), 16u);
  EXPECT_EQ(valueAt<std::uint32_t>(shortForm, 424), 16u);
  EXPECT_EQ(valueAt<std::uint16_t>(shortForm, 600), 1u);
  // Byte 280 is the second of the three doubles that start at 272, the standard grid's dy. 0.75 is
  // exact in binary, so equality is fair.
  EXPECT_EQ(valueAt<double>(shortForm, 280), 0.75);

  for (const char* name : {"s.air", "l.air"}) {
    Air2Field in;
    volfix::printed([&] { in.readAir((dir / name).c_str()); });
    // The matrix goes into the record scaled by voxel sizes and is scaled back on reading, which
    // costs some rounding. Near 7.25 neighbouring floats lie about 4.8e-7 apart, so the tolerance
    // allows roughly four such steps.
    expectMatrixNear(in.transform, affine(), 2e-6f);
    EXPECT_EQ(in.standard_grid.m, 64);
    EXPECT_EQ(in.reslice_grid.p, 20);
    EXPECT_EQ(in.reslice_grid.dz, 3.0f);
    // Matrix2Air takes the reslice name first, while in the record the standard name comes first,
    // at 128, and the reslice name follows at 296.
    EXPECT_STREQ(reinterpret_cast<const char*>(in.record.data() + 296), "moving.img");
    EXPECT_STREQ(reinterpret_cast<const char*>(in.record.data() + 128), "fixed.img");
  }

  // Rewriting a read record keeps its bytes; the long form's first 720 bytes
  // are a short record.
  Air2Field again;
  volfix::printed([&] {
    again.readAir((dir / "l.air").c_str());
    again.writeAir((dir / "back.air").c_str());
  });
  EXPECT_EQ(volfix::fileBytes(dir / "back.air"),
            std::vector<unsigned char>(longForm.begin(), longForm.begin() + 720));
}

TEST(Air2Field, LongNamesAreCutAndEndInAZero) {
  // The name field runs from 296 to 423, 128 bytes, so 127 characters and the closing zero fit and
  // the other 73 are dropped.
  const std::string name(200, 'n');
  Air2Field air;
  air.Matrix2Air(volfix::grid(2, 2, 2), volfix::grid(2, 2, 2), affine(), name.c_str(), "s");
  const unsigned char* field = air.record.data() + 296;
  // Building the string stops at the first zero byte. Without one inside the field it would run on
  // into the 16 stored at 424 and come out longer than 127.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field)), std::string(127, 'n'));
  EXPECT_EQ(field[127], 0);
  EXPECT_EQ(air.record[424], 16);  // the field after it is intact
}

TEST(Air2Field, FieldsSatisfyTransformOfPEqualsPMinusU) {
  const Grid3D g = volfix::grid(4, 3, 5, 0.5f, 1.0f, 2.0f);
  Matrix4x4 translation;
  translation.identity();
  translation[0][3] = 1.0f;
  Matrix4x4 identity;
  identity.identity();
  for (const Matrix4x4& T : {identity, translation, affine()}) {
    Air2Field air;
    air.transform = T;
    floatArray3D ux, uy, uz;
    air.process(g, ux, uy, uz);
    ASSERT_EQ(ux.extent[0], 4);
    ASSERT_EQ(uz.extent[2], 5);
    for (long i = 0; i < 4; ++i)
      for (long j = 0; j < 3; ++j)
        for (long k = 0; k < 5; ++k) {
          // Points are index times voxel size. Voxel (3, 2, 4) lies at (1.5, 2, 8); the
          // translation sends it to x = 2.5, so ux must be 1.5 - 2.5 = -1.
          const float p[3] = {i * 0.5f, j * 1.0f, k * 2.0f};
          float q[3];
          for (int r = 0; r < 3; ++r)
            q[r] = T[r][0] * p[0] + T[r][1] * p[1] + T[r][2] * p[2] + T[r][3];
          EXPECT_NEAR(p[0] - ux(i, j, k), q[0], 1e-5);
          EXPECT_NEAR(p[1] - uy(i, j, k), q[1], 1e-5);
          EXPECT_NEAR(p[2] - uz(i, j, k), q[2], 1e-5);
        }
  }
  Air2Field shift;
  shift.transform = translation;
  floatArray3D ux, uy, uz;
  shift.process(g, ux, uy, uz);
  // The 60 flat indices are the 4 x 3 x 5 voxels, so a pure translation must give the same
  // displacement everywhere, whatever the storage order.
  for (long i = 0; i < 60; ++i) {
    EXPECT_EQ(ux.data[i], -1.0f);
    EXPECT_EQ(uy.data[i], 0.0f);
    EXPECT_EQ(uz.data[i], 0.0f);
  }
  // Nothing sets a transform on this object, and process must then throw instead of filling the
  // fields.
  Air2Field singular;
  EXPECT_THROW(singular.process(g, ux, uy, uz), std::domain_error);
}

TEST(Air2Field, FileFailuresEndTheRun) {
  volfix::TempFolder dir;
  Air2Field air;
  // The exit happens in a child process of the death test, so the test goes on and the same object
  // can serve every case below.
  EXPECT_EXIT(air.readAir((dir / "none.air").c_str()), ::testing::ExitedWithCode(1),
              "none.air: No such file or directory\n");
  volfix::writeBytes(dir / "empty.air", {});
  EXPECT_EXIT_SAYING(air.readAir((dir / "empty.air").c_str()), 1,
                     (dir / "empty.air") + " is empty\n");
  // A text (a mesh, a matrix) of a record's length or more is no record.
  volfix::writeBytes(dir / "text.air", std::vector<unsigned char>(800, 'a'));
  EXPECT_EXIT_SAYING(air.readAir((dir / "text.air").c_str()), 1,
                     (dir / "text.air") + " is not an AIR record (its first 720 bytes are text)\n");
  // One byte too few, and zeros instead of letters, so the complaint is about length and not about
  // text.
  volfix::writeBytes(dir / "short.air", std::vector<unsigned char>(719, 0));
  EXPECT_EXIT_SAYING(air.readAir((dir / "short.air").c_str()), 1,
                     "air file " + (dir / "short.air") + " is shorter than 720 bytes");
  // The folder "no" is never made, so opening the file for writing fails for both forms.
  const std::string lost = dir / "no/x.air";
  EXPECT_EXIT_SAYING(air.writeAir(lost.c_str()), 1, "ERROR: Can't open file " + lost + "\n");
  EXPECT_EXIT_SAYING(air.writeAir728(lost.c_str()), 1, "ERROR: Can't open file " + lost + "\n");
}

}  // namespace air2FieldTest
