// What an existing file is told to hold, from its first 4 KiB and its size:
// each kind of file the programs write or read, as they write it, is told as
// that kind, and a text of numbers by its layout, which is what tells a
// matrix from Euler angles, a list of ids or a landmark list.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/FileContent.h"

namespace fileContentTest {

namespace {

using Tessary::ContentKind;
using Tessary::FileContent;

std::string floats(const std::vector<float>& values) {
  std::string b(values.size() * 4, '\0');
  std::memcpy(&b[0], values.data(), b.size());
  return b;
}

template <typename T>
void put(std::string& b, std::size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

// What a file of these bytes holds, only its first 4 KiB looked at.
FileContent contentOf(const std::string& bytes) {
  const std::size_t seen = std::min<std::size_t>(bytes.size(), Tessary::rawformat::kHeadBytes);
  return Tessary::contentOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), seen,
                                 bytes.size());
}

// A 720-byte AIR record as the record writer lays it out: the matrix, then
// each image's name, bits, counts and voxel sizes (at 128 and 296).
std::string airRecord() {
  std::string b(720, '\0');
  for (int i = 0; i < 4; ++i) put<double>(b, 8 * (5 * i), 1.0);
  for (const std::size_t block : {std::size_t(128), std::size_t(296)}) {
    std::memcpy(&b[block], "std.img", 7);
    put<std::uint32_t>(b, block + 128, 16);
    for (int k = 0; k < 3; ++k) {
      put<std::uint32_t>(b, block + 132 + 4 * k, 91);
      put<double>(b, block + 144 + 8 * k, 2.0);
    }
  }
  return b;
}

// An Analyze header of a 3x3x3 image.
std::string analyzeHeader() {
  std::string b(348, '\0');
  put<std::int32_t>(b, 0, 348);
  put<std::int16_t>(b, 40, 3);
  for (int k = 1; k <= 3; ++k) put<std::int16_t>(b, 40 + 2 * k, 3);
  return b;
}

// A BYU surface of n vertices along a strip, n - 2 triangles.
std::string byuStrip(int n) {
  std::string s = "1 " + std::to_string(n) + " " + std::to_string(n - 2) + " " +
                  std::to_string(3 * (n - 2)) + "\n1 " + std::to_string(n - 2) + "\n";
  for (int i = 0; i < n; ++i) s += std::to_string(i) + ".5 " + std::to_string(i % 2) + " 0\n";
  for (int i = 1; i + 2 <= n; ++i)
    s += std::to_string(i) + " " + std::to_string(i + 1) + " -" + std::to_string(i + 2) + "\n";
  return s;
}

std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

TEST(FileContent, EachKindIsToldAsItIs) {
  struct Case {
    const char* name;
    std::string bytes;
    ContentKind kind;
    std::string what;
  };
  const std::string tetra =
      "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\nFace 1 1 3 2\n"
      "Face 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";
  const std::vector<Case> cases = {
      {"empty", "", ContentKind::Empty, ""},
      {".m text", tetra, ContentKind::Mesh, "a mesh in .m text"},
      {"no vertex", "# QELVA 1.0\n", ContentKind::Mesh, "a mesh in .m text"},
      {"PLY", "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", ContentKind::Mesh,
       "a PLY mesh"},
      {"BYU", byuStrip(4), ContentKind::ByuMesh, "a BYU mesh"},
      // Its polygons lie past the first 4 KiB: the rest is as a BYU's.
      {"long BYU", byuStrip(600), ContentKind::ByuMesh, "a BYU mesh"},
      {"polygon object", "P 0.3 0.7 0.5 100 1 3\n0 0 0\n1 0 0\n0 1 0\n", ContentKind::PolygonObject,
       "a polygon object"},
      {"curve set",
       "<width=>\n1\n<height=>\n1\n<levels>\n1\n<level number=>\n0\n<point_num=>\n1\n"
       "<contour_data=>\n0 0 0\n<end of level>\n<end>\n",
       ContentKind::CurveSet, "a UCF curve set"},
      {"image header", analyzeHeader(), ContentKind::ImageHeader, "an Analyze image header"},
      {"AIR record", airRecord(), ContentKind::AirRecord, "an AIR record"},
      {"matrix", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", ContentKind::Numbers, "a 4×4 matrix"},
      // Three rows are no BYU surface (no vertex), nor a matrix.
      {"3×4 rows", "1 0 0 0\n0 1 0 0\n0 0 1 0\n", ContentKind::Numbers,
       "a text of 3 lines of 4 whole numbers"},
      {"Euler angles", "0.100000 0.200000 0.300000\n", ContentKind::Numbers,
       "a text of 3 numbers on one line"},
      {"p-values", "0.01\n0.5\n3e-30\n", ContentKind::Numbers, "a text of 3 numbers, one a line"},
      {"vertex ids", "1\n2\n3\n", ContentKind::Numbers, "a text of 3 whole numbers, one a line"},
      {"a measure", "2776.200000\n", ContentKind::Numbers, "a text of one number"},
      {"landmarks", "12 2.500000\n40 4.000000\n", ContentKind::Numbers,
       "a text of 2 lines of 2 numbers"},
      {"ends", "0.5 0 0 1\n1 1 1.5 1\n", ContentKind::Numbers, "a text of 2 lines of 4 numbers"},
      {"ragged", "1\n2 3\r\n# a comment\n\n4,5;6\n", ContentKind::Numbers,
       "a text of 6 whole numbers in lines of 1 to 3"},
      // Past the first 4 KiB the counts are not known.
      {"long list", repeated("0.25\n", 2000), ContentKind::Numbers,
       "a text of numbers, one a line"},
      {"list of files", "a.raw\nsub/b.raw\nc\n", ContentKind::FileList, "a list of files"},
      {"table", " a.m,b.m\n 0.5,0.25\n", ContentKind::Text, "text"},
      {"invariants", "s(0) = 1.5\ns(1) = 0.25\n", ContentKind::Text, "text"},
      {"UTF-8 notes", "caf\xc3\xa9 notes\n", ContentKind::Text, "text"},
      {"floats", floats({1, 2, 3, 4}), ContentKind::RawValues, "raw binary values (16 bytes)"},
      // Positive floats where a record keeps its counts: no AIR record.
      {"720 bytes of floats", floats(std::vector<float>(180, 2.5f)), ContentKind::RawValues,
       "raw binary values (720 bytes)"},
      {"odd bytes", floats({1, 2, 3, 4}) + "\x01\x02", ContentKind::Binary,
       "binary data (18 bytes, not a whole number of 4-byte values)"},
      {"NumPy", std::string("\x93NUMPY\x01\x00", 8) + "{'descr': '<f4'}", ContentKind::Other,
       "a NumPy .npy file"},
      {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xab\x01", 12),
       ContentKind::Other, "compressed data (gzip)"},
      {"UTF-16 list",
       std::string("\xff\xfe"
                   "1\0\n\0"
                   "2\0\n\0",
                   10),
       ContentKind::WideText, "a text file of numbers in UTF-16"},
      // 2.0 is '@' in UTF-32 of the other byte order, but no text is words alone.
      {"twos", floats({2, 2, 2}), ContentKind::RawValues, "raw binary values (12 bytes)"},
      // Values from -2 on begin as an LZMA-alone header would, and decode as
      // no stream.
      {"from -2", floats({-2, 4, 0, 1}), ContentKind::RawValues, "raw binary values (16 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileContent held = contentOf(c.bytes);
    EXPECT_EQ(held.kind, c.kind);
    EXPECT_EQ(held.what, c.what);
    EXPECT_EQ(held.size, c.bytes.size());
  }
}

// The layout of a text of numbers, in numbers: lines, numbers, their
// fewest and most on a line, whether all are whole, and the ids (whole
// numbers from 0) every line begins with.
TEST(FileContent, ATextOfNumbersIsToldByItsLayout) {
  struct Case {
    std::string text;
    unsigned long long lines, numbers;
    std::size_t fewest, most;
    bool whole;
    std::size_t leadingIds;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"1 2 0.5\n2 3 0.25\n", 2, 6, 3, 3, false, 2, true},
      {"12 2.5\n0 4\n", 2, 4, 2, 2, false, 1, true},
      {"-1 2 3\n", 1, 3, 3, 3, true, 0, true},
      {"1.0 2\n", 1, 2, 2, 2, false, 0, true},
      {"7\n", 1, 1, 1, 1, true, 1, true},
      // A last line cut at 4 KiB is not counted.
      {repeated("1 2 3\n", 1000), 682, 2046, 3, 3, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const FileContent held = contentOf(c.text);
    ASSERT_EQ(held.kind, ContentKind::Numbers);
    EXPECT_EQ(held.numbers.lines, c.lines);
    EXPECT_EQ(held.numbers.numbers, c.numbers);
    EXPECT_EQ(held.numbers.fewest, c.fewest);
    EXPECT_EQ(held.numbers.most, c.most);
    EXPECT_EQ(held.numbers.whole, c.whole);
    EXPECT_EQ(held.numbers.leadingIds, c.leadingIds);
    EXPECT_EQ(held.numbers.complete, c.complete);
  }
}

// A binary kernel's records (two whole ids from 1, then a weight) are told
// from other raw values only as far as every record seen is one.
TEST(FileContent, KernelRecordsAreRecordsOfIdsAndAWeight) {
  struct Case {
    std::vector<float> values;
    bool records;
  };
  const std::vector<Case> cases = {
      {{1, 2, 0.5f, 2, 3, -0.25f}, true},
      {{1, 2, 0.5f, 0, 3, 0.25f}, false},     // an id of 0
      {{1, 2.5f, 0.5f, 2, 3, 0.25f}, false},  // an id that is not whole
      {{1, 2, 0.5f, 2}, false},               // not a whole number of records
  };
  for (const Case& c : cases) {
    const FileContent held = contentOf(floats(c.values));
    ASSERT_EQ(held.kind, ContentKind::RawValues);
    EXPECT_EQ(held.kernelRecords, c.records) << c.values.size();
  }
}

}  // namespace

}  // namespace fileContentTest
