// End-to-end tests of tabulo, the element-wise statistics of raw files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/IntegerBytes.h"
#include "support/Sanitizers.h"
#include "tools/ToolRun.h"

namespace tabuloTest {

using toolrun::Outcome;
using toolrun::ScratchDir;

namespace {

// A refused run printed the lines of `printed`: its progress lines on
// standard output, the refusals (led by "tabulo ") on standard error.
void expectRefusal(const Outcome& o, const std::string& printed) {
  std::string out, err;
  std::size_t at = 0;
  while (at < printed.size()) {
    const std::size_t end = std::min(printed.find('\n', at), printed.size() - 1) + 1;
    const std::string line = printed.substr(at, end - at);
    (line.rfind("tabulo ", 0) == 0 ? err : out) += line;
    at = end;
  }
  EXPECT_EQ(o.out, out);
  EXPECT_EQ(o.err, err);
}

const std::string tabulo = TABULO_BIN;

template <typename T>
void writeRaw(const std::string& path, const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  toolrun::writeText(path, bytes);
}

std::vector<float> readFloats(const std::string& path) {
  const std::string bytes = toolrun::readText(path);
  std::vector<float> v(bytes.size() / sizeof(float));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  EXPECT_EQ(bytes.size() % sizeof(float), 0u);
  return v;
}

std::string usage() {
  return "usage: " + tabulo +
         " [operation (-mean,-std,-tstat,-tthresh)] (threshold for tthresh) [type (-int,-float)] "
         "[data1 data2 ...] ['output'.raw]\n";
}

const float inf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(Tabulo, StatisticsAgainstHandValues) {
  struct Case {
    const char* name;
    std::vector<std::string> options;  // operation [threshold] type
    std::vector<std::vector<float>> floats;
    std::vector<std::vector<std::int32_t>> ints;  // used when floats is empty
    std::vector<float> expected;
    float tolerance;  // 0: exact
    std::string out;
  };
  const float r2 = std::sqrt(2.0f), r8 = std::sqrt(8.0f);
  const Case cases[] = {
      {"mean", {"-mean", "-float"}, {{1, 2}, {3, 6}}, {}, {2, 4}, 0, "array size = 2\nN = 2\n"},
      {"std", {"-std", "-float"}, {{1, 2}, {3, 6}}, {}, {r2, r8}, 0, "array size = 2\nN = 2\n"},
      // 2·√2/√2 and 4·√2/√8.
      {"t",
       {"-tstat", "-float"},
       {{1, 2}, {3, 6}},
       {},
       {2, 2},
       0,
       "array size = 2\nN = 2\nin std\n"},
      {"t over the threshold",
       {"-tthresh", "1.5", "-float"},
       {{1, 2}, {3, 6}},
       {},
       {1, 1},
       0,
       "array size = 2\nN = 2\nin std\n"},
      {"t under the threshold", {"-tthresh", "2.5", "-float"}, {{1, 2}, {3, 6}}, {}, {0, 0}, 0, ""},
      {"positive t, negative threshold",
       {"-tthresh", "-1", "-float"},
       {{1, 2}, {3, 6}},
       {},
       {0, 0},
       0,
       ""},
      {"negative t, negative threshold",
       {"-tthresh", "-1.5", "-float"},
       {{-1, -2}, {-3, -6}},
       {},
       {1, 1},
       0,
       ""},
      {"zero threshold", {"-tthresh", "0", "-float"}, {{1, 2}, {3, 6}}, {}, {0, 0}, 0, ""},
      // Three values 1, 2, 4: mean 7/3, deviation √(7/3), t = √7.
      {"mean of three",
       {"-mean", "-float"},
       {{1}, {2}, {4}},
       {},
       {7.0f / 3},
       1e-6f,
       "array size = 1\nN = 3\n"},
      {"std of three", {"-std", "-float"}, {{1}, {2}, {4}}, {}, {std::sqrt(7.0f / 3)}, 1e-6f, ""},
      {"t of three", {"-tstat", "-float"}, {{1}, {2}, {4}}, {}, {std::sqrt(7.0f)}, 1e-6f, ""},
      {"integers averaged as floats",
       {"-mean", "-int"},
       {},
       {{1}, {2}},
       {1.5f},
       0,
       "array size = 1\nN = 2\n"},
      // The mean 2^24 + 1 is written as the float nearest it, 2^24.
      {"integer mean rounded once",
       {"-mean", "-int"},
       {},
       {{-4, 16777217}, {2, 16777217}},
       {-1, 16777216},
       0,
       ""},
      {"std of integers", {"-std", "-int"}, {}, {{1, 2}, {3, 6}}, {r2, r8}, 0, ""},
      {"t of integers", {"-tstat", "-int"}, {}, {{1, 2}, {3, 6}}, {2, 2}, 0, ""},
      // Identical files: no deviation; t infinite, or 0 where the mean is 0 too.
      {"identical inputs",
       {"-tstat", "-float"},
       {{3, 0, -3}, {3, 0, -3}},
       {},
       {inf, 0, -inf},
       0,
       "array size = 3\nN = 2\nin std\nstd[0] = 0\nstd[1] = 0\nstd[2] = 0\n"},
      {"identical inputs thresholded",
       {"-tthresh", "1", "-float"},
       {{3, 0, -3}, {3, 0, -3}},
       {},
       {1, 0, 0},
       0,
       ""},
      // One file has a mean; a deviation of one is refused (below).
      {"N = 1 mean", {"-mean", "-float"}, {{5, -2}}, {}, {5, -2}, 0, "array size = 2\nN = 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = c.options;
    const std::size_t files = c.floats.empty() ? c.ints.size() : c.floats.size();
    for (std::size_t k = 0; k < files; ++k) {
      const std::string name = "d" + std::to_string(k) + ".raw";
      if (c.floats.empty())
        writeRaw(dir.file(name), c.ints[k]);
      else
        writeRaw(dir.file(name), c.floats[k]);
      args.push_back(name);
    }
    args.push_back("out.raw");
    const Outcome o = toolrun::run(tabulo, args, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    if (!c.out.empty()) {
      EXPECT_EQ(o.out, c.out);
    }
    const std::vector<float> got = readFloats(dir.file("out.raw"));
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t j = 0; j < got.size(); ++j) {
      EXPECT_FALSE(std::isnan(got[j])) << "element " << j;
      if (c.tolerance > 0)
        EXPECT_NEAR(got[j], c.expected[j], c.tolerance * std::fabs(c.expected[j]))
            << "element " << j;
      else
        EXPECT_EQ(got[j], c.expected[j]) << "element " << j;
    }
  }
}

TEST(Tabulo, TiesWithTheThresholdAndTheWholeIntegerRange) {
  // a = 3k and b = k: mean 2k, deviation k sqrt(2), t = 2k sqrt(2) / (k sqrt(2))
  // = 2 exactly, for every k; with a and b negated, t = -2. The rule is
  // t >= h for h > 0 and t <= h for h < 0: every element is 1.
  std::vector<std::int32_t> a, b, na, nb;
  std::vector<float> fa, fb;
  for (int k = 1; k <= 1000; ++k) {
    a.push_back(3 * k);
    b.push_back(k);
    na.push_back(-3 * k);
    nb.push_back(-k);
    fa.push_back(3.0f * k);
    fb.push_back(static_cast<float>(k));
  }
  struct Tie {
    const char* name;
    const char* threshold;
    const char* type;
  };
  for (const Tie& tie : {Tie{"integers", "2", "-int"}, Tie{"negated integers", "-2", "-int"},
                         Tie{"floats", "2", "-float"}}) {
    SCOPED_TRACE(tie.name);
    ScratchDir dir;
    const bool negated = std::string(tie.threshold) == "-2";
    if (std::string(tie.type) == "-int") {
      writeRaw(dir.file("a.raw"), negated ? na : a);
      writeRaw(dir.file("b.raw"), negated ? nb : b);
    } else {
      writeRaw(dir.file("a.raw"), fa);
      writeRaw(dir.file("b.raw"), fb);
    }
    const Outcome o = toolrun::run(
        tabulo, {"-tthresh", tie.threshold, tie.type, "a.raw", "b.raw", "out.raw"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<float> mask = readFloats(dir.file("out.raw"));
    ASSERT_EQ(mask.size(), 1000u);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0f), 1000);
  }

  // Three integers 2 apart, beyond the 24 bits a float holds exactly and at
  // both ends of the 32-bit range: mean the middle one (written as the float
  // nearest it), deviation 2, t = mean sqrt(3) / 2.
  const std::vector<std::int64_t> middles = {16777219, 2147483645, -2147483646};
  std::vector<std::int32_t> x0, x1, x2;
  for (std::int64_t m : middles) {
    x0.push_back(static_cast<std::int32_t>(m - 2));
    x1.push_back(static_cast<std::int32_t>(m));
    x2.push_back(static_cast<std::int32_t>(m + 2));
  }
  ScratchDir dir;
  writeRaw(dir.file("x0.raw"), x0);
  writeRaw(dir.file("x1.raw"), x1);
  writeRaw(dir.file("x2.raw"), x2);
  for (const char* op : {"-mean", "-std", "-tstat"}) {
    SCOPED_TRACE(op);
    const Outcome o =
        toolrun::run(tabulo, {op, "-int", "x0.raw", "x2.raw", "x1.raw", "out.raw"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<float> got = readFloats(dir.file("out.raw"));
    ASSERT_EQ(got.size(), middles.size());
    for (std::size_t j = 0; j < middles.size(); ++j) {
      const double m = static_cast<double>(middles[j]);
      if (std::string(op) == "-mean")
        EXPECT_EQ(got[j], static_cast<float>(m)) << j;
      else if (std::string(op) == "-std")
        EXPECT_EQ(got[j], 2.0f) << j;
      else
        EXPECT_NEAR(got[j], m * std::sqrt(3.0) / 2, 1e-6 * std::fabs(m)) << j;
    }
  }
}

// A deviation, t or thresholded t of one file is no statistic: the call has
// most likely lost its output name, and the one data file would be written
// over with zeros. Refused before anything is read or written; so is an
// empty data file, the usual product of a failed earlier step.
TEST(Tabulo, OneFileForADeviationAndEmptyFilesAreRefusedBeforeAnyWork) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::string one =
      ": 1 data file given, at least two needed ('b.raw', the last argument, "
      "is the output)\n";
  const Case cases[] = {
      {"std of one", {"-std", "-float", "a.raw", "b.raw"}, "", "tabulo -std" + one},
      {"t of one", {"-tstat", "-float", "a.raw", "b.raw"}, "", "tabulo -tstat" + one},
      {"t of one integers", {"-tstat", "-int", "a.raw", "b.raw"}, "", "tabulo -tstat" + one},
      {"thresholded t of one",
       {"-tthresh", "1", "-float", "a.raw", "b.raw"},
       "",
       "tabulo -tthresh" + one},
      {"first file empty",
       {"-mean", "-float", "empty.raw", "a.raw", "b.raw"},
       "tabulo -mean: empty.raw is empty\n",
       ""},
      {"both files empty",
       {"-std", "-float", "empty.raw", "empty.raw", "b.raw"},
       "tabulo -std: empty.raw is empty\n",
       ""},
      {"later file empty",
       {"-tstat", "-float", "a.raw", "empty.raw", "b.raw"},
       "array size = 2\nN = 2\ntabulo -tstat: empty.raw is empty\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), std::vector<float>{5, -2});
    writeRaw(dir.file("b.raw"), std::vector<float>{1, 2});
    toolrun::writeText(dir.file("empty.raw"), "");
    const Outcome o = toolrun::run(tabulo, c.args, dir);
    EXPECT_EQ(o.status, 1);
    expectRefusal(o, c.out + c.err);
    EXPECT_EQ(readFloats(dir.file("a.raw")), (std::vector<float>{5, -2}));
    EXPECT_EQ(readFloats(dir.file("b.raw")), (std::vector<float>{1, 2}));
    EXPECT_EQ(toolrun::readText(dir.file("empty.raw")), "");
  }
}

// The usage on standard output, and on standard error one line, led by the
// run's name, saying what the line lacks or mistakes.
TEST(Tabulo, MistypedCallsPrintUsageAndTouchNoFile) {
  struct Call {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string missing =
      "the type (-int or -float), the data files and the output are missing\n";
  const std::vector<Call> calls = {
      {{}, "tabulo: no arguments given; the usage on standard output lists them\n"},
      {{"-mean"}, "tabulo -mean: " + missing},
      {{"-mean", "-float"}, "tabulo -mean: the data files and the output are missing\n"},
      // No output: a.raw would have been it.
      {{"-mean", "-float", "a.raw"},
       "tabulo -mean: no data file given ('a.raw', the last argument, is the output)\n"},
      {{"-tthresh"}, "tabulo -tthresh: the threshold, " + missing},
      {{"-tthresh", "2.0"}, "tabulo -tthresh: " + missing},
      {{"-tthresh", "2.0", "-float", "a.raw"},
       "tabulo -tthresh: no data file given ('a.raw', the last argument, is the output)\n"},
      // The threshold forgotten: -float stands in its place.
      {{"-tthresh", "-float", "a.raw", "b.raw"},
       "tabulo -tthresh: argument 1 (threshold) is missing: -tthresh takes a threshold before "
       "the type word\n"},
      {{"-tthresh", "-float", "a.raw", "b.raw", "o.raw"},
       "tabulo -tthresh: argument 1 (threshold) is missing: -tthresh takes a threshold before "
       "the type word\n"},
      {{"-median", "-float", "a.raw", "b.raw"},
       "tabulo: unknown operation '-median': -mean, -std, -tstat or -tthresh\n"},
      {{"-mena", "-float", "a.raw", "b.raw", "o.raw"},
       "tabulo: unknown operation '-mena': -mean, -std, -tstat or -tthresh\n"},
      {{"-mean", "-double", "a.raw", "b.raw"},
       "tabulo -mean: argument 2 '-double' is not a type: -int or -float\n"},
      {{"-mean", "a.raw", "b.raw"},
       "tabulo -mean: argument 2 'a.raw' is not a type: -int or -float\n"},
      // An option where the output stands would be written as a file of its
      // name.
      {{"-mean", "-float", "a.raw", "b.raw", "--"},
       "tabulo -mean: argument 4 '--' is not an option of tabulo -mean, which takes none after "
       "its type word: the output file comes last\n"},
      {{"-std", "-float", "a.raw", "--"},
       "tabulo -std: argument 3 '--' is not an option of tabulo -std, which takes none after its "
       "type word: the output file comes last\n"},
      {{"-tthresh", "-2", "-int", "a.raw", "b.raw", "-o"},
       "tabulo -tthresh: argument 5 '-o' is not an option of tabulo -tthresh, which takes none "
       "after its type word: the output file comes last\n"},
  };
  const std::vector<float> a = {1, 2}, b = {3, 6};
  for (const Call& c : calls) {
    const std::vector<std::string>& args = c.args;
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), a);
    writeRaw(dir.file("b.raw"), b);
    const Outcome o = toolrun::run(tabulo, args, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, usage());
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
    EXPECT_EQ(readFloats(dir.file("a.raw")), a);
    EXPECT_EQ(readFloats(dir.file("b.raw")), b);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
  }
}

TEST(Tabulo, AThresholdThatIsNotWhollyANumberIsRefused) {
  for (const char* threshold : {"abc", "1.5x", "", "nan"}) {
    SCOPED_TRACE(threshold);
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), std::vector<float>{1, 2});
    writeRaw(dir.file("b.raw"), std::vector<float>{3, 6});
    const Outcome o =
        toolrun::run(tabulo, {"-tthresh", threshold, "-float", "a.raw", "b.raw", "out.raw"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              std::string("tabulo -tthresh: argument 1 '") + threshold + "' is not a number\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.raw")));
  }
}

TEST(Tabulo, UnusableFilesAreNamedAndTheOutputIsLeftAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"first data file missing",
       {"-mean", "-float", "none.raw", "a.raw", "old.raw"},
       "tabulo -mean: error opening none.raw: No such file or directory\n"},
      {"later data file missing",
       {"-std", "-float", "a.raw", "none.raw", "old.raw"},
       "array size = 2\nN = 2\ntabulo -std: error opening none.raw: No such file or directory\n"},
      {"first data file a folder",
       {"-mean", "-float", "sub", "a.raw", "old.raw"},
       "tabulo -mean: sub: not a regular file\ntabulo -mean: error opening sub: Is a directory\n"},
      // Twice the bytes of the other file: most likely 64-bit floats.
      {"later data file shorter",
       {"-mean", "-float", "a.raw", "short.raw", "old.raw"},
       "array size = 2\nN = 2\ntabulo -mean: error reading short.raw: shorter than a.raw (1 values, not 2): "
       "the first file holds twice the bytes, as a file of 64-bit floats does (raw files hold "
       "32-bit floats)\n"},
      {"integer file shorter",
       {"-tstat", "-int", "a.raw", "short.raw", "old.raw"},
       "array size = 2\nN = 2\ntabulo -tstat: error reading short.raw: shorter than a.raw (1 values, not 2)\n"},
      // Counts that differ are refused in either order, and a partial value
      // is not dropped.
      {"later data file longer",
       {"-mean", "-float", "short.raw", "a.raw", "old.raw"},
       "array size = 1\nN = 2\ntabulo -mean: error reading a.raw: longer than short.raw (2 values, not 1): a "
       "file of 64-bit floats holds twice the values needed (raw files hold 32-bit floats)\n"},
      {"later data file longer, integers",
       {"-mean", "-int", "short.raw", "a.raw", "old.raw"},
       "array size = 1\nN = 2\ntabulo -mean: error reading a.raw: longer than short.raw (2 values, not 1)\n"},
      {"first data file with a partial value",
       {"-mean", "-float", "partial.raw", "a.raw", "old.raw"},
       "tabulo -mean: error reading partial.raw: 6 bytes, not a whole number of 4-byte values\n"},
      {"later data file with a partial value",
       {"-std", "-int", "a.raw", "partial9.raw", "old.raw"},
       "array size = 2\nN = 2\ntabulo -std: error reading partial9.raw: 9 bytes, not a whole number of 4-byte "
       "values\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), std::vector<float>{1, 2});
    toolrun::writeText(dir.file("partial.raw"), std::string(6, '\0'));
    toolrun::writeText(dir.file("partial9.raw"), std::string(9, '\0'));
    writeRaw(dir.file("short.raw"), std::vector<float>{3});
    writeRaw(dir.file("old.raw"), std::vector<float>{7, 8, 9});
    std::filesystem::create_directory(dir.file("sub"));
    const Outcome o = toolrun::run(tabulo, c.args, dir);
    EXPECT_EQ(o.status, 1);
    expectRefusal(o, c.out);
    EXPECT_EQ(readFloats(dir.file("a.raw")), (std::vector<float>{1, 2}));
    EXPECT_EQ(readFloats(dir.file("short.raw")), (std::vector<float>{3}));
    EXPECT_EQ(readFloats(dir.file("old.raw")), (std::vector<float>{7, 8, 9}));
  }
}

// The output is checked first, by the writer's own rule: nothing is read
// for a line that could not be written.
TEST(Tabulo, OutputThatCannotBeCreatedIsRefusedBeforeAnyReading) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-mean", "-float", "a.raw", "no/dir/out.raw"},
       "tabulo -mean: argument 3 'no/dir/out.raw' cannot be written: the folder no/dir does not "
       "exist\n"},
      {{"-tthresh", "2", "-float", "a.raw", "a.raw", "sub"},
       "tabulo -tthresh: argument 5 'sub' cannot be written: sub is a folder\n"},
      {{"-std", "-float", "a.raw", "missing.raw", "a.raw/out.raw"},
       "tabulo -std: argument 4 'a.raw/out.raw' cannot be written: a.raw is not a folder\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), std::vector<float>{1, 2});
    std::filesystem::create_directory(dir.file("sub"));
    const Outcome o = toolrun::run(tabulo, c.args, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

// Files whose values together exceed the machine's memory are refused at
// once, before any is read (sparse files: nothing is stored; a run that did
// try is stopped at its first large allocation, not left to swap: by an
// address-space limit, or, where the address sanitizer's shadow memory does
// not fit under one, by the sanitizer's own allocation limit).
TEST(Tabulo, FilesBeyondTheMachinesMemoryAreRefusedAtOnce) {
#ifdef GYRANT_TEST_ADDRESS_SANITIZER
  const std::string limit =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=1024\"; "
      "export ASAN_OPTIONS; ";
#else
  const std::string limit = "ulimit -v 1048576; ";
#endif
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) GTEST_SKIP() << "the machine's memory is not known";
  const double memory = static_cast<double>(pages) * static_cast<double>(pageSize);
  // Each file no larger than the memory (as inputs must be) and under 2^31 values.
  const double fileBytes = std::min(memory / 2, 4.0 * 2147483647.0 - 4);
  const long long size = static_cast<long long>(fileBytes / 4) * 4;
  const int n = static_cast<int>(memory / static_cast<double>(size)) + 2;
  ScratchDir dir;
  std::vector<std::string> args = {"-c", limit + "exec \"$0\" \"$@\"", tabulo, "-tstat", "-float"};
  for (int k = 0; k < n; ++k) {
    const std::string name = "big" + std::to_string(k) + ".raw";
    toolrun::writeText(dir.file(name), "");
    ASSERT_EQ(truncate(dir.file(name).c_str(), size), 0);
    args.push_back(name);
  }
  args.push_back("out.raw");
  const Outcome o = toolrun::run("/bin/sh", args, dir);
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  const std::string expected = "tabulo -tstat: " + std::to_string(n) + " files of " +
                               std::to_string(size / 4) + " values would need about ";
  EXPECT_EQ(o.err.rfind(expected, 0), 0u) << o.err;
  EXPECT_NE(o.err.find(" of memory; this machine has "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.raw")));
}

TEST(Tabulo, OutputMayReplaceAnInput) {
  // The output is created after every input has been read.
  ScratchDir dir;
  writeRaw(dir.file("a.raw"), std::vector<float>{1, 2});
  writeRaw(dir.file("b.raw"), std::vector<float>{3, 6});
  ASSERT_EQ(toolrun::run(tabulo, {"-mean", "-float", "a.raw", "b.raw", "a.raw"}, dir).status, 0);
  EXPECT_EQ(readFloats(dir.file("a.raw")), (std::vector<float>{2, 4}));
}

// Files numpy writes (tests/data/arrays, made by make_arrays.py): an .npy
// file is named by its magic bytes, whatever its name and place; a float64
// raw file beside the float32 one it should match is named as such, in
// either order. Nothing is written.
TEST(Tabulo, NumpyFilesAreNamedNotReadAsValues) {
  const std::string data = std::string(TEST_DATA_DIR) + "/arrays/";
  const std::string because =
      " is a NumPy .npy file, not a raw array (headerless 32-bit floats: numpy writes one with "
      "a.astype('<f4').tofile(path))\n";
  const std::string doubles =
      ": a file of 64-bit floats holds twice the values needed (raw files hold 32-bit floats)\n";
  struct Case {
    std::vector<std::string> data;
    std::string out;
  };
  const Case cases[] = {
      {{"x.npy", "x.npy"}, "x.npy" + because},
      {{"y.raw", "x.npy"}, "y.raw" + because},
      {{"values8.raw", "x.npy"}, "array size = 8\nN = 2\nx.npy" + because},
      {{"values8.raw", "f8.npy"}, "array size = 8\nN = 2\nf8.npy" + because},
      {{"values8.raw", "values8_f8.raw"},
       "array size = 8\nN = 2\nerror reading values8_f8.raw: longer than values8.raw (16 values, "
       "not 8)" +
           doubles},
      {{"values8_f8.raw", "values8.raw"},
       "array size = 16\nN = 2\nerror reading values8.raw: shorter than values8_f8.raw (8 "
       "values, not 16): the first file holds twice the bytes, as a file of 64-bit floats does "
       "(raw files hold 32-bit floats)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data[0] + " " + c.data[1]);
    ScratchDir dir;
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"values8.npy", "x.npy"},
                                                          {"values8.npy", "y.raw"},
                                                          {"values8_f8.npy", "f8.npy"},
                                                          {"values8.raw", "values8.raw"},
                                                          {"values8_f8.raw", "values8_f8.raw"}})
      toolrun::writeText(dir.file(to), toolrun::readText(data + from));
    for (const char* op : {"-mean", "-tstat"}) {
      const Outcome o = toolrun::run(tabulo, {op, "-float", c.data[0], c.data[1], "o.raw"}, dir);
      EXPECT_EQ(o.status, 1) << op;
      // The refusal, the last line, begins with the run's name.
      std::string expected = c.out;
      const std::size_t lineStart = expected.rfind('\n', expected.size() - 2);
      expected.insert(lineStart == std::string::npos ? 0 : lineStart + 1,
                      std::string("tabulo ") + op + ": ");
      expectRefusal(o, expected);
      EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw"))) << op;
    }
  }
}

// A NIfTI image, an Analyze header, text written by np.savetxt and a mesh
// are named by what they are, as data files first or later, integers or
// floats; none is read as values.
TEST(Tabulo, FilesOfOtherFormatsAreNamedNotReadAsValues) {
  const std::string foreign = std::string(TEST_DATA_DIR) + "/foreign/";
  // Text saved as "Unicode text" (make_streams.py).
  const std::string streams = std::string(TEST_DATA_DIR) + "/streams/";
  const std::string raw = std::string(TEST_DATA_DIR) + "/arrays/values8.raw";
  struct Case {
    std::string folder;
    std::string file;
    std::string what;
  };
  const Case cases[] = {
      {foreign, "image.nii", "a NIfTI-1 image"},
      {foreign, "image.hdr", "an Analyze image header"},
      {foreign, "numbers.txt", "a text file of numbers"},
      {foreign, "three.ply", "a PLY mesh"},
      {streams, "u16.txt", "a text file of numbers in UTF-16"},
      {streams, "u16be.txt", "a text file of numbers in UTF-16"},
      {streams, "u32.txt", "a text file of numbers in UTF-32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    toolrun::writeText(dir.file(c.file), toolrun::readText(c.folder + c.file));
    toolrun::writeText(dir.file("values8.raw"), toolrun::readText(raw));
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"-mean", "-float", c.file, c.file, "o.raw"},
          std::vector<std::string>{"-mean", "-int", c.file, "o.raw"},
          std::vector<std::string>{"-tstat", "-float", "values8.raw", c.file, "o.raw"}}) {
      const Outcome o = toolrun::run(tabulo, line, dir);
      EXPECT_EQ(o.status, 1) << line[1];
      EXPECT_NE(
          (o.out + o.err)
              .find("tabulo " + line[0] + ": " + c.file + " is " + c.what + ", not a raw array"),
          std::string::npos)
          << o.out << o.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
    }
  }
}

// An output named as another kind, or holding a file of another kind (a
// mesh given where the output belongs), is refused before anything is
// read; the file stays as it was.
TEST(Tabulo, AnOutputOfAnotherKindIsRefused) {
  const std::string mesh = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n";
  struct Case {
    std::string output;
    std::string err;
  };
  const Case cases[] = {
      {"mesh.m",
       "tabulo -mean: argument 4 'mesh.m' ends in .m, which names a .m mesh, but tabulo writes a "
       "raw array there\n"},
      {"mesh.out",
       "tabulo -mean: argument 4 'mesh.out' holds a mesh in .m text; tabulo would write a raw "
       "array there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ScratchDir dir;
    writeRaw(dir.file("a.raw"), std::vector<float>{1, 2});
    writeRaw(dir.file("b.raw"), std::vector<float>{3, 6});
    toolrun::writeText(dir.file(c.output), mesh);
    const Outcome o = toolrun::run(tabulo, {"-mean", "-float", "a.raw", "b.raw", c.output}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(toolrun::readText(dir.file(c.output)), mesh);
  }
}

// Floats numpy wrote big-endian (make_streams.py) read here as values of
// every magnitude, two of them subnormal: named as of the other byte order
// by -float, while -int takes any 32 bits as the integers they are.
TEST(Tabulo, FloatsOfTheOtherByteOrderAreNamed) {
  ScratchDir dir;
  toolrun::writeText(dir.file("be.raw"),
                     toolrun::readText(std::string(TEST_DATA_DIR) + "/streams/be.raw"));
  const Outcome floats =
      toolrun::run(tabulo, {"-mean", "-float", "be.raw", "be.raw", "o.raw"}, dir);
  EXPECT_EQ(floats.status, 1);
  EXPECT_EQ(floats.out, "");
  EXPECT_EQ(floats.err,
            "tabulo -mean: be.raw holds 32-bit floats in the other byte order (big-endian): "
            "read in this machine's (little-endian), its values run from -1.06e+37 to 2.15e+35 "
            "(2 of 66 NaN, infinite or subnormal); swapped, from 1.25 to 2.75; write it "
            "little-endian (numpy: a.astype('<f4').tofile(path))\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
  const Outcome ints = toolrun::run(tabulo, {"-mean", "-int", "be.raw", "o.raw"}, dir);
  EXPECT_EQ(ints.status, 0) << ints.err;
  EXPECT_EQ(readFloats(dir.file("o.raw")).size(), 66u);
}

// The files of tests/data/layouts (make_layouts.py) as gyrant's readers
// meet them: plain float32 arrays whose bytes begin as an LZMA-alone header
// would are read (their mean is themselves); floats numpy wrote big-endian
// or as float64, UTF-32 text without a mark and a real LZMA stream are
// named, as gyrant names them; nothing is written.
TEST(Tabulo, ArraysOfOtherLayoutsAreNamedAsGyrantNamesThem) {
  const std::string data = std::string(TEST_DATA_DIR) + "/layouts/";
  struct Case {
    std::string file;
    std::string cause;  // "" where the array is read
  };
  const std::vector<Case> cases = {
      {"d.raw", ""},
      {"two.raw", ""},
      {"be_small.raw", "be_small.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"be_whole.raw", "be_whole.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"be_nan.raw", "be_nan.raw holds 32-bit floats in the other byte order (big-endian)"},
      {"f64.raw", "f64.raw holds 64-bit floats (little-endian; read so, its values run from "},
      {"f64_whole.raw",
       "f64_whole.raw holds 64-bit floats (little-endian; read so, its values "
       "run from 1 to 258), not a raw array"},
      {"u32.txt", "u32.txt is a text file of numbers in UTF-32, not a raw array"},
      {"d.raw.lzma", "d.raw.lzma is compressed (lzma): decompress it first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    const std::string bytes = toolrun::readText(data + c.file);
    toolrun::writeText(dir.file(c.file), bytes);
    const Outcome o = toolrun::run(tabulo, {"-mean", "-float", c.file, c.file, "o.raw"}, dir);
    if (c.cause.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(toolrun::readText(dir.file("o.raw")), bytes);
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err.rfind("tabulo -mean: " + c.cause, 0), 0u) << o.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
    }
  }
}

// -int reads 32-bit integers of this machine's order whatever their values,
// labels 10 and 49 to 54 (line feeds and digits) among them, and names
// integers of another width or order as -float names them; -float names
// integers of every layout.
TEST(Tabulo, IntegersAreReadByIntAndNamedOtherwise) {
  using testsupport::integerBytes;
  std::vector<long long> labels(258), ids(258);
  const std::vector<long long> codes = {10, 49, 50, 51, 52, 53, 54};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    labels[i] = codes[(i * 5 + i / 7) % codes.size()];
    ids[i] = static_cast<long long>(i);
  }
  {
    ScratchDir dir;
    toolrun::writeText(dir.file("lab.raw"), integerBytes(labels, 4, false));
    const Outcome o = toolrun::run(tabulo, {"-mean", "-int", "lab.raw", "lab.raw", "o.raw"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<float> mean = readFloats(dir.file("o.raw"));
    ASSERT_EQ(mean.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
      EXPECT_EQ(mean[i], static_cast<float>(labels[i])) << i;
  }
  const std::string asInts =
      "not a raw array of 32-bit integers (headerless: numpy writes one with "
      "a.astype('<i4').tofile(path))\n";
  const std::string asFloats =
      "not a raw array (headerless 32-bit floats: numpy writes one with "
      "a.astype('<f4').tofile(path))\n";
  struct Case {
    std::string type, bytes, err;
  };
  const Case cases[] = {
      {"-int", integerBytes(ids, 4, true),
       "x.raw holds 32-bit integers (big-endian; read so, its values run from 0 to 257), " +
           asInts},
      {"-int", integerBytes(labels, 8, false),
       "x.raw holds 64-bit integers (little-endian; read so, its values run from 10 to 54), " +
           asInts},
      {"-int", integerBytes(ids, 2, false),
       "x.raw holds 16-bit integers (little-endian; read so, its values run from 0 to 257), " +
           asInts},
      {"-float", integerBytes(labels, 4, false),
       "x.raw holds 32-bit integers (little-endian; read so, its values run from 10 to 54), " +
           asFloats},
      {"-float", integerBytes(ids, 4, true),
       "x.raw holds 32-bit integers (big-endian; read so, its values run from 0 to 257), " +
           asFloats},
      {"-float", integerBytes(labels, 8, true),
       "x.raw holds 64-bit integers (big-endian; read so, its values run from 10 to 54), " +
           asFloats},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchDir dir;
    toolrun::writeText(dir.file("x.raw"), c.bytes);
    const Outcome o = toolrun::run(tabulo, {"-mean", c.type, "x.raw", "x.raw", "o.raw"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "tabulo -mean: " + c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
  }
}

// `lzma -c` of 1,032 floats cut short (tests/data/layouts: the default
// properties and a known size, or other properties and no size) is named
// as compressed whatever its length, by -float and -int alike.
TEST(Tabulo, ACutStreamIsNamedAsCompressed) {
  const std::string data = std::string(TEST_DATA_DIR) + "/layouts/";
  for (const char* stream : {"n.raw.lzma", "n_lc0.raw.lzma"})
    for (const std::size_t length : {12u, 16u, 20u, 32u, 1032u, 1040u})
      for (const char* type : {"-float", "-int"}) {
        SCOPED_TRACE(std::string(stream) + " cut to " + std::to_string(length) + ", " + type);
        ScratchDir dir;
        toolrun::writeText(dir.file("cut.raw"), toolrun::readText(data + stream).substr(0, length));
        const Outcome o = toolrun::run(tabulo, {"-mean", type, "cut.raw", "cut.raw", "o.raw"}, dir);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "tabulo -mean: cut.raw is compressed (lzma): decompress it first\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.raw")));
      }
}

}  // namespace tabuloTest
