// Analyze pairs written by the three writers the commands use and read back,
// images of every voxel type and byte order, and the failures of both sides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "VolumeFixtures.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"

namespace analyzeImageTest {

using namespace Tessary;
using volfix::putAt;
using volfix::valueAt;

namespace {

// Reads a pair through INIT_img3D::read_img with its console lines captured. The result is
// assigned to v inside the lambda, and assignment drops the minimum and maximum that travel with
// the returned volume. Tests that check minValue or maxValue therefore call read_img directly and
// initialise their volume from it.
floatArray3D readBack(const std::string& hdr, const std::string& img, Grid3D& g,
                      bool headerRange = false) {
  floatArray3D v;
  volfix::printed([&] { v = INIT_img3D::read_img(hdr, img.c_str(), &g, headerRange); });
  return v;
}

// Header bytes of an m x n x p image (2 x 3 x 2 unless given) of the given
// type, little- or big-endian.
std::vector<unsigned char> header(short datatype, short bitpix, int glmin, bool big,
                                  const char* typeName = "", short m = 2, short n = 3,
                                  short p = 2) {
  dsr h = blankHeader();
  h.dime.dim[1] = m;
  h.dime.dim[2] = n;
  h.dime.dim[3] = p;
  h.dime.datatype = datatype;
  h.dime.bitpix = bitpix;
  h.dime.glmin = glmin;
  h.dime.pixdim[1] = h.dime.pixdim[2] = h.dime.pixdim[3] = 1.0f;
  // The copy stops at the size of the data_type field and takes no terminator along, so a name
  // that fills the field exactly still fits.
  std::memcpy(h.hk.data_type, typeName, std::min(std::strlen(typeName), sizeof h.hk.data_type));
  // Swapping the fields before encoding is what turns the same header into a big-endian one. It
  // has to come after the last field is set, or later values would stay in the other order.
  if (big) swap_hdr(&h);
  std::vector<unsigned char> b(348);
  encodeHeader(h, b.data());
  return b;
}

// The 12 file values f(x + 2y + 6z) in file order, as T, in either byte order.
template <typename T>
std::vector<unsigned char> imageOf(bool big, double (*f)(int)) {
  // Builds the bytes by copying each value out of memory and reversing them for big-endian, so the
  // little-endian result relies on a little-endian host. The argument of f is the file position:
  // voxel (1, 2, 1) is number 1 + 4 + 6 = 11.
  std::vector<unsigned char> b;
  for (int i = 0; i < 12; ++i) {
    const T v = static_cast<T>(f(i));
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    if (big) std::reverse(bytes, bytes + sizeof(T));
    b.insert(b.end(), bytes, bytes + sizeof(T));
  }
  return b;
}

// Signs alternate and the size grows, so the extremes sit at the last two positions: f(10) =
// 3005.25 and f(11) = -3305.75. Multiples of a quarter of this size are exact in float, which lets
// the tests compare with ==.
double signedValues(int i) { return (i % 2 ? -1.0 : 1.0) * (300.5 * i + 0.25); }
// Runs from -40 at 0 to 37 at 11, so the same values fit a signed byte and a signed short without
// loss.
double smallValues(int i) { return i * 7 - 40; }

}  // namespace

// Values run from -3.25 at (0, 2, 0) to 3.75 at (3, 0, 1). Times 256 that is -832 to 960, well
// inside the signed range, so nothing is clipped here. The step of 2 in z differs from the other
// two, which shows that spacing passes through the header as well.
TEST(AnalyzeImage, WritersStoreWhatTheReaderGivesBack) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(4, 3, 2, 1.0f, 1.0f, 2.0f);
  // Element (i, j, k) goes to file position i + 4j + 12k.
  const floatArray3D v = volfix::volumeOf(
      4, 3, 2, [](long i, long j, long k) { return 0.5 * i - 1.25 * j + 3.0 * k - 0.75; });

  // A separate copy goes to the signed writer, so that v stays as the reference for the comparison
  // below and for the expected values.
  floatArray3D ssiIn = v;
  volfix::printed([&] {
    FileIO_3D::write_bin_ssi(ssiIn, dir / "s.img", dir / "s.hdr", 256, &g);
    FileIO_3D::write_bin_usi(v, dir / "u.img", dir / "u.hdr", 256, &g);
    FileIO_3D::write_bin_uc(v, dir / "c.img", dir / "c.hdr", &g);
  });
  // The caller's volume is untouched by the signed writer.
  for (long i = 0; i < 4; ++i)
    for (long j = 0; j < 3; ++j)
      for (long k = 0; k < 2; ++k) ASSERT_EQ(ssiIn(i, j, k), v(i, j, k));

  // One row for each writer: the base name of its pair, the bytes one voxel takes in the image,
  // and the function that turns a written value into the value the reader should return.
  struct Case {
    const char* name;
    std::size_t bytes;
    double (*expected)(float);
  } cases[] = {
      {"s", 2, [](float x) { return std::trunc(256.0 * x); }},  // smallest step 1
      {"u", 2,
       [](float x) {
         // The cast goes through int because converting a negative float straight to an unsigned
         // type is undefined. Through int it wraps modulo 65536: -3.25 becomes -832 and then
         // 64704.
         return static_cast<double>(static_cast<std::uint16_t>(static_cast<int>(256.0f * x)));
       }},
      {"c", 1, [](float x) { return x > 0.0f ? 1.0 : 0.0; }},
  };
  for (const Case& c : cases) {
    const std::string base = dir / c.name;
    // The volume has 4 x 3 x 2 = 24 voxels, and the image file holds voxel data alone, with no
    // header bytes in front.
    EXPECT_EQ(volfix::fileBytes(base + ".img").size(), 24 * c.bytes) << c.name;
    Grid3D back;
    const floatArray3D r = readBack(base + ".hdr", base + ".img", back);
    EXPECT_EQ(back.m, 4);
    EXPECT_EQ(back.n, 3);
    EXPECT_EQ(back.p, 2);
    EXPECT_EQ(back.dz, 2.0f);
    for (long i = 0; i < 4; ++i)
      for (long j = 0; j < 3; ++j)
        for (long k = 0; k < 2; ++k)
          EXPECT_EQ(r(i, j, k), c.expected(v(i, j, k))) << c.name << " at " << i << j << k;
  }
}

// The factor is 256 divided by the smallest of the three steps, here 256 / 0.5 = 512. So 1.0 is
// stored as 512, while 100 would be 51200 and is held at 32767.
TEST(AnalyzeImage, SignedWriterScalesByTheSmallestStepAndSaturates) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(5, 1, 1, 1.0f, 1.0f, 2.0f);
  g.dx = 2.0f;  // smallest step 1 still (dy)
  g.dy = 0.5f;  // now 0.5: values x 512
  struct Case {
    float value;
    float stored;
  } cases[] = {{1.0f, 512.0f},
               {-0.5f, -256.0f},
               {100.0f, 32767.0f},
               {-100.0f, -32768.0f},
               {std::nanf(""), 0.0f}};
  floatArray3D v(5, 1, 1);
  for (int i = 0; i < 5; ++i) v(i, 0, 0) = cases[i].value;
  const std::string said =
      volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "s.img", dir / "s.hdr", 256, &g); });
  // The three are 100, -100 and the NaN: a NaN is stored as 0 but still counts as clipped.
  EXPECT_NE(said.find("3 voxel values beyond the signed 16-bit range were clipped"),
            std::string::npos)
      << said;
  const auto image = volfix::fileBytes(dir / "s.img");
  ASSERT_EQ(image.size(), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(valueAt<std::int16_t>(image, 2 * i), cases[i].stored) << i;
  // Scaling and clipping must happen on the way to the file and not in the caller's volume. The
  // NaN needs isnan because it compares unequal even to itself.
  EXPECT_TRUE(std::isnan(v(4, 0, 0)));
  EXPECT_EQ(v(2, 0, 0), 100.0f);
}

TEST(AnalyzeImage, SignedWriterSaturatesExactlyWhereTruncationLeavesTheRange) {
  // Truncation toward zero, then held within [-32768, 32767]: values just
  // inside the ends truncate to them unclipped; the ends' neighbours clip.
  volfix::TempFolder dir;
  struct Case {
    float value;
    std::int16_t stored;
    bool clipped;
  } cases[] = {{32767.9f, 32767, false},  {32768.0f, 32767, true},    {-32768.9f, -32768, false},
               {-32769.0f, -32768, true}, {-0.7f, 0, false},          {2.5f, 2, false},
               {1e10f, 32767, true},      {-HUGE_VALF, -32768, true}, {HUGE_VALF, 32767, true}};
  const int n = sizeof cases / sizeof cases[0];
  floatArray3D v(n, 1, 1);
  // Counted from the table, so that a new row keeps the expected message right. The rows as they
  // stand give 5: 32768, -32769, 1e10 and the two infinities.
  long clipped = 0;
  for (int i = 0; i < n; ++i) {
    v(i, 0, 0) = cases[i].value;
    clipped += cases[i].clipped;
  }
  // This overload takes a base name and no grid, and adds the .img ending itself. With a factor of
  // 1 the table values reach the truncation unscaled.
  const std::string said = volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "edges", 1); });
  EXPECT_NE(said.find(std::to_string(clipped) + " voxel values beyond the signed 16-bit range"),
            std::string::npos)
      << said;
  const auto image = volfix::fileBytes(dir / "edges.img");
  ASSERT_EQ(image.size(), 2u * n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(valueAt<std::int16_t>(image, 2 * i), cases[i].stored) << cases[i].value;
}

// The step of 0 in y is the smallest one, and the factor would be 256 divided by it. The writer
// has to end the run with status 1 instead of storing scaled values.
TEST(AnalyzeImage, SignedWriterRefusesAZeroStep) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(2, 2, 2, 1.0f, 0.0f, 1.0f);
  floatArray3D v(2, 2, 2);
  EXPECT_EXIT_SAYING(FileIO_3D::write_bin_ssi(v, dir / "z.img", dir / "z.hdr", 256, &g), 1,
                     "smallest voxel size 0 is not positive");
}

// Unlike the signed writer this one does not hold values at the ends of its range. With a factor
// of 1, 3.9 is cut to 3, -1 wraps to 65535 and 65537 wraps to 1.
TEST(AnalyzeImage, UnsignedWriterWrapsAndTruncates) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(4, 1, 1);
  floatArray3D v(4, 1, 1);
  const float values[] = {3.9f, -1.0f, 0.5f, 65537.0f};
  for (int i = 0; i < 4; ++i) v(i, 0, 0) = values[i];
  volfix::printed([&] { FileIO_3D::write_bin_usi(v, dir / "u.img", dir / "u.hdr", 1, &g); });
  const auto b = volfix::fileBytes(dir / "u.img");
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(valueAt<std::uint16_t>(b, 0), 3);
  EXPECT_EQ(valueAt<std::uint16_t>(b, 2), 65535);
  EXPECT_EQ(valueAt<std::uint16_t>(b, 4), 0);
  EXPECT_EQ(valueAt<std::uint16_t>(b, 6), 1);
  // The factor is applied before the fraction is cut off. The voxel of 0.5 at byte 4 was stored as
  // 0 with a factor of 1, and gives 0.5 x 256 = 128 here.
  volfix::printed([&] { FileIO_3D::write_bin_usi(v, dir / "w.img", dir / "w.hdr", 256, &g); });
  EXPECT_EQ(valueAt<std::uint16_t>(volfix::fileBytes(dir / "w.img"), 4), 128);
}

// A NaN is marked 1 although NaN > 0 is false, so rewriting the writer's test as a plain "greater
// than zero" would change the mask. Zero and negative voxels give 0.
TEST(AnalyzeImage, MaskWriterMarksPositiveAndNaNVoxels) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(4, 1, 1);
  floatArray3D v(4, 1, 1);
  const float values[] = {0.001f, 0.0f, -3.0f, std::nanf("")};
  for (int i = 0; i < 4; ++i) v(i, 0, 0) = values[i];
  const std::string said =
      volfix::printed([&] { FileIO_3D::write_bin_uc(v, dir / "m.img", dir / "m.hdr", &g); });
  EXPECT_EQ(volfix::fileBytes(dir / "m.img"), (std::vector<unsigned char>{1, 0, 0, 1}));
  // The whole output is compared, so one more line from the writer, such as a warning about the
  // NaN, would fail here.
  EXPECT_EQ(said, "writing image\nwriting header\n");
}

// One layer is left out at both ends of each axis, which makes 5 x 4 x 3 into 3 x 2 x 1. Each
// value spells its own indices, k then j then i, so 121 can only come from voxel (1, 2, 1).
TEST(AnalyzeImage, PadsAreLeftOutOfTheImageAndTheHeader) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(5, 4, 3);
  g.xPad = 1;
  g.yPad = 1;
  g.zPad = 1;
  const floatArray3D v =
      volfix::volumeOf(5, 4, 3, [](long i, long j, long k) { return i + 10 * j + 100 * k; });
  floatArray3D copy = v;
  volfix::printed([&] {
    FileIO_3D::write_bin_ssi(copy, dir / "s.img", dir / "s.hdr", 1, &g);
    FileIO_3D::write_bin_usi(v, dir / "u.img", dir / "u.hdr", 1, &g);
  });
  for (const char* name : {"s", "u"}) {
    const auto img = volfix::fileBytes(dir / (std::string(name) + ".img"));
    ASSERT_EQ(img.size(), 3u * 2u * 1u * 2u) << name;
    // File order x fastest: (1,1,1) (2,1,1) (3,1,1) (1,2,1) ...
    EXPECT_EQ(valueAt<std::int16_t>(img, 0), 111) << name;
    EXPECT_EQ(valueAt<std::int16_t>(img, 2), 112) << name;
    // Byte 6 is the fourth 16-bit value. The row of three inner voxels has ended there, so it
    // shows that the writer moves on to the next y without storing the pad voxels between the
    // rows.
    EXPECT_EQ(valueAt<std::int16_t>(img, 6), 121) << name;
    const auto hdr = volfix::fileBytes(dir / (std::string(name) + ".hdr"));
    // Bytes 42, 44 and 46 are dim[1] to dim[3] of the header. They must give the inner size, or a
    // reader would expect 60 voxels from a file that holds 6.
    EXPECT_EQ(valueAt<std::int16_t>(hdr, 42), 3) << name;
    EXPECT_EQ(valueAt<std::int16_t>(hdr, 44), 2) << name;
    EXPECT_EQ(valueAt<std::int16_t>(hdr, 46), 1) << name;
  }
}

// Each row is written in both byte orders and must read as the same numbers. The uint8 row reaches
// 220, so reading it as signed would fail from 140 on. The uint16 row stops at 11000, which is the
// same number signed or unsigned, so signedness of shorts is left to
// SixteenBitSignednessFollowsTheHeaderRange.
TEST(AnalyzeImage, EveryVoxelTypeInBothByteOrdersReadsTheSameValues) {
  volfix::TempFolder dir;
  struct Case {
    const char* name;
    short datatype, bitpix;
    int glmin;
    // A plain function pointer that takes the byte order. The lambdas in the table capture
    // nothing, which is what allows them to convert to it.
    std::vector<unsigned char> (*image)(bool);
    double (*values)(int);
  } cases[] = {
      {"int16", 4, 16, -1, [](bool b) { return imageOf<std::int16_t>(b, smallValues); },
       smallValues},
      {"uint16", 4, 16, 0,
       [](bool b) { return imageOf<std::uint16_t>(b, [](int i) { return 1000.0 * i; }); },
       [](int i) { return 1000.0 * i; }},
      {"int8", 2, 8, -1, [](bool b) { return imageOf<std::int8_t>(b, smallValues); }, smallValues},
      {"uint8", 2, 8, 0,
       [](bool b) { return imageOf<std::uint8_t>(b, [](int i) { return 20.0 * i; }); },
       [](int i) { return 20.0 * i; }},
      {"int32", 8, 32, 0,
       [](bool b) { return imageOf<std::int32_t>(b, [](int i) { return 100000.0 * i - 7; }); },
       [](int i) { return 100000.0 * i - 7; }},
      {"float", 16, 32, 0, [](bool b) { return imageOf<float>(b, signedValues); }, signedValues},
      {"double", 64, 64, 0, [](bool b) { return imageOf<double>(b, signedValues); }, signedValues},
  };
  for (const Case& c : cases)
    for (bool big : {false, true}) {
      // The byte order is part of the file name, so the two passes over one type do not overwrite
      // each other's pair.
      const std::string base = dir / (std::string(c.name) + (big ? "_be" : "_le"));
      volfix::writeBytes(base + ".hdr", header(c.datatype, c.bitpix, c.glmin, big));
      volfix::writeBytes(base + ".img", c.image(big));
      Grid3D g;
      const floatArray3D v = readBack(base + ".hdr", base + ".img", g);
      for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 2; ++x)
            EXPECT_EQ(v(x, y, z), static_cast<float>(c.values(x + 2 * y + 6 * z)))
                << c.name << (big ? " big" : " little") << " at " << x << y << z;
    }
}

// The bytes 01 80 mean 0x0180 = 384 in big-endian order, but -32767 if left unswapped. FF FE means
// -2, which also needs the sign to be taken from the swapped value; as unsigned it would be 65534.
TEST(AnalyzeImage, SwappedSignedShortsAreReadAsSigned) {
  volfix::TempFolder dir;
  volfix::writeBytes(dir / "s.hdr", header(4, 16, -1, true));
  std::vector<unsigned char> img(24, 0);
  img[0] = 0x01;
  img[1] = 0x80;
  img[2] = 0xFF;
  img[3] = 0xFE;
  volfix::writeBytes(dir / "s.img", img);
  Grid3D g;
  const floatArray3D v = readBack(dir / "s.hdr", dir / "s.img", g);
  EXPECT_EQ(v(0, 0, 0), 384.0f);
  EXPECT_EQ(v(1, 0, 0), -2.0f);
}

TEST(AnalyzeImage, SixteenBitSignednessFollowsTheHeaderRange) {
  volfix::TempFolder dir;
  // With all bytes 0xFF a voxel is -1 as a signed short and 65535 as an unsigned one, whatever the
  // byte order, so the value read shows directly which type was chosen.
  volfix::writeBytes(dir / "s.img", std::vector<unsigned char>(24, 0xFF));
  // The rows fix the rule for 16-bit data. A negative glmin means signed, and so does a range of 0
  // to 0, which says nothing about the data. A glmin of 0 with a positive glmax means unsigned,
  // even for a glmax as small as 10.
  struct Case {
    int glmax, glmin;
    float value;
  } cases[] = {{0, 0, -1.0f}, {65536, 0, 65535.0f}, {100, -1, -1.0f}, {10, 0, 65535.0f}};
  for (const Case& c : cases) {
    std::vector<unsigned char> hdr = header(4, 16, c.glmin, false);
    // Byte 140 is where the header keeps glmax. It is patched into the encoded bytes because
    // header() takes only glmin, and as a little-endian number because the header is built that
    // way.
    putAt<std::int32_t>(hdr, 140, c.glmax);
    volfix::writeBytes(dir / "s.hdr", hdr);
    Grid3D g;
    EXPECT_EQ(readBack(dir / "s.hdr", dir / "s.img", g)(1, 2, 1), c.value)
        << c.glmax << " " << c.glmin;
  }
}

TEST(AnalyzeImage, TypeTestsRunInOrder) {
  volfix::TempFolder dir;
  // Name "SHORT" wins over datatype 16; bitpix 16 alone selects 16-bit data
  // (a datatype that needs another bitpix is refused: ForeignImagesTest).
  struct Case {
    short datatype, bitpix;
    const char* typeName;
    const char* says;
  } cases[] = {{16, 32, "SHORT", "about to read SHORT"},
               {0, 16, "", "about to read SHORT"},
               {0, 64, "", "about to read double"},
               {0, 0, "float", "about to read float"},
               {0, 0, "INT", "about to read INT"}};
  // 96 bytes are 12 voxels of 8 bytes, enough for the widest type in the table, so no row can fail
  // for a short image. The voxel values do not matter here, only the line that names the chosen
  // reader.
  volfix::writeBytes(dir / "t.img", std::vector<unsigned char>(96, 0));
  for (const Case& c : cases) {
    volfix::writeBytes(dir / "t.hdr", header(c.datatype, c.bitpix, 0, false, c.typeName));
    Grid3D g;
    const std::string said = volfix::printed(
        [&] { INIT_img3D::read_img(dir / "t.hdr", (dir / "t.img").c_str(), &g, false); });
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

// The header claims -3 to 7 while the data run from -3305.75 to 3005.25. The two ranges differ on
// purpose, so the result tells which of them read_img used.
TEST(AnalyzeImage, HeaderRangeIsTakenAsGivenOtherwiseScanned) {
  volfix::TempFolder dir;
  std::vector<unsigned char> hdr = header(16, 32, -3, false);
  putAt<std::int32_t>(hdr, 140, 7);
  volfix::writeBytes(dir / "f.hdr", hdr);
  volfix::writeBytes(dir / "f.img", imageOf<float>(false, signedValues));
  Grid3D g;
  // The range travels with the returned volume (assignment would drop it).
  ::testing::internal::CaptureStdout();
  // The volume is initialised straight from the call, inside the test, because readBack would lose
  // the range through its assignment. That is also why the output is captured by hand around it.
  const floatArray3D given = INIT_img3D::read_img(dir / "f.hdr", (dir / "f.img").c_str(), &g, true);
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(given.maxValue, 7.0f);
  EXPECT_EQ(given.minValue, -3.0f);
  EXPECT_EQ(g.glmax, 7.0f);
  EXPECT_EQ(g.glmin, -3.0f);
  // The "intensity range" line belongs to the scan, so it must be missing when the header's range
  // is taken.
  EXPECT_EQ(said.find("intensity range"), std::string::npos);
  ::testing::internal::CaptureStdout();
  const floatArray3D scanned =
      INIT_img3D::read_img(dir / "f.hdr", (dir / "f.img").c_str(), &g, false);
  said = ::testing::internal::GetCapturedStdout();
  // Positions 10 and 11 hold the largest and the smallest value: the even one is positive, the odd
  // one negative, and the size grows with the position.
  EXPECT_EQ(scanned.maxValue, static_cast<float>(signedValues(10)));
  EXPECT_EQ(scanned.minValue, static_cast<float>(signedValues(11)));
  EXPECT_NE(said.find("header NOT swapped\nm,n,p = 2 3 2\n"), std::string::npos) << said;
  EXPECT_NE(said.find("reading...\nabout to read float\nin read bin float\nname = "),
            std::string::npos);
  EXPECT_NE(said.find("done reading\nintensity range: -3305.750000 3005.250000\n"),
            std::string::npos)
      << said;
}

TEST(AnalyzeImage, FailuresEndTheRunWithTheirStatus) {
  volfix::TempFolder dir;
  volfix::writeBytes(dir / "s.hdr", header(4, 16, 0, false));
  volfix::writeBytes(dir / "s.img", std::vector<unsigned char>(23, 0));  // one byte short
  // A 24-bit image of 12 voxels needs 36 bytes and x.img has 100, so its length cannot be the
  // reason for the refusal; the datatype is.
  volfix::writeBytes(dir / "x.hdr", header(128, 24, 0, false));
  volfix::writeBytes(dir / "x.img", std::vector<unsigned char>(100, 0));
  Grid3D g;
  const std::string s = dir / "s.img", x = dir / "x.img", none = dir / "none.img";
  EXPECT_EXIT_SAYING(INIT_img3D::read_img(dir / "s.hdr", s.c_str(), &g, false), 1,
                     "image file " + s + " holds 23 bytes, fewer than the 24 its header needs");
  EXPECT_EXIT_SAYING(INIT_img3D::read_img(dir / "x.hdr", x.c_str(), &g, false), 1,
                     x + ": datatype 128 (RGB, three 8-bit values) is not read\n");
  EXPECT_EXIT_SAYING(INIT_img3D::read_img(dir / "s.hdr", none.c_str(), &g, false), 1,
                     "Error reading " + none + ": No such file or directory!!!\n");
  // The image exists here and only the header is missing, so the message has to come from opening
  // the header.
  EXPECT_EXIT(INIT_img3D::read_img(dir / "none.hdr", s.c_str(), &g, false),
              ::testing::ExitedWithCode(1), "source header file:");

  // The raw readers check their own block.
  floatArray3D big(3, 3, 3);
  // 23 bytes hold 5 whole floats, and the 3 x 3 x 3 volume asks for 27. No header is involved, so
  // the wanted count comes from the volume itself.
  EXPECT_EXIT_SAYING(FileIO_3D::read_bin_float(s, big), 1,
                     "image file " + s + " holds 5 of the 27");

  // Writers: an image that cannot be created, a header that cannot.
  Grid3D w = volfix::grid(2, 2, 2);
  floatArray3D v(2, 2, 2);
  // The folder no/such is not created, so the file cannot be either, whatever rights the user
  // running the test has.
  const std::string lost = dir / "no/such/a.img";
  EXPECT_EXIT_SAYING(FileIO_3D::write_bin_usi(v, lost, dir / "a.hdr", 1, &w), 1,
                     "Error opening  " + lost + ": No such file or directory!!!\n");
  const std::string lostHeader = dir / "no/such/a.hdr";
  // The image path is good in this call and the next, so the header is the file that fails.
  EXPECT_EXIT_SAYING(FileIO_3D::write_bin_uc(v, dir / "a.img", lostHeader, &w), 1,
                     "unable to create: " + lostHeader + "\n");
  EXPECT_EXIT_SAYING(FileIO_3D::write_bin_ssi(v, dir / "a.img", lostHeader, 256, &w), 1,
                     "unable to create: " + lostHeader + "\n");
}

// Covers the overloads that build both file names from a base, and the int and double writers. The
// values run from -1.5 to 5.5, so signed storage and lost fractions both show.
TEST(AnalyzeImage, FurtherWritersUseTheirNamesAndTypes) {
  volfix::TempFolder dir;
  const floatArray3D v =
      volfix::volumeOf(2, 2, 2, [](long i, long j, long k) { return i + 2 * j + 4 * k - 1.5; });
  Grid3D g = volfix::grid(2, 2, 2, 0.5f, 0.5f, 0.5f);
  volfix::printed([&] {
    // The 3 becomes part of the file name, which is why the table below looks for a3 and not a.
    FileIO_3D::write_bin_usi(v, dir / "a", 3L, 2L);
    FileIO_3D::write_bin_ssi(v, dir / "b", 2L);
    FileIO_3D::write_bin_uc(v, dir / "c");
    FileIO_3D::write_bin_int(v, dir / "d.img", dir / "d.hdr", &g);
    FileIO_3D::write_bin_double(v, dir / "e.img", dir / "e.hdr", &g);
    FileIO_3D::write_bin(v, dir / "f");
  });
  struct Case {
    const char* base;
    short datatype, bitpix;
    std::size_t bytes;
  } cases[] = {{"a3", 4, 16, 2}, {"b", 4, 16, 2},  {"c", 2, 8, 1},
               {"d", 8, 32, 4},  {"e", 64, 64, 8}, {"f", 64, 64, 8}};
  for (const Case& c : cases) {
    const auto hdr = volfix::fileBytes(dir / (std::string(c.base) + ".hdr"));
    ASSERT_EQ(hdr.size(), 348u) << c.base;
    // Bytes 70 and 72 of the header are datatype and bitpix. They are read raw here, so a mistake
    // shared by the writer and the reader cannot hide.
    EXPECT_EQ(valueAt<std::int16_t>(hdr, 70), c.datatype) << c.base;
    EXPECT_EQ(valueAt<std::int16_t>(hdr, 72), c.bitpix) << c.base;
    EXPECT_EQ(volfix::fileBytes(dir / (std::string(c.base) + ".img")).size(), 8 * c.bytes)
        << c.base;
    Grid3D back;
    const floatArray3D r =
        readBack(dir / (std::string(c.base) + ".hdr"), dir / (std::string(c.base) + ".img"), back);
    EXPECT_EQ(back.m, 2) << c.base;
    // Only the double files can be compared with v directly, since the integer writers scale or
    // cut their values.
    if (c.datatype == 64) {
      EXPECT_EQ(r(1, 1, 1), v(1, 1, 1)) << c.base;
    }
  }
  Grid3D back;
  // The int writer uses its factor of 256 as it is. With the division by the step of 0.5 that the
  // signed 16-bit writer makes, the result would be -256.
  EXPECT_EQ(readBack(dir / "d.hdr", dir / "d.img", back)(1, 0, 0), -128.0f);  // round(256 x -0.5)
  EXPECT_EQ(readBack(dir / "b.hdr", dir / "b.img", back)(0, 0, 0), -3.0f);    // 2 x -1.5, signed
}

namespace {

// Sizes that hold whole 16 x 16 tiles of x and z and parts of tiles at both
// ends of the conversions between file order and volume storage.
constexpr long kM = 37, kN = 3, kP = 35;

// Values of T, in file order, f(x, y, z), in either byte order.
template <typename T, typename F>
std::vector<unsigned char> largeImage(bool big, F f) {
  // Same byte handling as imageOf, but f gets the three indices instead of one file position, so a
  // voxel that lands in the wrong place can be told by its value.
  std::vector<unsigned char> b;
  for (long z = 0; z < kP; ++z)
    for (long y = 0; y < kN; ++y)
      for (long x = 0; x < kM; ++x) {
        const T v = static_cast<T>(f(x, y, z));
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        if (big) std::reverse(bytes, bytes + sizeof(T));
        b.insert(b.end(), bytes, bytes + sizeof(T));
      }
  return b;
}

// No two voxels share a value: x stays below 40, and x + 40y reaches at most 36 + 80 = 116, below
// 200. The range is -4000 to 2916, which fits a signed short, and an eighth of such a value is
// exact in float.
double distinct(long x, long y, long z) { return x + 40.0 * y + 200.0 * z - 4000.0; }

// Compares the bytes because == cannot tell 0.0 from -0.0, the difference that
// ReadRangeKeepsTheFirstZeroInStorageOrder is about.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(AnalyzeImage, ImagesLargerThanATileKeepEveryVoxelInPlace) {
  volfix::TempFolder dir;
  struct Case {
    const char* name;
    short datatype, bitpix;
    int glmin;
    std::vector<unsigned char> (*image)(bool);
  } cases[] = {
      {"int16", 4, 16, -1, [](bool b) { return largeImage<std::int16_t>(b, distinct); }},
      {"uint8", 2, 8, 0,
       [](bool b) {
         // Adding 4000 removes the negative offset, and the remainder by 251 brings the value into
         // 0 to 250, the range of a byte. Since 251 is no multiple of 16, voxels one tile apart in
         // x still differ.
         return largeImage<std::uint8_t>(b, [](long x, long y, long z) {
           return std::fmod(distinct(x, y, z) + 4000.0, 251.0);
         });
       }},
      {"float", 16, 32, 0,
       [](bool b) {
         return largeImage<float>(b, [](long x, long y, long z) { return distinct(x, y, z) / 8; });
       }},
      {"double", 64, 64, 0,
       [](bool b) {
         return largeImage<double>(b, [](long x, long y, long z) { return distinct(x, y, z) / 8; });
       }},
  };
  for (const Case& c : cases)
    for (bool big : {false, true}) {
      const std::string base = dir / (std::string(c.name) + (big ? "_be" : "_le"));
      volfix::writeBytes(base + ".hdr", header(c.datatype, c.bitpix, c.glmin, big, "", kM, kN, kP));
      volfix::writeBytes(base + ".img", c.image(big));
      Grid3D g;
      // Built in place: the range travels with the returned volume only.
      ::testing::internal::CaptureStdout();
      const floatArray3D v =
          INIT_img3D::read_img(base + ".hdr", (base + ".img").c_str(), &g, false);
      ::testing::internal::GetCapturedStdout();
      ASSERT_EQ(v.extent[0] * v.extent[1] * v.extent[2], kM * kN * kP) << c.name;
      // The file values, read back with the little-endian reader, are the
      // truth for both byte orders.
      const auto bytes = volfix::fileBytes(base + ".img");
      // Bytes per voxel, worked out from the file length, so the loop below serves all the types
      // without another column in the table.
      const std::size_t size = bytes.size() / (kM * kN * kP);
      float lo = 0.0f, hi = 0.0f;
      // volumeRange goes over the finished volume on its own. The range that read_img returned has
      // to agree with it exactly.
      volumeRange(v, lo, hi);
      EXPECT_EQ(v.minValue, lo) << c.name;
      EXPECT_EQ(v.maxValue, hi) << c.name;
      // Mismatches are counted and checked once, so a wrong conversion gives one failure and not
      // up to 3885 of them.
      long wrong = 0;
      for (long z = 0; z < kP; ++z)
        for (long y = 0; y < kN; ++y)
          for (long x = 0; x < kM; ++x) {
            // File position with x fastest, then y, then z, times the voxel size: (1, 2, 3) is
            // number (3 x 3 + 2) x 37 + 1 = 408.
            const std::size_t at = static_cast<std::size_t>((z * kN + y) * kM + x) * size;
            std::vector<unsigned char> one(bytes.begin() + at, bytes.begin() + at + size);
            if (big) std::reverse(one.begin(), one.end());
            double want = 0.0;
            if (c.datatype == 4) want = valueAt<std::int16_t>(one, 0);
            if (c.datatype == 2) want = valueAt<std::uint8_t>(one, 0);
            if (c.datatype == 16) want = valueAt<float>(one, 0);
            if (c.datatype == 64) want = valueAt<double>(one, 0);
            wrong += v(x, y, z) != static_cast<float>(want);
          }
      EXPECT_EQ(wrong, 0) << c.name << (big ? " big" : " little");
    }
}

TEST(AnalyzeImage, ReadRangeKeepsTheFirstZeroInStorageOrder) {
  // Every other value is negative; one zero comes first in storage order
  // (third index fastest) but later in the file than the zero of the other
  // sign.
  volfix::TempFolder dir;
  // Run with both signs, because a scan that simply prefers one kind of zero would pass one of the
  // two rounds.
  for (const float first : {0.0f, -0.0f}) {
    const auto image = largeImage<float>(false, [&](long x, long y, long z) {
      // This zero, at (0, 2, 1), is number 71 in storage and 185 in the file. The opposite zero at
      // (36, 0, 0) is number 3780 in storage but 36 in the file, so a scan in file order would
      // keep the wrong one.
      if (x == 0 && y == kN - 1 && z == 1) return static_cast<double>(first);
      if (x == kM - 1 && y == 0 && z == 0) return -static_cast<double>(first);
      // distinct / 10000 lies between -0.4 and 0.2916, so these values stay between about -1.29
      // and -0.6 and the two zeros are the maximum.
      return -1.0 - distinct(x, y, z) / 1e4;
    });
    volfix::writeBytes(dir / "z.hdr", header(16, 32, 0, false, "", kM, kN, kP));
    volfix::writeBytes(dir / "z.img", image);
    Grid3D g;
    ::testing::internal::CaptureStdout();
    const floatArray3D v = INIT_img3D::read_img(dir / "z.hdr", (dir / "z.img").c_str(), &g, false);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sameBits(v.maxValue, first)) << v.maxValue;
    // The printed sign is checked too. The blank in front of the number matters: without it
    // "0.000000" would also be found inside "-0.000000". signbit is needed because -0.0f == 0.0f
    // holds.
    EXPECT_NE(said.find(first == 0.0f && !std::signbit(first) ? " 0.000000\n" : " -0.000000\n"),
              std::string::npos)
        << said;
  }
}

TEST(AnalyzeImage, LargeVolumesAreWrittenInFileOrderWithTheirConversions) {
  volfix::TempFolder dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Values at the signed 16-bit writer's edges, spread over whole and partial
  // tiles and over every position within a run of eight.
  const float edges[] = {32767.9f, 32768.0f, -32768.9f, -32769.0f, -0.7f, 2.5f,
                         1e10f,    -1e10f,   nan,       inf,       -inf,  -0.0f};
  const int nEdges = sizeof edges / sizeof edges[0];
  const floatArray3D v = volfix::volumeOf(kM, kN, kP, [&](long x, long y, long z) {
    const long k = x * 7 + y * 3 + z;
    // Each voxel whose k is a multiple of 5 takes the next entry of edges, going round the twelve.
    // The others lie between -17000 and 12393, so only the edge values can clip.
    return k % 5 == 0 ? static_cast<double>(edges[(k / 5) % nEdges]) : distinct(x, y, z) * 4.25;
  });
  Grid3D g = volfix::grid(kM, kN, kP);
  volfix::printed([&] {
    FileIO_3D::write_bin_ssi(v, dir / "s", 1);
    FileIO_3D::write_bin_double(v, dir / "d.img", dir / "d.hdr", &g);
  });
  const auto ssi = volfix::fileBytes(dir / "s.img");
  const auto dbl = volfix::fileBytes(dir / "d.img");
  ASSERT_EQ(ssi.size(), 2u * kM * kN * kP);
  ASSERT_EQ(dbl.size(), 8u * kM * kN * kP);
  long clipped = 0, wrong = 0;
  for (long z = 0; z < kP; ++z)
    for (long y = 0; y < kN; ++y)
      for (long x = 0; x < kM; ++x) {
        const float value = v(x, y, z);
        const std::size_t at = static_cast<std::size_t>((z * kN + y) * kM + x);
        // Truncated toward zero, held within the range; NaN stored as 0.
        double want = std::trunc(value);
        // The limits are not symmetric. Truncation brings anything above -32769 back to -32768,
        // which fits, while 32768 itself is already out of range. NaN is counted along with them.
        if (std::isnan(value) || value >= 32768.0f || value <= -32769.0f) ++clipped;
        // Has to come before the clamp: std::max(-32768.0, want) returns its first argument when
        // want is NaN, so the expected value would become -32768 instead of 0.
        if (std::isnan(value)) want = 0.0;
        want = std::min(32767.0, std::max(-32768.0, want));
        wrong += valueAt<std::int16_t>(ssi, 2 * at) != want;
        const double stored = valueAt<double>(dbl, 8 * at);
        // The double file keeps values unscaled, infinities included. Two NaNs never compare
        // equal, so that pair is accepted separately.
        wrong += !(stored == value || (std::isnan(stored) && std::isnan(value)));
      }
  EXPECT_EQ(wrong, 0);
  // Makes sure the data really contained values to clip; with a count of 0 the message check below
  // would have nothing to test.
  ASSERT_GT(clipped, 0);
  Grid3D back;
  floatArray3D r;
  const std::string said = volfix::printed([&] {
    // Written a second time, under another name, to capture the message and read the pair back.
    // Only voxel values of r are compared, so the range lost in the assignment does not matter.
    FileIO_3D::write_bin_ssi(v, dir / "t", 1);
    r = INIT_img3D::read_img(dir / "t.hdr", (dir / "t.img").c_str(), &back, false);
  });
  EXPECT_NE(said.find(std::to_string(clipped) + " voxel values beyond the signed 16-bit range"),
            std::string::npos)
      << said;
  EXPECT_EQ(r(kM - 1, kN - 1, kP - 1), std::trunc(v(kM - 1, kN - 1, kP - 1)));
}

TEST(AnalyzeImage, SignedWriterThatCannotWriteSaysSoAfterItsLines) {
  // A whole volume larger than a tile: its extremes are taken while it is
  // written, yet every line comes before the failure.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  volfix::TempFolder dir;
  // The single -9.5 sits at z = 20, past the first 16 layers, so extremes taken from the first
  // tile alone would miss it. The other values run from 0.25 to 0.25 + 0.01 x 72 = 0.97.
  floatArray3D v = volfix::volumeOf(kM, kN, kP, [](long x, long y, long z) {
    return x == 3 && y == 1 && z == 20 ? -9.5 : 0.25 + 0.01 * (x + y + z);
  });
  Grid3D g = volfix::grid(kM, kN, kP);
  // The lines on standard output, the failure on standard error.
  const std::string out = volfix::childStdout();
  std::remove(out.c_str());
  // EXPECT_EXIT matches standard error only, so the child sends its standard output to a file that
  // the test reads afterwards. Status 99 is reached only if the writer returns, and then fails the
  // expected status of 1.
  EXPECT_EXIT(
      {
        if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
        FileIO_3D::write_bin_ssi(v, "/dev/full", dir / "f.hdr", 256, &g);
        std::exit(99);
      },
      ::testing::ExitedWithCode(1), "can't write /dev/full: No space left on device");
  const std::string said = volfix::fileText(out);
  // MAX and MIN are the largest and smallest magnitudes, 9.5 and 0.25, while max and min keep
  // their sign. The second line shows them times 256: 2432, 64, 248.32 and -2432.
  EXPECT_NE(said.find("write_bin_ssi() : MAX = 9.5, MIN = 0.25, max = 0.97, min = -9.5\n"
                      "normalized\n:MAX = 2432, MIN = 64, max = 248.32, min = -2432\n"
                      "WRITE: signed short: 2 byte ( 16 bit ) data.\n"),
            std::string::npos)
      << said;
  std::remove(out.c_str());
  // The failure itself, with the system's reason, goes to standard error.
  EXPECT_EXIT(FileIO_3D::write_bin_ssi(v, "/dev/full", dir / "f.hdr", 256, &g),
              ::testing::ExitedWithCode(1), "can't write /dev/full: No space left on device\n");
}

}  // namespace analyzeImageTest
