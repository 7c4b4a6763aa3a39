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

// `count` 32-bit integers, the i-th value(i).
template <typename Value>
std::string int32s(int count, Value value) {
  std::string b(static_cast<std::size_t>(count) * 4, '\0');
  for (int i = 0; i < count; ++i) {
    const std::int32_t v = value(i);
    std::memcpy(&b[4 * static_cast<std::size_t>(i)], &v, 4);
  }
  return b;
}

template <typename T>
void put(std::string& b, std::size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

// What a file of these bytes holds, only its first 4 KiB and its last byte
// looked at.
FileContent contentOf(const std::string& bytes) {
  const std::size_t seen = std::min<std::size_t>(bytes.size(), Tessary::rawformat::kHeadBytes);
  return Tessary::contentOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), seen,
                                 bytes.size(),
                                 bytes.empty() ? -1 : static_cast<unsigned char>(bytes.back()));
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

// A file's bytes and what it must be told to hold.
struct Told {
  const char* name;
  std::string bytes;
  ContentKind kind;
  std::string what;
};

void expectTold(const std::vector<Told>& cases) {
  for (const Told& c : cases) {
    SCOPED_TRACE(c.name);
    const FileContent held = contentOf(c.bytes);
    EXPECT_EQ(held.kind, c.kind);
    EXPECT_EQ(held.what, c.what);
    EXPECT_EQ(held.size, c.bytes.size());
  }
}

const std::string tetra =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\nFace 1 1 3 2\n"
    "Face 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";

TEST(FileContent, EachKindIsToldAsItIs) {
  expectTold({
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
      // Text formats of their own, told by their first line.
      {"script", "#!/bin/sh\ngyrant -store_area t.m 1.txt\n", ContentKind::Other, "a script"},
      {"JSON", "{\n \"bw\": 16\n}\n", ContentKind::Other, "a JSON file"},
      {"GIFTI", "<?xml version=\"1.0\"?>\n<GIFTI Version=\"1.0\">\n</GIFTI>\n", ContentKind::Other,
       "an XML or HTML file"},
      {"VTK", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 0 0\n",
       ContentKind::Other, "a VTK file"},
      {"STL", "solid t\nfacet normal 0 0 1\nouter loop\n", ContentKind::Other, "an STL mesh"},
      // Binary formats told by their signatures, whatever their length.
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(56, '\0'),
       ContentKind::Other, "a PNG image"},
      {"tar", std::string(257, '\0') + "ustar" + std::string(10240 - 262, '\0'), ContentKind::Other,
       "a tar archive"},
      {"floats", floats({1, 2, 3, 4}), ContentKind::RawValues, "raw binary values (16 bytes)"},
      // Positive floats where a record keeps its counts: no AIR record.
      {"720 bytes of floats", floats(std::vector<float>(180, 2.5f)), ContentKind::RawValues,
       "raw binary values (720 bytes)"},
      // Small whole numbers as 32-bit integers (labels), or the subnormal
      // floats an array of them reads as and is written back as: counts in
      // a record's range where it keeps them, but no voxel size.
      {"720 bytes of labels", int32s(180, [](int i) { return i / 2; }), ContentKind::RawValues,
       "raw binary values (720 bytes)"},
      {"1,032 bytes of labels", int32s(258, [](int i) { return 1 + i % 5; }),
       ContentKind::RawValues, "raw binary values (1,032 bytes)"},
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
  });
}

// A text is told as its readers take it: fields split by tabs, lines ended
// by "\r\n", accented letters in a single-byte encoding (Latin-1) in its
// comments, names and notes; a few blanks and line ends hold nothing. A
// float array of a few values whose bytes are all printable or high stays
// raw values, and so do a few zero bytes that make whole values.
TEST(FileContent, TextIsToldAsItsReadersTakeIt) {
  std::string tabs = tetra, crlf;
  for (char& c : tabs) c = c == ' ' ? '\t' : c;
  for (char c : tetra) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string ucf =
      "<width=>\n1\n<height=>\n1\n<levels>\n1\n<level number=>\n0\n<point_num=>\n1\n"
      "<contour_data=>\n0 0 0\n<end of level>\n<end>\n";
  expectTold({
      {".m with tabs", tabs, ContentKind::Mesh, "a mesh in .m text"},
      {".m with CRLF", crlf, ContentKind::Mesh, "a mesh in .m text"},
      {"no vertex, CRLF", "# QELVA 1.0\r\n", ContentKind::Mesh, "a mesh in .m text"},
      {".m, Latin-1 comment", "# cr\xe9\xe9 par M\xfcller\n" + tetra, ContentKind::Mesh,
       "a mesh in .m text"},
      {".m, Latin-1 attribute", tetra + "Vertex 5 0 0 2 {name=(caf\xe9)}\n", ContentKind::Mesh,
       "a mesh in .m text"},
      {"OBJ with tabs", "v\t0\t0\t0\nv\t1\t0\t0\nv\t0\t1\t0\nf\t1\t2\t3\n", ContentKind::Mesh,
       "an OBJ mesh"},
      {"curve set, Latin-1", "# r\xe9gion\n" + ucf, ContentKind::CurveSet, "a UCF curve set"},
      {"Latin-1 note", "Cr\xe9\xe9 le 3 mai\nvolume du c\xf4t\xe9 gauche\n", ContentKind::Text,
       "text"},
      {"Windows-1252 quotes", "the \x93left\x94 side\n", ContentKind::Text, "text"},
      // The list readers take UTF-8 names alone.
      {"Latin-1 word", "caf\xe9\n", ContentKind::Text, "text"},
      {"Latin-1 numbers", "# s\xe9rie\n1\n2\n", ContentKind::Numbers,
       "a text of 2 whole numbers, one a line"},
      {"a line end", "\n", ContentKind::Empty, ""},
      {"blanks and line ends", "  \r\n\t\n\n", ContentKind::Empty, ""},
      {"one zero byte", std::string(1, '\0'), ContentKind::Empty, ""},
      {"a blank and zeros", std::string(" \0\0", 3), ContentKind::Empty, ""},
      // Past a placeholder: a value, a letter, more than a few line ends.
      {"four zero bytes", std::string(4, '\0'), ContentKind::RawValues,
       "raw binary values (4 bytes)"},
      {"one letter", "x", ContentKind::Binary,
       "binary data (1 byte, not a whole number of 4-byte values)"},
      {"17 line ends", std::string(17, '\n'), ContentKind::Text, "text"},
      // Constants whose bytes are printable or high, with a line end or a
      // blank among them: 0.01 ("\n\xd7#<"), 0.2 and 10.05, mixed.
      {"0.01s", floats(std::vector<float>(64, 0.01f)), ContentKind::RawValues,
       "raw binary values (256 bytes)"},
      {"0.01s and 0.2s", floats({0.01f, 0.2f, 0.2f, 0.01f, 0.2f, 0.2f}), ContentKind::RawValues,
       "raw binary values (24 bytes)"},
      {"10.05s", floats(std::vector<float>(64, 10.05f)), ContentKind::RawValues,
       "raw binary values (256 bytes)"},
      // Past the first 4 KiB, as the file's last byte ends it.
      {"long .m, Latin-1 comment", "# cr\xe9\xe9\n" + repeated(tetra, 40), ContentKind::Mesh,
       "a mesh in .m text"},
      {"many 0.89s", floats(std::vector<float>(2000, 0.89f)), ContentKind::RawValues,
       "raw binary values (8,000 bytes)"},
      // The radii of a tetrahedron's corners: "\x90\"\xe9>\tXS?\tXS?\tXS?".
      {"0.455 and 0.826s", int32s(4, [](int i) { return i == 0 ? 0x3ee92290 : 0x3f535809; }),
       ContentKind::RawValues, "raw binary values (16 bytes)"},
  });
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
