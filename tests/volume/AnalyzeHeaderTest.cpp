// The 348-byte header: bytes at the format's offsets, both byte orders, the
// grid it gives and the checks on what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "VolumeFixtures.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace analyzeHeaderTest {

using namespace Tessary;
using volfix::putAt;
using volfix::valueAt;

namespace {

// A header made byte by byte, little- or big-endian.
struct HeaderSpec {
  // The first number is the count of dimensions; 3, 4 and 5 are the voxel counts along x, y and z,
  // all different so that mixed-up axes show. The fourth dimension, 1, is written separately by
  // headerBytes.
  short dim[4] = {4, 3, 4, 5};
  float pixdim[3] = {1.0f, 1.0f, 2.0f};
  // Code 4 with 16 bits is the pair that setHeaderType gives for "SHORT".
  short datatype = 4;
  short bitpix = 16;
  int glmax = 0;
  int glmin = 0;
  const char* typeName = "";
  short origin[3] = {0, 0, 0};  // the originator field's first three numbers
};

// Writes the value in the machine's own order and reverses its bytes for big-endian. The two
// orders come out as named on a little-endian machine only.
template <typename T>
void putOrdered(std::vector<unsigned char>& b, std::size_t at, T v, bool big) {
  putAt(b, at, v);
  if (big) std::reverse(b.begin() + at, b.begin() + at + sizeof(T));
}

// Only the fields named here are set; all other bytes stay zero. The offsets are written out as
// numbers instead of being taken from the dsr struct, so the tests do not depend on that struct's
// layout.
std::vector<unsigned char> headerBytes(const HeaderSpec& s, bool big) {
  std::vector<unsigned char> b(348, 0);
  // The header opens with its own length, 348, which reads as another number when the byte order
  // is wrong.
  putOrdered<std::int32_t>(b, 0, 348, big);
  std::copy(s.typeName, s.typeName + std::strlen(s.typeName), b.begin() + 4);
  // A single byte, so it is the same in both orders.
  b[38] = 'r';
  for (int i = 0; i < 4; ++i) putOrdered<std::int16_t>(b, 40 + 2 * i, s.dim[i], big);
  putOrdered<std::int16_t>(b, 48, 1, big);
  putOrdered<std::int16_t>(b, 70, s.datatype, big);
  putOrdered<std::int16_t>(b, 72, s.bitpix, big);
  // The first voxel size goes to 80 because the array starts at 76 with an entry that is left at
  // zero.
  for (int i = 0; i < 3; ++i) putOrdered<float>(b, 80 + 4 * i, s.pixdim[i], big);
  putOrdered<std::int32_t>(b, 140, s.glmax, big);
  putOrdered<std::int32_t>(b, 144, s.glmin, big);
  // The field starts at the odd offset 253, so these 16-bit numbers lie unaligned at 253, 255 and
  // 257.
  for (int i = 0; i < 3; ++i) putOrdered<std::int16_t>(b, 253 + 2 * i, s.origin[i], big);
  return b;
}

}  // namespace

TEST(AnalyzeHeader, SignedShortHeaderHasTheGoldenBytes) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(3, 4, 5, 1.0f, 1.0f, 2.0f);
  // The smallest value is at i = 0, j = 3, k = 0, which gives -3, and the largest at i = 2, j = 0,
  // k = 4, which gives 2 + 2 = 4. Times 256 these are the -768 and 1024 expected below.
  floatArray3D v =
      volfix::volumeOf(3, 4, 5, [](long i, long j, long k) { return i - j + 0.5 * k; });
  volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "a.img", dir / "a.hdr", 256, &g); });
  const std::vector<unsigned char> got = volfix::fileBytes(dir / "a.hdr");
  ASSERT_EQ(got.size(), 348u);

  // Values scaled by 256 / 1: range -768 .. 1024.
  std::vector<unsigned char> want(348, 0);
  // 348 is 0x015c, stored with its low byte first.
  const unsigned char lead[] = {0x5c, 0x01, 0x00, 0x00};
  std::copy(lead, lead + 4, want.begin());
  want[38] = 'r';
  // Eight little-endian 16-bit numbers: 4 dimensions, then 3, 4, 5 and 1, then three unused zeros.
  const unsigned char dims[] = {4, 0, 3, 0, 4, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::copy(dims, dims + 16, want.begin() + 40);
  want[70] = 4;
  want[72] = 16;
  putAt(want, 80, 1.0f);
  putAt(want, 84, 1.0f);
  putAt(want, 88, 2.0f);
  putAt<std::int32_t>(want, 140, 1024);
  putAt<std::int32_t>(want, 144, -768);
  // Comparing whole buffers means that a stray value in a byte not set above fails as well.
  EXPECT_EQ(got, want);
}

TEST(AnalyzeHeader, MaskAndUnsignedHeadersCarryTheirCodesAndRanges) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(2, 3, 4, 0.5f, 0.75f, 1.5f);
  floatArray3D v(2, 3, 4);
  volfix::printed([&] {
    FileIO_3D::write_bin_uc(v, dir / "m.img", dir / "m.hdr", &g);
    FileIO_3D::write_bin_usi(v, dir / "u.img", dir / "u.hdr", 1, &g);
  });
  // The mask has its own type code, while the unsigned image shares 4 and 16 with the signed one
  // in the test above.
  struct Case {
    const char* file;
    short datatype, bitpix;
    int glmax;
  } cases[] = {{"m.hdr", 2, 8, 255}, {"u.hdr", 4, 16, 65536}};
  for (const Case& c : cases) {
    const auto b = volfix::fileBytes(dir / c.file);
    ASSERT_EQ(b.size(), 348u) << c.file;
    EXPECT_EQ(valueAt<std::int16_t>(b, 70), c.datatype) << c.file;
    EXPECT_EQ(valueAt<std::int16_t>(b, 72), c.bitpix) << c.file;
    EXPECT_EQ(valueAt<std::int32_t>(b, 140), c.glmax) << c.file;
    EXPECT_EQ(valueAt<std::int32_t>(b, 144), 0) << c.file;
    // Bytes 42 and 46 hold the x and z counts, and byte 84 holds the y voxel size; all three match
    // the grid passed in.
    EXPECT_EQ(valueAt<std::int16_t>(b, 42), 2);
    EXPECT_EQ(valueAt<std::int16_t>(b, 46), 4);
    EXPECT_EQ(valueAt<float>(b, 84), 0.75f);
    EXPECT_EQ(valueAt<float>(b, 108), 0.0f);  // vox_offset
  }
}

TEST(AnalyzeHeader, DecodeAndEncodeKeepEveryByte) {
  std::vector<unsigned char> bytes(348);
  // Since 37 is odd, any 256 consecutive bytes of this pattern are all different, so a dropped,
  // moved or swapped field changes the result. The bytes form no valid header, so decoding and
  // encoding must pass on whatever they are given.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  unsigned char back[348];
  encodeHeader(decodeHeader(bytes.data()), back);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back));
}

TEST(AnalyzeHeader, SwappedHeaderIsRepairedFieldByField) {
  HeaderSpec fields;
  fields.glmin = -5;
  // 70000 is 0x11170 and does not fit in 16 bits, so the field must be swapped as one 32-bit
  // number and not as two halves.
  fields.glmax = 70000;
  const auto little = headerBytes(fields, false);
  auto big = headerBytes(fields, true);
  // Fields that stay as stored in either order.
  putAt<std::int16_t>(big, 68, 0x0102);
  // This and its two neighbours are stored in the machine's order inside an otherwise big-endian
  // header. swap_hdr must leave them alone, so the checks below find 0x0102, 3.5 and 77 unchanged.
  putAt<float>(big, 120, 3.5f);
  putAt<std::int32_t>(big, 316, 77);

  dsr fromBig = decodeHeader(big.data());
  ASSERT_TRUE(headerIsSwapped(fromBig));
  swap_hdr(&fromBig);
  EXPECT_FALSE(headerIsSwapped(fromBig));
  const dsr fromLittle = decodeHeader(little.data());
  EXPECT_FALSE(headerIsSwapped(fromLittle));
  EXPECT_EQ(fromBig.hk.sizeof_hdr, 348);
  // All eight entries are compared, including those the header leaves at zero.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fromBig.dime.dim[i], fromLittle.dime.dim[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fromBig.dime.pixdim[i], fromLittle.dime.pixdim[i]);
  EXPECT_EQ(fromBig.dime.datatype, 4);
  EXPECT_EQ(fromBig.dime.bitpix, 16);
  EXPECT_EQ(fromBig.dime.glmax, 70000);
  EXPECT_EQ(fromBig.dime.glmin, -5);
  EXPECT_EQ(fromBig.dime.unused1, 0x0102);
  EXPECT_EQ(fromBig.dime.funused3, 3.5f);
  EXPECT_EQ(fromBig.hist.views, 77);

  // Swapping twice gives the record back.
  dsr twice = decodeHeader(big.data());
  swap_hdr(&twice);
  swap_hdr(&twice);
  unsigned char again[348];
  encodeHeader(twice, again);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), again));
}

TEST(AnalyzeHeader, SwapShortAndLongReverseTheirBytes) {
  unsigned char b[4] = {1, 2, 3, 4};
  // swap_long works on exactly four bytes, whatever size the platform gives a long.
  swap_long(b);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
  // It acts on the result of the line above: 4 3 2 1 becomes 3 4 2 1, with the last two bytes
  // untouched.
  swap_short(b);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{3, 4, 2, 1}));
}

TEST(AnalyzeHeader, BothByteOrdersGiveTheSameGrid) {
  volfix::TempFolder dir;
  HeaderSpec fields;
  fields.pixdim[0] = -1.5f;  // a negative step gives a positive voxel size
  volfix::writeBytes(dir / "le.hdr", headerBytes(fields, false));
  volfix::writeBytes(dir / "be.hdr", headerBytes(fields, true));
  Grid3D a, b;
  // Set before reading, so the checks below can show that hdr2grid keeps members the header says
  // nothing about.
  a.xPad = 2;
  a.minStep = 0.25f;
  const std::string said = volfix::printed([&] {
    a.hdr2grid((dir / "le.hdr").c_str());
    b.hdr2grid((dir / "be.hdr").c_str());
  });
  for (const Grid3D* g : {&a, &b}) {
    EXPECT_EQ(g->m, 3);
    EXPECT_EQ(g->n, 4);
    EXPECT_EQ(g->p, 5);
    EXPECT_EQ(g->dx, 1.5f);
    EXPECT_EQ(g->dz, 2.0f);
    // The maximum is the position of the last voxel, count minus one steps from the start: 2 x 1.5
    // = 3 along x and 4 x 2 = 8 along z.
    EXPECT_EQ(g->xMax, 3.0f);
    EXPECT_EQ(g->zMax, 8.0f);
    EXPECT_EQ(g->fromHeader, 1);
  }
  EXPECT_EQ(a.xPad, 2);  // untouched by the header
  EXPECT_EQ(a.minStep, 0.25f);
  EXPECT_NE(said.find("m,n,p = 3,4,5\ndx,dy,dz = 1.500000,1.000000,2.000000\n"), std::string::npos);
  EXPECT_NE(said.find("x min,max:0.000000, 3.000000; y min,max:0.000000, 3.000000; "
                      "z min,max = 0.000000,8.000000\n"),
            std::string::npos);
}

TEST(AnalyzeHeader, UnusableHeadersEndTheRunNamingTheFile) {
  volfix::TempFolder dir;
  HeaderSpec zeroDim;
  // Entry 0 is the number of dimensions, so this one is the y count.
  zeroDim.dim[2] = 0;
  HeaderSpec zeroStep;
  zeroStep.pixdim[1] = 0.0f;
  HeaderSpec nanStep;
  nanStep.pixdim[2] = std::nanf("");
  volfix::writeBytes(dir / "dim.hdr", headerBytes(zeroDim, false));
  volfix::writeBytes(dir / "step.hdr", headerBytes(zeroStep, false));
  // Big-endian on purpose. The bytes 7f c0 00 00 read without swapping make a tiny finite number,
  // so the check on the voxel size finds the NaN only after the header has been put in order.
  volfix::writeBytes(dir / "nan.hdr", headerBytes(nanStep, true));
  auto shortHeader = headerBytes(HeaderSpec(), false);
  // One byte short of a full header.
  shortHeader.resize(347);
  volfix::writeBytes(dir / "short.hdr", shortHeader);
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {{"dim.hdr", "must each be at least 1"},
               {"step.hdr", "must be finite and non-zero"},
               {"nan.hdr", "must be finite and non-zero"},
               {"short.hdr", "is shorter than 348 bytes"}};
  for (const Case& c : cases) {
    const std::string path = dir / c.file;
    Grid3D g;
    // Each file is run twice, once for its path and once for the reason, so a message lacking
    // either one fails.
    EXPECT_EXIT_SAYING(g.hdr2grid(path.c_str()), 1, path + std::string(""));
    EXPECT_EXIT_SAYING(g.hdr2grid(path.c_str()), 1, c.says);
  }
  Grid3D g;
  EXPECT_EXIT(g.hdr2grid((dir / "none.hdr").c_str()), ::testing::ExitedWithCode(1), "header file:");
}

TEST(AnalyzeHeader, ImageAndHeaderNamesReplaceTheLastThreeCharacters) {
  // The last three characters go whatever they are, so no dot is needed: "abc" turns into "hdr". A
  // name of fewer than three characters throws.
  EXPECT_EQ(image("a.hdr"), "a.img");
  EXPECT_EQ(header("out.xyz"), "out.hdr");
  EXPECT_EQ(header("abc"), "hdr");
  EXPECT_THROW(header("ab"), std::out_of_range);
  EXPECT_THROW(image(""), std::out_of_range);
}

TEST(AnalyzeHeader, InGridIsHalfOpen) {
  // Three unit voxels span 0 to 2 on each axis. A point at 0 counts as inside and one at 2 does
  // not. Every comparison with NaN is false, so the NaN point stays outside only if the test asks
  // whether a point is within the bounds, not whether it is beyond them.
  Grid3D g = volfix::grid(3, 3, 3, 1.0f, 1.0f, 1.0f);
  struct Case {
    Point q;
    bool inside;
  } cases[] = {{Point(0, 0, 0), true},
               {Point(1.99, 1.5, 0.5), true},
               {Point(2, 1, 1), false},
               {Point(-0.001, 1, 1), false},
               {Point(1, 1, std::nan("")), false}};
  for (Case& c : cases) EXPECT_EQ(g.inGrid(c.q), c.inside) << c.q;
}

TEST(AnalyzeHeader, TypeTablesGiveCodesAndSizes) {
  // Names are matched exactly, case included: "float" in lower case gets the same -1 and 0 as an
  // unknown type.
  struct Case {
    const char* name;
    short datatype, bitpix;
  } cases[] = {{"BINARY", 1, 1},   {"CHAR", 2, 8},      {"SHORT", 4, 16},   {"INT", 8, 32},
               {"FLOAT", 16, 32},  {"COMPLEX", 32, 64}, {"DOUBLE", 64, 64}, {"RGB", 128, 24},
               {"UNKNOWN", -1, 0}, {"float", -1, 0}};
  for (const Case& c : cases) {
    dsr h;
    setHeaderType(h, c.name);
    EXPECT_EQ(h.dime.datatype, c.datatype) << c.name;
    EXPECT_EQ(h.dime.bitpix, c.bitpix) << c.name;
  }
}

namespace {

// The writers that take a grid, each writing an image and its header.
struct GridWriter {
  const char* name;
  // A plain function pointer is enough since the lambdas in the table capture nothing. Each one
  // hides the differing arguments of its writer, such as the scale of 256 for the two 16-bit ones.
  void (*write)(floatArray3D& v, const std::string& img, const std::string& hdr, Grid3D& g);
};

const GridWriter kGridWriters[] = {
    {"signed 16-bit", [](floatArray3D& v, const std::string& img, const std::string& hdr,
                         Grid3D& g) { FileIO_3D::write_bin_ssi(v, img, hdr, 256, &g); }},
    {"unsigned 16-bit", [](floatArray3D& v, const std::string& img, const std::string& hdr,
                           Grid3D& g) { FileIO_3D::write_bin_usi(v, img, hdr, 256, &g); }},
    {"mask", [](floatArray3D& v, const std::string& img, const std::string& hdr,
                Grid3D& g) { FileIO_3D::write_bin_uc(v, img, hdr, &g); }},
    {"int", [](floatArray3D& v, const std::string& img, const std::string& hdr,
               Grid3D& g) { FileIO_3D::write_bin_int(v, img, hdr, &g); }},
    {"double", [](floatArray3D& v, const std::string& img, const std::string& hdr,
                  Grid3D& g) { FileIO_3D::write_bin_double(v, img, hdr, &g); }},
};

// A 4 x 3 x 5 grid whose first voxel lies k voxels from the origin on each axis.
Grid3D startingAt(const long (&k)[3]) {
  // None of these steps is exact in binary. The exact comparisons made later therefore hold only
  // if the readers form the start as the count of voxels times the step in single precision, as is
  // done here.
  Grid3D g = volfix::grid(4, 3, 5, 0.37f, 0.9f, 1.3f);
  g.xMin = static_cast<float>(k[0]) * g.dx;
  g.yMin = static_cast<float>(k[1]) * g.dy;
  g.zMin = static_cast<float>(k[2]) * g.dz;
  g.xMax = g.xMin + 3.0f * g.dx;
  g.yMax = g.yMin + 2.0f * g.dy;
  g.zMax = g.zMin + 4.0f * g.dz;
  return g;
}

// Equality without tolerance: writing and reading a grid again must not shift it by even one
// rounding step. Counts and voxel sizes are not compared here.
void expectSamePlace(const Grid3D& got, const Grid3D& want, const std::string& what) {
  EXPECT_EQ(got.xMin, want.xMin) << what;
  EXPECT_EQ(got.yMin, want.yMin) << what;
  EXPECT_EQ(got.zMin, want.zMin) << what;
  EXPECT_EQ(got.xMax, want.xMax) << what;
  EXPECT_EQ(got.yMax, want.yMax) << what;
  EXPECT_EQ(got.zMax, want.zMax) << what;
}

}  // namespace

TEST(AnalyzeHeader, EveryGridWriterRecordsWhereItsFirstVoxelLies) {
  // The originator field holds the 1-based voxel of the world origin; both
  // header readers place the grid back exactly where it was written from.
  const long starts[][3] = {{0, 0, 0}, {-126, -146, -119}, {3, -2, 0}, {0, 0, 1}, {1, 1, 2}};
  volfix::TempFolder dir;
  for (const long(&k)[3] : starts) {
    for (const GridWriter& w : kGridWriters) {
      const std::string what = std::string(w.name) + " starting at " + std::to_string(k[0]) + " " +
                               std::to_string(k[1]) + " " + std::to_string(k[2]);
      Grid3D g = startingAt(k);
      floatArray3D v =
          volfix::volumeOf(4, 3, 5, [](long i, long j, long l) { return i + 2 * j - l; });
      volfix::printed([&] { w.write(v, dir / "a.img", dir / "a.hdr", g); });
      const std::vector<unsigned char> bytes = volfix::fileBytes(dir / "a.hdr");
      ASSERT_EQ(bytes.size(), 348u) << what;
      const bool atOrigin = k[0] == 0 && k[1] == 0 && k[2] == 0;
      // A start k voxels from the origin is stored as 1 - k, so -126 gives 127 and 3 gives -2. A
      // grid at the origin stores 0 0 0 and not 1 1 1.
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(valueAt<std::int16_t>(bytes, 253 + 2 * a), atOrigin ? 0 : 1 - k[a]) << what;
      // The rest of the field, and every other byte of a header at the
      // origin, stay as headers without a recorded start have them.
      for (std::size_t b = 259; b < 263; ++b) EXPECT_EQ(bytes[b], 0) << what;

      // The header alone and the image with its header are read through different calls, and both
      // must agree with the grid that was written.
      Grid3D fromHeader, fromImage;
      volfix::printed([&] {
        fromHeader.hdr2grid((dir / "a.hdr").c_str());
        INIT_img3D::read_img(dir / "a.hdr", (dir / "a.img").c_str(), &fromImage, false);
      });
      expectSamePlace(fromHeader, g, what + ", header grid");
      expectSamePlace(fromImage, g, what + ", image grid");
    }
  }
}

TEST(AnalyzeHeader, TheRecordedStartIsReadInEitherByteOrderAndZerosMeanTheOrigin) {
  volfix::TempFolder dir;
  // Zeros and ones both mean a start at the origin. In the last case the start is 1 minus the
  // stored number, times the step: (1 - 46) x 1.5 = -67.5 along x, (1 + 2) x 1 = 3 along y, and 0
  // along z.
  struct Case {
    short origin[3];
    float xMin, yMin, zMin;
  } cases[] = {
      {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
      {{1, 1, 1}, 0.0f, 0.0f, 0.0f},
      {{46, -2, 1}, -45.0f * 1.5f, 3.0f * 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    HeaderSpec fields;
    fields.pixdim[0] = 1.5f;
    std::copy(c.origin, c.origin + 3, fields.origin);
    for (bool big : {false, true}) {
      volfix::writeBytes(dir / "o.hdr", headerBytes(fields, big));
      Grid3D g;
      volfix::printed([&] { g.hdr2grid((dir / "o.hdr").c_str()); });
      EXPECT_EQ(g.xMin, c.xMin) << c.origin[0] << (big ? " big" : " little");
      EXPECT_EQ(g.yMin, c.yMin) << c.origin[1];
      EXPECT_EQ(g.zMin, c.zMin) << c.origin[2];
      EXPECT_EQ(g.xMax, c.xMin + 2.0f * 1.5f);
      EXPECT_EQ(g.zMax, c.zMin + 4.0f * 2.0f);
    }
  }
}

TEST(AnalyzeHeader, PadsMoveTheRecordedStartToTheFirstVoxelWritten) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(6, 5, 7, 0.5f, 0.5f, 0.5f);
  // One layer is left out on each side, so 6 x 5 x 7 voxels are written as 4 x 3 x 5, and the
  // first voxel written has index 1 on every axis. The recorded start moves up one step: -10
  // voxels becomes -9 along x, and 0 becomes 1 along y and z.
  g.xPad = g.yPad = g.zPad = 1;
  g.xMin = -10.0f * 0.5f;
  g.yMin = g.zMin = 0.0f;
  floatArray3D v = volfix::volumeOf(6, 5, 7, [](long i, long, long) { return i; });
  volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "p.img", dir / "p.hdr", 1, &g); });
  Grid3D back;
  volfix::printed([&] { back.hdr2grid((dir / "p.hdr").c_str()); });
  EXPECT_EQ(back.m, 4);
  EXPECT_EQ(back.xMin, -9.0f * 0.5f);
  EXPECT_EQ(back.yMin, 0.5f);
  EXPECT_EQ(back.zMin, 0.5f);
}

TEST(AnalyzeHeader, StartsTheHeaderCannotRecordAreRefusedNamingTheFile) {
  volfix::TempFolder dir;
  // The field holds whole voxels in 16 bits. Half a voxel has no entry; 40000 voxels would need 1
  // - 40000 = -39999, below the lowest value of -32768; and one voxel up on all axes would be
  // stored as 0 0 0, which reads as the origin.
  struct Case {
    float xMin, yMin, zMin;
    const char* says;
  } cases[] = {
      {0.5f, 0.0f, 0.0f, "is not a whole number of voxels from the origin"},
      {0.0f, 40000.0f, 0.0f, "is not a whole number of voxels from the origin"},
      {1.0f, 1.0f, 1.0f, "cannot be recorded in its header"},
  };
  for (const Case& c : cases) {
    Grid3D g = volfix::grid(2, 2, 2);
    g.xMin = c.xMin;
    g.yMin = c.yMin;
    g.zMin = c.zMin;
    floatArray3D v = volfix::volumeOf(2, 2, 2, [](long, long, long) { return 1.0; });
    const std::string hdr = dir / "r.hdr";
    EXPECT_EXIT_SAYING(FileIO_3D::write_bin_double(v, dir / "r.img", hdr, &g), 1,
                       "cannot write " + hdr);
    EXPECT_EXIT_SAYING(FileIO_3D::write_bin_double(v, dir / "r.img", hdr, &g), 1, c.says);
  }
}

// A start that is a whole number of voxels already, as a header's reader
// forms it (k step in single precision), stays where it is with its count:
// the floor of its quotient used to fall one voxel short at times (-6 x 7.65
// / 7.65 = -6.0000001), moving the grid a voxel down and adding one.
TEST(AnalyzeHeader, AStartOnWholeVoxelsStaysWhereItIs) {
  int moved = 0, tried = 0;
  for (float step : {7.65f, 15.300398f, 7.650199f, 0.85f, 1.1f, 2.9f, 0.3f, 0.1f, 1e-3f})
    for (long k = -60; k <= 60; ++k) {
      if (k == 1) continue;  // one voxel up on every axis has a rule of its own
      Grid3D g = volfix::grid(5, 6, 7, step, step, step);
      g.xMin = static_cast<float>(k) * step;
      g.yMin = static_cast<float>(-k) * step;
      // The division drops the fraction towards zero, so z gets a count of its own: for k = -7, x
      // starts at -7 voxels, y at 7 and z at -3.
      g.zMin = static_cast<float>(k / 2) * step;
      g.xMax = g.xMin + 4.0f * step;
      g.yMax = g.yMin + 5.0f * step;
      g.zMax = g.zMin + 6.0f * step;
      // startOnWholeVoxels changes the grid in place, so the comparison needs a copy taken first.
      const Grid3D before = g;
      g.startOnWholeVoxels();
      ++tried;
      if (g.xMin != before.xMin || g.yMin != before.yMin || g.zMin != before.zMin ||
          g.m != before.m || g.n != before.n || g.p != before.p || g.xMax != before.xMax ||
          g.yMax != before.yMax || g.zMax != before.zMax) {
        ++moved;
        // ADD_FAILURE lets the loops go on, so one run lists every step and k that moves.
        ADD_FAILURE() << "step " << step << " k " << k;
      }
    }
  EXPECT_EQ(moved, 0) << "of " << tried;
}

TEST(AnalyzeHeader, GridsMovedOntoWholeVoxelsStillCoverTheirBoxAndWriteTheirPlace) {
  // In the first case -63.07 / 0.87 is about -72.49, so the start goes down to -73 voxels, -63.51.
  // The old last voxel at 64.82 is 74.5 steps up and needs voxel 75, so 148 voxels become 149.
  struct Case {
    float min[3];
    float step;
    long count[3];
  } cases[] = {
      {{-63.07f, -72.91f, -59.59f}, 0.87f, {148, 170, 140}},
      {{2.0f, -4.0f, 0.0f}, 0.5f, {5, 6, 7}},          // already on whole voxels
      {{1.5f, 1.25f, 1.75f}, 1.0f, {4, 4, 4}},         // one voxel up on every axis
      {{1e-3f, 0.02f, -1e-3f}, 0.001f, {10, 10, 10}},  // millimetres as metres
  };
  volfix::TempFolder dir;
  for (const Case& c : cases) {
    Grid3D g = volfix::grid(c.count[0], c.count[1], c.count[2], c.step, c.step, c.step);
    g.xMin = c.min[0];
    g.yMin = c.min[1];
    g.zMin = c.min[2];
    g.xMax = g.xMin + static_cast<float>(g.m - 1) * c.step;
    g.yMax = g.yMin + static_cast<float>(g.n - 1) * c.step;
    g.zMax = g.zMin + static_cast<float>(g.p - 1) * c.step;
    const Grid3D before = g;
    g.startOnWholeVoxels();
    const float mins[2][3] = {{before.xMin, before.yMin, before.zMin}, {g.xMin, g.yMin, g.zMin}};
    const float maxs[2][3] = {{before.xMax, before.yMax, before.zMax}, {g.xMax, g.yMax, g.zMax}};
    const long counts[2][3] = {{before.m, before.n, before.p}, {g.m, g.n, g.p}};
    for (int a = 0; a < 3; ++a) {
      SCOPED_TRACE(std::to_string(c.min[a]) + " axis " + std::to_string(a));
      EXPECT_LE(mins[1][a], mins[0][a]);
      // A start may move down by more than one voxel but by less than two. Rounding down 1.5, 1.25
      // and 1.75 gives 1 1 1, the start that a header cannot record, so at least one axis has to
      // go a step further.
      EXPECT_GT(mins[1][a], mins[0][a] - 2.0f * c.step);
      EXPECT_GE(maxs[1][a], maxs[0][a]);
      // The maximum must be recomputed from the new start and count in single precision, the same
      // way a header's reader does it, or the exact comparison after the round trip would fail.
      EXPECT_EQ(maxs[1][a], mins[1][a] + static_cast<float>(counts[1][a] - 1) * c.step);
      // No voxel more than the box needs.
      EXPECT_LT(mins[1][a] + static_cast<float>(counts[1][a] - 2) * c.step, maxs[0][a]);
    }
    // Its place survives a header.
    floatArray3D v = volfix::volumeOf(g.m, g.n, g.p, [](long, long, long) { return 1.0; });
    // Writing would end the run if the moved start were still one the header cannot hold, so this
    // also shows that the third case has left 1 1 1.
    Grid3D back;
    volfix::printed([&] {
      FileIO_3D::write_bin_uc(v, dir / "w.img", dir / "w.hdr", &g);
      back.hdr2grid((dir / "w.hdr").c_str());
    });
    expectSamePlace(back, g, std::to_string(c.min[0]));
  }
}

}  // namespace analyzeHeaderTest
