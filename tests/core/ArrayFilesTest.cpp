#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ArrayFiles.h"

namespace arrayFilesTest {

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, so that file names can be plain.
class ArrayFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("arrayfiles_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string writeText(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string writeFloats(const std::string& name, const std::vector<float>& values,
                          std::size_t extraBytes = 0) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(float)));
    for (std::size_t i = 0; i < extraBytes; ++i) out.put('\x7f');
    return path(name);
  }
  static std::string readText(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

// The routines report on standard output; death tests match standard error.
#define EXPECT_RUN_ENDS(statement, message)   \
  EXPECT_EXIT(                                \
      {                                       \
        dup2(fileno(stderr), fileno(stdout)); \
        statement;                            \
      },                                      \
      ::testing::ExitedWithCode(1), message)

std::vector<float> values(const float* a, int n) { return std::vector<float>(a, a + n); }

TEST_F(ArrayFilesTest, ReadArrayTakesWholeValuesOfTheFile) {
  const std::string ten = writeFloats("ten.raw", {1.5f, -2.25f});
  const std::string empty = writeFloats("empty.raw", {});
  int n = -1;
  ::testing::internal::CaptureStdout();
  float* a = read_array(ten.c_str(), n);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "in reading vector\ndone reading vector\n");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(values(a, n), (std::vector<float>{1.5f, -2.25f}));
  delete[] a;

  // An empty file is no array of no values: the usual product of a failed
  // earlier step.
  EXPECT_RUN_ENDS(read_array(empty.c_str(), n), "in reading vector\n" + empty + " is empty\n");
}

TEST_F(ArrayFilesTest, ReadArrayListEntriesAndCounts) {
  const std::string a = writeFloats("a.raw", {1, 2, 3});
  const std::string b = writeFloats("b.raw", {4, 5, 6});
  const std::string c2 = writeFloats("c2.raw", {4, 5});
  const std::string d2 = writeFloats("d2.raw", {1, 2});
  struct Case {
    const char* name;
    std::string list;
    int count;
    std::vector<std::vector<float>> expected;
  };
  const std::vector<Case> cases = {
      {"newline after the last line", a + "\n" + b + "\n", 0, {{1, 2, 3}, {4, 5, 6}}},
      {"no newline after the last line", a + "\n" + b, 0, {{1, 2, 3}, {4, 5, 6}}},
      {"count given", c2 + "\n" + d2 + "\n", 2, {{4, 5}, {1, 2}}},
      // Lists written on other systems, or by hand: a line's end is not part
      // of the name, and a blank line names no file.
      {"CR LF ends and a blank last line", a + "\r\n" + b + "\r\n\r\n", 0, {{1, 2, 3}, {4, 5, 6}}},
      {"carriage returns alone", a + "\r" + b + "\r", 0, {{1, 2, 3}, {4, 5, 6}}},
      {"blank lines between", "\n" + a + "\n \n\n" + b + "\n\n", 0, {{1, 2, 3}, {4, 5, 6}}},
      {"byte-order mark", "\xEF\xBB\xBF" + a + "\n", 0, {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = writeText("list.txt", c.list);
    int n = -1;
    float** arrays = read_array_list(list.c_str(), n, c.count);
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(values(arrays[i], static_cast<int>(c.expected[i].size())), c.expected[i]);
      delete[] arrays[i];
    }
    delete[] arrays;
  }
}

TEST_F(ArrayFilesTest, ReadArrayDoubleListInStep) {
  const std::string l1 = writeText(
      "l1.txt", writeFloats("p.raw", {1, 2}) + "\n" + writeFloats("q.raw", {5, 6}) + "\n");
  const std::string l2 =
      writeText("l2.txt", writeFloats("r.raw", {10, 11}) + "\n" + writeFloats("s.raw", {13, 14}) +
                              "\n" + path("unused.raw") + "\n");
  int n = -1;
  float** arrays = read_array_double_list(l1.c_str(), l2.c_str(), n, 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(values(arrays[0], 4), (std::vector<float>{1, 2, 10, 11}));
  EXPECT_EQ(values(arrays[1], 4), (std::vector<float>{5, 6, 13, 14}));
  for (int i = 0; i < n; ++i) delete[] arrays[i];
  delete[] arrays;
}

TEST_F(ArrayFilesTest, WriteArrayListAndReadItBack) {
  const std::string l1 = writeText("in.txt", path("x") + "\n" + path("y"));
  const std::string l2 = path("out.txt");
  float first[] = {1.25f, 2, 3};
  float second[] = {-4, 5, 6.5f};
  float* arrays[] = {first, second};
  write_array_list(l1.c_str(), l2.c_str(), arrays, 3, ".sfx");
  EXPECT_EQ(readText(l2), path("x") + ".sfx\n" + path("y") + ".sfx\n");
  EXPECT_EQ(fs::file_size(path("x.sfx")), 12u);

  int n = -1;
  float** back = read_array_list(l2.c_str(), n, 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(values(back[0], 3), values(first, 3));
  EXPECT_EQ(values(back[1], 3), values(second, 3));
  for (int i = 0; i < n; ++i) delete[] back[i];
  delete[] back;
}

// The output list may be the input list: it is read before it is rewritten.
TEST_F(ArrayFilesTest, WriteArrayListOntoItsOwnList) {
  const std::string list = writeText("same.txt", path("p") + "\n" + path("q") + "\n");
  float first[] = {1, 2};
  float second[] = {3, 4};
  float* arrays[] = {first, second};
  write_array_list(list.c_str(), list.c_str(), arrays, 2, "_poles.raw");
  EXPECT_EQ(readText(list), path("p") + "_poles.raw\n" + path("q") + "_poles.raw\n");
  EXPECT_EQ(fs::file_size(path("q_poles.raw")), 8u);
}

TEST_F(ArrayFilesTest, FailuresNameTheFileAndEndTheRun) {
  const std::string good = writeFloats("good.raw", {1, 2, 3, 4});
  const std::string shorter = writeFloats("short.raw", {1, 2}, 3);
  const std::string missing = path("missing.raw");
  const std::string goodList = writeText("good.txt", good + "\n");
  const std::string missingList = path("missing.txt");
  int n = 0;

  EXPECT_RUN_ENDS(read_array(missing.c_str(), n), "in reading vector\ncan't open array file " +
                                                      missing + ": No such file or directory\n");

  EXPECT_RUN_ENDS(read_array_list(missingList.c_str(), n, 0), "can't open " + missingList);
  // A list naming no file is the usual product of a failed earlier step.
  for (const char* text : {"", "\n \n\t\n"}) {
    const std::string emptyList = writeText("empty.txt", text);
    EXPECT_RUN_ENDS(read_array_list(emptyList.c_str(), n, 0), emptyList + " is empty\n");
  }
  const std::string withMissing = writeText("withmissing.txt", good + "\n" + missing + "\n");
  EXPECT_RUN_ENDS(read_array_list(withMissing.c_str(), n, 0), "can't open array file " + missing);
  // The name tried is the line without its end.
  const std::string crlfMissing = writeText("crlfmissing.txt", good + "\r\n" + missing + "\r\n");
  EXPECT_RUN_ENDS(read_array_list(crlfMissing.c_str(), n, 0),
                  "can't open array file " + missing + ": No such file or directory\n");
  // A later file shorter than the first: never uninitialised values.
  const std::string withShort = writeText("withshort.txt", good + "\n" + shorter + "\n");
  EXPECT_RUN_ENDS(read_array_list(withShort.c_str(), n, 0),
                  "array file " + shorter + " holds 2 values, 4 needed\n");
  EXPECT_RUN_ENDS(read_array_list(goodList.c_str(), n, 5),
                  "array file " + good + " holds 4 values, 5 needed\n");
  // A longer file is as wrong as a shorter one: its count given, or the
  // first file's.
  EXPECT_RUN_ENDS(read_array_list(goodList.c_str(), n, 3),
                  "array file " + good + " holds 4 values, 3 needed\n");
  const std::string longer = writeFloats("longer.raw", {1, 2, 3, 4, 5});
  const std::string withLonger = writeText("withlonger.txt", good + "\n" + longer + "\n");
  EXPECT_RUN_ENDS(read_array_list(withLonger.c_str(), n, 0),
                  "array file " + longer + " holds 5 values, 4 needed\n");
  const std::string longerList = writeText("longerlist.txt", longer + "\n");
  EXPECT_RUN_ENDS(read_array_double_list(goodList.c_str(), longerList.c_str(), n, 0),
                  "array file " + longer + " holds 5 values, 4 needed\n");

  EXPECT_RUN_ENDS(read_array_double_list(missingList.c_str(), goodList.c_str(), n, 0),
                  "can't open " + missingList);
  EXPECT_RUN_ENDS(read_array_double_list(goodList.c_str(), missingList.c_str(), n, 0),
                  "can't open " + missingList);
  const std::string two = writeText("two.txt", good + "\n" + good + "\n");
  EXPECT_RUN_ENDS(read_array_double_list(two.c_str(), goodList.c_str(), n, 0),
                  goodList + " names fewer files than " + two);
  const std::string shortList = writeText("shortlist.txt", shorter + "\n");
  EXPECT_RUN_ENDS(read_array_double_list(goodList.c_str(), shortList.c_str(), n, 0),
                  "array file " + shorter + " holds 2 values, 4 needed\n");
  const std::string missingOnly = writeText("missingonly.txt", missing + "\n");
  EXPECT_RUN_ENDS(read_array_double_list(goodList.c_str(), missingOnly.c_str(), n, 0),
                  "can't open array file " + missing);

  float values4[] = {1, 2, 3, 4};
  float* arrays[] = {values4};
  const std::string created = path("created.txt");
  EXPECT_RUN_ENDS(write_array_list(missingList.c_str(), created.c_str(), arrays, 4, ".o"),
                  "can't open " + missingList);
  // The run failed: the list it had begun is not left behind, empty.
  EXPECT_FALSE(fs::exists(created));
  const std::string noDir = path("no/such/dir.txt");
  EXPECT_RUN_ENDS(write_array_list(goodList.c_str(), noDir.c_str(), arrays, 4, ".o"),
                  "can't open " + noDir);
  const std::string toNoDir = writeText("tonodir.txt", path("no/such/x") + "\n");
  EXPECT_RUN_ENDS(write_array_list(toNoDir.c_str(), created.c_str(), arrays, 4, ".o"),
                  "can't open " + path("no/such/x") + ".o");
}

TEST_F(ArrayFilesTest, RawValuesRoundTripWholeOrNotAtAll) {
  const std::vector<float> values = {1.5f, -0.25f, 3e30f, 0.0f};
  const std::string file = path("values.raw");
  writeRawValues(file.c_str(), values);
  EXPECT_EQ(readRawValues(file.c_str(), 4), values);
  // The count is known before reading: a longer file is refused as a short
  // one is, not read as its first values.
  EXPECT_RUN_ENDS(readRawValues(file.c_str(), 2),
                  "array file " + file + " holds 4 values, 2 needed: a file of 64-bit floats");
  EXPECT_RUN_ENDS(readRawValues(file.c_str(), 0),
                  "array file " + file + " holds 4 values, 0 needed\n");
  writeRawValues(file.c_str(), {});
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_RUN_ENDS(readRawValues(file.c_str(), 0), file + " is empty\n");

  EXPECT_RUN_ENDS(readRawValues(path("missing.raw").c_str(), 1),
                  "can't open file " + path("missing.raw") + ": No such file or directory\n");
  const std::string shorter = writeFloats("short.raw", {1, 2, 3});
  EXPECT_RUN_ENDS(readRawValues(shorter.c_str(), 4),
                  "array file " + shorter + " holds 3 values, 4 needed\n");
  const std::string noDir = path("no/such/values.raw");
  EXPECT_RUN_ENDS(writeRawValues(noDir.c_str(), values), "can't open file " + noDir);
  EXPECT_FALSE(fs::exists(path("no")));
}

// The length check of a reader that knows its count: the file named, what it
// holds and what is needed; the word on 64-bit floats exactly when the file
// has twice the bytes of a count taken; a last partial value not counted.
TEST(RawCountProblem, NamesTheFileBothCountsAndAFileOfDoubles) {
  struct Case {
    unsigned long long bytes;
    std::vector<unsigned long long> accepted;
    std::string expected;
  };
  const std::string doubles =
      ": a file of 64-bit floats holds twice the values needed (raw files hold 32-bit floats)";
  const Case cases[] = {
      {4104, {1026}, ""},
      {4106, {1026}, "a.raw holds 4,106 bytes, not a whole number of 4-byte values (N needed)"},
      {0, {1026}, "a.raw is empty"},
      {0, {0}, "a.raw is empty"},
      {8208, {1026}, "a.raw holds 2,052 values, N needed" + doubles},
      {8212, {1026}, "a.raw holds 2,053 values, N needed"},
      {4000, {1026}, "a.raw holds 1,000 values, N needed"},
      {4, {1026}, "a.raw holds 1 value, N needed"},
      {4096 * 4, {4096, 4098}, ""},
      {4098 * 4, {4096, 4098}, ""},
      {4098 * 8, {4096, 4098}, "a.raw holds 8,196 values, N needed" + doubles},
      {4096 * 8, {4096, 4098}, "a.raw holds 8,192 values, N needed" + doubles},
      {4097 * 4, {4096, 4098}, "a.raw holds 4,097 values, N needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(rawCountProblem("a.raw", c.bytes, c.accepted, "N needed"), c.expected);
  }
}

// The open grid's arrays (4 bw^2 values) and the closed grid's (the two
// pole values after them) are read alike where the open grid's count is
// needed: the first 4 bw^2 values. Any other length is refused.
TEST(OpenGridCount, IsFourTimesASquareOfABandwidthOfTwoOrMore) {
  for (unsigned long long bw = 2; bw <= 2000; ++bw) {
    EXPECT_TRUE(isOpenGridCount(4 * bw * bw)) << bw;
    EXPECT_FALSE(isOpenGridCount(4 * bw * bw + 2)) << bw;
    EXPECT_FALSE(isOpenGridCount(4 * bw * bw - 4)) << bw;
    EXPECT_FALSE(isOpenGridCount(4 * bw * bw + 4)) << bw;
  }
  // Bandwidth 1 makes no grid; 0 values and odd squares are no grid count.
  for (unsigned long long count : {0ULL, 1ULL, 4ULL, 6ULL, 9ULL, 25ULL, 8ULL, 32ULL})
    EXPECT_FALSE(isOpenGridCount(count)) << count;
  // The largest bandwidth whose closed grid counts its vertices in an int.
  EXPECT_TRUE(isOpenGridCount(4ULL * 16383 * 16383));
}

TEST_F(ArrayFilesTest, AnOpenGridCountTakesTheClosedGridsArrayAndNothingElse) {
  struct Case {
    std::size_t needed;
    std::size_t held;
    std::string expected;  // "" when read
  };
  const Case cases[] = {
      {64, 64, ""},
      {64, 66, ""},
      {16, 18, ""},
      {1024, 1026, ""},
      {64, 65, "holds 65 values, 64 needed\n"},
      {64, 67, "holds 67 values, 64 needed\n"},
      {64, 68, "holds 68 values, 64 needed\n"},
      {64, 63, "holds 63 values, 64 needed\n"},
      // Numpy's float64 of the closed grid's array.
      {64, 132, "holds 132 values, 64 needed: a file of 64-bit floats"},
      // Not a grid count: bandwidth 1, or no square at all.
      {4, 6, "holds 6 values, 4 needed\n"},
      {20, 22, "holds 22 values, 20 needed\n"},
      // The closed grid's own count takes nothing more.
      {66, 68, "holds 68 values, 66 needed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.held) + " for " + std::to_string(c.needed));
    std::vector<float> held(c.held);
    for (std::size_t i = 0; i < c.held; ++i) held[i] = static_cast<float>(i) * 0.5f - 3.0f;
    const std::string file = writeFloats("grid.raw", held);
    if (c.expected.empty()) {
      const std::vector<float> first(held.begin(), held.begin() + static_cast<long>(c.needed));
      EXPECT_EQ(readRawValues(file.c_str(), c.needed), first);
      int n = -1;
      const std::string list = writeText("list.txt", file + "\n" + file + "\n");
      float** arrays = read_array_list(list.c_str(), n, static_cast<int>(c.needed));
      ASSERT_EQ(n, 2);
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(values(arrays[k], static_cast<int>(c.needed)), first);
        delete[] arrays[k];
      }
      delete[] arrays;
    } else {
      EXPECT_RUN_ENDS(readRawValues(file.c_str(), c.needed),
                      "array file " + file + " " + c.expected);
    }
  }
}

// A count that the first listed file sets, and a count a caller knows to be
// typed rather than a grid's, are held exactly: the closed grid's array is
// taken only for an open grid's count that comes from a mesh or a bandwidth.
TEST_F(ArrayFilesTest, ACountSetByAFileOrTypedIsHeldExactly) {
  const std::string open = writeFloats("open.raw", std::vector<float>(64, 1.5f));
  const std::string closed = writeFloats("closed.raw", std::vector<float>(66, 2.5f));
  int n = -1;
  const std::string list = writeText("list.txt", open + "\n" + closed + "\n");
  EXPECT_RUN_ENDS(read_array_list(list.c_str(), n, 0),
                  "array file " + closed + " holds 66 values, 64 needed\n");
  EXPECT_RUN_ENDS(read_array_double_list(list.c_str(), list.c_str(), n, 0),
                  "array file " + closed + " holds 66 values, 64 needed\n");
  // The same list with the grid's count is read.
  float** arrays = read_array_list(list.c_str(), n, 64);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(values(arrays[1], 64), std::vector<float>(64, 2.5f));
  for (int k = 0; k < n; ++k) delete[] arrays[k];
  delete[] arrays;
  std::FILE* file = std::fopen(closed.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_RUN_ENDS(requireRawCount(file, closed.c_str(), 64, RawCount::Exact),
                  "array file " + closed + " holds 66 values, 64 needed\n");
  requireRawCount(file, closed.c_str(), 64, RawCount::Derived);
  std::fclose(file);
}

// Files of other tools are refused by what their first bytes are, whatever
// their names, by the readers that read by count and the one that reads a
// file whole.
TEST_F(ArrayFilesTest, AFileOfAnotherFormatIsRefusedNamingIt) {
  std::string analyze(348, '\0');
  analyze[0] = '\x5c';
  analyze[1] = '\x01';
  analyze[40] = '\x03';
  const std::vector<std::pair<std::string, std::string>> files = {
      {analyze, "an Analyze image header"},
      {"Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n", "a mesh in .m text"},
      {"1.0 2.0\n3.0 4.0\n", "a text file of numbers"},
  };
  for (const auto& [bytes, what] : files) {
    SCOPED_TRACE(what);
    const std::string file = writeText("data.raw", bytes);
    const std::string message = file + " is " + what + ", not a raw array ";
    int n = 0;
    EXPECT_RUN_ENDS(readRawValues(file.c_str(), bytes.size() / 4), message);
    EXPECT_RUN_ENDS(read_array(file.c_str(), n), message);
  }
}

// A file whose length is no whole number of values (a cut file, a stray
// line end after the values) is refused by every reader, which would
// otherwise drop its last bytes unseen: by its count or by the whole file.
TEST_F(ArrayFilesTest, ALengthOfNoWholeNumberOfValuesIsRefused) {
  const std::vector<float> eight = {0.5f, 1, 2, 3, 4, 5, 6, 7};
  for (std::size_t stray = 1; stray <= 3; ++stray) {
    SCOPED_TRACE(stray);
    const std::string file = writeFloats("odd.raw", eight, stray);
    const std::string message = "array file " + file + " holds " + std::to_string(32 + stray) +
                                " bytes, not a whole number of 4-byte values";
    int n = 0;
    EXPECT_RUN_ENDS(readRawValues(file.c_str(), 8), message + " \\(8 needed\\)\n");
    EXPECT_RUN_ENDS(read_array(file.c_str(), n), message + "\n");
    const std::string list = writeText("list.txt", file + "\n");
    EXPECT_RUN_ENDS(read_array_list(list.c_str(), n, 0), message + "\n");
    EXPECT_RUN_ENDS(read_array_list(list.c_str(), n, 8), message + " \\(8 needed\\)\n");
    EXPECT_RUN_ENDS(read_array_double_list(list.c_str(), list.c_str(), n, 8),
                    message + " \\(8 needed\\)\n");
  }
}

// A NumPy .npy file holds a header before its values, which a raw reader
// would read as values: every reader refuses it by its magic bytes,
// whatever its name and length.
TEST_F(ArrayFilesTest, ANumpyFileIsRefusedNamingIt) {
  // np.save of np.arange(8, dtype='<f4'): a 128-byte header, then 32 bytes.
  std::string npy = std::string("\x93NUMPY\x01\x00\x76\x00", 10) +
                    "{'descr': '<f4', 'fortran_order': False, 'shape': (8,), }";
  npy.resize(127, ' ');
  npy += '\n';
  npy += std::string(32, '\0');
  ASSERT_EQ(npy.size(), 160u);
  // (Death tests match a regular expression: the text up to its brackets.)
  const std::string because = " is a NumPy .npy file, not a raw array ";
  for (const char* name : {"x.npy", "x.raw"}) {
    SCOPED_TRACE(name);
    const std::string file = writeText(name, npy);
    int n = 0;
    EXPECT_RUN_ENDS(readRawValues(file.c_str(), 40), file + because);
    EXPECT_RUN_ENDS(readRawValues(file.c_str(), 8), file + because);
    EXPECT_RUN_ENDS(read_array(file.c_str(), n), file + because);
    const std::string list = writeText("list.txt", file + "\n");
    EXPECT_RUN_ENDS(read_array_list(list.c_str(), n, 0), file + because);
  }
  // Raw floats that begin with other bytes are read.
  const std::string raw = writeText("near.raw", std::string("\x93NUMPX\x01\x00", 8));
  EXPECT_EQ(readRawValues(raw.c_str(), 2).size(), 2u);
}

}  // namespace

#undef EXPECT_RUN_ENDS

}  // namespace arrayFilesTest
