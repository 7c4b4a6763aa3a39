#ifndef GYRANT_TESTS_CONNECTIVITY_FIXTURES_H
#define GYRANT_TESTS_CONNECTIVITY_FIXTURES_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connectivity/CC.h"
#include "mesh/Solid.h"
#include "support/TempFiles.h"

namespace conn {

using support::readFile;
using support::tempPath;
using support::writeFile;

inline void writeRecords(const std::string& path, const std::vector<float>& values,
                         std::size_t extra = 0) {
  std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  bytes.append(extra, '\0');
  writeFile(path, bytes);
}

// Two empty meshes: storage and analysis never look at them.
struct Meshes {
  Tessary::Solid right, left;
};

// Runs the test body in a folder of its own, for routines that write fixed
// file names into the working directory.
class InTempDir {
 public:
  InTempDir() {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    dir_ = tempPath("dir");
    mkdir_ok_ = ::mkdir(dir_.c_str(), 0700) == 0 || errno == EEXIST;
    if (mkdir_ok_ && chdir(dir_.c_str()) != 0) mkdir_ok_ = false;
  }
  ~InTempDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
  }
  const std::string& dir() const { return dir_; }
  bool ok() const { return mkdir_ok_; }

 private:
  std::string old_, dir_;
  bool mkdir_ok_ = false;
};

}  // namespace conn

#endif
