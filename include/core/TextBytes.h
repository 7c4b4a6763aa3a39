#ifndef GYRANT_CORE_TEXTBYTES_H
#define GYRANT_CORE_TEXTBYTES_H

// The check every reader of a text file shares of bytes that are no text it
// reads: text saved as UTF-16 or UTF-32 (an editor's "Unicode text"), which
// its readers would meet as a zero byte beside each letter, a compressed
// file, and binary data (a raw array or an image given where a list or a
// matrix belongs), whose bytes must not reach the terminal in a message. Text
// is ASCII or UTF-8, with or without a byte-order mark. Named as the raw
// readers name them (core/RawFormat.h):
//
//   "ids.txt is a text file of numbers in UTF-16: save it as UTF-8 (or ASCII) text"
//   "x.raw holds binary data, not text (byte 3 is 0x1a)"
//
// Header only: the stand-alone programs read their lists the same way.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/RawFormat.h"

namespace Tessary {

// Why the first `count` bytes of a file (`whole`: all of it) are no text a
// text reader takes, or "" when they are text. The message begins with
// `path` as printableText shows it.
inline std::string notTextProblem(const unsigned char* b, std::size_t count, bool whole,
                                  std::string_view path) {
  if (const char* how = compressionOfBytes(b, count)) return compressedText(path, how);
  if (const char* header = rawformat::imageHeaderOf(b, count))
    return fileIs(path, std::string(header) + ", not text");
  if (count >= 6 && std::string_view(reinterpret_cast<const char*>(b), 6) == "\x93NUMPY")
    return fileIs(path, "a NumPy .npy file, not text");
  // A BMP picture: "BM", then its info header's size at byte 14.
  if (count >= 18 && b[0] == 'B' && b[1] == 'M') {
    const std::uint32_t info = rawformat::word32(b + 14, false);
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 108 || info == 124)
      return fileIs(path, "a BMP picture, not text");
  }
  std::string wide;
  if (const char* encoding = rawformat::wideTextOf(b, count, whole, wide))
    return fileIs(path, std::string(rawformat::textKindOf(wide, whole)) + " in " + encoding +
                            ": save it as UTF-8 (or ASCII) text");
  // Binary data: control bytes (line ends and blanks apart) make more than
  // a sixteenth of the bytes, as they do of numbers stored in binary (the
  // zeros of small values, about one byte in ten of any); text keeps a
  // stray one (a NUL inside a mesh's trait string is read as it stands).
  std::size_t controls = 0, first = count;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = b[i];
    if ((c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      continue;
    ++controls;
    if (first == count) first = i;
  }
  if (controls == 0 || controls * 16 <= count) return std::string();
  static const char kHex[] = "0123456789abcdef";
  const char byte[5] = {'0', 'x', kHex[b[first] >> 4], kHex[b[first] & 15], '\0'};
  return printableText(path) + " holds binary data, not text (byte " + std::to_string(first + 1) +
         " is " + byte + ")";
}

// The same for text read whole into memory.
inline std::string notTextProblem(std::string_view text, std::string_view path) {
  const std::size_t count = std::min<std::size_t>(text.size(), rawformat::kHeadBytes);
  return notTextProblem(reinterpret_cast<const unsigned char*>(text.data()), count,
                        count == text.size(), path);
}

// The same for the regular file an open stream reads, from its first byte
// whatever the stream's position; "" for a stream that is no regular file
// (a pipe is read as it comes).
inline std::string notTextProblem(std::FILE* file, std::string_view path) {
  struct stat info;
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  unsigned char head[rawformat::kHeadBytes];
  const ssize_t got = ::pread(::fileno(file), head, sizeof head, 0);
  if (got <= 0) return {};
  return notTextProblem(head, static_cast<std::size_t>(got), got == info.st_size, path);
}

}  // namespace Tessary

#endif
