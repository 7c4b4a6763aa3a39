#ifndef GYRANT_CORE_RAWFORMAT_H
#define GYRANT_CORE_RAWFORMAT_H

// The check every raw array reader shares of a file another tool wrote in a
// format of its own. A raw array has no header, so any bytes are values to
// it: an image, a mesh or a text file given in its place would be read as
// numbers. Their first bytes say what they are, and no array of measured
// values starts with them (a header's size field read as a float is a
// denormal; text bytes alone make no float data). Header only: the
// stand-alone programs use it too.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Compression.h"
#include "core/FileMessages.h"

namespace Tessary {

// What a raw array is, for the messages.
inline constexpr const char* kRawArrayText =
    "a raw array (headerless 32-bit floats: numpy writes one with a.astype('<f4').tofile(path))";

namespace rawformat {

// The bytes looked at: enough for every header named and a few lines of text.
constexpr std::size_t kHeadBytes = 4096;

inline std::uint32_t word32(const unsigned char* b, bool swapped) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[swapped ? 3 - i : i]) << (8 * i);
  return v;
}

inline std::uint16_t word16(const unsigned char* b, bool swapped) {
  return static_cast<std::uint16_t>(swapped ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8));
}

// The image header the bytes begin with: NIfTI-1 and Analyze keep a 348-byte
// record whose first field is its size, NIfTI-2 a 540-byte one; either
// byte order. An Analyze header is believed only with a count of dimensions
// (dim[0]) of 1 to 7 in the same order.
inline const char* imageHeaderOf(const unsigned char* b, std::size_t count) {
  if (count < 8) return nullptr;
  for (const bool swapped : {false, true}) {
    // Little-endian words are read as such on every machine; "swapped" is
    // the other order.
    const std::uint32_t size = word32(b, swapped);
    if (size == 540 && (std::memcmp(b + 4, "n+2\0", 4) == 0 || std::memcmp(b + 4, "ni2\0", 4) == 0))
      return b[5] == '+' ? "a NIfTI-2 image" : "a NIfTI-2 header";
    if (size != 348 || count < 348) continue;
    if (std::memcmp(b + 344, "n+1\0", 4) == 0) return "a NIfTI-1 image";
    if (std::memcmp(b + 344, "ni1\0", 4) == 0) return "a NIfTI-1 header";
    const std::uint16_t dims = word16(b + 40, swapped);
    if (dims >= 1 && dims <= 7) return "an Analyze image header";
  }
  return nullptr;
}

inline bool isTextByte(unsigned char c) {
  return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool beginsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// Whether every blank-separated field of the line (commas too, as in CSV
// text) is wholly a number.
inline bool numbersOnly(std::string_view line) {
  std::string field;
  std::size_t i = 0;
  bool any = false;
  while (i < line.size()) {
    while (i < line.size() && std::strchr(" \t\v\f,;", line[i]) != nullptr) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && std::strchr(" \t\v\f,;", line[i]) == nullptr) ++i;
    field.assign(line.substr(start, i - start));
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size()) return false;
    any = true;
  }
  return any;
}

// What a text's lines say it is: a mesh, a curve set or another format some
// tool writes as text, or "a text file of numbers", or "a text file".
// `complete` says the text is the whole file (else its last line may be cut).
inline const char* textKindOf(std::string_view text, bool complete) {
  bool numbers = true;
  bool firstLine = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool cut = end == std::string_view::npos;
    if (cut) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t\v\f");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (firstLine) {
      firstLine = false;
      if (line == "ply" || beginsWith(line, "ply ")) return "a PLY mesh";
      // "OFF", its variants ("COFF", "NOFF", "STOFF", ...), counts after it.
      const std::string_view keyword = line.substr(0, line.find_first_of(" \t"));
      if (keyword.size() >= 3 && keyword.size() <= 6 && keyword.substr(keyword.size() - 3) == "OFF")
        return "an OFF mesh";
      if (beginsWith(line, "$MeshFormat")) return "a Gmsh mesh";
      if (beginsWith(line, "MeshVersionFormatted")) return "a Medit mesh";
    }
    if (beginsWith(line, "Vertex ") || beginsWith(line, "Face ")) return "a mesh in .m text";
    if (beginsWith(line, "<width=>") || beginsWith(line, "<levels>") ||
        beginsWith(line, "<point_num=>") || beginsWith(line, "<contour_data=>"))
      return "a UCF curve set";
    if (beginsWith(line, "<Xdmf") || line.find("<Xdmf") != std::string_view::npos)
      return "an XDMF file";
    if (beginsWith(line, "v ") || beginsWith(line, "vn ") || beginsWith(line, "vt ") ||
        beginsWith(line, "f "))
      return "an OBJ mesh";
    if (line[0] == '#') continue;
    if (numbers && !(cut && !complete) && !numbersOnly(line)) numbers = false;
  }
  return numbers ? "a text file of numbers" : "a text file";
}

// Text saved as UTF-16 or UTF-32 (an editor's "Unicode text"): its code
// units decoded, every one outside ASCII as a letter, into `text`. The
// encoding's name ("UTF-16") when the bytes begin with its byte-order mark,
// or, without one, are UTF-16 code units of ASCII text alone (every second
// byte zero); null when they are not such text (a control character, a
// unit that is no character, a cut unit in a whole file).
inline const char* wideTextOf(const unsigned char* b, std::size_t count, bool whole,
                              std::string& text) {
  std::size_t width = 0, start = 0;
  bool big = false;
  if (count >= 4 && std::memcmp(b, "\xff\xfe\0\0", 4) == 0) {
    width = 4, start = 4;
  } else if (count >= 4 && std::memcmp(b, "\0\0\xfe\xff", 4) == 0) {
    width = 4, start = 4, big = true;
  } else if (count >= 2 && b[0] == 0xff && b[1] == 0xfe) {
    width = 2, start = 2;
  } else if (count >= 2 && b[0] == 0xfe && b[1] == 0xff) {
    width = 2, start = 2, big = true;
  } else if (count >= 4) {
    // No mark: ASCII in UTF-16 of either order, a zero byte beside each.
    bool low = true, high = true;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
      low = low && b[i + 1] == 0 && b[i] != 0;
      high = high && b[i] == 0 && b[i + 1] != 0;
    }
    if (!low && !high) return nullptr;
    width = 2, big = high;
  } else {
    return nullptr;
  }
  if (whole && (count - start) % width != 0) return nullptr;
  text.clear();
  for (std::size_t i = start; i + width <= count; i += width) {
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k)
      unit |= static_cast<std::uint32_t>(b[i + (big ? width - 1 - k : k)]) << (8 * k);
    if (unit < 0x80) {
      if (!isTextByte(static_cast<unsigned char>(unit))) return nullptr;
      text += static_cast<char>(unit);
    } else if (unit >= 0xa0 && unit <= 0x10ffff && unit != 0xfffe && unit != 0xffff) {
      text += 'x';
    } else {
      return nullptr;
    }
  }
  return width == 2 ? "UTF-16" : "UTF-32";
}

// "1,359" for 1359.
inline std::string groupedCount(unsigned long long n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A tally of 32-bit floats read in the machine's byte order and swapped: how
// many are NaN, infinite or subnormal each way, and how widely the exponents
// of the others (zeros apart) spread. Values written in the other byte order
// read as NaN, infinities or subnormals here and there (the low bits of a
// mantissa become an exponent), and their exponents spread over the whole
// range, while once swapped they are ordinary numbers of a few magnitudes.
// Zeros read alike either way; NaN, infinities and whole numbers written in
// this order read as subnormals when swapped, so arrays holding them are
// never taken for the other order.
struct ByteOrderTally {
  unsigned long long values = 0;
  unsigned long long odd[2] = {0, 0};  // [0]: as read, [1]: swapped
  unsigned long long spread[2] = {0, 0};
  double sum[2] = {0.0, 0.0}, squares[2] = {0.0, 0.0};

  void add(const unsigned char* b, std::size_t count) {
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
      ++values;
      for (int swapped = 0; swapped < 2; ++swapped) {
        // The machine's order is what memcpy gives; the other is its reverse.
        std::uint32_t bits = 0;
        std::memcpy(&bits, b + i, 4);
        if (swapped)
          bits = (bits >> 24) | ((bits >> 8) & 0xff00u) | ((bits << 8) & 0xff0000u) | (bits << 24);
        if ((bits & 0x7fffffffu) == 0) continue;
        const std::uint32_t exponent = (bits >> 23) & 0xffu;
        if (exponent == 0 || exponent == 0xffu) {
          ++odd[swapped];
          continue;
        }
        ++spread[swapped];
        sum[swapped] += exponent;
        squares[swapped] += static_cast<double>(exponent) * exponent;
      }
    }
  }

  double variance(int swapped) const {
    if (spread[swapped] == 0) return 0.0;
    const double n = static_cast<double>(spread[swapped]);
    const double mean = sum[swapped] / n;
    return squares[swapped] / n - mean * mean;
  }

  // Values that read as NaN, infinite or subnormal here and as none of
  // those swapped, their exponents spread wider here than swapped (or, none
  // ordinary here, within a few magnitudes swapped: whole numbers).
  bool otherOrder() const {
    if (odd[0] == 0 || odd[1] != 0 || spread[1] == 0) return false;
    return spread[0] > 0 ? variance(0) > variance(1) : variance(1) < 100.0;
  }
};

// This machine's byte order, for messages.
inline const char* machineByteOrder() {
  const std::uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1 ? "little-endian" : "big-endian";
}

// "<path> holds floats in the other byte order (big-endian): ..." for a
// tally that shows it, else "".
inline std::string otherByteOrderText(const ByteOrderTally& tally, bool wholeFile,
                                      std::string_view path, std::string_view expected) {
  if (!tally.otherOrder()) return {};
  const char* here = machineByteOrder();
  const bool little = here[0] == 'l';
  std::string text =
      std::string("floats in the other byte order (") + (little ? "big-endian" : "little-endian") +
      "): read in this machine's (" + here + "), " + groupedCount(tally.odd[0]) + " of its " +
      (wholeFile ? "" : "first ") + groupedCount(tally.values) +
      " values are NaN, infinite or subnormal, and none once swapped; write it " + here;
  if (expected == kRawArrayText)
    text += little ? " (numpy: a.astype('<f4').tofile(path))"
                   : " (numpy: a.astype('>f4').tofile(path))";
  return printableText(path) + " holds " + text;
}

}  // namespace rawformat

// What the first `count` bytes of a file (`whole`: all of it) show it to be
// when they begin a format of its own: "a NumPy .npy file", "a NIfTI-1
// image", "an Analyze image header", "a PLY mesh", "a mesh in .m text", "a
// UCF curve set", "a text file of numbers", ...; "" when nothing says so.
// Compressed streams are told by compressionOfStream (core/Compression.h).
inline std::string foreignFormatOf(const unsigned char* b, std::size_t count, bool whole) {
  if (count >= 6 && std::memcmp(b, "\x93NUMPY", 6) == 0) return "a NumPy .npy file";
  if (const char* header = rawformat::imageHeaderOf(b, count)) return header;
  std::string wide;
  if (const char* encoding = rawformat::wideTextOf(b, count, whole, wide)) {
    if (wide.find_first_of(" \t\n\r") != std::string::npos)
      return std::string(rawformat::textKindOf(wide, whole)) + " in " + encoding;
  }
  // Text: printable ASCII and line ends only (after a byte-order mark), with
  // at least one blank or line end. A float array's bytes are that only by
  // design.
  std::size_t start = count >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
  bool separated = false;
  for (std::size_t i = start; i < count; ++i) {
    if (!rawformat::isTextByte(b[i])) return std::string();
    separated = separated || b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r';
  }
  if (!separated || start == count) return std::string();
  return rawformat::textKindOf(
      std::string_view(reinterpret_cast<const char*>(b) + start, count - start), whole);
}

// Why a file whose first bytes are these (`whole`: all of it) is not what a
// raw reader reads, or "" when nothing says so. `expected` names what the
// reader takes (kRawArrayText, or a binary kernel's records):
//   "x.raw.gz is compressed (gzip): decompress it first"
//   "x.nii is a NIfTI-1 image, not a raw array (headerless 32-bit floats:
//    numpy writes one with a.astype('<f4').tofile(path))"
inline std::string rawBytesProblem(const unsigned char* b, std::size_t count, bool whole,
                                   std::string_view path,
                                   std::string_view expected = kRawArrayText) {
  if (const char* how = compressionOfStream(b, count)) return compressedText(path, how);
  const std::string what = foreignFormatOf(b, count, whole);
  if (what.empty()) return what;
  return fileIs(path, what + ", not " + std::string(expected));
}

// rawBytesProblem for the open file, from its current position; the
// stream's position is left as it was. For 32-bit floats (`floats`), also
// values written in the other byte order (rawformat::ByteOrderTally, over
// the first 4 MiB):
//   "be.raw holds floats in the other byte order (big-endian): read in this
//    machine's (little-endian), 12 of its 1,359 values are NaN, infinite or
//    subnormal, and none once swapped; write it little-endian (...)"
inline std::string rawFormatProblem(std::FILE* file, std::string_view path,
                                    std::string_view expected = kRawArrayText, bool floats = true) {
  struct stat info;
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const off_t at = ::ftello(file);
  if (at < 0 || at >= info.st_size) return {};
  unsigned char head[rawformat::kHeadBytes];
  const ssize_t got = ::pread(::fileno(file), head, sizeof head, at);
  if (got <= 0) return {};
  const bool whole = static_cast<off_t>(got) == info.st_size - at;
  std::string problem = rawBytesProblem(head, static_cast<std::size_t>(got), whole, path, expected);
  if (!problem.empty() || !floats) return problem;
  constexpr off_t kLooked = off_t(4) << 20;
  rawformat::ByteOrderTally tally;
  tally.add(head, static_cast<std::size_t>(got) & ~std::size_t(3));
  off_t next = at + (got & ~ssize_t(3));
  const off_t end = std::min<off_t>(info.st_size, at + kLooked);
  std::vector<unsigned char> block(std::size_t(1) << 16);
  while (next + 4 <= end) {
    const ssize_t more = ::pread(::fileno(file), block.data(), block.size(), next);
    if (more < 4) break;
    const std::size_t used =
        static_cast<std::size_t>(std::min<off_t>(more, end - next)) & ~std::size_t(3);
    tally.add(block.data(), used);
    next += static_cast<off_t>(used);
  }
  return rawformat::otherByteOrderText(tally, end == info.st_size, path, expected);
}

}  // namespace Tessary

#endif
