/*
 * Builds BMP files byte by byte, passes them through BitMap's reader and checks the pixels, and
 * inspects the bytes its writer produces. The byte helpers lay out headers, infoBmp and
 * versionedBmp assemble whole files, and readFrom sends them through a temporary file because
 * BitMap reads from a path. Covered are palettes, several bit depths, both run-length codings,
 * damaged or oversized files, sampling, pixel access and grey conversion. A refused file has to
 * leave width and height at -1 and no pixel buffer, even when the object held an image before.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/BitMap.h"
#include "support/TempFiles.h"

namespace bitMapTest {

namespace {

using support::tempPath;
using Tessary::BitMap;
using Bytes = std::vector<unsigned char>;

void writeBytes(const std::string& path, const Bytes& bytes) {
  // Binary mode keeps the platform from translating newline bytes, which would shift the offsets
  // the tests rely on.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators deliver raw bytes, whitespace included. A file that cannot be opened
  // yields an empty vector, which the size assertions then report.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores the low 16 bits of v, low byte first as BMP requires: 300 becomes 44, 1. The bytes must
// already exist, since nothing here grows b.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 255;
  b[at + 1] = (v >> 8) & 255;
}
// Low byte first, four bytes. Negative sizes are passed as their unsigned two's complement form,
// so -2 is stored as FE FF FF FF.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 255;
}
// The top byte is widened to unsigned before its shift; as a promoted int, a value of 128 or more
// would be shifted into the sign bit.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A BMP file with a 40-byte info header, `palette` entries (BGRA) and the
// given pixel bytes exactly as they are to appear in the file.
Bytes infoBmp(int width, int height, int bpp, int compression,
              const std::vector<std::array<unsigned char, 4>>& palette, const Bytes& pixels,
              std::uint32_t colourCount = 0) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header. Fields not set below stay
  // zero.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Palette entries take 4 bytes each, so two entries put the pixels at 62.
  const std::size_t offset = 54 + 4 * palette.size();
  put32(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  put32(b, 10, static_cast<std::uint32_t>(offset));
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, bpp);
  put32(b, 30, compression);
  // A non-zero colourCount lets the header declare a number of entries that differs from those
  // really written, which the malformed cases need. Zero declares the true count.
  put32(b, 46, colourCount ? colourCount : static_cast<std::uint32_t>(palette.size()));
  for (auto& e : palette) b.insert(b.end(), e.begin(), e.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Entry i is the grey i * scale, cut to a byte. With 16 entries and scale 10 the index can be read
// back from the pixel: 70 means index 7.
std::vector<std::array<unsigned char, 4>> greyPalette(int n, int scale = 1) {
  std::vector<std::array<unsigned char, 4>> p;
  for (int i = 0; i < n; ++i) {
    unsigned char v = static_cast<unsigned char>(i * scale);
    p.push_back({v, v, v, 0});
  }
  return p;
}

// Reads `bytes` through a file into `image`.
void readFrom(BitMap& image, const Bytes& bytes, const std::string& name) {
  const std::string path = tempPath(name);
  writeBytes(path, bytes);
  image.read(path.c_str());
}

// Lists the pixels top row first, although the file holds the bottom row first. It looks at
// channel 0 alone, so it suits images already known to be grey.
std::vector<int> greyRows(const BitMap& image) {
  std::vector<int> v;
  for (int y = 0; y < image.m_height; ++y)
    for (int x = 0; x < image.m_width; ++x) v.push_back(image.get_pixel(x, y, 0));
  return v;
}

// Rows are padded to a multiple of 4 bytes. A grey file starts its pixels at 1078 = 54 + 256 * 4,
// after a full palette, and a colour file at 54. For width 3, a grey row of 3 bytes takes 4 and a
// colour row of 9 takes 12. The flag given to write decides the format, not the image's own flag.
TEST(BitMapWrite, FileSizesAndHeaderFields) {
  struct Case {
    int width, height;
    bool imageColor, writeColor;
    std::size_t size;
  };
  const Case cases[] = {
      {3, 2, false, false, 1078 + 2 * 4}, {3, 2, true, true, 54 + 2 * 12},
      {5, 2, true, true, 54 + 2 * 16},    {4, 3, true, false, 1078 + 3 * 4},
      {1, 1, false, true, 54 + 4},
  };
  for (const Case& c : cases) {
    BitMap image(c.width, c.height, c.imageColor);
    image.initialize(c.imageColor);
    const std::string path = tempPath("size.bmp");
    image.write(path.c_str(), c.writeColor);
    const Bytes b = readBytes(path);
    // Shows the size as one number in a failure message: 3 by 2 appears as 32.
    SCOPED_TRACE(c.width * 10 + c.height);
    // A fatal check, because the reads below index up to byte 1077 and would run past a shorter
    // file.
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(get32(b, 2), c.size);
    EXPECT_EQ(get32(b, 6), 0u);
    EXPECT_EQ(get32(b, 10), c.writeColor ? 54u : 1078u);
    EXPECT_EQ(get32(b, 14), 40u);
    EXPECT_EQ(get32(b, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(get32(b, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), c.writeColor ? 24 : 8);
    // Covers the info header from the compression field to its end, which the writer leaves zero,
    // the colour count included, even when a 256-entry palette follows.
    for (std::size_t i = 30; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
    if (!c.writeColor)
      for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(b[54 + 4 * i], i);
        EXPECT_EQ(b[54 + 4 * i + 2], i);
        EXPECT_EQ(b[54 + 4 * i + 3], 0);
      }
  }
}

TEST(BitMapWrite, ColourRoundTripIsExactAndPaddingStaysOut) {
  std::mt19937 rng(7);
  // These widths give rows of 3, 6, 9, 12, 15 and 21 bytes, and so paddings of 1, 2, 3, 0, 1 and
  // 3: each possible padding occurs.
  for (int width : {1, 2, 3, 4, 5, 7}) {
    const int height = 3;
    BitMap image(width, height, true);
    image.initialize(true);
    for (int i = 0; i < width * height * 3; ++i) image.m_pixel[i] = rng() & 255;
    const std::string path = tempPath("rgb.bmp");
    image.write(path.c_str(), true);

    // Rows are stored bottom first: the last pixel of the file's first row is
    // the last pixel of image row height - 1, followed by zero padding.
    const Bytes b = readBytes(path);
    // Rounds up to a multiple of 4: width 5 has 15 bytes, and 18 / 4 * 4 gives 16.
    const std::size_t padded = (width * 3 + 3) / 4 * 4;
    EXPECT_EQ(b[54 + width * 3 - 1], image.get_pixel(width - 1, height - 1, 2));
    for (std::size_t p = width * 3; p < padded; ++p) EXPECT_EQ(b[54 + p], 0);

    BitMap back;
    back.read(path.c_str());
    ASSERT_EQ(back.m_width, width);
    ASSERT_EQ(back.m_height, height);
    EXPECT_TRUE(back.m_iscolor);
    EXPECT_EQ(back.m_offset, 54);
    // Compares the whole buffer, so a padding byte that slipped into the pixels would shift the
    // following rows and show up.
    EXPECT_EQ(Bytes(back.m_pixel, back.m_pixel + width * height * 3),
              Bytes(image.m_pixel, image.m_pixel + width * height * 3));
  }
}

TEST(BitMapWrite, GreyRoundTripAndColourWrittenAsGrey) {
  BitMap grey(5, 2, false);
  grey.initialize(false);
  // The values run from 0 to 225, so they fit in a byte without wrapping.
  for (int i = 0; i < 10; ++i) grey.m_pixel[i] = static_cast<unsigned char>(i * 25);
  const std::string path = tempPath("grey.bmp");
  grey.write(path.c_str(), false);
  BitMap back;
  back.read(path.c_str());
  ASSERT_EQ(back.m_width, 5);
  ASSERT_EQ(back.m_height, 2);
  EXPECT_FALSE(back.m_iscolor);
  EXPECT_EQ(Bytes(back.m_pixel, back.m_pixel + 10), Bytes(grey.m_pixel, grey.m_pixel + 10));

  // Grey written as colour repeats the value in the three channels.
  grey.write(path.c_str(), true);
  back.read(path.c_str());
  ASSERT_TRUE(back.m_iscolor);
  // Pixel (4, 1) is buffer index 1 * 5 + 4 = 9, which holds 9 * 25 = 225.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(back.get_pixel(4, 1, c), 225);

  BitMap colour(1, 1, true);
  colour.initialize(true);
  colour.m_pixel[0] = 10;
  colour.m_pixel[1] = 20;
  colour.m_pixel[2] = 32;  // sum 62: floor(62 / 3) = 20
  colour.write(path.c_str(), false);
  back.read(path.c_str());
  ASSERT_FALSE(back.m_iscolor);
  // 20 is the plain average of the channels. The weighted conversion checked in GreyWeights would
  // give 22 for this pixel, so the two must not be exchanged.
  EXPECT_EQ(back.get_pixel(0, 0, 0), 20);
}

TEST(BitMapRead, PaletteDecidesGreyOrColour) {
  // 2 x 2, 8 bits: rows of 2 bytes padded to 4, bottom row first.
  const Bytes pixels = {1, 2, 0, 0, 3, 0, 0, 0};
  auto palette = greyPalette(4, 60);
  BitMap image;
  // The bottom row has indices 1, 2 and the top row 3, 0. With a step of 60 this reads 180, 0
  // above 60, 120. The image counts as grey because the palette's entries have three equal
  // channels.
  readFrom(image, infoBmp(2, 2, 8, 0, palette, pixels), "pal8.bmp");
  ASSERT_EQ(image.m_width, 2);
  EXPECT_FALSE(image.m_iscolor);
  EXPECT_EQ(greyRows(image), (std::vector<int>{180, 0, 60, 120}));

  // One red entry, stored blue first, is enough to turn the image into colour. The same BitMap is
  // read again, so its flag and its buffer size both have to change.
  palette[2] = {0, 0, 255, 0};
  readFrom(image, infoBmp(2, 2, 8, 0, palette, pixels), "pal8c.bmp");
  ASSERT_TRUE(image.m_iscolor);
  EXPECT_EQ(image.get_pixel(1, 1, 2), 255);  // index 2 at bottom right
  EXPECT_EQ(image.get_pixel(1, 1, 0), 0);
  EXPECT_EQ(image.get_pixel(0, 0, 1), 180);  // index 3 at top left
}

TEST(BitMapRead, OtherDepths) {
  // 1 bit: colours from the palette; 3 x 2, rows of 1 byte padded to 4.
  BitMap image;
  // Bits are taken from the high end: 0xA0 starts 1, 0, 1 and gives the bottom row 40, 9, 40,
  // while 0x40 starts 0, 1, 0 and gives the top row 9, 40, 9.
  readFrom(image,
           infoBmp(3, 2, 1, 0, {{9, 9, 9, 0}, {40, 40, 40, 0}}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}),
           "one.bmp");
  ASSERT_EQ(image.m_width, 3);
  EXPECT_FALSE(image.m_iscolor);
  EXPECT_EQ(greyRows(image), (std::vector<int>{9, 40, 9, 40, 9, 40}));

  // 4 bits: high nibble first.
  readFrom(image, infoBmp(3, 1, 4, 0, greyPalette(16, 10), {0x12, 0x30, 0, 0}), "four.bmp");
  EXPECT_EQ(greyRows(image), (std::vector<int>{10, 20, 30}));

  // 32 bits: the fourth byte is dropped.
  readFrom(image, infoBmp(2, 1, 32, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8}), "rgba.bmp");
  ASSERT_TRUE(image.m_iscolor);
  EXPECT_EQ(Bytes(image.m_pixel, image.m_pixel + 6), (Bytes{1, 2, 3, 5, 6, 7}));
}

// The core header has 16-bit sizes at 18 and 20 and palette entries without a fourth byte. The
// palette here holds shades of red, yet the image must come out grey, unlike a coloured palette
// after an info header.
TEST(BitMapRead, CoreHeaderDecodesPaletteToGrey) {
  // 2 x 1, 8 bits, a 12-byte core header with 256 three-byte entries.
  Bytes b(26, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 14, 12);
  put16(b, 18, 2);
  put16(b, 20, 1);
  put16(b, 22, 1);
  put16(b, 24, 8);
  // The pixels follow 14 + 12 header bytes and 768 palette bytes.
  put32(b, 10, 26 + 3 * 256);
  for (int i = 0; i < 256; ++i) {
    b.push_back(0);                              // blue
    b.push_back(0);                              // green
    b.push_back(static_cast<unsigned char>(i));  // red
  }
  b.insert(b.end(), {255, 100, 0, 0});
  BitMap image;
  readFrom(image, b, "core.bmp");
  ASSERT_EQ(image.m_width, 2);
  ASSERT_EQ(image.m_height, 1);
  EXPECT_FALSE(image.m_iscolor);
  // With blue and green zero, just the red weight is left, in 14-bit fixed point. Adding 8192,
  // half of 1 << 14, rounds to nearest: 255 gives 76 and 100 gives 30.
  EXPECT_EQ(image.get_pixel(0, 0, 0), (4899 * 255 + 8192) >> 14);
  EXPECT_EQ(image.get_pixel(1, 0, 0), (4899 * 100 + 8192) >> 14);
}

TEST(BitMapRead, Rle8Decoding) {
  // Index 0 is grey 200, so filled pixels differ from untouched zeroed ones.
  auto palette = greyPalette(256);
  palette[0] = {200, 200, 200, 0};
  struct Case {
    const char* name;
    int width, height;
    Bytes stream;
    std::vector<int> rows;  // top row first
  };
  // The greys tell how decoding ended. An end of line, a delta or the end-of-bitmap code fills
  // what it skips with index 0, seen as 200, whereas a code that does not fit or a stream that
  // stops leaves zeros. In the first case the run 2, 5 writes two pixels, 0, 0 fills the third
  // with 200 and 0, 1 fills the upper row. In the delta case one pixel is written, then 1, 1 moves
  // from column 1 to column 2 one row up, where the 5 lands.
  const Case cases[] = {
      {"run, end of line, end of bitmap", 3, 2, {2, 5, 0, 0, 0, 1}, {200, 200, 200, 5, 5, 200}},
      {"run longer than the row ends decoding", 3, 2, {4, 7, 2, 9}, {0, 0, 0, 0, 0, 0}},
      {"end of line after a full row does not skip", 3, 2, {3, 4, 0, 0, 3, 6}, {6, 6, 6, 4, 4, 4}},
      {"end of line after a partial row", 3, 2, {1, 4, 0, 0, 3, 6}, {6, 6, 6, 4, 200, 200}},
      {"absolute run with padding",
       3,
       2,
       {0, 3, 7, 8, 9, 0, 0, 0, 1, 3, 0, 1},
       {3, 200, 200, 7, 8, 9}},
      {"delta skips with index 0",
       3,
       3,
       {1, 4, 0, 2, 1, 1, 1, 5, 0, 1},
       {200, 200, 200, 200, 200, 5, 4, 200, 200}},
      {"delta past the image ends decoding", 2, 2, {1, 4, 0, 2, 0, 5, 1, 9}, {0, 0, 4, 0}},
      {"stream cut short", 3, 2, {3, 4, 2}, {0, 0, 0, 4, 4, 4}},
      {"absolute run cut short", 3, 1, {0, 3, 7}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitMap image;
    // Compression 1 with 8 bits selects the byte-wise run-length coding.
    Bytes b = infoBmp(c.width, c.height, 8, 1, palette, c.stream);
    readFrom(image, b, "rle8.bmp");
    ASSERT_EQ(image.m_width, c.width);
    EXPECT_EQ(image.m_compression, 1);
    EXPECT_EQ(greyRows(image), c.rows);
  }
}

TEST(BitMapRead, Rle4Decoding) {
  auto palette = greyPalette(16, 10);
  palette[0] = {200, 200, 200, 0};
  struct Case {
    const char* name;
    int width, height;
    Bytes stream;
    std::vector<int> rows;  // top row first
  };
  // A run repeats the two nibbles of its byte in turn: 3, 0x12 gives indices 1, 2, 1, hence 10,
  // 20, 10. Absolute runs are padded to an even number of bytes, so 5 nibbles need 3 bytes and
  // take 4. A row filled without an end-of-line code has no room left, so the next run stops the
  // decoding and the upper row stays zero.
  const Case cases[] = {
      {"runs alternate the nibbles", 3, 1, {3, 0x12, 0, 1}, {10, 20, 10}},
      {"end of line at the row end moves up one row",
       2,
       3,
       {2, 0x33, 0, 0, 2, 0x44, 0, 1},
       {200, 200, 40, 40, 30, 30}},
      {"a run never wraps to the next row", 2, 2, {2, 0x11, 1, 0x22, 0, 1}, {0, 0, 10, 10}},
      {"absolute run of 3 nibbles takes 2 bytes",
       3,
       2,
       {0, 3, 0x56, 0x70, 0, 0, 1, 0x10, 0, 1},
       {10, 200, 200, 50, 60, 70}},
      {"absolute run of 5 nibbles takes 4 bytes",
       5,
       2,
       {0, 5, 0x12, 0x34, 0x50, 0x00, 0, 0, 1, 0x20, 0, 1},
       {20, 200, 200, 200, 200, 10, 20, 30, 40, 50}},
      {"absolute run past the row ends decoding", 2, 1, {0, 3, 0x12, 0x30}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitMap image;
    // Compression 2 with 4 bits selects the nibble-wise run-length coding.
    readFrom(image, infoBmp(c.width, c.height, 4, 2, palette, c.stream), "rle4.bmp");
    ASSERT_EQ(image.m_width, c.width);
    EXPECT_EQ(greyRows(image), c.rows);
  }
}

TEST(BitMapRead, MalformedFilesLeaveNoImage) {
  // A valid 2 x 2 image with 24 bits: 6 bytes a row padded to 8, so 16 pixel bytes. The variants
  // below damage copies of it.
  const Bytes good = infoBmp(2, 2, 24, 0, {}, Bytes(16, 7));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Edits a fresh copy, so each variant carries just its own damage and a failure points to one
  // header rule.
  auto variant = [&](const char* name, auto edit) {
    Bytes b = good;
    edit(b);
    cases.push_back({name, b});
  };
  variant("magic BX", [](Bytes& b) { b[1] = 'X'; });
  variant("magic XM", [](Bytes& b) { b[0] = 'X'; });
  variant("reserved field", [](Bytes& b) { b[8] = 1; });
  variant("width 0", [](Bytes& b) { put32(b, 18, 0); });
  variant("height 0", [](Bytes& b) { put32(b, 22, 0); });
  variant("negative height", [](Bytes& b) { put32(b, 22, static_cast<std::uint32_t>(-2)); });
  variant("16 bits", [](Bytes& b) { put16(b, 28, 16); });
  variant("24 bits with RLE8", [](Bytes& b) { put32(b, 30, 1); });
  variant("32 bits with bit fields", [](Bytes& b) {
    put16(b, 28, 32);
    put32(b, 30, 3);
  });
  variant("negative offset", [](Bytes& b) { put32(b, 10, 0xFFFFFFF0u); });
  variant("header size 20", [](Bytes& b) { put32(b, 14, 20); });
  // Three bytes are more than the 2 bytes of padding, so a real pixel byte is missing from the
  // last row.
  variant("pixel rows cut short", [](Bytes& b) { b.resize(b.size() - 3); });
  variant("huge uncompressed", [](Bytes& b) {
    put32(b, 18, 0x7FFFFFFF);
    put32(b, 22, 0x7FFFFFFF);
  });
  // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic. A size computed that way would
  // look small enough for the file.
  variant("wide enough to overflow 32 bits", [](Bytes& b) {
    put32(b, 18, 0x10000);
    put32(b, 22, 0x10000);
  });
  // The cuts leave an empty file, half the magic, a header-size field lacking its last byte, a
  // header ending before the compression field, and one that is a byte short.
  for (std::size_t n : {0, 1, 17, 30, 53}) {
    Bytes b(good.begin(), good.begin() + n);
    cases.push_back({"header cut short", b});
  }
  // Palettes: more entries than 256 or than 2^bpp, or beyond the file.
  cases.push_back({"palette of 300", infoBmp(2, 2, 8, 0, greyPalette(4), Bytes(8, 0), 300)});
  cases.push_back(
      {"palette of 17 at 4 bits", infoBmp(2, 2, 4, 0, greyPalette(16), Bytes(8, 0), 17)});
  {
    // Declares 256 entries while the file ends at byte 54, directly after the headers.
    Bytes b = infoBmp(2, 2, 8, 0, {}, {}, 256);
    cases.push_back({"palette past the end", b});
  }
  cases.push_back({"huge RLE8", infoBmp(0x7FFFFFFF, 0x7FFFFFFF, 8, 1, greyPalette(256), {0, 1})});
  {
    Bytes b(26, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 14, 12);
    put16(b, 18, 4);
    put16(b, 20, 4);
    put16(b, 24, 8);  // 256 three-byte entries expected, none present
    cases.push_back({"core palette missing", b});
    // The same buffer is edited further after being copied into the list, so this case no longer
    // needs a palette and fails on its missing rows. The next one keeps the 24 bits and also sets
    // the width to 0.
    put16(b, 24, 24);
    cases.push_back({"core rows missing", b});
    put16(b, 18, 0);
    cases.push_back({"core width 0", b});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A previous image must not survive a failed read.
    BitMap image;
    // Gives the object a 4 x 4 colour image first, so stale sizes or pixels would be noticed after
    // the failed read.
    image.initialize(4, 4, true);
    readFrom(image, c.bytes, "bad.bmp");
    EXPECT_EQ(image.m_width, -1);
    EXPECT_EQ(image.m_height, -1);
    EXPECT_EQ(image.m_pixel, nullptr);
    // Pixel access and sampling on an object without a buffer return 0, so callers may use them
    // after a failed read.
    EXPECT_EQ(image.get_pixel(0, 0, 0), 0);
    EXPECT_EQ(image.interpolate(0.5, 0.5).x, 0.0);
  }

  BitMap missing;
  missing.read(tempPath("does_not_exist.bmp").c_str());
  EXPECT_EQ(missing.m_width, -1);
  EXPECT_EQ(missing.m_height, -1);
  // With no file to open, the offset must be -1 as well.
  EXPECT_EQ(missing.m_offset, -1);
  EXPECT_EQ(missing.m_pixel, nullptr);
}

TEST(BitMapRead, DamagedFilesGiveAnImageOrNone) {
  // Seeded damage to valid files of every kind; run under the sanitizers
  // this shows that no header value or stream code reaches past a buffer.
  const std::vector<Bytes> bases = {
      infoBmp(3, 2, 8, 1, greyPalette(256), {2, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 0, 0, 1}),
      infoBmp(5, 2, 4, 2, greyPalette(16), {3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 2, 1, 0, 0, 1}),
      infoBmp(3, 2, 4, 0, greyPalette(16), Bytes(8, 0x35)),
      infoBmp(2, 2, 1, 0, greyPalette(2), Bytes(8, 0xC0)),
      infoBmp(2, 2, 32, 0, {}, Bytes(16, 9)),
  };
  // A fixed seed makes the sequence repeatable, so a failing round can be run again.
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    // Takes the base files in turn, so 3000 rounds give 600 to each of the five.
    Bytes b = bases[round % bases.size()];
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % b.size();
      // Bytes 18 to 25 hold width and height. Their low bytes become 0 to 8 and the others 0,
      // except that the top byte of the height is set to 255 in one edit out of four, making it
      // negative.
      if (at >= 18 && at < 26) {
        // Sizes stay small here (huge ones are covered above) so that every
        // round decodes quickly; a negative height is still possible.
        b[at] = (at == 18 || at == 22) ? rng() % 9 : ((at == 25 && rng() % 4 == 0) ? 255 : 0);
        continue;
      }
      switch (rng() % 3) {
        case 0: b[at] = rng() & 255; break;
        case 1: b[at] = (rng() & 1) ? 255 : 0; break;
        // Cuts the file after byte at. At least one byte remains, so the modulo by b.size() in a
        // later edit cannot divide by zero.
        default: b.resize(at + 1); break;
      }
    }
    BitMap image;
    readFrom(image, b, "damaged.bmp");
    // Two outcomes are allowed: no buffer with both sizes at -1, or a buffer with positive sizes.
    // A mixture would mislead code that checks just one of them.
    if (image.m_pixel == nullptr) {
      EXPECT_EQ(image.m_width, -1);
      EXPECT_EQ(image.m_height, -1);
    } else {
      ASSERT_GT(image.m_width, 0);
      ASSERT_GT(image.m_height, 0);
      // Touch the last byte of the buffer the reader claims to hold.
      const int last = image.get_pixel(image.m_width - 1, image.m_height - 1, 2);
      EXPECT_GE(last, 0);
    }
  }
}

// A header of `headerSize` bytes (40, 108 or 124), `palette`, `gap` bytes, then
// the pixels; the offset field points at them.
Bytes versionedBmp(std::uint32_t headerSize, int width, int height, int bpp, int compression,
                   const std::vector<std::array<unsigned char, 4>>& palette, std::size_t gap,
                   const Bytes& pixels) {
  // Starts from the 40-byte form without palette or pixels, so the size, count and offset fields
  // have to be set again as the file grows.
  Bytes b = infoBmp(width, height, bpp, compression, {}, {});
  put32(b, 14, headerSize);
  b.resize(14 + headerSize, 0);
  put32(b, 46, static_cast<std::uint32_t>(palette.size()));
  // The red, green and blue masks lie directly after the first 40 header bytes. Compression 3
  // therefore needs headerSize 108 or 124: with 40 the buffer ends at byte 54 and these writes
  // would go past it.
  if (compression == 3) {
    put32(b, 54, 0x00FF0000u);
    put32(b, 58, 0x0000FF00u);
    put32(b, 62, 0x000000FFu);
  }
  for (auto& e : palette) b.insert(b.end(), e.begin(), e.end());
  b.insert(b.end(), gap, 0xEE);
  // Must come after the palette and the gap and before the pixels, because the current size is
  // then exactly where the pixels start. The file size is filled in last for the same reason.
  put32(b, 10, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), pixels.begin(), pixels.end());
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

TEST(BitMapRead, DecodingFollowsTheHeaderSizeAndPixelOffset) {
  // The fixed offsets (palette at 54, pixels right after it) gave wrong
  // colours for V4/V5 headers and for files with a gap before the pixels.
  const std::vector<std::array<unsigned char, 4>> twoColours = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each file stores index 1, then index 0, so entry 1 (40, 50, 60) must come before entry 0. In
  // the 1-bit case 0x80 has the bits 1, 0. A palette looked up at 54 would hit header bytes in the
  // V4 and V5 files.
  const std::vector<Case> cases = {
      {"V4 header", versionedBmp(108, 2, 1, 8, 0, twoColours, 0, {1, 0, 0, 0})},
      {"V5 header", versionedBmp(124, 2, 1, 8, 0, twoColours, 0, {1, 0, 0, 0})},
      {"gap before the pixels", versionedBmp(40, 2, 1, 8, 0, twoColours, 6, {1, 0, 0, 0})},
      {"V5 header, 1 bit", versionedBmp(124, 2, 1, 1, 0, twoColours, 2, {0x80, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitMap image;
    readFrom(image, c.bytes, "versioned.bmp");
    ASSERT_EQ(image.m_width, 2);
    ASSERT_TRUE(image.m_iscolor);
    EXPECT_EQ(Bytes(image.m_pixel, image.m_pixel + 6), (Bytes{40, 50, 60, 10, 20, 30}));
  }

  // 32-bit V5 with the usual bit fields: blue, green, red, alpha bytes.
  BitMap image;
  readFrom(image, versionedBmp(124, 1, 1, 32, 3, {}, 0, {1, 2, 3, 4}), "fields.bmp");
  ASSERT_EQ(image.m_width, 1);
  EXPECT_EQ(Bytes(image.m_pixel, image.m_pixel + 3), (Bytes{1, 2, 3}));

  // An offset inside the headers, or past the end, is damage.
  for (std::uint32_t offset : {20u, 100u, 10000u}) {
    // This file has 54 + 8 + 4 = 66 bytes, so offset 20 points into the headers, and 100 and 10000
    // lie past the end.
    Bytes b = versionedBmp(40, 2, 1, 8, 0, twoColours, 0, {1, 0, 0, 0});
    put32(b, 10, offset);
    BitMap bad;
    readFrom(bad, b, "offset.bmp");
    EXPECT_EQ(bad.m_pixel, nullptr) << offset;
  }
}

TEST(BitMapRead, RunLengthImagesLargerThanTheirBytesCanHoldAreRefused) {
  // 120 bytes declaring 46340 x 46340 grey pixels made a 2.1 GB buffer.
  Bytes bomb = infoBmp(46340, 46340, 8, 1, greyPalette(16), {0, 0, 0, 0, 0, 1});
  bomb.resize(120, 0);
  // 5000 x 5000 is under the absolute cap but needs far more than 6 bytes.
  const Bytes wide = infoBmp(5000, 5000, 8, 1, greyPalette(16), {0, 0, 0, 0, 0, 1});
  for (const Bytes* b : std::vector<const Bytes*>{&bomb, &wide}) {
    BitMap image;
    // Captures the error output, since the refusal has to be reported there along with the file's
    // name.
    testing::internal::CaptureStderr();
    readFrom(image, *b, "bomb.bmp");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image.m_pixel, nullptr);
    EXPECT_EQ(image.m_width, -1);
    EXPECT_NE(err.find("bomb.bmp: the image declares"), std::string::npos) << err;
  }
  // A small run-length image whose codes fill most of it stays readable.
  BitMap blank;
  // The stream is nothing but the end-of-bitmap code, so the million pixels come from filling. An
  // image of this size must still be accepted in spite of its two bytes.
  readFrom(blank, infoBmp(1000, 1000, 8, 1, greyPalette(256), {0, 1}), "blank.bmp");
  EXPECT_EQ(blank.m_width, 1000);
  EXPECT_NE(blank.m_pixel, nullptr);
}

// Coordinates 0 to 1 span the pixel centres: u is scaled by width - 1 and v by height - 1. On this
// 3 x 3 image u = 0.25 becomes column 0.5, half way between 10 and 20, which gives 15. Coordinates
// outside 0 to 1 give 0 rather than the nearest edge.
TEST(BitMapSample, Interpolate) {
  BitMap image(3, 3, false);
  image.initialize(false);
  for (int i = 0; i < 9; ++i) image.m_pixel[i] = static_cast<unsigned char>(10 * (i + 1));
  struct Case {
    double u, v, expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 50},    // centre pixel
      {0.0, 0.0, 10},    // first pixel
      {1.0, 0.5, 60},    // right end of the middle row
      {1.0, 1.0, 90},    // last pixel
      {0.25, 0.0, 15},   // half way between columns 0 and 1
      {0.25, 0.25, 30},  // bilinear: (10 + 20 + 40 + 50) / 4
      {0.75, 0.5, 55},   // between 50 and 60
      {1.0001, 0.5, 0},  // outside
      {0.5, -0.01, 0},   // outside
  };
  for (const Case& c : cases) {
    const Tessary::Point p = image.interpolate(c.u, c.v);
    EXPECT_NEAR(p.x, c.expected, 1e-9) << c.u << " " << c.v;
    // A grey sample is repeated in all three components.
    EXPECT_EQ(p.x, p.y);
    EXPECT_EQ(p.x, p.z);
  }

  BitMap colour(2, 1, true);
  colour.initialize(true);
  const unsigned char px[] = {0, 100, 200, 100, 200, 0};
  std::copy(px, px + 6, colour.m_pixel);
  // Half way between two pixels, per channel: (0 + 100) / 2, (100 + 200) / 2 and (200 + 0) / 2.
  // The components keep the buffer's channel order. With height 1, v = 0 must work without a
  // second row.
  const Tessary::Point mid = colour.interpolate(0.5, 0.0);
  EXPECT_DOUBLE_EQ(mid.x, 50);
  EXPECT_DOUBLE_EQ(mid.y, 150);
  EXPECT_DOUBLE_EQ(mid.z, 100);

  BitMap empty;
  EXPECT_EQ(empty.interpolate(0.5, 0.5).x, 0.0);
}

TEST(BitMapPixels, AccessConversionsAndCopy) {
  BitMap colour(2, 2, true);
  colour.initialize(true);
  colour.set_pixel(1, 0, 2, 90);
  colour.set_pixel(-1, 0, 0, 5);
  // In a flat buffer x = 2 would fall on pixel (0, 1), inside the allocation, where no memory
  // checker would notice. The sum below finds such a stray write: it must be 90, from the one
  // valid call.
  colour.set_pixel(2, 0, 0, 5);
  colour.set_pixel(0, 2, 0, 5);
  EXPECT_EQ(colour.get_pixel(1, 0, 2), 90);
  EXPECT_EQ(colour.get_pixel(-1, 0, 0), 0);
  EXPECT_EQ(colour.get_pixel(0, 5, 0), 0);
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += colour.m_pixel[i];
  EXPECT_EQ(sum, 90);

  colour.set_pixel(1, 0, 0, 30);
  colour.COLOR_to_GRAY();
  // The average of 30, 0 and 90 is 40. The image keeps three channels and its colour flag and just
  // holds equal values.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(colour.get_pixel(1, 0, c), 40);
  EXPECT_TRUE(colour.m_iscolor);

  BitMap grey(2, 1, false);
  grey.initialize(false);
  grey.set_pixel(1, 0, 7, 77);  // the channel does not matter on grey
  EXPECT_EQ(grey.get_pixel(1, 0, 2), 77);

  BitMap copied;
  // The object is the source and the argument the target; an empty target takes over size, flag
  // and pixels.
  grey.copy(copied);
  EXPECT_EQ(copied.m_width, 2);
  EXPECT_FALSE(copied.m_iscolor);
  EXPECT_EQ(copied.get_pixel(1, 0, 0), 77);
  grey.copy(grey);  // copying onto itself keeps the image
  EXPECT_EQ(grey.get_pixel(1, 0, 0), 77);

  // Expands one channel to three equal ones, so the buffer grows and the flag changes to colour.
  grey.BW_to_GRAY();
  ASSERT_TRUE(grey.m_iscolor);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(grey.get_pixel(1, 0, c), 77);
  EXPECT_EQ(grey.get_pixel(0, 0, 0), 0);

  // A grey buffer on an image flagged colour is still sized for the flag.
  BitMap flagged(3, 3, true);
  // The last write goes to index 26 of 27 bytes. A buffer sized for one channel would have 9.
  flagged.initialize(false);
  flagged.set_pixel(2, 2, 2, 1);
  EXPECT_EQ(flagged.get_pixel(2, 2, 2), 1);
}

TEST(BitMapPixels, GreyWeights) {
  // Five pixels stored blue first: white, red, blue, green, black. Pure channels show their
  // weights, about 0.299, 0.114 and 0.587 of 255, and white must stay exactly 255.
  const unsigned char bgr[] = {255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0};
  unsigned char out[5];
  BitMap::CvtBGRToGray(bgr, out, 5);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{255, 76, 29, 150, 0}));
  // The fourth byte of each pixel is stepped over. If it were read as a channel, the second pixel
  // would no longer give 76.
  const unsigned char bgra[] = {255, 255, 255, 9, 0, 0, 255, 9};
  BitMap::CvtBGRAToGray(bgra, out, 2);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 76);
}

// EXPECT_DEATH runs its statement in a child process and matches the text against that process's
// error output, so the images here are unaffected by the aborts.
TEST(BitMapDeathTest, ContractsEndTheRun) {
  BitMap colour(2, 2, true);
  colour.initialize(true);
  EXPECT_DEATH(colour.set_pixel(0, 0, 3, 1), "rgb >= 0 && rgb < 3");
  EXPECT_DEATH(colour.initialize(0, 2, true), "x > 0 && y > 0");
  BitMap empty;
  const std::string path = tempPath("empty.bmp");
  // The size check has to come before the file is opened, or an empty file would be left behind.
  EXPECT_DEATH(empty.write(path.c_str(), true), "data && width > 0 && height > 0");
  // Nothing is created for an image that cannot be written.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

}  // namespace bitMapTest
