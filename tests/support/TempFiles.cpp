#include "support/TempFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace support {
namespace {

// Every file a test names through tempPath starts with this prefix; what a
// command writes beside such a file (a header beside an image, say) does too.
std::string testPrefix(const ::testing::TestInfo& info) {
  return ::testing::TempDir() + info.test_suite_name() + "_" + info.name() + "_" +
         std::to_string(getpid()) + "_";
}

// Removes a test's temporary files when it ends, so that runs leave nothing
// behind in the shared temporary folder.
class TempFileSweeper : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { used_ = false; }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!used_) return;
    const std::string prefix = testPrefix(info);
    const std::filesystem::path folder = ::testing::TempDir();
    std::error_code error;
    std::vector<std::filesystem::path> doomed;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().string().compare(0, prefix.size(), prefix) == 0) doomed.push_back(it->path());
    }
    for (const auto& path : doomed) std::filesystem::remove_all(path, error);
  }
  void markUsed() { used_ = true; }

 private:
  bool used_ = false;
};

TempFileSweeper& sweeper() {
  // Owned by googletest's listener list once appended.
  static TempFileSweeper* instance = [] {
    auto* created = new TempFileSweeper;
    ::testing::UnitTest::GetInstance()->listeners().Append(created);
    return created;
  }();
  return *instance;
}

}  // namespace

std::string tempPath(const std::string& name) {
  sweeper().markUsed();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return testPrefix(*info) + name;
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

InTempDir::InTempDir() {
  char* cwd = getcwd(nullptr, 0);
  previous_ = cwd;
  free(cwd);
  std::string pattern = ::testing::TempDir() + "gyrant_XXXXXX";
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir failed";
}

InTempDir::~InTempDir() {
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
