#ifndef GYRANT_CORE_INPUTFILE_H
#define GYRANT_CORE_INPUTFILE_H

// The one check every reader of a whole input file makes before reading it:
// only a regular file of at most kMaxInputBytes is read, so that a device, a
// pipe or a huge file cannot make a run grow or wait without end. Header only,
// so that the stand-alone programs share it without linking the repository.

#include <sys/stat.h>

#include <cstdio>

namespace Tessary {

// Largest input file read whole: 4 GiB.
constexpr long long kMaxInputBytes = 4LL << 30;

// Null when `path` may be read as an input (or does not exist: opening it then
// fails with the reader's own message); otherwise why it is refused.
inline const char* inputFileProblem(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return nullptr;
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_size > kMaxInputBytes) return "larger than the 4 GiB limit of an input file";
  return nullptr;
}

// True when `path` may be read; otherwise "<path>: <why>" on standard error.
inline bool checkInputFile(const char* path) {
  const char* problem = inputFileProblem(path);
  if (!problem) return true;
  std::fprintf(stderr, "%s: %s\n", path, problem);
  return false;
}

// fopen(path, "rb") of an input that passes checkInputFile; null otherwise.
inline std::FILE* openInputFile(const char* path) {
  return checkInputFile(path) ? std::fopen(path, "rb") : nullptr;
}

}  // namespace Tessary

#endif
