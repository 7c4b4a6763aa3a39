#ifndef GYRANT_TESTS_SUPPORT_TEMPFILES_H
#define GYRANT_TESTS_SUPPORT_TEMPFILES_H

// Temporary files and folders of the unit tests.

#include <string>

namespace support {

// A file path in the test temp folder, unique to this test and process.
std::string tempPath(const std::string& name);

void writeFile(const std::string& path, const std::string& contents);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Runs a test body inside a fresh temporary folder, removed afterwards.
class InTempDir {
 public:
  InTempDir();
  ~InTempDir();
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string previous_, path_;
};

}  // namespace support

#endif
