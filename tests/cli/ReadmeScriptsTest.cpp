// The README names each script of the repository as it runs: by its name,
// with the arguments it needs (as `scripts/pipeline build`). A shell
// script's needed arguments are those it refuses to run without
// ("${N:?usage ...}"), a Python script's those its length check of sys.argv
// asks for ("len(sys.argv) < N").

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ReadmeBlocks.h"

namespace readmeScriptsTest {

namespace {

using clitest::fileText;
using clitest::kRepo;

// The README without its fenced blocks, and the lines of those blocks.
void splitFences(const std::string& readme, std::string& prose, std::vector<std::string>& lines) {
  std::istringstream in(readme);
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced)
      lines.push_back(line);
    else
      prose += line + "\n";
  }
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) {
    if (w[0] == '#') break;
    out.push_back(w);
  }
  return out;
}

bool isScript(const std::string& path) {
  if (path.rfind("scripts/", 0) != 0 && path.rfind("bench/", 0) != 0 && path.rfind("fuzz/", 0) != 0)
    return false;
  struct stat st {};
  return stat((kRepo + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The largest number written between `before` and `after` in `text`, or 0.
int largestBetween(const std::string& text, const std::string& before, const std::string& after) {
  int largest = 0;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    std::size_t end = at + before.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at + before.size() && text.compare(end, after.size(), after) == 0)
      largest =
          std::max(largest, std::stoi(text.substr(at + before.size(), end - at - before.size())));
  }
  return largest;
}

// The arguments the script refuses to run without.
int neededArguments(const std::string& path) {
  const std::string text = fileText(kRepo + "/" + path);
  return std::max(largestBetween(text, "${", ":?"),
                  largestBetween(text, "len(sys.argv) < ", "") - 1);
}

TEST(ReadmeScripts, EachScriptIsNamedWithTheArgumentsItNeeds) {
  std::string prose;
  std::vector<std::string> fencedLines;
  splitFences(fileText(kRepo + "/README.md"), prose, fencedLines);
  std::vector<std::vector<std::string>> named;
  for (std::size_t open = prose.find('`'); open != std::string::npos;) {
    const std::size_t close = prose.find('`', open + 1);
    if (close == std::string::npos) break;
    named.push_back(words(prose.substr(open + 1, close - open - 1)));
    open = prose.find('`', close + 1);
  }
  for (const std::string& line : fencedLines) named.push_back(words(line));

  int scripts = 0;
  for (const std::vector<std::string>& line : named) {
    if (line.empty() || !isScript(line[0])) continue;
    ++scripts;
    // Optional arguments are written in brackets.
    const long given = std::count_if(line.begin() + 1, line.end(),
                                     [](const std::string& w) { return w[0] != '['; });
    EXPECT_GE(given, neededArguments(line[0])) << line[0] << " is named without its arguments";
    // A program (it names its interpreter) runs as named; a file sourced by
    // others is named as what it does.
    struct stat st {};
    ASSERT_EQ(stat((kRepo + "/" + line[0]).c_str(), &st), 0);
    if (fileText(kRepo + "/" + line[0]).rfind("#!", 0) == 0) {
      EXPECT_NE(st.st_mode & S_IXUSR, 0u) << line[0] << " cannot be run as named";
    }
  }
  // scripts/setup, scripts/test, scripts/pipeline, scripts/group_comparison,
  // scripts/demo, the benchmarks' scripts, fuzz/run, ...
  EXPECT_GE(scripts, 10);
  // The reading of the needed arguments itself.
  EXPECT_EQ(neededArguments("scripts/group_comparison"), 2);
  EXPECT_EQ(neededArguments("scripts/pipeline"), 1);
  EXPECT_EQ(neededArguments("bench/atlas/group_route.py"), 1);
  EXPECT_EQ(neededArguments("scripts/setup"), 0);
}

}  // namespace

}  // namespace readmeScriptsTest
