// What a raw array reader tells from a file's first bytes: the formats of
// other tools that a headerless reader would take for values, named; arrays
// of values, whatever they hold, never named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/Compression.h"
#include "core/RawFormat.h"
#include "support/IntegerBytes.h"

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

// `total` bytes of 0x5a (any bytes) with `head` at `at`.
Bytes withAt(const std::string& head, std::size_t total, std::size_t at = 0) {
  Bytes b(total, 0x5a);
  std::memcpy(b.data() + at, head.data(), head.size());
  return b;
}

// The binary files users keep beside their arrays, each begun as its writer
// begins it (a 4-vertex FreeSurfer surface and curvature file in full).
struct Signed {
  const char* name;
  Bytes bytes;
  const char* kind;
};
std::vector<Signed> signedFiles() {
  Bytes surface = bytesOf(std::string("\xff\xff\xfe", 3) + "created by x on today\n\n");
  for (std::uint32_t v : {4u, 4u}) {
    surface.resize(surface.size() + 4);
    put32(surface, surface.size() - 4, v, true);
  }
  surface.resize(surface.size() + 4 * 12 + 4 * 12, 0);
  Bytes curvature = bytesOf(std::string("\xff\xff\xff", 3));
  curvature.resize(15 + 16, 0);
  put32(curvature, 3, 4, true);
  put32(curvature, 7, 4, true);
  put32(curvature, 11, 1, true);
  return {
      {"PNG", withAt("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 72), "a PNG image"},
      {"JPEG", withAt("\xff\xd8\xff\xe0\0\x10JFIF", 120), "a JPEG image"},
      {"GIF", withAt("GIF89a", 40), "a GIF image"},
      {"PDF", withAt("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", 56), "a PDF document"},
      {"ELF program",
       withAt("\x7f"
              "ELF\x02\x01\x01",
              64),
       "a program (ELF)"},
      {"tar", withAt("ustar", 10240, 257), "a tar archive"},
      {"7-Zip", withAt("7z\xbc\xaf\x27\x1c", 32), "a 7-Zip archive"},
      {"RAR", withAt("Rar!\x1a\x07\x01", 32), "a RAR archive"},
      {"SQLite", withAt(std::string("SQLite format 3\0", 16), 4096), "an SQLite database"},
      {"HDF5", withAt("\x89HDF\r\n\x1a\n", 512), "an HDF5 file"},
      {"MATLAB", withAt("MATLAB 5.0 MAT-file, Platform: GLNXA64", 184), "a MATLAB .mat file"},
      {"DICOM", withAt("DICM\x02\0\x10\0", 160, 128), "a DICOM file"},
      {"WAVE", withAt(std::string("RIFF\x24\0\0\0WAVEfmt ", 16), 44), "a RIFF file"},
      {"FreeSurfer surface", surface, "a FreeSurfer surface"},
      {"FreeSurfer curvature", curvature, "a FreeSurfer curvature file"},
  };
}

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
  for (const Signed& c : signedFiles()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kindOf(c.bytes), c.kind);
    EXPECT_EQ(Tessary::rawBytesProblem(c.bytes.data(), c.bytes.size(), true, "f"),
              std::string("f is ") + c.kind + ", not " + Tessary::kRawArrayText);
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
      // The legacy frame (`lz4 -l`), its first block of 1,037 bytes.
      {{0x02, 0x21, 0x4c, 0x18, 0x0d, 0x04, 0x00, 0x00}, 4, "lz4"},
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
      {"UTF-32 without its mark", encoded(numbers, 4, false, false),
       "a text file of numbers in UTF-32"},
      {"UTF-32 big-endian without its mark", encoded(numbers, 4, true, false),
       "a text file of numbers in UTF-32"},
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

// The values as 64-bit floats, in this machine's order or swapped.
Bytes doubles(const std::vector<float>& values, bool swapped = false) {
  Bytes b(values.size() * 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double d = values[i];
    std::memcpy(b.data() + 8 * i, &d, 8);
    if (swapped)
      std::reverse(b.begin() + static_cast<long>(8 * i), b.begin() + static_cast<long>(8 * i + 8));
  }
  return b;
}

std::string byteOrderProblem(const Bytes& b) {
  Tessary::rawformat::FloatLayoutTally tally;
  tally.add(b.data(), b.size());
  return Tessary::rawformat::floatLayoutText(tally, "a.raw", Tessary::kRawArrayText);
}

// "from -2 to 258", as the messages give a range.
std::string rangeOf(const std::vector<float>& a) {
  Tessary::rawformat::ValueRange r;
  for (float v : a)
    if (std::isfinite(v) && v != 0.0f) r.add(v, false);
  return Tessary::rawformat::rangeText(r);
}

// The kinds of arrays users keep as raw floats, `n` values each (seeded).
std::vector<std::pair<std::string, std::vector<float>>> arraysUsersHave(std::size_t n,
                                                                        unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::pair<std::string, std::vector<float>>> kinds;
  const auto make = [&](const char* name, auto value) {
    std::vector<float> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>(value(i));
    kinds.emplace_back(name, a);
  };
  make("p-values", [&](std::size_t) { return unit(random); });
  make("p-values down to 1e-30", [&](std::size_t) { return std::pow(10.0, -30 * unit(random)); });
  make("labels", [&](std::size_t i) { return static_cast<double>((i / 7 * 37) % 21); });
  make("mask", [&](std::size_t i) { return (i / 5) % 3 == 0 ? 1.0 : 0.0; });
  make("curvature", [&](std::size_t) { return 0.1 * normal(random); });
  make("curvature, every fifth NaN",
       [&](std::size_t i) { return i % 5 == 0 ? nan : 0.1 * normal(random); });
  make("near 1e-8", [&](std::size_t) { return 1e-8 * std::exp(normal(random)); });
  make("near 1e8", [&](std::size_t) { return 1e8 * std::exp(normal(random)); });
  make("near 1e-8 and 1e8",
       [&](std::size_t i) { return (i % 2 ? 1e-8 : 1e8) * std::exp(0.5 * normal(random)); });
  make("measures from 1e-4 to 1e-2",
       [&](std::size_t) { return std::pow(10.0, -4 + 2 * unit(random)); });
  make("whole numbers", [&](std::size_t i) { return static_cast<double>(i + 1); });
  make("halves", [&](std::size_t) { return std::round(200 * unit(random) - 100) / 2; });
  // exp(-k/10) underflows through the subnormals to zero.
  make("a tail into the subnormals", [&](std::size_t i) { return std::exp(-120.0 * i / n); });
  // A smooth field on the regular sphere's grid, whose symmetry repeats its
  // values and puts its zeros at even places.
  const auto bw = static_cast<std::size_t>(std::max(2.0, std::round(std::sqrt(n / 4.0))));
  make("x y on the regular grid", [&](std::size_t i) {
    const std::size_t j = i / (2 * bw) % (2 * bw), k = i % (2 * bw);
    const double theta = M_PI * (2 * j + 1) / (4.0 * bw), phi = M_PI * k / bw;
    return std::sin(theta) * std::sin(theta) * std::cos(phi) * std::sin(phi);
  });
  make("magnitudes past 1e15",
       [&](std::size_t i) { return (i % 2 ? -1 : 1) * std::pow(10.0, 15 + 15 * unit(random)); });
  return kinds;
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
      EXPECT_EQ(problem.rfind("a.raw holds 32-bit floats in the other byte order (", 0), 0u)
          << problem;
      // Swapping back gives the array: the message's numbers are the values'.
      EXPECT_NE(problem.find("; swapped, " + rangeOf(a) + "; write it "), std::string::npos)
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

// Floats written in another layout than this machine's 32-bit floats, the
// other byte order or numpy's default 64-bit floats, are named whatever
// their values: whole numbers (which read as subnormals the other way),
// NaN marks, values that read as plausible magnitudes past 1e15, subnormal
// tails. Swapping back gives the array, so the message's range of the
// swapped values is the array's. Arrays written as read are never named.
TEST(RawFormat, FloatsOfAnotherLayoutAreNamedWhateverTheirValues) {
  const std::string otherOrder = "a.raw holds 32-bit floats in the other byte order (";
  for (const std::size_t n : {66u, 258u, 4098u}) {
    for (const auto& [kind, a] : arraysUsersHave(n, static_cast<unsigned>(n))) {
      SCOPED_TRACE(kind + ", " + std::to_string(n) + " values");
      EXPECT_EQ(byteOrderProblem(floats(a)), "");
      // Fewer than 32 values that are neither zero nor marks tell nothing.
      const auto telling =
          std::count_if(a.begin(), a.end(), [](float v) { return std::isfinite(v) && v != 0.0f; });
      if (telling < 32) {
        EXPECT_EQ(byteOrderProblem(swappedFloats(a)), "");
        continue;
      }
      const std::string swapped = byteOrderProblem(swappedFloats(a));
      EXPECT_EQ(swapped.rfind(otherOrder, 0), 0u) << swapped;
      EXPECT_NE(swapped.find("; swapped, " + rangeOf(a) + "; write it "), std::string::npos)
          << swapped;
      for (const bool other : {false, true}) {
        const std::string wide = byteOrderProblem(doubles(a, other));
        EXPECT_EQ(wide.rfind("a.raw holds 64-bit floats (", 0), 0u) << wide;
        EXPECT_NE(wide.find("; read so, its values run " + rangeOf(a) + "), not a raw array"),
                  std::string::npos)
            << wide;
        EXPECT_NE(wide.find(other ? "(big-endian;" : "(little-endian;"), std::string::npos) << wide;
      }
    }
  }
}

// Too few values to tell (31), in either order, and arrays of nothing but
// marks are read as they are.
TEST(RawFormat, ArraysThatTellNoLayoutAreRead) {
  std::vector<float> few(31);
  for (std::size_t i = 0; i < few.size(); ++i) few[i] = static_cast<float>(i + 1);
  std::vector<float> marks(200, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t i = 0; i < marks.size(); i += 3) marks[i] = 0.0f;
  for (const std::vector<float>* a : {&few, &marks}) {
    EXPECT_EQ(byteOrderProblem(floats(*a)), "");
    EXPECT_EQ(byteOrderProblem(swappedFloats(*a)), "");
  }
}

// A float array whose first bytes happen to be an LZMA-alone header (-2.0
// is 00 00 00 c0: properties 0, a dictionary of 12 MiB, a size from the
// next values) is no stream: its range coder does not decode as one to the
// file's end. Real streams `lzma -c` wrote, whole or cut, are named; with
// bytes after them or a byte changed, they are not streams.
TEST(Compression, APlainArrayIsNeverTakenForAnLzmaStream) {
  std::vector<Bytes> arrays = {floats({-2, 4, 0, 1}), floats({2, 0, 0, 1, 2}),
                               floats({-2, 1, 0, 0, 3, 0, 1, 2})};
  // The first value any power of two, followed by zeros, small whole
  // numbers or measures; and 2.0 or -2.0 before long runs of zeros, which
  // decode as zero literals until the bytes or the size run out.
  std::mt19937 random(89);
  std::uniform_real_distribution<float> measure(0.0f, 1.0f);
  for (int e = -149; e <= 127; ++e)
    for (const float sign : {1.0f, -1.0f})
      for (int rest = 0; rest < 3; ++rest) {
        std::vector<float> a(258, 0.0f);
        a[0] = sign * std::ldexp(1.0f, e);
        for (std::size_t i = 1; i < a.size(); ++i)
          a[i] = rest == 0 ? 0.0f : rest == 1 ? static_cast<float>(random() % 4) : measure(random);
        arrays.push_back(floats(a));
      }
  for (const float first : {2.0f, -2.0f})
    for (const float second : {0.0f, 1.0f, 4.0f}) {
      std::vector<float> a(100000, 0.0f);
      a[0] = first;
      a[1] = second;
      arrays.push_back(floats(a));
    }
  std::size_t headers = 0;
  for (const Bytes& b : arrays) {
    if (Tessary::lzmaAloneHeader(b.data(), b.size())) ++headers;
    EXPECT_EQ(Tessary::compressionOfStream(b.data(), b.size(), true), nullptr)
        << b.size() << " bytes, first value " << *reinterpret_cast<const float*>(b.data());
  }
  // The arrays that begin as a header would, which a header check names.
  EXPECT_GE(headers, 10u);

  const std::string data = std::string(TEST_DATA_DIR) + "/layouts/";
  std::ifstream in(data + "d.raw.lzma", std::ios::binary);
  const Bytes stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(stream.size(), 20u);
  EXPECT_STREQ(Tessary::compressionOfStream(stream.data(), stream.size(), true), "lzma");
  // Its known size in the header, its end marker kept: a stream still.
  Bytes known = stream;
  const std::uint64_t size = 258 * 4;
  for (int i = 0; i < 8; ++i)
    known[5 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
  EXPECT_STREQ(Tessary::compressionOfStream(known.data(), known.size(), true), "lzma");
  Bytes wrongSize = known;
  wrongSize[5] = static_cast<unsigned char>(wrongSize[5] - 4);
  Bytes cut(stream.begin(), stream.end() - 8);
  EXPECT_STREQ(Tessary::compressionOfStream(cut.data(), cut.size(), true), "lzma");
  Bytes longer = stream;
  longer.insert(longer.end(), 4, 0);
  Bytes changed = stream;
  changed[40] ^= 0x5a;
  for (const Bytes* b : {&wrongSize, &longer, &changed})
    EXPECT_EQ(Tessary::compressionOfStream(b->data(), b->size(), true), nullptr);
  // Its first bytes alone (an image's voxel file, read from its start) are
  // a stream's as far as they go.
  EXPECT_STREQ(Tessary::compressionOfStream(stream.data(), 32), "lzma");
}

namespace {

// What a raw reader of `values` says of a file holding `b`.
std::string fileProblem(const Bytes& b, Tessary::RawValues values = Tessary::RawValues::Floats) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return "no file";
  std::fwrite(b.data(), 1, b.size(), file);
  std::fflush(file);
  std::rewind(file);
  const std::string problem =
      values == Tessary::RawValues::Integers
          ? Tessary::rawFormatProblem(file, "a.raw", Tessary::kRawIntegersText, values)
          : Tessary::rawFormatProblem(file, "a.raw", Tessary::kRawArrayText, values);
  std::fclose(file);
  return problem;
}

// `values` as integers of `bytes` bytes, little- or big-endian, as numpy's
// astype('<i2'), ('>i4'), ('<i8') ... write them.
Bytes integers(const std::vector<long long>& values, int bytes, bool big) {
  return bytesOf(testsupport::integerBytes(values, bytes, big));
}

}  // namespace

// Arrays of integers as numpy writes them (int64 by default, int32, int16
// or uint16, alike for these values, of either byte order) read here as
// subnormals, tiny values or values of every magnitude: each is named as
// integers of its width and order with its values' range, by the float
// readers and, but for 32-bit integers of this order, by tabulo -int's.
// Labels that are all codes of text (10 and 49 to 54: line feeds and
// digits) are integers, not text.
TEST(RawFormat, IntegersAreNamedByWidthAndOrder) {
  std::mt19937 random(99);
  const auto labels = [&random](std::size_t n, std::vector<long long> set) {
    std::vector<long long> v(n);
    for (long long& x : v) x = set[random() % set.size()];
    return v;
  };
  std::vector<long long> ids(258);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<long long>(i);
  std::vector<long long> runs(1026);
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<long long>(i / 40 % 7);
  struct Array {
    const char* name;
    std::vector<long long> values;
    const char* range;
  };
  const std::vector<Array> arrays = {
      {"ids 0 to 257", ids, "from 0 to 257"},
      {"labels 0 to 6", labels(258, {0, 1, 2, 3, 4, 5, 6}), "from 0 to 6"},
      {"labels in runs", runs, "from 0 to 6"},
      {"labels 10, 49 to 54", labels(258, {10, 49, 50, 51, 52, 53, 54}), "from 10 to 54"},
      {"subcortical labels", labels(1026, {10, 11, 12, 13, 17, 18, 26, 28, 49, 50, 58, 60}),
       "from 10 to 60"},
      {"a mask", labels(258, {0, 0, 0, 1}), "from 0 to 1"},
      {"-1 marks and labels", labels(258, {-1, 0, 1, 2, 3}), "from -1 to 3"},
  };
  for (const Array& a : arrays)
    for (const int bytes : {2, 4, 8})
      for (const bool big : {false, true}) {
        const std::string order = big ? "big-endian" : "little-endian";
        SCOPED_TRACE(std::string(a.name) + ", " + std::to_string(8 * bytes) + "-bit " + order);
        const Bytes b = integers(a.values, bytes, big);
        const std::string named = "a.raw holds " + std::to_string(8 * bytes) + "-bit integers (" +
                                  order + "; read so, its values run " + a.range + "), not ";
        EXPECT_EQ(fileProblem(b), named + Tessary::kRawArrayText);
        // Twice the bytes a reader needs: 64-bit integers are integers still.
        EXPECT_EQ(fileProblem(b, Tessary::RawValues::FloatsTwiceLong),
                  named + Tessary::kRawArrayText);
        if (bytes == 4 && !big)
          EXPECT_EQ(fileProblem(b, Tessary::RawValues::Integers), "");
        else
          EXPECT_EQ(fileProblem(b, Tessary::RawValues::Integers),
                    named + Tessary::kRawIntegersText);
      }
}

// tabulo -int reads 32-bit integers of this order whatever their values:
// any bits, large ids in a narrow range, codes of text, a few values at
// even places only.
TEST(RawFormat, ThirtyTwoBitIntegersOfAnyValuesAreReadAsIntegers) {
  std::mt19937 random(7);
  std::vector<std::vector<long long>> arrays;
  std::vector<long long> any(1000), large(258), codes(258), few(258, 0);
  for (long long& v : any) v = static_cast<std::int32_t>(random());
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = 100000000 + 3 * i;
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = i % 4 == 3 ? 10 : 49 + i % 6;
  // Ten ones, all at even places: no more a sign of 64-bit integers than chance.
  for (std::size_t i = 0; i < 20; i += 2) few[i] = 1;
  for (const auto* a : {&any, &large, &codes, &few}) {
    SCOPED_TRACE(a->size());
    EXPECT_EQ(fileProblem(integers(*a, 4, false), Tessary::RawValues::Integers), "");
  }
}

// No array of floats users keep, of any size, is taken for integers; nor
// are the same values given to tabulo -int's reader, to which they are
// integers.
TEST(RawFormat, FloatArraysAreNotTakenForIntegers) {
  for (const std::size_t n : {8u, 66u, 258u, 4098u})
    for (const auto& [kind, a] : arraysUsersHave(n, static_cast<unsigned>(n) + 3)) {
      SCOPED_TRACE(kind + ", " + std::to_string(n) + " values");
      EXPECT_EQ(fileProblem(floats(a)), "");
      EXPECT_EQ(fileProblem(floats(a), Tessary::RawValues::Integers), "");
    }
}

namespace {

// `n` normal values (seeded) with `share` of them set to the mark 1e-40, or,
// `tail`, the last `share` of them decaying from 1e-30 to 1e-45.
std::vector<float> marked(std::size_t n, double share, bool tail, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<float> a(n);
  for (float& v : a) v = static_cast<float>(normal(random));
  const auto count = static_cast<std::size_t>(share * static_cast<double>(n));
  if (tail) {
    for (std::size_t i = 0; i < count; ++i)
      a[n - count + i] = static_cast<float>(std::pow(
          10.0, -30.0 - 15.0 * static_cast<double>(i) / std::max<std::size_t>(1, count - 1)));
  } else {
    std::vector<std::size_t> places(n);
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), random);
    for (std::size_t i = 0; i < count; ++i) a[places[i]] = 1e-40f;
  }
  return a;
}

}  // namespace

// A share of an array set to one subnormal mark, or a tail of values
// decaying into the subnormals, does not hide its layout: written
// big-endian, the array is named as such by the values that are not marks
// (where 32 or more are left); written in this order, it is read, however
// much of it is marks.
TEST(RawFormat, MarksAndTailsDoNotHideTheByteOrder) {
  for (const bool tail : {false, true})
    for (const double share : {0.2, 0.3, 0.5, 0.8, 0.95})
      for (const std::size_t n : {258u, 4098u}) {
        SCOPED_TRACE(std::string(tail ? "tail" : "marks") + ", share " + std::to_string(share) +
                     ", " + std::to_string(n) + " values");
        const std::vector<float> a = marked(n, share, tail, static_cast<unsigned>(n * 100 * share));
        EXPECT_EQ(fileProblem(floats(a)), "");
        const std::string swapped = fileProblem(swappedFloats(a));
        if (static_cast<double>(n) * (1.0 - share) >= 40.0) {
          EXPECT_EQ(swapped.rfind("a.raw holds 32-bit floats in the other byte order (", 0), 0u)
              << swapped;
        } else {
          EXPECT_EQ(swapped, "");
        }
      }
}

namespace {

Bytes layoutFile(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/layouts/" + name, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A stream cut short, as a download or a full disk leaves it, decodes
// without a fault until its bytes run out: it is named as compressed at
// every length, down to a header cut after its size's first bytes, when
// its header is the one writers write by default (properties 5d) or gives
// no size; other streams once they have gone further than a plain array
// that begins as a header ever does. Read as floats, the cut stream is
// values from 1e-43 to 1e30 and NaN.
TEST(Compression, CutStreamsAreNamedAtEveryLength) {
  const Bytes known = layoutFile("n.raw.lzma");        // 5d 00 00 80 00, the size 4,128
  const Bytes unknown = layoutFile("n_lc0.raw.lzma");  // 00 00 00 80 00, no size
  ASSERT_GT(known.size(), 3000u);
  ASSERT_GT(unknown.size(), 3000u);
  ASSERT_EQ(known[0], 0x5d);
  ASSERT_EQ(unknown[5], 0xff);
  // The second stream with its size written in: neither sign in its header.
  Bytes sized = unknown;
  for (int i = 0; i < 8; ++i)
    sized[5 + static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(std::uint64_t(4128) >> (8 * i));
  ASSERT_STREQ(Tessary::compressionOfStream(sized.data(), sized.size(), true), "lzma");
  struct Case {
    const char* name;
    const Bytes& stream;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {"default properties", known, {8, 12, 16, 20, 32, 100, 1032, 1040, 3000}},
      {"no size", unknown, {8, 12, 16, 20, 32, 100, 1032, 1040, 3000}},
      {"other properties and a size", sized, {512, 1032, 1040, 3000}},
  };
  for (const Case& c : cases)
    for (const std::size_t length : c.lengths) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
      EXPECT_STREQ(Tessary::compressionOfStream(c.stream.data(), length, true), "lzma");
      EXPECT_EQ(Tessary::rawBytesProblem(c.stream.data(), length, true, "cut.raw"),
                "cut.raw is compressed (lzma): decompress it first");
    }
}

}  // namespace rawFormatTest
