#ifndef GYRANT_CORE_INTEGERLAYOUTTALLY_H
#define GYRANT_CORE_INTEGERLAYOUTTALLY_H

// Whether a raw file holds integers (numpy's int64 default, int32, int16,
// uint16, of either byte order) rather than floats, and of which width and
// order. Integers of a label, mask, count or id array are small: in their
// width and order, every value's upper bytes are zero, or all ones for a
// negative one. Read as this machine's 32-bit floats, small 32-bit integers
// are subnormals (0 to 257 read as 0 to 3.6e-43), small 64-bit ones
// subnormals and zeros, 16-bit ones subnormals and tiny values; in the other
// order they are powers of two of any magnitude or values of a few
// significant bits far below 1. Header only: the stand-alone programs use
// it too.
//
// No array of this machine's 32-bit floats is taken for integers while it
// reads as ordinary values: whole numbers, halves and masks, whose last
// bytes are zero, read as small integers in the other byte order. Floats of
// another layout that reads them as ordinary values (ordinaryFloats) are
// named as those floats by the caller.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tessary {
namespace rawformat {

// This machine's byte order, for messages.
inline bool machineIsLittleEndian() {
  const std::uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

struct IntegerLayoutTally {
  // The six integer layouts: 16, 32 and 64 bits, little- or big-endian.
  struct Layout {
    int bytes = 0;  // 0: none
    bool big = false;
  };

  // The widest magnitude, in bits, that makes a width's values small: a
  // 16-bit value within +-8,191 (the upper half of a float of magnitude 1
  // or more is 16,256 or more); a 32-bit one within +-2^24 (in this
  // machine's order, a subnormal float or one of the smallest binade); a
  // 64-bit one within +-2^31.
  static constexpr int kSmallBits[3] = {13, 24, 31};

  // Another layout than 32-bit integers of this order, for a reader of
  // those, needs as many values other than zero; otherwise any 32 bits are
  // read as integers.
  static constexpr unsigned long long kTelling = 32;

  // The bytes in order, in pieces of any length.
  void add(const unsigned char* b, std::size_t count) {
    std::size_t i = 0;
    while (held_ > 0 && i < count) take(b[i++]);
    for (; i + 8 <= count; i += 8) addGroup(b + i);
    while (i < count) take(b[i++]);
  }

  // After the last bytes: the whole 16- and 32-bit values among those held.
  void end() {
    if (!live_) held_ = 0;
    for (std::size_t at = 0; at + 2 <= held_; at += 2) addUnits(carry_ + at, 2, at / 2 % 2);
    for (std::size_t at = 0; at + 4 <= held_; at += 4) {
      addUnits(carry_ + at, 4);
      addFloat32(carry_ + at);
    }
    held_ = 0;
  }

  // The integer layout the file's values fit (after end()), or none (bytes
  // 0): none while this machine's 32-bit floats read the values as
  // ordinary, and for a reader of this machine's 32-bit integers
  // (`integersRead`), none unless another layout fits far better.
  // `fileBytes`: the file's length, of which a layout's width must be a
  // divisor.
  Layout layout(bool integersRead, unsigned long long fileBytes) const;

  // Whether floats of `bytes` (4 or 8) bytes and this order read three in
  // four of the values, zeros and NaN or infinite marks left out, as
  // ordinary values (FloatReading).
  bool ordinaryFloats(int bytes, bool big) const {
    return (bytes == 4 ? floats32_ : floats64_)[big ? 1 : 0].ordinary();
  }

  // The smallest and largest value read in a layout.
  long long low(Layout l) const { return reading(l).low; }
  long long high(Layout l) const { return reading(l).high; }

 private:
  struct Reading {
    unsigned long long nonzero = 0;
    unsigned long long widest = 0;  // the largest magnitude (of -v - 1 for a negative v)
    long long low = 0, high = 0;
    bool any = false;
    void add(long long v) {
      const unsigned long long magnitude =
          v >= 0 ? static_cast<unsigned long long>(v) : ~static_cast<unsigned long long>(v);
      if (magnitude > widest) widest = magnitude;
      low = !any || v < low ? v : low;
      high = !any || v > high ? v : high;
      any = true;
      nonzero += v != 0;
    }
    // The bits of the widest magnitude.
    int bits() const {
      int b = 0;
      while (b < 64 && (widest >> b) != 0) ++b;
      return b;
    }
    bool small(int bytes) const { return widest >> kSmallBits[index(bytes)] == 0; }
  };

  // How many values of a float layout, zeros and marks left out, read as
  // ordinary values, and how many do not: outside 2^-60 to 2^64, or, with a
  // last mantissa byte of zero (whole numbers, halves, values of a few
  // significant bits), outside 2^-24 to 2^32. A layout reads an array as
  // ordinary values when three in four are (bytes of no float layout have
  // exponents of every size, half of them in that span).
  struct FloatReading {
    unsigned long long counted = 0, odd = 0;
    void add(int exponent, bool few) {
      ++counted;
      if (exponent < -60 || exponent > 64 || (few && (exponent < -24 || exponent > 32))) ++odd;
    }
    bool ordinary() const { return counted > 0 && 4 * odd <= counted; }
  };

  static int index(int bytes) { return bytes == 2 ? 0 : bytes == 4 ? 1 : 2; }
  const Reading& reading(Layout l) const { return ints_[index(l.bytes)][l.big ? 1 : 0]; }

  static std::uint64_t load(const unsigned char* b, int bytes, bool big) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(b[big ? bytes - 1 - i : i]) << (8 * i);
    return v;
  }
  static long long signedOf(std::uint64_t v, int bytes) {
    if (bytes == 8) return static_cast<long long>(v);
    const std::uint64_t sign = std::uint64_t(1) << (8 * bytes - 1);
    return static_cast<long long>(v ^ sign) - static_cast<long long>(sign);
  }

  // NaN and infinities as programs write them, zero of either sign.
  static bool mark32(std::uint32_t w) {
    const std::uint32_t m = w & 0x7fffffffu;
    return m == 0 || m == 0x7fc00000u || m == 0x7f800000u;
  }
  static bool mark64(std::uint64_t g) {
    const std::uint64_t m = g & 0x7fffffffffffffffull;
    return m == 0 || m == 0x7ff8000000000000ull || m == 0x7ff0000000000000ull;
  }

  // The value of `bytes` at b, both ways; a 16-bit one is also the first
  // or second half (`half`) of a 32-bit value.
  void addUnits(const unsigned char* b, int bytes, int half = 0) {
    for (const bool big : {false, true}) {
      const long long v = signedOf(load(b, bytes, big), bytes);
      ints_[index(bytes)][big ? 1 : 0].add(v);
      if (bytes == 2) halves_[half][big ? 1 : 0].add(v);
    }
  }

  void addFloat32(const unsigned char* b) {
    const std::uint32_t little = static_cast<std::uint32_t>(load(b, 4, false));
    const std::uint32_t big = static_cast<std::uint32_t>(load(b, 4, true));
    if (little != 0 && (distinct_ == 0 || (distinct_ == 1 && little != only_))) {
      only_ = little;
      ++distinct_;
    }
    if (mark32(little) || mark32(big)) return;
    for (const bool swapped : {false, true}) {
      const std::uint32_t w = swapped ? big : little;
      const int e = static_cast<int>((w >> 23) & 0xffu);
      floats32_[swapped ? 1 : 0].add(e == 0 || e == 0xff ? -1000 : e - 127, (w & 0xffu) == 0);
    }
  }

  void addFloat64(const unsigned char* b) {
    const std::uint64_t little = load(b, 8, false), big = load(b, 8, true);
    if (mark64(little) || mark64(big)) return;
    for (const bool swapped : {false, true}) {
      const std::uint64_t g = swapped ? big : little;
      const int e = static_cast<int>((g >> 52) & 0x7ffu);
      floats64_[swapped ? 1 : 0].add(e == 0 || e == 0x7ff ? -1000 : e - 1023,
                                     (g & 0xffffffffull) == 0);
    }
  }

  void addGroup(const unsigned char* b) {
    if (!live_) return;
    for (int at = 0; at < 8; at += 2) addUnits(b + at, 2, at / 2 % 2);
    for (int at = 0; at < 8; at += 4) {
      addUnits(b + at, 4);
      addFloat32(b + at);
    }
    addUnits(b, 8);
    addFloat64(b);
    // Once no layout reads the values as small, none will: floats tell so
    // within a few values.
    live_ = false;
    for (const int bytes : {2, 4, 8})
      live_ = live_ || ints_[index(bytes)][0].small(bytes) || ints_[index(bytes)][1].small(bytes);
  }

  void take(unsigned char byte) {
    carry_[held_ % 8] = byte;
    if (++held_ == 8) {
      addGroup(carry_);
      held_ = 0;
    }
  }

  bool fits(int bytes, bool big, unsigned long long fileBytes) const {
    const Reading& r = ints_[index(bytes)][big ? 1 : 0];
    if (!live_ || fileBytes % static_cast<unsigned long long>(bytes) != 0 || r.nonzero == 0 ||
        !r.small(bytes))
      return false;
    if (bytes != 2) return true;
    // 16-bit integers are alike at both halves of each 32 bits: 32-bit ones
    // past 65,535, each of whose halves is small, are not (ids from 10^8 on,
    // whose upper halves hold 1,525 and lower ones -7,936 and up).
    const Reading& first = halves_[0][big ? 1 : 0];
    const Reading& second = halves_[1][big ? 1 : 0];
    return std::max(first.low, second.low) <= std::min(first.high, second.high);
  }

  Reading ints_[3][2];    // [width: 2, 4, 8 bytes][little, big]
  Reading halves_[2][2];  // 16-bit values [first, second half of 32 bits][little, big]
  FloatReading floats32_[2], floats64_[2];  // [little, big]
  unsigned char carry_[8] = {};
  std::size_t held_ = 0;
  bool live_ = true;  // some layout still reads every value as small
  // The 32-bit values other than zero: none, one value (only_) or more.
  int distinct_ = 0;
  std::uint32_t only_ = 0;
};

inline IntegerLayoutTally::Layout IntegerLayoutTally::layout(bool integersRead,
                                                             unsigned long long fileBytes) const {
  const bool little = machineIsLittleEndian();
  Layout best;
  int bestBits = 0;
  // Narrow to wide, this machine's order first: a wider or other layout
  // replaces the one found when it reads smaller, or as small and wider
  // (32-bit integers have upper halves of zero at all their odd places, as
  // 64-bit ones do, only when a few of them are not zero).
  for (const int bytes : {2, 4, 8})
    for (const bool big : {!little, little}) {
      if (!fits(bytes, big, fileBytes)) continue;
      const Reading& r = ints_[index(bytes)][big ? 1 : 0];
      if (best.bytes == 0 || r.bits() < bestBits || (r.bits() == bestBits && bytes > best.bytes)) {
        best.bytes = bytes;
        best.big = big;
        bestBits = r.bits();
      }
    }
  // This machine's 32-bit floats, read as integers of another layout by
  // chance (whole numbers have zero last bytes), are floats still. So is an
  // array of one value but zeros, unless that value is a small integer (a
  // mask's ones, under 65,536): the floats would be marks alone (1e-40 is
  // 71,362 as an integer, the smallest normal float 2^23).
  if (best.bytes == 0 || ordinaryFloats(4, !little) ||
      (distinct_ == 1 && reading(best).widest >> 16 != 0))
    return Layout{};
  if (integersRead) {
    const bool home = best.bytes == 4 && best.big == !little;
    const Reading& chosenReading = reading(best);
    const Reading& homeReading = ints_[1][little ? 0 : 1];
    // Any 32 bits are integers: another layout must read far smaller
    // than this machine's 32-bit one (a byte less), or, 64-bit integers,
    // as small with every upper half zero or all ones.
    const bool smaller = !fits(4, !little, fileBytes) || bestBits + 8 <= homeReading.bits();
    const bool wider = best.bytes == 8 && bestBits <= homeReading.bits();
    if (home || chosenReading.nonzero < kTelling || !(smaller || wider)) return Layout{};
  }
  return best;
}

}  // namespace rawformat
}  // namespace Tessary

#endif
