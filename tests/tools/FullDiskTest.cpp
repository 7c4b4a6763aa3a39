// On a full disk (imitated with a file-size limit, whose failed writes look
// like ENOSPC to the program) vellum and tabulo report the write, end with
// status 1 and leave the file that was there before whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/ToolRun.h"

using toolrun::Outcome;
using toolrun::ScratchDir;

namespace {

// `program` run with files limited to one block of 512 bytes.
Outcome runOnFullDisk(const std::string& program, const std::vector<std::string>& args,
                      const ScratchDir& dir) {
  std::vector<std::string> all = {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", program};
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
  const std::string previous = "previous output\n";
  toolrun::writeText(dir.file("out.byu"), previous);
  const std::vector<std::string> before = entries(dir);
  const Outcome o = runOnFullDisk(VELLUM_BIN, {"in.byu", "out.byu"}, dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Could not write file out.byu\n"), std::string::npos) << o.err;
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
  const std::string previous = "previous output";
  toolrun::writeText(dir.file("mean.raw"), previous);
  const std::vector<std::string> before = entries(dir);
  const Outcome o =
      runOnFullDisk(TABULO_BIN, {"-mean", "-float", "a.raw", "b.raw", "mean.raw"}, dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("error writing mean.raw\n"), std::string::npos) << o.out;
  EXPECT_EQ(toolrun::readText(dir.file("mean.raw")), previous);
  EXPECT_EQ(entries(dir), before);
}

}  // namespace
