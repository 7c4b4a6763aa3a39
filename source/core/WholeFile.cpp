/*
 * Reads a file to its end into a string or byte vector, and returns false when it can't be opened
 * or a read fails.
 */
#include "core/WholeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/InputFile.h"
#include "core/ScratchArray.h"

namespace Tessary {

namespace {

template <class Bytes>
bool readInto(const char* path, Bytes& contents) {
  contents.clear();
  std::FILE* file = openInputFile(path);
  if (!file) return false;
  struct stat info;
  // The size is only a hint for the buffer: pipes and files that grow are still read until a short
  // read.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<size_t>(info.st_size) + 1);
    // A large file's buffer in huge pages takes far fewer page faults.
    scratch::adviseHugePages(contents.data(), contents.capacity());
  }
  char chunk[1 << 16];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file);
    contents.insert(contents.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  const bool ok = !std::ferror(file);
  // fclose may change errno, and the caller needs the value the read left.
  const int why = errno;
  std::fclose(file);
  errno = why;
  return ok;
}

}  // namespace

bool readWholeFile(const char* path, std::string& contents) { return readInto(path, contents); }

bool readWholeFile(const char* path, std::vector<unsigned char>& contents) {
  return readInto(path, contents);
}

}  // namespace Tessary
