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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/IntegerLayoutTally.h"

namespace Tessary {

// What a raw array is, for the messages.
inline constexpr const char* kRawArrayText =
    "a raw array (headerless 32-bit floats: numpy writes one with a.astype('<f4').tofile(path))";
// What tabulo -int reads.
inline constexpr const char* kRawIntegersText =
    "a raw array of 32-bit integers (headerless: numpy writes one with "
    "a.astype('<i4').tofile(path))";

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
    // A keyword and a blank or a tab, as the readers split fields.
    const auto keyword = [line](std::string_view word) {
      return beginsWith(line, word) && line.size() > word.size() &&
             (line[word.size()] == ' ' || line[word.size()] == '\t');
    };
    if (keyword("Vertex") || keyword("Face")) return "a mesh in .m text";
    if (beginsWith(line, "<width=>") || beginsWith(line, "<levels>") ||
        beginsWith(line, "<point_num=>") || beginsWith(line, "<contour_data=>"))
      return "a UCF curve set";
    if (beginsWith(line, "<Xdmf") || line.find("<Xdmf") != std::string_view::npos)
      return "an XDMF file";
    if (keyword("v") || keyword("vn") || keyword("vt") || keyword("f")) return "an OBJ mesh";
    if (line[0] == '#') continue;
    if (numbers && !(cut && !complete) && !numbersOnly(line)) numbers = false;
  }
  return numbers ? "a text file of numbers" : "a text file";
}

// Whether every whole unit of `width` bytes holds one nonzero byte, at its
// low end (`big`: its high end), the others zero: ASCII text in UTF-16 or
// UTF-32 without a mark.
inline bool asciiUnits(const unsigned char* b, std::size_t count, std::size_t width, bool big) {
  for (std::size_t i = 0; i + width <= count; i += width)
    for (std::size_t k = 0; k < width; ++k)
      if ((b[i + k] != 0) != (k == (big ? width - 1 : 0))) return false;
  return true;
}

// Whether text decoded from code units without a byte-order mark reads as
// text a writer writes: no empty line before its end, no vertical tab or
// form feed, a carriage return only before a line feed. Those units are
// also small 32-bit or 16-bit integers, and an array of labels that are all
// codes of text (10 and 49 to 54: line feeds and digits) has them by chance.
inline bool writtenText(std::string_view text, bool whole) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\v' || c == '\f') return false;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return false;
    if (c == '\r' && i + 1 == text.size() && whole) return false;
    if (c != '\n') continue;
    // A line feed first, or one that ends an empty line, is kept only among
    // the line ends that close the text.
    std::size_t before = i;
    if (before > 0 && text[before - 1] == '\r') --before;
    if (before > 0 && text[before - 1] != '\n') continue;
    if (text.find_first_not_of("\r\n", i) != std::string_view::npos) return false;
  }
  return true;
}

// Text saved as UTF-16 or UTF-32 (an editor's "Unicode text"): its code
// units decoded, every one outside ASCII as a letter, into `text`. The
// encoding's name ("UTF-16") when the bytes begin with its byte-order mark,
// or, without one (when `unmarked`), are UTF-32 or UTF-16 code units of
// ASCII text alone (three bytes of every four, or every second byte, zero)
// that read as written text (writtenText); null when they are not such
// text (a control character, a unit that is no character, a cut unit in a
// whole file).
inline const char* wideTextOf(const unsigned char* b, std::size_t count, bool whole,
                              std::string& text, bool unmarked = true) {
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
  } else if (!unmarked) {
    return nullptr;
  } else if (count >= 8 && asciiUnits(b, count, 4, false)) {
    // No mark: ASCII in UTF-32 of either order, three zero bytes beside each.
    width = 4;
  } else if (count >= 8 && asciiUnits(b, count, 4, true)) {
    width = 4, big = true;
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
  if (start == 0 && !writtenText(text, whole)) return nullptr;
  return width == 2 ? "UTF-16" : "UTF-32";
}

// "1,359" for 1359.
inline std::string groupedCount(unsigned long long n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

inline const char* byteOrderName(bool little) { return little ? "little-endian" : "big-endian"; }

// One byte position of a float's bytes, over many values: how often the byte
// is zero and how widely it varies, its sign bit left out. The byte that
// holds a float's sign and exponent (the last of a little-endian one) varies
// little over an array of measures, whose magnitudes span a few decades, and
// is not zero but for values under 2^-125; the byte at the other end holds
// the mantissa's lowest bits, which are all but uniform (measured values) or
// zero (whole numbers, halves, marks).
struct BytePlace {
  unsigned long long count = 0, zeros = 0, sum = 0, squares = 0;

  void add(unsigned char byte) {
    const unsigned v = byte & 0x7fu;
    ++count;
    zeros += v == 0;
    sum += v;
    squares += v * v;
  }
  // The byte `times` over.
  void add(unsigned char byte, unsigned long long times) {
    const unsigned long long v = byte & 0x7fu;
    count += times;
    zeros += (v == 0) * times;
    sum += v * times;
    squares += v * v * times;
  }
  double zeroShare() const { return count == 0 ? 0.0 : static_cast<double>(zeros) / count; }
  double variance() const {
    if (count == 0) return 0.0;
    const double mean = static_cast<double>(sum) / count;
    return static_cast<double>(squares) / count - mean * mean;
  }
  // How unlike a sign and exponent byte the place is: its spread, and more
  // for each zero (a mantissa's low byte for whole numbers).
  double score() const { return variance() + 2000.0 * zeroShare(); }

  // Too few values tell nothing.
  static constexpr unsigned long long kTelling = 32;

  // A sign and exponent byte: seldom zero, spread little. A 32-bit float's
  // holds 7 of its 8 exponent bits (a step is a factor of 4): at most some
  // 800 (a uniform byte's variance is 1,365, that of the exponents of
  // measures from 1e-30 to 1 some 200). A 64-bit float's holds 7 of 11 (a
  // step is a factor of 65,536): at most 60 (measures from 1e-30 to 1e30
  // spread some 15), which no byte of a mantissa keeps to over 32 values.
  static constexpr double kSpread32 = 800.0, kSpread64 = 60.0;
  bool exponentLike(double spread, unsigned long long telling = kTelling) const {
    return count >= telling && score() <= spread;
  }

  // Whether this place holds the sign and exponent where `other` holds the
  // mantissa's low bits: exponent-like, and far less spread than the other.
  bool exponentBeside(const BytePlace& other, double spread,
                      unsigned long long telling = kTelling) const {
    return exponentLike(spread, telling) && other.count >= telling &&
           other.score() >= score() + 500.0;
  }
};

// The smallest and largest finite value of a kind, and how many of the
// values read as NaN, infinite or subnormal.
struct ValueRange {
  double low = 0.0, high = 0.0;
  unsigned long long all = 0, finite = 0, odd = 0;
  void add(double v, bool oddValue) {
    ++all;
    if (oddValue) ++odd;
    if (!std::isfinite(v)) return;
    low = finite == 0 ? v : std::min(low, v);
    high = finite == 0 ? v : std::max(high, v);
    ++finite;
  }
};

// How the values of a file of floats were laid out by their writer, told by
// where each value's sign and exponent byte sits (BytePlace): in the last
// of its four bytes (little-endian 32-bit floats), the first (big-endian),
// or the last or first of eight (64-bit floats, numpy's default). Zeros and
// the marks arrays hold (NaN, infinities, a value set over a share of the
// array, a tail of subnormals) are passed over: they read alike either way
// or say nothing of it. An array whose places say nothing (too short,
// values of every magnitude, bytes of no float) is read as it is.
struct FloatLayoutTally {
  enum class Layout { Floats32, Floats32Swapped, Floats64, Floats64Swapped };

  // Bytes 0 and 3 of each 4-byte value whose byte at the place of the other
  // order's sign and exponent (byte 0 on a little-endian machine) is not a
  // tiny value's (under 16, the sign left out: magnitudes under 2^-95):
  // the places that tell the other order by its values apart from its
  // tails of subnormals (values decaying to 1e-45), whose zero exponents
  // would read as a mantissa's zeros.
  struct Places32 {
    BytePlace place[2];
    template <class... Times>
    void add(const unsigned char* b, Times... times) {
      if ((b[kOtherExponent] & 0x7fu) < kTinyExponent) return;
      place[0].add(b[0], times...);
      place[1].add(b[3], times...);
    }
  };
  static constexpr unsigned kTinyExponent = 16;
  static inline const std::size_t kOtherExponent = machineIsLittleEndian() ? 0 : 3;
  Places32 places32;
  // Values that may be marks (FrequentWords: a value some program set a
  // share of an array to, 1e-40 or -9999), counted apart: one making a
  // twentieth of the 32-bit values or more is left out of the places, so
  // that the layout is told by the others (in this machine's order, 1e-40
  // reads as -37.5 the other way, its last byte zero as a whole number's),
  // and with fewer than 32 others it is not told. Several such values are
  // the array's own (labels, a mask's ones, few distinct values): they are
  // left out only when 32 others or more tell the layout.
  std::vector<std::uint32_t> marks;
  // Bytes 0, 3, 4 and 7 of each 8-byte value, when neither of its halves is
  // zero; and the bytes 7 and 0 of those whose first half alone is zero, or
  // whose second half alone is (a 64-bit float whose mantissa ends in 32
  // zero bits: whole numbers, halves, values once 32-bit floats, in the
  // order written).
  BytePlace group[4], firstZero, secondZero;
  // The smallest and largest values each way, for the message: taken only
  // when asked (a second look at an array the places showed in another
  // layout), as they cost more than the places.
  bool withRanges = true;
  ValueRange range32[2], range64[2];  // [0]: as read, [1]: swapped

  // The bytes in order, in pieces of any length; the last of an odd number
  // of 32-bit values is passed over.
  void add(const unsigned char* b, std::size_t count) {
    std::size_t i = 0;
    while (held_ > 0 && i < count) take(b[i++]);
    for (; i + 8 <= count; i += 8) addPair(b + i);
    while (i < count) take(b[i++]);
  }

  // The layout the places show; Floats32 when they show none other. A
  // 64-bit float's exponent sits where every other 32-bit float's would,
  // its mantissa's bits where the others' would: 32-bit floats have the
  // same places in both.
  Layout layout() const {
    const bool little = machineIsLittleEndian();
    const double wide = BytePlace::kSpread64;
    if (group[3].exponentBeside(group[1], wide) || halvesZero(firstZero, secondZero))
      return little ? Layout::Floats64 : Layout::Floats64Swapped;
    if (group[0].exponentBeside(group[2], wide) || halvesZero(secondZero, firstZero))
      return little ? Layout::Floats64Swapped : Layout::Floats64;
    const Places32 p = placesWithoutMarks();
    const int here = little ? 1 : 0;
    if (!p.place[1 - here].exponentBeside(p.place[here], BytePlace::kSpread32))
      return Layout::Floats32;
    // Too few 64-bit floats of the other order to tell by their 8-byte
    // places alone, but enough to tell which once their words show the
    // order: the array is refused either way.
    const BytePlace& zeroHalf = little ? secondZero : firstZero;
    const BytePlace& otherHalf = little ? firstZero : secondZero;
    const BytePlace& exponent = little ? group[0] : group[3];
    const BytePlace& mantissa = little ? group[2] : group[1];
    constexpr unsigned long long kFew = 8;
    if (exponent.exponentBeside(mantissa, BytePlace::kSpread64, kFew) ||
        (zeroHalf.exponentLike(BytePlace::kSpread64, kFew) &&
         zeroHalf.count >= 8 * otherHalf.count && zeroHalf.count >= group[0].count))
      return little ? Layout::Floats64Swapped : Layout::Floats64;
    return Layout::Floats32Swapped;
  }

  // How many 32-bit values say anything of the layout (counted).
  unsigned long long valuesCounted() const { return words_; }

  // Whether a 32-bit value (as this machine reads it) says anything of the
  // layout: not zero and no NaN or infinity, in either order.
  static bool counted(std::uint32_t w) {
    return (w & 0x7fffffffu) != 0 && (swap32(w) & 0x7fffffffu) != 0 && !markEither(w);
  }

 private:
  void take(unsigned char byte) {
    carry_[held_ % 8] = byte;
    if (++held_ == 8) {
      addPair(carry_);
      held_ = 0;
    }
  }

  // Values most of which have a zero half, on one side only, their other
  // halves' exponents alike: 32-bit floats zero here and there (a field's
  // zeros where a grid's symmetry puts them) are zero on either side alike,
  // or in a few values only.
  bool halvesZero(const BytePlace& zeroHere, const BytePlace& zeroThere) const {
    return zeroHere.exponentLike(BytePlace::kSpread64) && zeroHere.count >= 8 * zeroThere.count &&
           zeroHere.count >= group[0].count;
  }

  // The 32-bit places with the values that are no marks (under a twentieth
  // of the values) put back, and the marks too unless they are left out.
  Places32 placesWithoutMarks() const {
    Places32 p = places32;
    const auto isMark = [this](std::size_t i) {
      return markCounts_[i] >= 8 && 20 * markCounts_[i] >= words_;
    };
    unsigned long long marked = 0, kinds = 0;
    for (std::size_t i = 0; i < markCounts_.size(); ++i) {
      marked += isMark(i) ? markCounts_[i] : 0;
      kinds += isMark(i);
    }
    const unsigned long long others = words_ - marked;
    const bool leftOut = others >= BytePlace::kTelling || (others > 0 && kinds == 1);
    for (std::size_t i = 0; i < markCounts_.size(); ++i) {
      if (isMark(i) && leftOut) continue;
      unsigned char b[4];
      std::memcpy(b, &marks[i], 4);
      p.add(b, markCounts_[i]);
    }
    return p;
  }

  static std::uint32_t swap32(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
  }
  // NaN and infinities as programs write them (a quiet NaN with no payload).
  static bool mark32(std::uint32_t w) {
    const std::uint32_t m = w & 0x7fffffffu;
    return m == 0x7fc00000u || m == 0x7f800000u;
  }
  static bool mark64(std::uint64_t g) {
    const std::uint64_t m = g & 0x7fffffffffffffffull;
    return m == 0x7ff8000000000000ull || m == 0x7ff0000000000000ull;
  }
  static bool odd32(std::uint32_t w) {
    const std::uint32_t e = (w >> 23) & 0xffu;
    return (e == 0 && (w & 0x7fffffu) != 0) || e == 0xffu;
  }
  static bool odd64(std::uint64_t g) {
    const std::uint64_t e = (g >> 52) & 0x7ffu;
    return (e == 0 && (g & 0xfffffffffffffull) != 0) || e == 0x7ffu;
  }

  // A mark in either order: it says nothing of the order.
  static bool markEither(std::uint32_t w) { return mark32(w) || mark32(swap32(w)); }

  // The 32-bit value at b, its bits w, unless it is a zero or a mark.
  void addWord(const unsigned char* b, std::uint32_t w) {
    const std::uint32_t s = swap32(w);
    if (!counted(w)) return;
    ++words_;
    if (marks.empty()) {
      places32.add(b);
    } else {
      if (markCounts_.size() != marks.size()) markCounts_.assign(marks.size(), 0);
      const auto mark = std::find(marks.begin(), marks.end(), w);
      if (mark != marks.end())
        ++markCounts_[static_cast<std::size_t>(mark - marks.begin())];
      else
        places32.add(b);
    }
    if (withRanges) {
      float f;
      std::memcpy(&f, &w, 4);
      range32[0].add(f, odd32(w));
      std::memcpy(&f, &s, 4);
      range32[1].add(f, odd32(s));
    }
  }

  // Eight bytes: two 32-bit values and one 64-bit value.
  void addPair(const unsigned char* b) {
    std::uint32_t first = 0, second = 0;
    std::memcpy(&first, b, 4);
    std::memcpy(&second, b + 4, 4);
    addWord(b, first);
    addWord(b + 4, second);
    // A zero half is a sign here; a mark says nothing.
    if (markEither(first) || markEither(second)) return;
    std::uint64_t g = 0;
    std::memcpy(&g, b, 8);
    const std::uint64_t s = static_cast<std::uint64_t>(swap32(static_cast<std::uint32_t>(g)))
                                << 32 |
                            swap32(static_cast<std::uint32_t>(g >> 32));
    const std::uint64_t signless = ~(std::uint64_t(0x80) << 56);
    if ((g & signless) == 0 || (s & signless) == 0 || mark64(g) || mark64(s)) return;
    if (first == 0)
      firstZero.add(b[7]);
    else if (second == 0)
      secondZero.add(b[0]);
    else {
      group[0].add(b[0]);
      group[1].add(b[3]);
      group[2].add(b[4]);
      group[3].add(b[7]);
    }
    if (!withRanges) return;
    double d;
    std::memcpy(&d, &g, 8);
    range64[0].add(d, odd64(g));
    std::memcpy(&d, &s, 8);
    range64[1].add(d, odd64(s));
  }

  unsigned char carry_[8] = {};
  std::size_t held_ = 0;
  unsigned long long words_ = 0;  // 32-bit values neither zero nor NaN or infinite
  std::vector<unsigned long long> markCounts_;
};

// The 32-bit values (as this machine reads them) that may each make a
// twentieth of a file's values or more, zeros, NaN and infinities left
// out: Misra and Gries' count with 19 places keeps every value more
// frequent than that among them.
struct FrequentWords {
  static constexpr std::size_t kKept = 19;

  // The bytes in order, in pieces of any length.
  void add(const unsigned char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      carry_[held_++] = b[i];
      if (held_ < 4) continue;
      held_ = 0;
      std::uint32_t w;
      std::memcpy(&w, carry_, 4);
      if (FloatLayoutTally::counted(w)) take(w);
    }
  }

  std::vector<std::uint32_t> words() const {
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < kKept; ++i)
      if (count_[i] > 0) kept.push_back(word_[i]);
    return kept;
  }

 private:
  void take(std::uint32_t w) {
    std::size_t empty = kKept;
    for (std::size_t i = 0; i < kKept; ++i) {
      if (count_[i] > 0 && word_[i] == w) {
        ++count_[i];
        return;
      }
      if (count_[i] == 0 && empty == kKept) empty = i;
    }
    if (empty < kKept) {
      word_[empty] = w;
      count_[empty] = 1;
      return;
    }
    for (unsigned long long& c : count_) --c;
  }

  std::uint32_t word_[kKept] = {};
  unsigned long long count_[kKept] = {};
  unsigned char carry_[4] = {};
  std::size_t held_ = 0;
};

// "from -2 to 258" for a range of values.
inline std::string rangeText(const ValueRange& r) {
  if (r.finite == 0) return "no finite value";
  char text[64];
  std::snprintf(text, sizeof text, "from %.3g to %.3g", r.low, r.high);
  return text;
}

// Why a file whose values the tally shows written in another layout is not
// read, or "" when they are 32-bit floats of this machine's byte order:
//   "be.raw holds 32-bit floats in the other byte order (big-endian): read
//    in this machine's (little-endian), its values run from -3.1e+38 to
//    2.9e+38 (12 of 1,359 NaN, infinite or subnormal); swapped, from
//    0.000103 to 0.00998; write it little-endian (numpy: ...)"
//   "f64.raw holds 64-bit floats (little-endian; read so, its values run
//    from 1 to 258), not a raw array (...)"
inline std::string floatLayoutText(const FloatLayoutTally& tally, std::string_view path,
                                   std::string_view expected) {
  using Layout = FloatLayoutTally::Layout;
  const Layout layout = tally.layout();
  if (layout == Layout::Floats32) return {};
  const bool little = machineIsLittleEndian();
  if (layout == Layout::Floats32Swapped) {
    const ValueRange& read = tally.range32[0];
    std::string text = printableText(path) + " holds 32-bit floats in the other byte order (" +
                       byteOrderName(!little) + "): read in this machine's (" +
                       byteOrderName(little) + "), its values run " + rangeText(read);
    if (read.odd > 0)
      text += " (" + groupedCount(read.odd) + " of " + groupedCount(read.all) +
              " NaN, infinite or subnormal)";
    text += "; swapped, " + rangeText(tally.range32[1]) + "; write it " + byteOrderName(little);
    if (expected == kRawArrayText)
      text += little ? " (numpy: a.astype('<f4').tofile(path))"
                     : " (numpy: a.astype('>f4').tofile(path))";
    return text;
  }
  const bool swapped = layout == Layout::Floats64Swapped;
  return printableText(path) + " holds 64-bit floats (" +
         byteOrderName(swapped ? !little : little) + "; read so, its values run " +
         rangeText(tally.range64[swapped ? 1 : 0]) + "), not " + std::string(expected);
}

// Whether the file's bytes from `at` on decode, to its end, as an
// LZMA-alone stream, whole or cut short (lzmaAloneBytes in
// core/LzmaAloneProbe.h).
inline bool lzmaAloneFile(int fd, off_t at) {
  std::vector<unsigned char> block(std::size_t(1) << 16);
  std::size_t used = 0, held = 0;
  off_t next = at;
  const auto source = [&]() -> int {
    if (used == held) {
      const ssize_t got = ::pread(fd, block.data(), block.size(), next);
      if (got <= 0) return -1;
      held = static_cast<std::size_t>(got);
      used = 0;
      next += got;
    }
    return block[used++];
  };
  return lzmaAloneBytes(source, true);
}

}  // namespace rawformat

namespace rawformat {

// The format the first bytes announce by a signature of its own, among the
// binary files users keep beside their arrays and outputs (pictures,
// documents, archives, databases, programs, other tools' surfaces and
// volumes), or null. Each signature is long enough, or checked far enough
// into what follows it, that no array of measured values begins with it.
inline const char* signatureFormatOf(const unsigned char* b, std::size_t count) {
  const auto starts = [b, count](const char* magic, std::size_t length, std::size_t at = 0) {
    return count >= at + length && std::memcmp(b + at, magic, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "a PNG image";
  if (starts("\xff\xd8\xff", 3) && count >= 4 &&
      ((b[3] & 0xf0) == 0xe0 || b[3] == 0xdb || b[3] == 0xfe))
    return "a JPEG image";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "a GIF image";
  if (starts("%PDF-", 5)) return "a PDF document";
  if (starts("\x7f"
             "ELF",
             4) &&
      count >= 5 && (b[4] == 1 || b[4] == 2))
    return "a program (ELF)";
  if (starts("ustar", 5, 257)) return "a tar archive";
  if (starts("7z\xbc\xaf\x27\x1c", 6)) return "a 7-Zip archive";
  if (starts("Rar!\x1a\x07", 6)) return "a RAR archive";
  if (starts("SQLite format 3", 16)) return "an SQLite database";
  if (starts("\x89HDF\r\n\x1a\n", 8)) return "an HDF5 file";
  if (starts("MATLAB 5.0 MAT-file", 19) || starts("MATLAB 7.3 MAT-file", 19))
    return "a MATLAB .mat file";
  if (starts("DICM", 4, 128)) return "a DICOM file";
  if (starts("RIFF", 4) && (starts("WAVE", 4, 8) || starts("AVI ", 4, 8) || starts("WEBP", 4, 8)))
    return "a RIFF file";
  // FreeSurfer's triangle surface: its magic, then a line of text ("created
  // by ..."); its curvature file: its magic, then big-endian counts, one
  // value a vertex.
  if (starts("\xff\xff\xfe", 3)) {
    std::size_t i = 3;
    while (i < count && i < 3 + 512 && isTextByte(b[i]) && b[i] != '\n') ++i;
    if (i > 3 && i < count && b[i] == '\n') return "a FreeSurfer surface";
  }
  if (starts("\xff\xff\xff", 3) && count >= 15 && word32(b + 3, true) >= 1 &&
      word32(b + 3, true) < (1u << 30) && word32(b + 11, true) == 1)
    return "a FreeSurfer curvature file";
  return nullptr;
}

}  // namespace rawformat

// What the first `count` bytes of a file (`whole`: all of it) show it to be
// when they begin a format of its own: "a NumPy .npy file", "a NIfTI-1
// image", "an Analyze image header", "a PLY mesh", "a mesh in .m text", "a
// UCF curve set", "a text file of numbers", ...; "" when nothing says so.
// Compressed streams are told by compressionOfStream (core/Compression.h).
// `unmarkedWideText` false: UTF-16 and UTF-32 without their byte-order mark
// are not looked for (for a reader of 32-bit integers, to which those code
// units are the integers they are).
inline std::string foreignFormatOf(const unsigned char* b, std::size_t count, bool whole,
                                   bool unmarkedWideText = true) {
  if (count >= 6 && std::memcmp(b, "\x93NUMPY", 6) == 0) return "a NumPy .npy file";
  if (const char* header = rawformat::imageHeaderOf(b, count)) return header;
  if (const char* format = rawformat::signatureFormatOf(b, count)) return format;
  std::string wide;
  if (const char* encoding = rawformat::wideTextOf(b, count, whole, wide, unmarkedWideText)) {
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

namespace rawformat {

// rawBytesProblem but for compression.
inline std::string foreignProblem(const unsigned char* b, std::size_t count, bool whole,
                                  std::string_view path, std::string_view expected,
                                  bool unmarkedWideText = true) {
  const std::string what = foreignFormatOf(b, count, whole, unmarkedWideText);
  if (what.empty()) return what;
  return fileIs(path, what + ", not " + std::string(expected));
}

}  // namespace rawformat

// Why a file whose first bytes are these (`whole`: all of it) is not what a
// raw reader reads, or "" when nothing says so. `expected` names what the
// reader takes (kRawArrayText, or a binary kernel's records):
//   "x.raw.gz is compressed (gzip): decompress it first"
//   "x.nii is a NIfTI-1 image, not a raw array (headerless 32-bit floats:
//    numpy writes one with a.astype('<f4').tofile(path))"
inline std::string rawBytesProblem(const unsigned char* b, std::size_t count, bool whole,
                                   std::string_view path, std::string_view expected = kRawArrayText,
                                   bool unmarkedWideText = true) {
  if (const char* how = compressionOfStream(b, count, whole)) return compressedText(path, how);
  return rawformat::foreignProblem(b, count, whole, path, expected, unmarkedWideText);
}

// What a raw reader takes, for the checks of the values' layout:
//   Floats: 32-bit floats of this machine's order; integers and floats of
//     another layout are named.
//   FloatsTwiceLong: the same, of a file with twice the bytes the reader
//     needs, whose 64-bit floats the count's message names.
//   Integers: 32-bit integers of this machine's order (tabulo -int), any 32
//     bits; integers of another width or order are named.
enum class RawValues { Floats, FloatsTwiceLong, Integers };

namespace rawformat {

// "1,359" or "-12" for a whole number.
inline std::string groupedWhole(long long n) {
  return n < 0 ? "-" + groupedCount(0ull - static_cast<unsigned long long>(n))
               : groupedCount(static_cast<unsigned long long>(n));
}

// Why a file whose values the tally shows to be integers of another layout
// is not read:
//   "i.raw holds 32-bit integers (little-endian; read so, its values run
//    from 0 to 257), not a raw array (headerless 32-bit floats: ...)"
inline std::string integerLayoutText(const IntegerLayoutTally& tally,
                                     IntegerLayoutTally::Layout layout, std::string_view path,
                                     std::string_view expected) {
  return printableText(path) + " holds " + std::to_string(8 * layout.bytes) + "-bit integers (" +
         byteOrderName(!layout.big) + "; read so, its values run from " +
         groupedWhole(tally.low(layout)) + " to " + groupedWhole(tally.high(layout)) + "), not " +
         std::string(expected);
}

}  // namespace rawformat

// rawBytesProblem for the open file, from its current position; the
// stream's position is left as it was. An LZMA-alone header is decoded
// through to the file's end (core/LzmaAloneProbe.h). Then values written
// in another layout than `values` says (over the first 4 MiB): integers of
// a width or order (rawformat::IntegerLayoutTally; integerLayoutText gives
// the message), and for floats, those of the other byte order or 64 bits
// (rawformat::FloatLayoutTally; floatLayoutText).
inline std::string rawFormatProblem(std::FILE* file, std::string_view path,
                                    std::string_view expected = kRawArrayText,
                                    RawValues values = RawValues::Floats) {
  struct stat info;
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const off_t at = ::ftello(file);
  if (at < 0 || at >= info.st_size) return {};
  unsigned char head[rawformat::kHeadBytes];
  const ssize_t got = ::pread(::fileno(file), head, sizeof head, at);
  if (got <= 0) return {};
  const bool whole = static_cast<off_t>(got) == info.st_size - at;
  std::string problem;
  const bool integers = values == RawValues::Integers;
  // A header of an LZMA-alone stream is decoded through to the file's end.
  if (lzmaAloneHeader(head, static_cast<std::size_t>(got))) {
    if (rawformat::lzmaAloneFile(::fileno(file), at)) return compressedText(path, "lzma");
    problem = rawformat::foreignProblem(head, static_cast<std::size_t>(got), whole, path, expected,
                                        !integers);
  } else {
    problem =
        rawBytesProblem(head, static_cast<std::size_t>(got), whole, path, expected, !integers);
  }
  if (!problem.empty()) return problem;
  constexpr off_t kLooked = off_t(4) << 20;
  const off_t end = std::min<off_t>(info.st_size, at + kLooked);
  std::vector<unsigned char> block(std::size_t(1) << 16);
  const auto look = [&](auto&... tallies) {
    for (off_t next = at; next < end;) {
      const ssize_t more = ::pread(::fileno(file), block.data(), block.size(), next);
      if (more <= 0) break;
      const std::size_t used = static_cast<std::size_t>(std::min<off_t>(more, end - next));
      (tallies.add(block.data(), used), ...);
      next += static_cast<off_t>(used);
    }
  };
  rawformat::IntegerLayoutTally ints;
  rawformat::FloatLayoutTally places;
  places.withRanges = false;
  const bool floats = values == RawValues::Floats;
  if (floats)
    look(ints, places);
  else
    look(ints);
  ints.end();
  const rawformat::IntegerLayoutTally::Layout layout =
      ints.layout(integers, static_cast<unsigned long long>(info.st_size - at));
  using Floats = rawformat::FloatLayoutTally::Layout;
  rawformat::FloatLayoutTally tally;
  Floats told = floats ? places.layout() : Floats::Floats32;
  if (told != Floats::Floats32) {
    // Another layout: told again without the values that may be marks.
    rawformat::FrequentWords frequent;
    look(frequent);
    tally.marks = frequent.words();
    look(tally);
    told = tally.layout();
  }
  // Integers, unless floats of the layout the places show read them as
  // ordinary values (whole numbers, in either order, read as small
  // integers in the other); with values too few for the places to show a
  // layout, unless any other float layout does.
  const bool little = rawformat::machineIsLittleEndian();
  const bool big = (told == Floats::Floats64) != little;
  const bool ordinary = told != Floats::Floats32
                            ? ints.ordinaryFloats(told == Floats::Floats32Swapped ? 4 : 8, big)
                            : floats && places.valuesCounted() < rawformat::BytePlace::kTelling &&
                                  (ints.ordinaryFloats(4, little) ||
                                   ints.ordinaryFloats(8, false) || ints.ordinaryFloats(8, true));
  if (layout.bytes != 0 && !ordinary)
    return rawformat::integerLayoutText(ints, layout, path, expected);
  if (told == Floats::Floats32) return {};
  return rawformat::floatLayoutText(tally, path, expected);
}

}  // namespace Tessary

#endif
