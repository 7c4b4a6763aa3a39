#ifndef GYRANT_FUZZ_FUZZSUPPORT_H
#define GYRANT_FUZZ_FUZZSUPPORT_H

// What every fuzz target shares: the input bytes as a file (the readers take
// paths), and a guard that turns the documented ways a reader refuses input
// (an exception, or ending the run) into a normal return, so that only
// crashes, sanitizer reports, hangs and memory bombs are findings.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "core/RunEnd.h"

namespace fuzzsupport {

// Thrown in place of ending the process.
struct RunEnded {
  int status;
};

[[noreturn]] inline void throwRunEnded(int status) { throw RunEnded{status}; }

// A folder of this process for the input files, removed when the process
// ends normally.
struct InputFolder {
  std::string path;
  ~InputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& folder() {
  static const InputFolder made = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/gyrant-fuzz-" +
                    std::to_string(static_cast<long>(getpid()));
    ::mkdir(p.c_str(), 0700);
    Tessary::setRunEndHook(throwRunEnded);
    return InputFolder{p};
  }();
  return made.path;
}

// Writes the bytes to <folder>/<name> and returns that path.
inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = folder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

// The open file descriptors of this process.
inline std::set<int> openDescriptors() {
  std::set<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(d);
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.insert(std::atoi(e->d_name));
    ::closedir(d);
  }
  return fds;
}

// Runs `read`; a refusal by exception or by ending the run is a normal end.
// A reader that ends the run with a file open leaves it to the exit to close;
// here such descriptors are closed, or a long fuzz run would run out of them.
template <class Read>
void guarded(Read read) {
  folder();
  const std::set<int> before = openDescriptors();
  bool refused = false;
  try {
    read();
  } catch (const RunEnded&) {
    refused = true;
  } catch (...) {
    refused = true;
  }
  std::fflush(stdout);
  if (refused)
    for (int fd : openDescriptors())
      if (!before.count(fd)) ::close(fd);
}

}  // namespace fuzzsupport

#endif
