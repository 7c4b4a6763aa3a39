#ifndef GYRANT_TESTS_SPHEREMAP_WORKDIR_H
#define GYRANT_TESTS_SPHEREMAP_WORKDIR_H

// Runs a test body in a fresh folder of its own, for routines that write
// fixed file names into the working directory; the old one comes back after.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempFiles.h"

namespace spheremapTest {

class WorkDir {
 public:
  WorkDir() {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    dir_ = support::tempPath("work");
    ok_ = ::mkdir(dir_.c_str(), 0700) == 0 && chdir(dir_.c_str()) == 0;
  }
  ~WorkDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  bool ok() const { return ok_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string old_, dir_;
  bool ok_ = false;
};

}  // namespace spheremapTest

#endif
