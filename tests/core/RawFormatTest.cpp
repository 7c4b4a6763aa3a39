// What a raw array reader tells from a file's first bytes: the formats of
// other tools that a headerless reader would take for values, named; arrays
// of values, whatever they hold, never named.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "core/RawFormat.h"

namespace rawFormatTest {

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void put32(Bytes& b, std::size_t at, std::uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(bigEndian ? 3 - i : i)] =
        static_cast<unsigned char>(v >> (8 * i));
}

void put16(Bytes& b, std::size_t at, std::uint16_t v, bool bigEndian) {
  b[at + (bigEndian ? 1 : 0)] = static_cast<unsigned char>(v);
  b[at + (bigEndian ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
}

// A 348-byte header as the image writers lay it out, with `magic` at 344
// ("" for a plain Analyze header), and some voxels after it.
Bytes imageHeader(const char* magic, bool bigEndian, std::uint16_t dims = 3) {
  Bytes b(348 + 24, 0);
  put32(b, 0, 348, bigEndian);
  put16(b, 40, dims, bigEndian);
  for (int d = 1; d <= 3; ++d) put16(b, 40 + 2 * static_cast<std::size_t>(d), 4, bigEndian);
  std::memcpy(b.data() + 344, magic, std::strlen(magic));
  return b;
}

Bytes nifti2Header(const char* magic) {
  Bytes b(540, 0);
  put32(b, 0, 540, false);
  std::memcpy(b.data() + 4, magic, 4);
  return b;
}

Bytes floats(const std::vector<float>& values) {
  Bytes b(values.size() * 4);
  std::memcpy(b.data(), values.data(), b.size());
  return b;
}

std::string kindOf(const Bytes& b) { return Tessary::foreignFormatOf(b.data(), b.size(), true); }

}  // namespace

TEST(RawFormat, FormatsOfOtherToolsAreNamed) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"npy", bytesOf(std::string("\x93NUMPY\x01\x00", 8) + "{'descr': '<f4'}"),
       "a NumPy .npy file"},
      {"NIfTI-1 single file", imageHeader("n+1", false), "a NIfTI-1 image"},
      {"NIfTI-1 single file, big-endian", imageHeader("n+1", true), "a NIfTI-1 image"},
      {"NIfTI-1 pair's header", imageHeader("ni1", false), "a NIfTI-1 header"},
      {"NIfTI-2 single file", nifti2Header("n+2\0"), "a NIfTI-2 image"},
      {"NIfTI-2 pair's header", nifti2Header("ni2\0"), "a NIfTI-2 header"},
      {"Analyze header", imageHeader("", false), "an Analyze image header"},
      {"Analyze header, big-endian", imageHeader("", true), "an Analyze image header"},
      {".m text", bytesOf("# QELVA 1.0\nVertex 1 0 0 0\nVertex 2 1 0 0\nFace 1 1 2 3\n"),
       "a mesh in .m text"},
      {"PLY", bytesOf("ply\nformat ascii 1.0\nelement vertex 3\n"), "a PLY mesh"},
      {"OFF", bytesOf("OFF\n3 1 0\n0 0 0\n"), "an OFF mesh"},
      {"OFF with counts on its line", bytesOf("OFF 3 1 0\n0 0 0\n"), "an OFF mesh"},
      {"OBJ", bytesOf("# exported\nv 0 0 0\nv 1 0 0\nf 1 2 3\n"), "an OBJ mesh"},
      {"UCF", bytesOf("<width=>\n0\n<height=>\n0\n<xrange=>\n0 1\n"), "a UCF curve set"},
      {"Gmsh", bytesOf("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"), "a Gmsh mesh"},
      {"Medit", bytesOf("MeshVersionFormatted 1\nDimension 3\n"), "a Medit mesh"},
      {"XDMF", bytesOf("<?xml version=\"1.0\"?>\n<Xdmf Version=\"3.0\">\n"), "an XDMF file"},
      {"np.savetxt", bytesOf("-1.000000000000000000e+00\n-5.000000000000000000e-01\n"),
       "a text file of numbers"},
      {"CSV of numbers, CR LF", bytesOf("1,2,3\r\n4,5,6\r\n"), "a text file of numbers"},
      {"a UTF-8 byte-order mark first",
       bytesOf("\xef\xbb\xbf"
               "1 2\n"),
       "a text file of numbers"},
      {"a text kernel", bytesOf("1 2 0.500000\n2 3 0.250000\n"), "a text file of numbers"},
      {"other text", bytesOf("subject 1 thickness\n0.5\n"), "a text file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kindOf(c.bytes), c.kind);
  }
}

// The check goes by the first bytes of any file, so an array of values must
// never look like one of those formats: measures of every usual range,
// whole numbers, and arrays whose bytes happen to begin as a header's would
// (348 or 540 as the first value's bits) without the rest of one.
TEST(RawFormat, ArraysOfValuesAreNeverNamed) {
  std::mt19937 random(71);
  std::vector<std::vector<float>> arrays;
  for (const double scale : {1e-6, 1e-3, 1.0, 100.0, 1e6}) {
    std::uniform_real_distribution<float> value(static_cast<float>(-scale),
                                                static_cast<float>(scale));
    for (int n : {1, 2, 3, 8, 66, 1026}) {
      std::vector<float> a(static_cast<std::size_t>(n));
      for (float& v : a) v = value(random);
      arrays.push_back(a);
    }
  }
  arrays.push_back({1.0f, 2.0f, 3.0f, 4.0f});
  arrays.push_back(std::vector<float>(100, 0.0f));
  for (const std::vector<float>& a : arrays) {
    SCOPED_TRACE(a.size());
    EXPECT_EQ(kindOf(floats(a)), "");
    EXPECT_EQ(Tessary::rawBytesProblem(floats(a).data(), a.size() * 4, true, "a.raw"), "");
  }
  // A first value whose bits are a header's size, with no header after it.
  for (const std::uint32_t size : {348u, 540u}) {
    Bytes b = floats(std::vector<float>(100, 0.25f));
    put32(b, 0, size, false);
    EXPECT_EQ(kindOf(b), "") << size;
  }
  // Integers as tabulo reads them.
  std::vector<std::int32_t> counts = {0, 1, 2, 3, 17, 4096, -5, 65536};
  Bytes ints(counts.size() * 4);
  std::memcpy(ints.data(), counts.data(), ints.size());
  EXPECT_EQ(kindOf(ints), "");
}

// The message says what the file is and what was wanted, or that it is
// compressed; the last line of a file cut by the bytes looked at may be cut
// too, and does not make text of numbers other text.
TEST(RawFormat, TheRefusalNamesTheFileAndWhatItIs) {
  const Bytes nii = imageHeader("n+1", false);
  EXPECT_EQ(Tessary::rawBytesProblem(nii.data(), nii.size(), true, "x.nii"),
            "x.nii is a NIfTI-1 image, not a raw array (headerless 32-bit floats: numpy writes "
            "one with a.astype('<f4').tofile(path))");
  const Bytes text = bytesOf("1 2 0.5\n2 3 0.2");
  EXPECT_EQ(Tessary::rawBytesProblem(text.data(), text.size(), true, "k.bin", "a binary kernel"),
            "k.bin is a text file of numbers, not a binary kernel");
  const Bytes cut = bytesOf("0.5\n0.25\n1.2e");
  EXPECT_EQ(Tessary::foreignFormatOf(cut.data(), cut.size(), false), "a text file of numbers");
  EXPECT_EQ(Tessary::foreignFormatOf(cut.data(), cut.size(), true), "a text file");
  Bytes gzip = {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0, 3, 0x4b, 0x4c};
  EXPECT_EQ(Tessary::rawBytesProblem(gzip.data(), gzip.size(), true, "a.raw.gz"),
            "a.raw.gz is compressed (gzip): decompress it first");
}

// Each compression by its stream header and by its extension; the strict
// check wants more than the magic, which raw data may begin with by chance.
TEST(Compression, StreamsAndNamesAreTold) {
  struct Case {
    Bytes start;
    std::size_t magic;  // bytes of the magic number
    const char* how;
  };
  Bytes zip(30, 0);
  std::memcpy(zip.data(), "PK\x03\x04\x14\x00", 6);
  const std::vector<Case> cases = {
      {{0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0, 3}, 2, "gzip"},
      {bytesOf(std::string("BZh9\x31\x41\x59\x26\x53\x59", 10)), 3, "bzip2"},
      {bytesOf(std::string("\xfd"
                           "7zXZ\0\0\x04\xe6\xd6\xb4\x46\x02",
                           12)),
       6, "xz"},
      {{0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x10}, 4, "zstd"},
      {{0x04, 0x22, 0x4d, 0x18, 0x64, 0x40, 0xa7}, 4, "lz4"},
      {zip, 4, "zip"},
      {{0x1f, 0x9d, 0x90, 0x41}, 2, "Unix compress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_NE(Tessary::compressionOfStream(c.start.data(), c.start.size()), nullptr);
    EXPECT_STREQ(Tessary::compressionOfStream(c.start.data(), c.start.size()), c.how);
    EXPECT_STREQ(Tessary::compressionOfBytes(c.start.data(), c.start.size()), c.how);
    // The magic alone, the rest of the header not what writers write: the
    // start of a text or header names it, raw data does not.
    Bytes magicOnly = c.start;
    for (std::size_t i = c.magic; i < magicOnly.size(); ++i) magicOnly[i] = 0xff;
    EXPECT_EQ(Tessary::compressionOfStream(magicOnly.data(), magicOnly.size()), nullptr);
    EXPECT_STREQ(Tessary::compressionOfBytes(magicOnly.data(), magicOnly.size()), c.how);
  }
  struct Name {
    const char* path;
    const char* how;
  };
  const std::vector<Name> names = {
      {"x.nii.gz", "gzip"},    {"N.nii.Z", "Unix compress"},
      {"N.img.xz", "xz"},      {"a/b.PLY.GZ", "gzip"},
      {"s.m.bz2", "bzip2"},    {"v.raw.zst", "zstd"},
      {"m.zip", "zip"},        {"x.nii", nullptr},
      {"dir.gz/x.m", nullptr}, {".gz", nullptr},
      {"gz", nullptr},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.path);
    const char* how = Tessary::compressionOfName(n.path);
    if (n.how == nullptr)
      EXPECT_EQ(how, nullptr);
    else
      EXPECT_STREQ(how, n.how);
  }
}

// xz-utils' LZMA-alone stream (`lzma -c`) has no magic number: its 13-byte
// header is told by the fields every writer fills as the decoder requires.
TEST(Compression, LzmaAloneStreamsAreTold) {
  struct Case {
    const char* name;
    Bytes start;
    bool lzma;
  };
  // The first 16 bytes `lzma -c` wrote at its default preset, at -1 and -9,
  // and for an empty input.
  const Bytes preset6 = {0x5d, 0x00, 0x00, 0x80, 0x00, 0xff, 0xff, 0xff,
                         0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x57, 0x12};
  const auto with = [&preset6](std::size_t at, std::vector<unsigned char> bytes) {
    Bytes b = preset6;
    for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  const std::vector<Case> cases = {
      {"lzma -c", preset6, true},
      {"lzma -c -1", with(1, {0x00, 0x00, 0x10, 0x00}), true},
      {"lzma -c -9", with(1, {0x00, 0x00, 0x00, 0x04}), true},
      {"empty input", with(14, {0x83, 0xff}), true},
      {"a known size", with(5, {0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), true},
      {"a dictionary of 3 MiB", with(1, {0x00, 0x00, 0x30, 0x00}), true},
      {"coder properties past 224", with(0, {0xe1}), false},
      {"a dictionary of no such size", with(1, {0x01, 0x00, 0x80, 0x00}), false},
      {"a dictionary under 4 KiB", with(1, {0x00, 0x08, 0x00, 0x00}), false},
      {"a size of 2^38", with(5, {0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}), false},
      {"a range coder not starting at 0", with(13, {0x01}), false},
      {"cut inside the header", Bytes(preset6.begin(), preset6.begin() + 13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* stream = Tessary::compressionOfStream(c.start.data(), c.start.size());
    const char* bytes = Tessary::compressionOfBytes(c.start.data(), c.start.size());
    if (c.lzma) {
      EXPECT_STREQ(stream, "lzma");
      EXPECT_STREQ(bytes, "lzma");
    } else {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(bytes, nullptr);
    }
  }
  EXPECT_EQ(Tessary::rawBytesProblem(preset6.data(), preset6.size(), false, "b.img"),
            "b.img is compressed (lzma): decompress it first");
  EXPECT_STREQ(Tessary::compressionOfName("a.raw.LZMA"), "lzma");
}

namespace {

// `text` (ASCII) in UTF-16 or UTF-32 of either byte order, with its mark.
Bytes encoded(const std::string& text, std::size_t width, bool big, bool mark = true) {
  Bytes b;
  const auto put = [&b, width, big](std::uint32_t unit) {
    for (std::size_t k = 0; k < width; ++k)
      b.push_back(static_cast<unsigned char>(unit >> (8 * (big ? width - 1 - k : k))));
  };
  if (mark) put(0xfeff);
  for (unsigned char c : text) put(c);
  return b;
}

}  // namespace

// Text saved as "Unicode text" (UTF-16, or UTF-32), whose every other byte is
// zero, is named as text in its encoding, not read as tiny values.
TEST(RawFormat, UnicodeTextIsNamedAsText) {
  const std::string numbers = "-1.000000\r\n-0.750000\r\n0.500000\r\n";
  struct Case {
    const char* name;
    Bytes bytes;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"UTF-16, CR LF", encoded(numbers, 2, false), "a text file of numbers in UTF-16"},
      {"UTF-16 big-endian", encoded(numbers, 2, true), "a text file of numbers in UTF-16"},
      {"UTF-32", encoded(numbers, 4, false), "a text file of numbers in UTF-32"},
      {"UTF-32 big-endian", encoded(numbers, 4, true), "a text file of numbers in UTF-32"},
      {"UTF-16 without its mark", encoded(numbers, 2, false, false),
       "a text file of numbers in UTF-16"},
      {"other text", encoded("subject 1 thickness\r\n0.5\r\n", 2, false), "a text file in UTF-16"},
      {"a mesh", encoded("Vertex 1 0 0 0\nFace 1 1 2 3\n", 2, false),
       "a mesh in .m text in UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kindOf(c.bytes), c.kind);
  }
  // A letter outside ASCII is text too; a control character is not.
  Bytes accented = encoded("caf\xe9 1\n", 2, false);
  EXPECT_EQ(kindOf(accented), "a text file in UTF-16");
  Bytes control = encoded("1 2\n\x01", 2, false);
  EXPECT_EQ(kindOf(control), "");
}

namespace {

Bytes swappedFloats(const std::vector<float>& values) {
  Bytes b = floats(values);
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

std::string byteOrderProblem(const Bytes& b) {
  Tessary::rawformat::ByteOrderTally tally;
  tally.add(b.data(), b.size());
  return Tessary::rawformat::otherByteOrderText(tally, true, "a.raw", Tessary::kRawArrayText);
}

}  // namespace

// Floats written in the other byte order read here as values of every
// magnitude, some NaN, infinite or subnormal; arrays written in this order
// are never taken for them, whatever they hold (zeros, NaN marks, whole
// numbers, values underflowing to subnormals, any bits at all).
TEST(RawFormat, FloatsOfTheOtherByteOrderAreNamed) {
  std::mt19937 random(82);
  for (const double scale : {1e-3, 1.0, 100.0, 1e5}) {
    std::uniform_real_distribution<float> value(static_cast<float>(scale),
                                                static_cast<float>(3 * scale));
    for (int n : {1026, 16386}) {
      SCOPED_TRACE(std::to_string(scale) + " x " + std::to_string(n));
      std::vector<float> a(static_cast<std::size_t>(n));
      for (float& v : a) v = value(random);
      EXPECT_EQ(byteOrderProblem(floats(a)), "");
      const std::string problem = byteOrderProblem(swappedFloats(a));
      EXPECT_EQ(problem.rfind("a.raw holds floats in the other byte order (", 0), 0u) << problem;
      // Swapping back gives the array: the message's numbers are the values'.
      EXPECT_NE(problem.find(" of its " +
                             Tessary::rawformat::groupedCount(static_cast<unsigned long long>(n)) +
                             " values are NaN, infinite or subnormal, and none once swapped"),
                std::string::npos)
          << problem;
    }
  }
  // Whole-number values written the other way read as subnormals here.
  std::vector<float> ids(64);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<float>(i + 1);
  EXPECT_NE(byteOrderProblem(swappedFloats(ids)), "");

  std::vector<std::vector<float>> kept;
  kept.push_back(std::vector<float>(100, 0.0f));
  kept.push_back(ids);
  std::vector<float> masked(200);
  for (std::size_t i = 0; i < masked.size(); ++i)
    masked[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.01f * i;
  kept.push_back(masked);
  std::vector<float> infinite(200, 1.5f);
  infinite[7] = std::numeric_limits<float>::infinity();
  kept.push_back(infinite);
  // exp(-k/10) underflows through the subnormals to zero.
  std::vector<float> tail(1200);
  for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = std::exp(-0.1f * i);
  kept.push_back(tail);
  std::vector<float> bits(1000);
  for (float& v : bits) {
    const std::uint32_t word = random();
    std::memcpy(&v, &word, 4);
  }
  kept.push_back(bits);
  for (const std::vector<float>& a : kept) EXPECT_EQ(byteOrderProblem(floats(a)), "");
}

}  // namespace rawFormatTest
