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

using namespace Tessary;
using volfix::putAt;
using volfix::valueAt;

namespace {

// A header made byte by byte, little- or big-endian.
struct HeaderSpec {
  short dim[4] = {4, 3, 4, 5};
  float pixdim[3] = {1.0f, 1.0f, 2.0f};
  short datatype = 4;
  short bitpix = 16;
  int glmax = 0;
  int glmin = 0;
  const char* typeName = "";
};

template <typename T>
void putOrdered(std::vector<unsigned char>& b, std::size_t at, T v, bool big) {
  putAt(b, at, v);
  if (big) std::reverse(b.begin() + at, b.begin() + at + sizeof(T));
}

std::vector<unsigned char> headerBytes(const HeaderSpec& s, bool big) {
  std::vector<unsigned char> b(348, 0);
  putOrdered<std::int32_t>(b, 0, 348, big);
  std::copy(s.typeName, s.typeName + std::strlen(s.typeName), b.begin() + 4);
  b[38] = 'r';
  for (int i = 0; i < 4; ++i) putOrdered<std::int16_t>(b, 40 + 2 * i, s.dim[i], big);
  putOrdered<std::int16_t>(b, 48, 1, big);
  putOrdered<std::int16_t>(b, 70, s.datatype, big);
  putOrdered<std::int16_t>(b, 72, s.bitpix, big);
  for (int i = 0; i < 3; ++i) putOrdered<float>(b, 80 + 4 * i, s.pixdim[i], big);
  putOrdered<std::int32_t>(b, 140, s.glmax, big);
  putOrdered<std::int32_t>(b, 144, s.glmin, big);
  return b;
}

}  // namespace

TEST(AnalyzeHeader, SignedShortHeaderHasTheGoldenBytes) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(3, 4, 5, 1.0f, 1.0f, 2.0f);
  floatArray3D v =
      volfix::volumeOf(3, 4, 5, [](long i, long j, long k) { return i - j + 0.5 * k; });
  volfix::printed([&] { FileIO_3D::write_bin_ssi(v, dir / "a.img", dir / "a.hdr", 256, &g); });
  const std::vector<unsigned char> got = volfix::fileBytes(dir / "a.hdr");
  ASSERT_EQ(got.size(), 348u);

  // Values scaled by 256 / 1: range -768 .. 1024.
  std::vector<unsigned char> want(348, 0);
  const unsigned char lead[] = {0x5c, 0x01, 0x00, 0x00};
  std::copy(lead, lead + 4, want.begin());
  want[38] = 'r';
  const unsigned char dims[] = {4, 0, 3, 0, 4, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::copy(dims, dims + 16, want.begin() + 40);
  want[70] = 4;
  want[72] = 16;
  putAt(want, 80, 1.0f);
  putAt(want, 84, 1.0f);
  putAt(want, 88, 2.0f);
  putAt<std::int32_t>(want, 140, 1024);
  putAt<std::int32_t>(want, 144, -768);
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
    EXPECT_EQ(valueAt<std::int16_t>(b, 42), 2);
    EXPECT_EQ(valueAt<std::int16_t>(b, 46), 4);
    EXPECT_EQ(valueAt<float>(b, 84), 0.75f);
    EXPECT_EQ(valueAt<float>(b, 108), 0.0f);  // vox_offset
  }
}

TEST(AnalyzeHeader, DecodeAndEncodeKeepEveryByte) {
  std::vector<unsigned char> bytes(348);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  unsigned char back[348];
  encodeHeader(decodeHeader(bytes.data()), back);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back));
}

TEST(AnalyzeHeader, SwappedHeaderIsRepairedFieldByField) {
  HeaderSpec fields;
  fields.glmin = -5;
  fields.glmax = 70000;
  const auto little = headerBytes(fields, false);
  auto big = headerBytes(fields, true);
  // Fields that stay as stored in either order.
  putAt<std::int16_t>(big, 68, 0x0102);
  putAt<float>(big, 120, 3.5f);
  putAt<std::int32_t>(big, 316, 77);

  dsr fromBig = decodeHeader(big.data());
  ASSERT_TRUE(headerIsSwapped(fromBig));
  swap_hdr(&fromBig);
  EXPECT_FALSE(headerIsSwapped(fromBig));
  const dsr fromLittle = decodeHeader(little.data());
  EXPECT_FALSE(headerIsSwapped(fromLittle));
  EXPECT_EQ(fromBig.hk.sizeof_hdr, 348);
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
  swap_long(b);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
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
  zeroDim.dim[2] = 0;
  HeaderSpec zeroStep;
  zeroStep.pixdim[1] = 0.0f;
  HeaderSpec nanStep;
  nanStep.pixdim[2] = std::nanf("");
  volfix::writeBytes(dir / "dim.hdr", headerBytes(zeroDim, false));
  volfix::writeBytes(dir / "step.hdr", headerBytes(zeroStep, false));
  volfix::writeBytes(dir / "nan.hdr", headerBytes(nanStep, true));
  auto shortHeader = headerBytes(HeaderSpec(), false);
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
    EXPECT_EXIT_SAYING(g.hdr2grid(path.c_str()), 1, path + std::string(""));
    EXPECT_EXIT_SAYING(g.hdr2grid(path.c_str()), 1, c.says);
  }
  Grid3D g;
  EXPECT_EXIT(g.hdr2grid((dir / "none.hdr").c_str()), ::testing::ExitedWithCode(1), "header file:");
}

TEST(AnalyzeHeader, ImageAndHeaderNamesReplaceTheLastThreeCharacters) {
  EXPECT_EQ(image("a.hdr"), "a.img");
  EXPECT_EQ(header("out.xyz"), "out.hdr");
  EXPECT_EQ(header("abc"), "hdr");
  EXPECT_THROW(header("ab"), std::out_of_range);
  EXPECT_THROW(image(""), std::out_of_range);
}

TEST(AnalyzeHeader, InGridIsHalfOpen) {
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
