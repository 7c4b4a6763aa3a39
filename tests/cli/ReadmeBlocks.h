#ifndef GYRANT_TESTS_CLI_README_BLOCKS_H
#define GYRANT_TESTS_CLI_README_BLOCKS_H

// Reading the README and the scripts whose commands it shows, for the tests
// that check the two agree.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace clitest {

// The source tree's root, where the README and scripts/ lie.
inline const std::string kRepo = std::string(TEST_DATA_DIR) + "/../..";

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `open` and the next `close` after `from`; "" when absent.
inline std::string between(const std::string& text, const std::string& from,
                           const std::string& open, const std::string& close) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  const std::size_t start = text.find(open, at);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return "";
  return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace clitest

#endif  // GYRANT_TESTS_CLI_README_BLOCKS_H
