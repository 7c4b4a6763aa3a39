#ifndef GYRANT_CORE_RAWFORMAT_H
#define GYRANT_CORE_RAWFORMAT_H

// The check every raw array reader shares of a file another tool wrote in a
// format of its own. Header only: the stand-alone programs use it too.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/FileMessages.h"

namespace Tessary {

// Why the open file, from its current position, is not a raw array though
// it holds values, or "" when nothing says so: a NumPy .npy file (magic
// bytes "\x93NUMPY") holds a header of its own before them, which a raw
// reader would take for values. The stream's position is left as it was.
//   "x.npy is a NumPy .npy file, not a raw array (headerless 32-bit floats:
//    numpy writes one with a.astype('<f4').tofile(path))"
inline std::string rawFormatProblem(std::FILE* file, std::string_view path) {
  static const char kNpyMagic[] = "\x93NUMPY";
  struct stat info;
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const off_t at = ::ftello(file);
  if (at < 0) return {};
  char head[sizeof kNpyMagic - 1];
  if (::pread(::fileno(file), head, sizeof head, at) != static_cast<ssize_t>(sizeof head))
    return {};
  if (std::memcmp(head, kNpyMagic, sizeof head) != 0) return {};
  return fileIs(path,
                "a NumPy .npy file, not a raw array (headerless 32-bit floats: numpy writes one "
                "with a.astype('<f4').tofile(path))");
}

}  // namespace Tessary

#endif
