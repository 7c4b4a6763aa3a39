// Arrays as other tools write them, given to each kind of raw array reader
// (tests/data/layouts, made by make_layouts.py): a plain float32 array whose
// first bytes begin as an LZMA-alone header would is read; a real LZMA
// stream, whole or cut short, floats numpy wrote big-endian (small
// measures, whole numbers, NaN marks, subnormal marks and tails) or as its
// default float64, integers of every width and order, text in UTF-32
// without a mark, an array compressed by lz4's legacy frame, a picture of
// the array's length and an array with stray bytes after its values are
// each refused naming the cause, before any output is written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "support/IntegerBytes.h"

namespace arrayLayoutsTest {

namespace {

using namespace clitest;

const std::string kLayouts = std::string(TEST_DATA_DIR) + "/layouts/";

std::string fixture(const std::string& name) {
  std::ifstream in(kLayouts + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One word for each way a reader knows its count: from a mesh
// (-set_scalar_attribute), typed (-combine_raw), from the file itself
// (-trim_attribute), from the regular grid's bandwidth (the closed grid of
// bandwidth 8 holds 258 values) and from a list's first file; X stands for
// the file read.
const std::vector<std::vector<std::string>> kReaders = {
    {"-set_scalar_attribute", "s8.m", "X", "k", "out.m"},
    {"-combine_raw", "258", "zero.raw", "X", "out.raw"},
    {"-trim_attribute", "X", "0", "1", "out.raw"},
    {"-gausssmooth_attribute2", "8", "X", "0.1", "out.raw"},
    {"-gausssmooth_attribute_list", "8", "list.txt", "0.1", "out.txt"},
};

// The reader's line run on `file` (list.txt naming it), in a folder with
// s8.m and zero.raw; `output` receives the array it writes.
RunResult runReader(const TempDir& dir, std::vector<std::string> args, const std::string& file,
                    std::string& output) {
  for (std::string& a : args)
    if (a == "X") a = file;
  writeText(dir, "list.txt", file + "\n");
  output = args[0] == "-gausssmooth_attribute_list" ? file + "_Gsmooth0.1.raw" : args.back();
  return gyrant(dir, args);
}

}  // namespace

TEST(ArrayLayouts, EveryReaderTakesPlainArraysAndNamesOtherLayouts) {
  struct Case {
    std::string file;
    std::string cause;  // "" where the array is read
  };
  const std::vector<Case> cases = {
      {"two.raw", ""},
      {"be_small.raw", "be_small.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"be_whole.raw", "be_whole.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"be_nan.raw", "be_nan.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"f64.raw", "64-bit floats"},
      {"f64_whole.raw", "64-bit floats"},
      {"u32.txt", "u32.txt is a text file of numbers in UTF-32, not a raw array"},
      {"d.raw.lzma", "d.raw.lzma is compressed (lzma): decompress it first"},
      {"two.raw.lz4", "two.raw.lz4 is compressed (lz4): decompress it first"},
      // A file of its own format whose length holds 258 values.
      {"shot.png", "shot.png is a PNG image, not a raw array"},
      {"stray.raw", "stray.raw holds 1,035 bytes, not a whole number of 4-byte values"},
  };
  TempDir dir;
  writeSphere(dir, "s8.m", 8, true);
  writeFloats(dir, "zero.raw", std::vector<float>(258, 0.0f));
  for (const Case& c : cases)
    if (c.file != "stray.raw" && c.file != "shot.png") writeText(dir, c.file, fixture(c.file));
  std::string png(1032, '\0');
  png.replace(0, 16, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  writeText(dir, "shot.png", png);
  writeText(dir, "stray.raw", fixture("two.raw") + "\n\n\n");
  // Each reader meets every kind of file, and one of the big-endian and one
  // of the float64 arrays in turn.
  for (std::size_t at = 0; at < kReaders.size(); ++at) {
    const auto& reader = kReaders[at];
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      if ((k >= 1 && k <= 3 && k != 1 + at % 3) || (k >= 4 && k <= 5 && k != 4 + at % 2)) continue;
      SCOPED_TRACE(reader[0] + " " + c.file);
      std::string output;
      const RunResult r = runReader(dir, reader, c.file, output);
      if (c.cause.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(dir, output));
      } else {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err.rfind("gyrant " + reader[0] + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir, output));
      }
      std::remove((dir.path() + "/" + output).c_str());
      std::remove((dir.path() + "/out.txt").c_str());
    }
  }
}

namespace {

// The floats' bytes in the other byte order, as a.astype('>f4') writes them.
std::string swapped(const std::vector<float>& values) {
  std::string b(values.size() * 4, '\0');
  for (std::size_t i = 0; i < values.size(); ++i) {
    unsigned char v[4];
    std::memcpy(v, &values[i], 4);
    for (int k = 0; k < 4; ++k)
      b[4 * i + static_cast<std::size_t>(k)] = static_cast<char>(v[3 - k]);
  }
  return b;
}

}  // namespace

// Integers as numpy writes them (np.arange(258, dtype=np.int32), labels,
// its default int64, int16 and uint16, big-endian int32) are named by each
// kind of reader as integers of their width and order, never read as the
// subnormals they are as floats nor named as floats or text; and floats
// written big-endian with a share of them set to one subnormal mark, or
// with a tail decaying to 1e-45, are named as of the other byte order.
TEST(ArrayLayouts, IntegersAndMarkedFloatsAreNamedByEveryReader) {
  std::vector<long long> ids(258), labels(258), codes(258);
  std::mt19937 random(258);
  const std::vector<long long> text = {10, 49, 50, 51, 52, 53, 54};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ids[i] = static_cast<long long>(i);
    labels[i] = static_cast<long long>(random() % 7);
    codes[i] = text[random() % text.size()];
  }
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> marked(258), tailed(258);
  for (std::size_t i = 0; i < marked.size(); ++i) {
    marked[i] = random() % 5 == 0 ? 1e-40f : normal(random);
    tailed[i] = i < 200 ? normal(random) : std::pow(10.0f, -30.0f - 15.0f * (i - 200) / 57.0f);
  }
  struct Case {
    std::string file;
    std::string bytes;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"i.raw", testsupport::integerBytes(ids, 4, false),
       "i.raw holds 32-bit integers (little-endian; read so, its values run from 0 to 257), not "
       "a raw array (headerless 32-bit floats: numpy writes one with "
       "a.astype('<f4').tofile(path))"},
      {"lab.raw", testsupport::integerBytes(labels, 4, false),
       "lab.raw holds 32-bit integers (little-endian; read so, its values run from 0 to 6)"},
      {"codes.raw", testsupport::integerBytes(codes, 4, false),
       "codes.raw holds 32-bit integers (little-endian; read so, its values run from 10 to 54)"},
      {"i64.raw", testsupport::integerBytes(labels, 8, false),
       "i64.raw holds 64-bit integers (little-endian; read so, its values run from 0 to 6)"},
      {"i16.raw", testsupport::integerBytes(ids, 2, false),
       "i16.raw holds 16-bit integers (little-endian; read so, its values run from 0 to 257)"},
      {"u16.raw", testsupport::integerBytes(labels, 2, false),
       "u16.raw holds 16-bit integers (little-endian; read so, its values run from 0 to 6)"},
      {"be.raw", testsupport::integerBytes(ids, 4, true),
       "be.raw holds 32-bit integers (big-endian; read so, its values run from 0 to 257)"},
      {"be16.raw", testsupport::integerBytes(labels, 2, true),
       "be16.raw holds 16-bit integers (big-endian; read so, its values run from 0 to 6)"},
      {"marked.raw", swapped(marked), "marked.raw holds 32-bit floats in the other byte order"},
      {"tailed.raw", swapped(tailed), "tailed.raw holds 32-bit floats in the other byte order"},
  };
  TempDir dir;
  writeSphere(dir, "s8.m", 8, true);
  writeFloats(dir, "zero.raw", std::vector<float>(258, 0.0f));
  for (const Case& c : cases) writeText(dir, c.file, c.bytes);
  for (const auto& reader : kReaders)
    for (const Case& c : cases) {
      SCOPED_TRACE(reader[0] + " " + c.file);
      std::string output;
      const RunResult r = runReader(dir, reader, c.file, output);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.err.rfind("gyrant " + reader[0] + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
      EXPECT_FALSE(exists(dir, output));
    }
}

// `lzma -c` of 1,032 floats (n.raw.lzma: the default properties and a known
// size; n_lc0.raw.lzma: other properties, no size) cut short at any length,
// the 1,032 bytes of 258 values among them, is named as compressed by each
// kind of reader, as a whole stream is, and nothing is written.
TEST(ArrayLayouts, ACutStreamIsNamedByEveryReader) {
  TempDir dir;
  writeSphere(dir, "s8.m", 8, true);
  writeFloats(dir, "zero.raw", std::vector<float>(258, 0.0f));
  for (const char* stream : {"n.raw.lzma", "n_lc0.raw.lzma"}) {
    const std::string bytes = fixture(stream);
    for (const std::size_t length : {12u, 16u, 20u, 32u, 1032u, 1040u}) {
      writeText(dir, "cut.raw", bytes.substr(0, length));
      for (const auto& reader : kReaders) {
        SCOPED_TRACE(reader[0] + " " + stream + " cut to " + std::to_string(length));
        std::string output;
        const RunResult r = runReader(dir, reader, "cut.raw", output);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err.rfind("gyrant " + reader[0] + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("cut.raw is compressed (lzma): decompress it first"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(exists(dir, output));
      }
    }
  }
}

// The float32 values -2, 4, 0, 1 (bytes 00 00 00 c0 00 00 80 40 ...) are
// four values, not an LZMA stream: their difference from zeros is
// themselves.
TEST(ArrayLayouts, MinusTwoFourZeroOneIsAnArray) {
  TempDir dir;
  writeText(dir, "d.raw", fixture("d.raw"));
  writeFloats(dir, "zero4.raw", std::vector<float>(4, 0.0f));
  const RunResult r = gyrant(dir, {"-combine_raw", "4", "zero4.raw", "d.raw", "o.raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFloats(dir, "o.raw"), (std::vector<float>{-2, 4, 0, 1}));
}

}  // namespace arrayLayoutsTest
