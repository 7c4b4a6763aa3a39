// Images that other tools write, read as their writers meant them or refused
// naming what is not read. The files in tests/data/images were written by
// nibabel (make_images.py beside them); each NAME.txt holds the voxels as
// nibabel itself reads NAME, x fastest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace foreignImagesTest {

using namespace Tessary;

namespace {

const std::string kImages = std::string(TEST_DATA_DIR) + "/images/";

std::vector<double> expectedVoxels(const std::string& base) {
  std::ifstream in(kImages + base + ".txt");
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// `text` as a death test's pattern that matches it and nothing else.
std::string literally(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

// Every fixture is a 5 x 4 x 3 image of voxel sizes 1.5, 2, 0.5, placed by
// its writer's affine at (-30, 12, 7.5): the NIfTI fields that say so (qform,
// sform) share their bytes with the Analyze originator, which must not be
// read from them.
TEST(ForeignImages, ReadWithTheirWritersTypeScaleOffsetAndByteOrderAndPlacedAtTheOrigin) {
  struct Case {
    const char* given;  // as a user names it
    const char* base;   // its .txt of expected voxels
    const char* typeLine;
  } cases[] = {
      {"ni1_int16_le.img", "ni1_int16_le", "READ: signed short int: 2 byte"},
      {"ni1_float32_be.hdr", "ni1_float32_be", "about to read float"},
      {"ni1_uint16_le.img", "ni1_uint16_le", "READ: unsigned short int: 2 byte"},
      {"ni1_uint16_be.img", "ni1_uint16_be", "READ: unsigned short int: 2 byte"},
      {"ni1_int8_le.img", "ni1_int8_le", "READ: signed char: 1 byte"},
      {"ni1_int16_scaled_le.img", "ni1_int16_scaled_le", "READ: signed short int: 2 byte"},
      {"ni1_int16_scaled_be.hdr", "ni1_int16_scaled_be", "READ: signed short int: 2 byte"},
      {"spm_int16_scaled.img", "spm_int16_scaled", "READ: signed short int: 2 byte"},
      {"analyze_float32_offset32.img", "analyze_float32_offset32", "about to read float"},
      {"n1_int16.nii", "n1_int16", "READ: signed short int: 2 byte"},
      // A range copied from another header (glmin 0 with glmax 1000, glmin
      // -1) does not turn NIfTI's signed 16-bit or unsigned 8-bit around.
      {"n1_int16_glmin0.nii", "n1_int16_glmin0", "READ: signed short int: 2 byte"},
      {"ni1_uint8_glmin-1.img", "ni1_uint8_glmin-1", "READ: unsigned char: 1 byte"},
      // SPM2's intercept (funused2 100) beside its slope of 1.
      {"spm2_int16_inter100.img", "spm2_int16_inter100", "READ: signed short int: 2 byte"},
      // A fourth dimension of one volume.
      {"n1_int16_4d_one.nii", "n1_int16_4d_one", "READ: signed short int: 2 byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Grid3D g;
    // Made in place: the range does not travel through an assignment.
    ::testing::internal::CaptureStdout();
    const floatArray3D v = INIT_img3D::readImageNamed(kImages + c.given, &g, false);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(c.typeLine), std::string::npos) << said;
    EXPECT_EQ(g.m, 5);
    EXPECT_EQ(g.n, 4);
    EXPECT_EQ(g.p, 3);
    EXPECT_EQ(g.dx, 1.5f);
    EXPECT_EQ(g.dy, 2.0f);
    EXPECT_EQ(g.dz, 0.5f);
    EXPECT_EQ(g.xMin, 0.0f);
    EXPECT_EQ(g.yMin, 0.0f);
    EXPECT_EQ(g.zMin, 0.0f);
    EXPECT_EQ(g.xMax, 6.0f);
    const std::vector<double> want = expectedVoxels(c.base);
    ASSERT_EQ(want.size(), 60u);
    std::size_t at = 0;
    float lo = INFINITY, hi = -INFINITY;
    for (long k = 0; k < 3; ++k)
      for (long j = 0; j < 4; ++j)
        for (long i = 0; i < 5; ++i, ++at) {
          // Scaled values: the writer's float slope and intercept applied to
          // the stored integer, to float precision.
          EXPECT_NEAR(v(i, j, k), want[at], 1e-6 * std::max(1.0, std::fabs(want[at])))
              << i << " " << j << " " << k;
          lo = std::min(lo, v(i, j, k));
          hi = std::max(hi, v(i, j, k));
        }
    // The range is that of the values as meant.
    EXPECT_EQ(v.minValue, lo);
    EXPECT_EQ(v.maxValue, hi);
  }
}

TEST(ForeignImages, TypesNotReadAreRefusedNamingTheFileTheCodeAndTheType) {
  struct Case {
    const char* base;
    const char* cause;
  } cases[] = {
      {"ni1_int64", "datatype 1024 (64-bit integer) is not read"},
      {"ni1_uint64", "datatype 1280 (64-bit unsigned integer) is not read"},
      {"ni1_uint32", "datatype 768 (32-bit unsigned integer) is not read"},
      {"ni1_complex128", "datatype 1792 (complex of two 64-bit floats) is not read"},
      {"analyze_complex64", "datatype 32 (complex of two 32-bit floats) is not read"},
      {"ni1_rgb24", "datatype 128 (RGB, three 8-bit values) is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string image = kImages + c.base + ".img";
    Grid3D g;
    EXPECT_EXIT_SAYING(INIT_img3D::readImageNamed(image, &g, false), 1,
                       image + ": " + c.cause + "\n");
  }
}

// Damaged copies of the same files, and names that are no image.
TEST(ForeignImages, EmptyShortAndMisnamedFilesAreRefusedNamingTheFileAndTheCause) {
  volfix::TempFolder dir;
  const std::vector<unsigned char> header =
      volfix::fileBytes(kImages + "analyze_float32_offset32.hdr");
  std::vector<unsigned char> image = volfix::fileBytes(kImages + "analyze_float32_offset32.img");
  ASSERT_EQ(image.size(), 32u + 60u * 4u);
  // One byte short of the offset and the voxels.
  volfix::writeBytes(dir / "short.hdr", header);
  image.pop_back();
  volfix::writeBytes(dir / "short.img", image);
  volfix::writeBytes(dir / "noimg.hdr", header);
  volfix::writeBytes(dir / "noimg.img", {});
  volfix::writeBytes(dir / "nohdr.hdr", {});
  volfix::writeBytes(dir / "nohdr.img", image);
  volfix::writeBytes(dir / "empty.nii", {});
  // A NIfTI-2 header begins with its size, 540.
  std::vector<unsigned char> two(540, 0);
  volfix::putAt<std::int32_t>(two, 0, 540);
  volfix::writeBytes(dir / "two.hdr", two);
  volfix::writeBytes(dir / "two.img", image);
  volfix::writeText(dir / "shape8.m", "Vertex 1 0 0 0\n");
  struct Case {
    std::string given;
    std::string said;
  } cases[] = {
      {dir / "short.img", "image file " + (dir / "short.img") +
                              " holds 271 bytes, fewer than the 272 its header needs\n"},
      {dir / "noimg.hdr", (dir / "noimg.img") + " is empty\n"},
      {dir / "nohdr.img", (dir / "nohdr.hdr") + " is empty\n"},
      {dir / "empty.nii", (dir / "empty.nii") + " is empty\n"},
      {dir / "two.img", (dir / "two.hdr") + ": a NIfTI-2 header (540 bytes), which is not read\n"},
      {dir / "shape8.m",
       (dir / "shape8.m") + " is not an Analyze image (an image is given as its .img or .hdr)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Grid3D g;
    EXPECT_EXIT_SAYING(INIT_img3D::readImageNamed(c.given, &g, false), 1, c.said);
  }
}

TEST(ForeignImages, AMissingHeaderIsNamedWithItsCause) {
  volfix::TempFolder dir;
  const std::string none = dir / "none.hdr";
  Grid3D g;
  EXPECT_EXIT(INIT_img3D::readImageNamed(dir / "none.img", &g, false), ::testing::ExitedWithCode(1),
              "source header file: " + none + ": No such file or directory\n");
  EXPECT_EXIT(g.hdr2grid(none.c_str()), ::testing::ExitedWithCode(1),
              "header file: " + none + ": No such file or directory\n");
}

// The header-only reader places a NIfTI pair as the image reader does.
TEST(ForeignImages, TheHeaderGridOfANiftiPairStartsAtTheOrigin) {
  for (const char* base : {"ni1_int16_le", "ni1_uint16_be"}) {
    SCOPED_TRACE(base);
    Grid3D g;
    volfix::printed([&] { g.hdr2grid((kImages + base + ".hdr").c_str()); });
    EXPECT_EQ(g.xMin, 0.0f);
    EXPECT_EQ(g.yMin, 0.0f);
    EXPECT_EQ(g.zMin, 0.0f);
    EXPECT_EQ(g.m, 5);
    EXPECT_EQ(g.dy, 2.0f);
  }
}

// What the system writes reads as before: no scale (funused1 is 0), data at
// byte 0, the originator read where it records a start.
TEST(ForeignImages, OwnImagesKeepTheirStartAndValues) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(3, 2, 2, 0.5f, 1.0f, 2.0f);
  g.xMin = -1.5f;
  g.yMin = 2.0f;
  g.zMin = -4.0f;
  floatArray3D v = volfix::volumeOf(
      3, 2, 2, [](long i, long j, long k) { return 3.0 * i - 7.0 * j + 11.0 * k - 4.0; });
  volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "own.img", dir / "own.hdr", 256, &g); });
  Grid3D back;
  floatArray3D r;
  volfix::printed([&] { r = INIT_img3D::readImageNamed(dir / "own.hdr", &back, false); });
  EXPECT_EQ(back.xMin, -1.5f);
  EXPECT_EQ(back.yMin, 2.0f);
  EXPECT_EQ(back.zMin, -4.0f);
  for (long k = 0; k < 2; ++k)
    for (long j = 0; j < 2; ++j)
      for (long i = 0; i < 3; ++i)
        EXPECT_EQ(r(i, j, k), std::trunc((3.0 * i - 7.0 * j + 11.0 * k - 4.0) * 256.0 / 0.5));
}

// Headers that are no 3-D image of one type, and compressed files, are
// refused before any voxel is read, naming the file and what is wrong.
TEST(ForeignImages, HeadersThatAreNoSoundThreeDimensionalImageAreRefusedNamingWhy) {
  volfix::TempFolder dir;
  const std::vector<unsigned char> floatHeader =
      volfix::fileBytes(kImages + "analyze_float32_offset32.hdr");
  const std::vector<unsigned char> floatImage =
      volfix::fileBytes(kImages + "analyze_float32_offset32.img");
  const std::vector<unsigned char> niftiHeader = volfix::fileBytes(kImages + "ni1_int16_le.hdr");
  const std::vector<unsigned char> niftiImage = volfix::fileBytes(kImages + "ni1_int16_le.img");
  const std::vector<unsigned char> gzipped = volfix::fileBytes(kImages + "n1_int16.nii.gz");
  ASSERT_GT(gzipped.size(), 2u);
  // A header, with one field changed, beside its image.
  auto pair = [&](const std::string& base, std::vector<unsigned char> header,
                  const std::vector<unsigned char>& image, auto change) {
    change(header);
    volfix::writeBytes(dir / (base + ".hdr"), header);
    volfix::writeBytes(dir / (base + ".img"), image);
  };
  pair("f32bits16", floatHeader, floatImage,
       [](auto& h) { volfix::putAt<std::int16_t>(h, 72, 16); });
  pair("int32bits16", floatHeader, floatImage, [](auto& h) {
    volfix::putAt<std::int16_t>(h, 70, 8), volfix::putAt<std::int16_t>(h, 72, 16);
  });
  pair("doublebits16", floatHeader, floatImage, [](auto& h) {
    volfix::putAt<std::int16_t>(h, 70, 64), volfix::putAt<std::int16_t>(h, 72, 16);
  });
  pair("ni1bits8", niftiHeader, niftiImage, [](auto& h) { volfix::putAt<std::int16_t>(h, 72, 8); });
  pair("size0", niftiHeader, niftiImage, [](auto& h) { volfix::putAt<std::int32_t>(h, 0, 0); });
  pair("dim9", niftiHeader, niftiImage, [](auto& h) { volfix::putAt<std::int16_t>(h, 40, 9); });
  // gzip bytes under the names of an image.
  volfix::writeBytes(dir / "packed.nii", gzipped);
  volfix::writeBytes(dir / "packed.hdr", gzipped);
  volfix::writeBytes(dir / "packed.img", niftiImage);
  // A header beside only a compressed image, an image beside only a
  // compressed header.
  volfix::writeBytes(dir / "gzimg.hdr", niftiHeader);
  volfix::writeBytes(dir / "gzimg.img.gz", gzipped);
  volfix::writeBytes(dir / "gzhdr.hdr.gz", gzipped);
  volfix::writeBytes(dir / "gzhdr.img", niftiImage);
  // Text where a header belongs.
  volfix::writeText(dir / "text.hdr", std::string(400, 'v'));
  volfix::writeBytes(dir / "text.img", niftiImage);
  struct Case {
    std::string given;
    std::string said;
  } cases[] = {
      {kImages + "ni1_int16_4d.img",
       kImages + "ni1_int16_4d.hdr: a 4-D image (5 x 4 x 3 x 2), where a 3-D image is read"},
      {kImages + "n1_float32_5d.nii",
       kImages + "n1_float32_5d.nii: a 5-D image (5 x 4 x 3 x 1 x 3), where a 3-D image is read"},
      {dir / "f32bits16.img", ": datatype 16 needs bitpix 32, the header says 16"},
      {dir / "int32bits16.img", ": datatype 8 needs bitpix 32, the header says 16"},
      {dir / "doublebits16.img", ": datatype 64 needs bitpix 64, the header says 16"},
      {dir / "ni1bits8.hdr", ": datatype 4 needs bitpix 16, the header says 8"},
      {kImages + "n1_int16.nii.gz",
       kImages + "n1_int16.nii.gz is compressed (gzip): decompress it first"},
      {dir / "packed.nii", (dir / "packed.nii") + " is compressed (gzip): decompress it first"},
      {dir / "packed.img", (dir / "packed.hdr") + " is compressed (gzip): decompress it first"},
      {dir / "gzimg.hdr", (dir / "gzimg.img") + ": not there, but " + (dir / "gzimg.img.gz") +
                              " is, compressed (gzip): decompress it first"},
      {dir / "gzhdr.img", (dir / "gzhdr.hdr") + ": not there, but " + (dir / "gzhdr.hdr.gz") +
                              " is, compressed (gzip): decompress it first"},
      {dir / "size0.img",
       (dir / "size0.hdr") + ": sizeof_hdr is 0, not 348: not an Analyze or NIfTI-1 header"},
      {dir / "text.img", (dir / "text.hdr") + ": sizeof_hdr is 1987475062, not 348"},
      {dir / "dim9.img", (dir / "dim9.hdr") + ": dim[0] is 9, not a count of dimensions (0 to 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Grid3D g;
    EXPECT_EXIT_SAYING(INIT_img3D::readImageNamed(c.given, &g, false), 1, c.said);
  }
  // The header-only reader believes no more of a header than the image reader.
  for (const char* base : {"size0", "packed", "gzhdr"}) {
    SCOPED_TRACE(base);
    Grid3D g;
    EXPECT_EXIT(g.hdr2grid((dir / (std::string(base) + ".hdr")).c_str()),
                ::testing::ExitedWithCode(1), "");
  }
}

// The image file of a pair compressed in place beside its plain header
// (tests/data/images: nibabel's pair, its .img then packed by gzip or bzip2)
// is refused naming the compression, by the pair's reader and by the raw
// readers alike, instead of reading the stream's bytes as voxels; voxels
// that merely begin with a stream's first bytes are voxels.
TEST(ForeignImages, ImageDataThatAreACompressedStreamAreRefusedNamingTheCompression) {
  struct Case {
    std::string given;
    std::string image;
    std::string how;
  } cases[] = {
      {kImages + "gzdata_float32.img", kImages + "gzdata_float32.img", "gzip"},
      {kImages + "gzdata_float32.hdr", kImages + "gzdata_float32.img", "gzip"},
      {kImages + "bzdata_float32.img", kImages + "bzdata_float32.img", "bzip2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Noise does not compress: the stream is no shorter than the voxels.
    ASSERT_GE(volfix::fileBytes(c.image).size(), 5u * 4u * 3u * 4u);
    const std::string said =
        literally(c.image + " is compressed (" + c.how + "): decompress it first\n");
    Grid3D g;
    EXPECT_EXIT(INIT_img3D::readImageNamed(c.given, &g, false), ::testing::ExitedWithCode(1), said);
    floatArray3D v(5, 4, 3);
    EXPECT_EXIT(FileIO_3D::read_bin_float(c.image, v), ::testing::ExitedWithCode(1), said);
  }

  // 16-bit voxels whose bytes begin as a gzip stream does, but with another
  // method (1) or a reserved flag (0xe0): they are read as they are.
  volfix::TempFolder dir;
  const std::vector<unsigned char> header = volfix::fileBytes(kImages + "ni1_int16_le.hdr");
  for (const unsigned char third : {0x01, 0x08}) {
    SCOPED_TRACE(static_cast<int>(third));
    std::vector<unsigned char> image(5 * 4 * 3 * 2, 0);
    const unsigned char lead[4] = {0x1f, 0x8b, third,
                                   static_cast<unsigned char>(third == 0x08 ? 0xe0 : 0)};
    std::copy(lead, lead + 4, image.begin());
    volfix::writeBytes(dir / "lookalike.hdr", header);
    volfix::writeBytes(dir / "lookalike.img", image);
    Grid3D g;
    floatArray3D r;
    volfix::printed([&] { r = INIT_img3D::readImageNamed(dir / "lookalike.img", &g, false); });
    std::int16_t first, second;
    std::memcpy(&first, lead, 2);
    std::memcpy(&second, lead + 2, 2);
    EXPECT_EQ(r(0, 0, 0), first);
    EXPECT_EQ(r(1, 0, 0), second);
    EXPECT_EQ(r(2, 0, 0), 0.0f);
  }
}

// An image named with upper-case extensions is the same image: its partner
// has the case of the name given, or where only the other case is there,
// that one.
TEST(ForeignImages, UpperCaseExtensionsNameThePairAsLowerCaseOnes) {
  volfix::TempFolder dir;
  const std::vector<unsigned char> header = volfix::fileBytes(kImages + "ni1_int16_le.hdr");
  const std::vector<unsigned char> image = volfix::fileBytes(kImages + "ni1_int16_le.img");
  volfix::writeBytes(dir / "UP.HDR", header);
  volfix::writeBytes(dir / "UP.IMG", image);
  volfix::writeBytes(dir / "Mixed.HDR", header);
  volfix::writeBytes(dir / "Mixed.img", image);
  volfix::writeBytes(dir / "low.hdr", header);
  volfix::writeBytes(dir / "low.IMG", image);
  const std::vector<unsigned char> nii = volfix::fileBytes(kImages + "n1_int16.nii");
  volfix::writeBytes(dir / "ONE.NII", nii);
  const std::vector<double> want = expectedVoxels("ni1_int16_le");
  for (const char* given :
       {"UP.HDR", "UP.IMG", "Mixed.HDR", "Mixed.img", "low.IMG", "low.hdr", "ONE.NII"}) {
    SCOPED_TRACE(given);
    Grid3D g;
    floatArray3D v;
    volfix::printed([&] { v = INIT_img3D::readImageNamed(dir / given, &g, false); });
    ASSERT_EQ(g.m * g.n * g.p, 60);
    EXPECT_EQ(v(4, 3, 2), want[4 + 5 * 3 + 20 * 2]);
    EXPECT_EQ(v(1, 2, 0), want[1 + 5 * 2]);
  }
}

// The names an output image is written under: the pair its name says, or
// none, with the reason.
TEST(ImageOutputNames, ThePairANameSaysOrWhyItIsNone) {
  struct Case {
    const char* given;
    const char* header;  // empty: refused
    const char* image;
    const char* why;
  } cases[] = {
      {"dir/mask.img", "dir/mask.hdr", "dir/mask.img", ""},
      {"dir/mask.hdr", "dir/mask.hdr", "dir/mask.img", ""},
      {"dir/MASK.IMG", "dir/MASK.HDR", "dir/MASK.IMG", ""},
      {"dir/mask", "dir/mask.hdr", "dir/mask.img", ""},
      {"dir/m3", "dir/m3.hdr", "dir/m3.img", ""},
      {"a.b/m", "a.b/m.hdr", "a.b/m.img", ""},
      {"dir/.hidden", "dir/.hidden.hdr", "dir/.hidden.img", ""},
      {"dir/mask.nii.gz", "", "", "a compressed image (gzip) is not written"},
      {"dir/mask.img.gz", "", "", "a compressed image (gzip) is not written"},
      {"dir/mask.nii", "", "", "a NIfTI image (.nii) is not written"},
      {"mask.NII", "", "", "a NIfTI image (.nii) is not written"},
      {"dir/mask.m", "", "",
       "named .img or .hdr (or with no extension, to which both are added), not .m"},
      {"dir/", "", "", "it names a folder"},
      {"..", "", "", "it names a folder"},
      {"dir/.img", "", "", "it names no file before its extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ImageFiles files;
    const std::string why = imageOutputProblem(c.given, &files);
    if (*c.header != '\0') {
      EXPECT_EQ(why, "");
      EXPECT_EQ(files.header, c.header);
      EXPECT_EQ(files.image, c.image);
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  EXPECT_EXIT_SAYING(imageOutputFilesOf("out.nii.gz"), 1,
                     "cannot write out.nii.gz: a compressed image (gzip) is not written");
}

}  // namespace foreignImagesTest
