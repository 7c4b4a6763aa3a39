// On a full disk (imitated with a file-size limit, whose failed writes look
// like ENOSPC to the program) vellum and tabulo report the write, end with
// status 1 and leave the file that was there before whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/ToolRun.h"

namespace fullDiskTest {

using toolrun::Outcome;
using toolrun::ScratchDir;

namespace {

// `program` run with files limited to one block of 512 bytes. A write past
// the limit fails; with `fatal` the program is started with SIGXFSZ at its
// default action (ending the run), which it must not keep.
Outcome runOnFullDisk(const std::string& program, const std::vector<std::string>& args,
                      const ScratchDir& dir, bool fatal = false) {
  const std::string script =
      std::string("ulimit -f 1; ") + (fatal ? "" : "trap '' XFSZ; ") + "exec \"$0\" \"$@\"";
  std::vector<std::string> all = {"-c", script, program};
  all.insert(all.end(), args.begin(), args.end());
  return toolrun::run("/bin/sh", all, dir);
}

std::vector<std::string> entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A strip of n vertices and n - 2 triangles: a few kilobytes written back.
std::string byuStrip(int n) {
  std::string s = "1 " + std::to_string(n) + " " + std::to_string(n - 2) + " " +
                  std::to_string(3 * (n - 2)) + "\n1 " + std::to_string(n - 2) + "\n";
  for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
  for (int i = 1; i + 2 <= n; ++i)
    s += std::to_string(i) + " " + std::to_string(i + 1) + " -" + std::to_string(i + 2) + "\n";
  return s;
}

TEST(FullDisk, VellumLeavesThePreviousOutputWhole) {
  ScratchDir dir;
  toolrun::writeText(dir.file("in.byu"), byuStrip(200));
  // The output of an earlier run, which the run may replace.
  const std::string previous = byuStrip(4);
  toolrun::writeText(dir.file("out.byu"), previous);
  const std::vector<std::string> before = entries(dir);
  const Outcome o = runOnFullDisk(VELLUM_BIN, {"in.byu", "out.byu"}, dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Could not write file out.byu: File too large\n"), std::string::npos)
      << o.err;
  EXPECT_EQ(toolrun::readText(dir.file("out.byu")), previous);
  EXPECT_EQ(entries(dir), before);
}

TEST(FullDisk, TabuloLeavesThePreviousOutputWhole) {
  ScratchDir dir;
  const std::vector<float> values(1000, 2.5f);
  std::string bytes(values.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  toolrun::writeText(dir.file("a.raw"), bytes);
  toolrun::writeText(dir.file("b.raw"), bytes);
  // The output of an earlier run, which the run may replace.
  const std::string previous = bytes.substr(0, 16);
  toolrun::writeText(dir.file("mean.raw"), previous);
  const std::vector<std::string> before = entries(dir);
  const Outcome o =
      runOnFullDisk(TABULO_BIN, {"-mean", "-float", "a.raw", "b.raw", "mean.raw"}, dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("error writing mean.raw: File too large\n"), std::string::npos) << o.err;
  EXPECT_EQ(toolrun::readText(dir.file("mean.raw")), previous);
  EXPECT_EQ(entries(dir), before);
}

// What a program prints is part of its result: a standard output that cannot
// take it fails the run, with the reason.
TEST(FullDisk, StandardOutputThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  toolrun::writeText(dir.file("in.byu"), byuStrip(20));
  const std::vector<float> values(10, 2.5f);
  std::string bytes(values.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  toolrun::writeText(dir.file("a.raw"), bytes);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string err;  // led by the run's name, as every failure is
  };
  const std::string lost = "standard output cannot be written: No space left on device\n";
  const std::vector<Case> cases = {
      {TABULO_BIN, {"-mean", "-float", "a.raw", "a.raw", "mean.raw"}, 1, "tabulo -mean: " + lost},
      {VELLUM_BIN, {"in.byu", "out.byu"}, 0, ""},  // prints nothing: nothing lost
      // Its usage line lost: the status stays, the line lacking is said.
      {VELLUM_BIN,
       {"in.byu"},
       1,
       "vellum: argument 2 (output BYU file) is missing\nvellum: " + lost},
  };
  for (const Case& c : cases) {
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.program};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const Outcome o = toolrun::run("/bin/sh", all, dir);
    EXPECT_EQ(o.status, c.status) << c.program << o.err;
    EXPECT_EQ(o.err, c.err) << c.program;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("mean.raw")));
}

TEST(FullDisk, FileSizeLimitIsAFailedWriteNotTheEndOfTheRun) {
  ScratchDir dir;
  toolrun::writeText(dir.file("in.byu"), byuStrip(200));
  const std::vector<float> values(1000, 2.5f);
  std::string bytes(values.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  toolrun::writeText(dir.file("a.raw"), bytes);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* output;
    const char* message;
    std::string previous;  // an earlier run's output, which the run may replace
  };
  const std::vector<Case> cases = {
      {VELLUM_BIN,
       {"in.byu", "out.byu"},
       "out.byu",
       "Could not write file out.byu: File too large\n",
       byuStrip(4)},
      {TABULO_BIN,
       {"-mean", "-float", "a.raw", "a.raw", "mean.raw"},
       "mean.raw",
       "error writing mean.raw: File too large\n",
       bytes.substr(0, 16)},
  };
  for (const Case& c : cases) {
    const std::string& previous = c.previous;
    toolrun::writeText(dir.file(c.output), previous);
    const std::vector<std::string> before = entries(dir);
    const Outcome o = runOnFullDisk(c.program, c.args, dir, true);
    EXPECT_EQ(o.status, 1) << c.program << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(toolrun::readText(dir.file(c.output)), previous) << c.program;
    EXPECT_EQ(entries(dir), before) << c.program;
  }
}

// An output larger than the stream's buffer fails in the write itself, long
// before the commit: the reason is the system's all the same, on a full file
// system (imitated with the file-size limit) and on a full device.
TEST(FullDisk, TabuloGivesTheReasonOfAFailedWriteOfAnyLength) {
  ScratchDir dir;
  const std::vector<float> values(100000, 2.5f);
  std::string bytes(values.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  toolrun::writeText(dir.file("a.raw"), bytes);
  toolrun::writeText(dir.file("mean.raw"), bytes.substr(0, 16));
  const std::vector<std::string> before = entries(dir);
  const Outcome limited =
      runOnFullDisk(TABULO_BIN, {"-mean", "-float", "a.raw", "a.raw", "mean.raw"}, dir);
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("tabulo -mean: error writing mean.raw: File too large\n"),
            std::string::npos)
      << limited.err;
  EXPECT_EQ(toolrun::readText(dir.file("mean.raw")), bytes.substr(0, 16));
  EXPECT_EQ(entries(dir), before);
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const Outcome full =
      toolrun::run(TABULO_BIN, {"-mean", "-float", "a.raw", "a.raw", "/dev/full"}, dir);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "tabulo -mean: error writing /dev/full: No space left on device\n");
  EXPECT_EQ(entries(dir), before);
}

}  // namespace

}  // namespace fullDiskTest
