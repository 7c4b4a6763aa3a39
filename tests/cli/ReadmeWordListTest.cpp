// The README's "Every word" section, which the unknown-word message sends a
// user to: one line per word of the command table, no more and no fewer,
// under the headings of what users do.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace readmeWordListTest {

namespace {

const std::string kReadme = std::string(TEST_DATA_DIR) + "/../../README.md";

std::string readmeText() {
  std::ifstream in(kReadme, std::ios::binary);
  EXPECT_TRUE(in) << kReadme;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the section headed `heading`, up to the next section of the
// same level.
std::vector<std::string> sectionLines(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "## ") == 0) {
      if (inside) break;
      inside = line == heading;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

struct Listing {
  std::map<std::string, int> count;         // word -> lines naming it
  std::vector<std::string> groups;          // "### " headings in order
  std::vector<std::string> withoutMeaning;  // lines that say nothing of the word
  std::vector<std::string> otherListLines;  // list lines that name no word
};

// A word's line: "- `-word arguments...`: what it does."
Listing readListing(const std::vector<std::string>& lines) {
  Listing listing;
  for (const std::string& line : lines) {
    if (line.compare(0, 4, "### ") == 0) {
      listing.groups.push_back(line.substr(4));
      continue;
    }
    if (line.compare(0, 2, "- ") != 0) continue;
    if (line.compare(0, 4, "- `-") != 0) {
      listing.otherListLines.push_back(line);
      continue;
    }
    const std::size_t end = line.find_first_of(" `", 3);
    if (end == std::string::npos) {
      listing.otherListLines.push_back(line);
      continue;
    }
    ++listing.count[line.substr(3, end - 3)];
    const std::size_t close = line.find("`: ", end);
    if (close == std::string::npos || line.size() < close + 5 || line.back() != '.')
      listing.withoutMeaning.push_back(line);
  }
  return listing;
}

TEST(ReadmeWordList, NamesEveryWordOfTheCommandTableOnceAndNothingElse) {
  const std::vector<std::string> lines = sectionLines(readmeText(), "## Every word");
  ASSERT_FALSE(lines.empty()) << "no \"## Every word\" section in " << kReadme;
  const Listing listing = readListing(lines);

  std::set<std::string> table;
  for (const gyrant::CommandSpec& command : gyrant::commandTable()) table.insert(command.word);
  ASSERT_EQ(table.size(), gyrant::commandTable().size());

  for (const std::string& word : table) {
    const auto at = listing.count.find(word);
    EXPECT_TRUE(at != listing.count.end()) << word << " is not listed";
    if (at != listing.count.end()) {
      EXPECT_EQ(at->second, 1) << word << " is listed more than once";
    }
  }
  for (const auto& listed : listing.count) {
    EXPECT_EQ(table.count(listed.first), 1u) << listed.first << " is listed but is no word";
  }
  EXPECT_EQ(listing.count.size(), table.size());
  EXPECT_TRUE(listing.otherListLines.empty()) << listing.otherListLines.front();
  EXPECT_TRUE(listing.withoutMeaning.empty()) << listing.withoutMeaning.front();
}

TEST(ReadmeWordList, GroupsTheWordsByWhatUsersDo) {
  const Listing listing = readListing(sectionLines(readmeText(), "## Every word"));
  const std::vector<std::string> groups = {"Meshes and formats",
                                           "Measures",
                                           "Smoothing",
                                           "Sphere maps and sampling",
                                           "Harmonics and correlation",
                                           "Registration",
                                           "Curves and medial curves",
                                           "Volumes and fields",
                                           "Connectivity"};
  EXPECT_EQ(listing.groups, groups);
}

// The reader of the list itself: a slip in it would let the first test pass
// on a list it does not see.
TEST(ReadmeWordList, ReaderCountsWordsAndFlagsLinesItCannotRead) {
  const std::string text =
      "## Before\n- `-a x`: not in the section.\n"
      "## Every word\nIntro.\n### One\n"
      "- `-a x y`: does a.\n- `-b`: does b.\n- `-a (z)`: does a again.\n"
      "- `-c x`\n- plain item\n### Two\n- `-d x`: does d.\n- `-f x`: \n"
      "## After\n- `-e x`: not in the section.\n";
  const Listing listing = readListing(sectionLines(text, "## Every word"));
  const std::map<std::string, int> counts = {{"-a", 2}, {"-b", 1}, {"-c", 1}, {"-d", 1}, {"-f", 1}};
  EXPECT_EQ(listing.count, counts);
  EXPECT_EQ(listing.groups, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(listing.withoutMeaning, (std::vector<std::string>{"- `-c x`", "- `-f x`: "}));
  EXPECT_EQ(listing.otherListLines, (std::vector<std::string>{"- plain item"}));
}

}  // namespace

}  // namespace readmeWordListTest
