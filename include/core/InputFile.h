#ifndef GYRANT_CORE_INPUTFILE_H
#define GYRANT_CORE_INPUTFILE_H

// The one way every reader opens an input file: only a regular file that
// fits in the machine's memory is read, so that a device, a pipe, a folder or
// a file no run could hold cannot make a run grow or wait without end. The file is opened without
// blocking and checked on the open descriptor, so a FIFO is refused at once
// (opening one for reading the ordinary way waits for a writer) and the file
// checked is the file read. Header only, so that the stand-alone programs
// share it without linking the repository.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ios>
#include <string>

#include "core/FileMessages.h"
#include "core/MemoryBudget.h"

namespace Tessary {

// The input file opened last (empty before any): what a run that runs out
// of memory names as the file it was reading.
inline std::string& lastInputFile() {
  static std::string path;
  return path;
}

// Why the open file `fd` may not be read as an input, or null when it may;
// errno tells the reason too, for readers that report it with perror.
inline const char* inputDescriptorProblem(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return "cannot be examined";
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return "not a regular file";
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return "not a regular file";
  }
  // Every reader holds what it reads, and the mesh, volume or arrays made of
  // it take no less room than its bytes: a file larger than the machine's
  // memory cannot be read, whatever its kind. No other size is refused.
  const std::uint64_t memory = physicalMemory();
  if (memory > 0 && static_cast<std::uint64_t>(info.st_size) > memory) {
    static thread_local std::string why;
    why = "a file of " + memoryText(static_cast<double>(info.st_size)) +
          ", larger than this machine's memory of " + memoryText(static_cast<double>(memory));
    errno = EFBIG;
    return why.c_str();
  }
  return nullptr;
}

// Null when `path` may be read as an input (or cannot be opened: the reader
// then fails with its own message); otherwise why it is refused.
inline const char* inputFileProblem(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  const char* problem = inputDescriptorProblem(fd);
  ::close(fd);
  return problem;
}

// True when `path` may be read; otherwise "<path>: <why>" on standard error.
inline bool checkInputFile(const char* path) {
  const char* problem = inputFileProblem(path);
  if (!problem) return true;
  std::fprintf(stderr, "%s%s: %s\n", inputRefusalLead(), path, problem);
  return false;
}

// A stdio stream reading `path` (mode "rb" or "r"), or null: when the file
// cannot be opened (errno tells why; nothing printed) or is refused ("<path>:
// <why>" on standard error).
inline std::FILE* openInputFile(const char* path, const char* mode = "rb") {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (const char* problem = inputDescriptorProblem(fd)) {
    const int why = errno;
    ::close(fd);
    std::fprintf(stderr, "%s%s: %s\n", inputRefusalLead(), path, problem);
    errno = why;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr)
    ::close(fd);
  else
    lastInputFile() = path;
  return file;
}

// Opens `in` on `path` when the file passes checkInputFile; false (with
// `in` closed) otherwise.
inline bool openInputStream(std::ifstream& in, const char* path,
                            std::ios::openmode mode = std::ios::in) {
  if (!checkInputFile(path)) return false;
  in.open(path, mode);
  if (!in.is_open()) return false;
  lastInputFile() = path;
  return true;
}

}  // namespace Tessary

#endif
