#ifndef GYRANT_CORE_LZMAALONEPROBE_H
#define GYRANT_CORE_LZMAALONEPROBE_H

// Whether bytes are an LZMA-alone stream (`lzma -c`, xz-utils' legacy
// format), by decoding them. The format has no magic number: its 13-byte
// header (coder properties, dictionary size, uncompressed size) can be met at
// the start of a plain float array (-2, 4, 0, 1 begins with one), so a raw
// reader names a file "compressed (lzma)" only when the range coder after
// the header decodes, symbol by symbol, as a stream the format allows: no
// match reaching before the output's start or past the dictionary, no
// literal past a known size, and a stream whose end (its size, or its end
// marker) is the end of the bytes, and nothing an encoder never writes (a
// long run of literals each repeating the byte before it, where every
// encoder writes a repeat match). Plain arrays fail within a few symbols;
// one of zeros after a header decodes as such a run of zero literals. A
// file cut short decodes without a fault until its bytes run out: it is
// named by its header when that is what writers write by default, or by
// the length it decoded (LzmaAloneProbe::cutTold).
//
// Header only: the stand-alone programs use it too.
//
//   LzmaAloneProbe probe(source);  // source() -> next byte, or -1 at the end
//   LzmaAloneProbe::Verdict v = probe.run();

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tessary {

// What every writer puts in the 13-byte header, as a decoder that detects
// the format requires: coder properties lc + lp <= 4 (pb <= 4), a dictionary
// of 2^n or 2^n + 2^(n-1) bytes, at least 4 KiB (or all ones), an
// uncompressed size unknown (all ones) or below 2^38; then the range coder,
// whose first byte is always 0.
inline bool lzmaAloneHeader(const unsigned char* b, std::size_t count) {
  if (count < 14 || b[0] >= 225 || b[13] != 0) return false;
  const unsigned lc = b[0] % 9, lp = (b[0] / 9) % 5;
  if (lc + lp > 4) return false;
  const unsigned long dictionary =
      static_cast<unsigned long>(b[1]) | static_cast<unsigned long>(b[2]) << 8 |
      static_cast<unsigned long>(b[3]) << 16 | static_cast<unsigned long>(b[4]) << 24;
  bool dictionaryKnown = dictionary == 0xffffffffUL;
  for (int n = 12; n < 32 && !dictionaryKnown; ++n)
    dictionaryKnown = dictionary == 1UL << n || dictionary == (1UL << n) + (1UL << (n - 1));
  if (!dictionaryKnown) return false;
  bool unknownSize = true;
  for (int i = 5; i < 13; ++i) unknownSize = unknownSize && b[i] == 0xff;
  return unknownSize || (b[9] < 0x40 && b[10] == 0 && b[11] == 0 && b[12] == 0);
}

template <class Source>
class LzmaAloneProbe {
 public:
  enum class Verdict {
    NotAStream,  // a header no writer writes, a symbol no stream holds, bytes after its end
    Stream,      // decodes to its end at the end of the bytes, or as far as the probe goes
    CutShort,    // decodes without a fault until the bytes run out
  };

  // The output decoded before the probe takes the stream for one: a plain
  // array's size field (a value's upper bytes after a zero) stays below it.
  static constexpr std::uint64_t kOutputLooked = std::uint64_t(32) << 20;

  // The bytes of a cut stream its coder must read without a fault before
  // they are taken for one whatever its header: a plain array that begins
  // as a header would fails within some 100 (its zeros decode as a run of
  // zero literals until the run is longer than any encoder writes).
  static constexpr std::uint64_t kCutTelling = 512;

  explicit LzmaAloneProbe(Source source) : source_(source) {}

  Verdict run() {
    unsigned char header[13];
    for (unsigned char& h : header) {
      const int c = take();
      if (c < 0) return Verdict::NotAStream;
      h = static_cast<unsigned char>(c);
    }
    const int first = take();
    if (first < 0) return Verdict::CutShort;
    unsigned char start[14];
    for (int i = 0; i < 13; ++i) start[i] = header[i];
    start[13] = static_cast<unsigned char>(first);
    if (!lzmaAloneHeader(start, 14)) return Verdict::NotAStream;
    headerTaken_ = true;
    lc_ = header[0] % 9;
    lp_ = (header[0] / 9) % 5;
    pb_ = header[0] / 45;
    dictionary_ =
        static_cast<std::uint32_t>(header[1]) | static_cast<std::uint32_t>(header[2]) << 8 |
        static_cast<std::uint32_t>(header[3]) << 16 | static_cast<std::uint32_t>(header[4]) << 24;
    if (dictionary_ < (1u << 12)) dictionary_ = 1u << 12;
    sizeKnown_ = false;
    size_ = 0;
    for (int i = 0; i < 8; ++i) {
      size_ |= static_cast<std::uint64_t>(header[5 + i]) << (8 * i);
      sizeKnown_ = sizeKnown_ || header[5 + i] != 0xff;
    }
    return decode();
  }

  // Whether a stream the bytes ran out in (CutShort) is one all the same, a
  // file cut short: its header the one every writer writes by default
  // (coder properties lc 3, lp 0, pb 2, the byte 0x5d, which no plain array
  // that begins as a header has: its first value would be 2.0000222 or a
  // subnormal), or one that gives no size (all ones: as floats, two NaN of
  // a kind no program writes), or its coder read kCutTelling bytes without
  // a fault.
  bool cutTold() const {
    return headerTaken_ &&
           ((lc_ == 3 && lp_ == 0 && pb_ == 2) || !sizeKnown_ || read_ >= kCutTelling);
  }

 private:
  static constexpr int kModelBits = 11;
  static constexpr std::uint32_t kProbInit = 1u << (kModelBits - 1);
  static constexpr int kMoveBits = 5;
  static constexpr std::uint32_t kTop = 1u << 24;
  static constexpr int kStates = 12;
  static constexpr int kPosStatesMax = 16;
  static constexpr int kEndPosModel = 14;
  static constexpr int kFullDistances = 128;
  static constexpr int kAlignBits = 4;
  static constexpr unsigned kRepeatedLiterals = 1024;

  // Raised as soon as the source runs dry.
  struct OutOfBytes {};

  // The next byte, counted, or -1 at the end.
  int take() {
    const int c = source_();
    if (c >= 0) ++read_;
    return c;
  }

  int next() {
    const int c = take();
    if (c < 0) throw OutOfBytes{};
    return c;
  }

  void normalize() {
    if (range_ < kTop) {
      range_ <<= 8;
      code_ = (code_ << 8) | static_cast<std::uint32_t>(next());
    }
  }

  unsigned bit(std::uint16_t& p) {
    const std::uint32_t bound = (range_ >> kModelBits) * p;
    unsigned b;
    if (code_ < bound) {
      p = static_cast<std::uint16_t>(p + (((1u << kModelBits) - p) >> kMoveBits));
      range_ = bound;
      b = 0;
    } else {
      p = static_cast<std::uint16_t>(p - (p >> kMoveBits));
      code_ -= bound;
      range_ -= bound;
      b = 1;
    }
    normalize();
    return b;
  }

  // A fault in the direct bits (a code equal to the range) is no stream's.
  bool directBits(int count, std::uint32_t& out) {
    std::uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
      range_ >>= 1;
      code_ -= range_;
      const std::uint32_t t = 0u - (code_ >> 31);
      code_ += range_ & t;
      if (code_ == range_) return false;
      normalize();
      result = (result << 1) + (t + 1);
    }
    out = result;
    return true;
  }

  unsigned tree(std::uint16_t* probs, int bits) {
    unsigned m = 1;
    for (int i = 0; i < bits; ++i) m = (m << 1) + bit(probs[m]);
    return m - (1u << bits);
  }

  unsigned reverseTree(std::uint16_t* probs, int bits) {
    unsigned m = 1, symbol = 0;
    for (int i = 0; i < bits; ++i) {
      const unsigned b = bit(probs[m]);
      m = (m << 1) + b;
      symbol |= b << i;
    }
    return symbol;
  }

  struct Lengths {
    std::uint16_t choice = kProbInit, choice2 = kProbInit;
    std::uint16_t low[kPosStatesMax][8], mid[kPosStatesMax][8], high[256];
    Lengths() {
      for (auto& row : low)
        for (auto& p : row) p = kProbInit;
      for (auto& row : mid)
        for (auto& p : row) p = kProbInit;
      for (auto& p : high) p = kProbInit;
    }
  };

  unsigned length(Lengths& l, unsigned posState) {
    if (bit(l.choice) == 0) return tree(l.low[posState], 3);
    if (bit(l.choice2) == 0) return 8 + tree(l.mid[posState], 3);
    return 16 + tree(l.high, 8);
  }

  unsigned char byteBack(std::uint32_t distance) const { return out_[out_.size() - 1 - distance]; }

  Verdict decode() {
    literals_.assign(std::size_t(0x300) << (lc_ + lp_), kProbInit);
    for (auto& p : isMatch_) p = kProbInit;
    for (auto& p : isRep0Long_) p = kProbInit;
    for (std::uint16_t* group : {isRep_, isRepG0_, isRepG1_, isRepG2_})
      for (int i = 0; i < kStates; ++i) group[i] = kProbInit;
    for (auto& row : posSlot_)
      for (auto& p : row) p = kProbInit;
    for (auto& p : posSpecial_) p = kProbInit;
    for (auto& p : align_) p = kProbInit;
    Lengths& lengths = lengths_;
    Lengths& repLengths = repLengths_;
    std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    unsigned state = 0;
    std::uint64_t left = size_;
    try {
      // The first byte (0) was read with the header.
      range_ = 0xffffffffu;
      code_ = 0;
      for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | static_cast<std::uint32_t>(next());
      if (code_ == range_) return Verdict::NotAStream;
      for (;;) {
        if (out_.size() >= kOutputLooked) return Verdict::Stream;
        // A stream of known size may end without its marker, its coder then
        // flushed to zero; nothing may follow it.
        if (sizeKnown_ && left == 0 && code_ == 0) return endsHere();
        const unsigned posState = static_cast<unsigned>(out_.size()) & ((1u << pb_) - 1);
        if (bit(isMatch_[(state << 4) + posState]) == 0) {
          if (sizeKnown_ && left == 0) return Verdict::NotAStream;
          literal(state, rep0);
          // Every encoder writes a run of one byte as a repeat match: a long
          // run of literals repeating the byte before them is no stream's
          // (it is what a plain array's zeros decode as).
          if (out_.size() >= 2 && out_.back() == out_[out_.size() - 2]) {
            if (++repeatedLiterals_ >= kRepeatedLiterals) return Verdict::NotAStream;
          } else {
            repeatedLiterals_ = 0;
          }
          state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
          --left;
          continue;
        }
        unsigned len;
        if (bit(isRep_[state]) != 0) {
          if (sizeKnown_ && left == 0) return Verdict::NotAStream;
          if (out_.empty()) return Verdict::NotAStream;
          if (bit(isRepG0_[state]) == 0) {
            if (bit(isRep0Long_[(state << 4) + posState]) == 0) {
              state = state < 7 ? 9 : 11;
              repeatedLiterals_ = 0;
              out_.push_back(byteBack(rep0));
              --left;
              continue;
            }
          } else {
            std::uint32_t distance;
            if (bit(isRepG1_[state]) == 0) {
              distance = rep1;
            } else {
              if (bit(isRepG2_[state]) == 0) {
                distance = rep2;
              } else {
                distance = rep3;
                rep3 = rep2;
              }
              rep2 = rep1;
            }
            rep1 = rep0;
            rep0 = distance;
          }
          len = length(repLengths, posState);
          state = state < 7 ? 8 : 11;
        } else {
          rep3 = rep2;
          rep2 = rep1;
          rep1 = rep0;
          len = length(lengths, posState);
          state = state < 7 ? 7 : 10;
          if (!distance(len, rep0)) return Verdict::NotAStream;
          if (rep0 == 0xffffffffu)
            return code_ == 0 && !(sizeKnown_ && left != 0) ? endsHere() : Verdict::NotAStream;
          if (sizeKnown_ && left == 0) return Verdict::NotAStream;
          if (rep0 >= dictionary_ || rep0 >= out_.size()) return Verdict::NotAStream;
        }
        len += 2;
        repeatedLiterals_ = 0;
        if (sizeKnown_ && left < len) return Verdict::NotAStream;
        for (unsigned i = 0; i < len; ++i) out_.push_back(byteBack(rep0));
        left -= len;
      }
    } catch (const OutOfBytes&) {
      return Verdict::CutShort;
    }
  }

  void literal(unsigned state, std::uint32_t rep0) {
    const unsigned previous = out_.empty() ? 0 : out_.back();
    const unsigned literalState =
        ((static_cast<unsigned>(out_.size()) & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
    std::uint16_t* probs = &literals_[std::size_t(0x300) * literalState];
    unsigned symbol = 1;
    if (state >= 7) {
      unsigned matchByte = byteBack(rep0);
      do {
        const unsigned matchBit = (matchByte >> 7) & 1;
        matchByte <<= 1;
        const unsigned b = bit(probs[((1 + matchBit) << 8) + symbol]);
        symbol = (symbol << 1) | b;
        if (matchBit != b) break;
      } while (symbol < 0x100);
    }
    while (symbol < 0x100) symbol = (symbol << 1) | bit(probs[symbol]);
    out_.push_back(static_cast<unsigned char>(symbol - 0x100));
  }

  bool distance(unsigned len, std::uint32_t& out) {
    const unsigned lenState = len < 3 ? len : 3;
    const unsigned slot = tree(posSlot_[lenState], 6);
    if (slot < 4) {
      out = slot;
      return true;
    }
    const int directCount = static_cast<int>(slot >> 1) - 1;
    std::uint32_t d = (2u | (slot & 1u)) << directCount;
    if (slot < kEndPosModel) {
      d += reverseTree(posSpecial_ + d - slot, directCount);
    } else {
      std::uint32_t direct = 0;
      if (!directBits(directCount - kAlignBits, direct)) return false;
      d += direct << kAlignBits;
      d += reverseTree(align_, kAlignBits);
    }
    out = d;
    return true;
  }

  // A stream that ended: taken when no byte follows it.
  Verdict endsHere() { return source_() < 0 ? Verdict::Stream : Verdict::NotAStream; }

  Source source_;
  std::vector<std::uint16_t> literals_;
  std::uint16_t isMatch_[kStates << 4], isRep0Long_[kStates << 4];
  std::uint16_t isRep_[kStates], isRepG0_[kStates], isRepG1_[kStates], isRepG2_[kStates];
  std::uint16_t posSlot_[4][64], posSpecial_[1 + kFullDistances - kEndPosModel];
  std::uint16_t align_[1 << kAlignBits];
  Lengths lengths_, repLengths_;
  unsigned lc_ = 0, lp_ = 0, pb_ = 0;
  std::uint32_t dictionary_ = 0;
  bool sizeKnown_ = false;
  std::uint64_t size_ = 0;
  std::uint32_t range_ = 0, code_ = 0;
  unsigned repeatedLiterals_ = 0;
  std::vector<unsigned char> out_;
  bool headerTaken_ = false;
  std::uint64_t read_ = 0;
};

// Whether `count` bytes, fewer than a header's 14 and at least 8 (the
// properties, the dictionary and three bytes of the size), begin a header
// as LzmaAloneProbe::cutTold takes a cut stream's: the default properties,
// or a size whose bytes there are all ones. A file cut inside its header.
inline bool lzmaAloneHeaderStart(const unsigned char* b, std::size_t count) {
  if (count < 8 || count >= 14) return false;
  unsigned char whole[14];
  bool unknownSize = true;
  for (std::size_t i = 0; i < 14; ++i) {
    if (i >= 5 && i < 13 && i < count) unknownSize = unknownSize && b[i] == 0xff;
    whole[i] = i < count ? b[i] : 0;
  }
  // The size's missing bytes as those present begin it.
  for (std::size_t i = count; i < 13; ++i) whole[i] = unknownSize ? 0xff : 0;
  whole[13] = 0;
  return (b[0] == 0x5d || unknownSize) && lzmaAloneHeader(whole, 14);
}

// Whether the bytes `source` gives (-1 at their end) are an LZMA-alone
// stream; `whole`: they are all the file holds, and a stream cut short is
// then one only as cutTold says (else it may go on past them).
template <class Source>
bool lzmaAloneBytes(Source source, bool whole) {
  using Probe = LzmaAloneProbe<Source>;
  Probe probe(source);
  const typename Probe::Verdict verdict = probe.run();
  return verdict == Probe::Verdict::Stream ||
         (verdict == Probe::Verdict::CutShort && (!whole || probe.cutTold()));
}

// The verdict on `count` bytes in memory; `whole`: they are all there is
// (else a stream may go on past them), and a file cut inside its header is
// one too (lzmaAloneHeaderStart).
inline bool lzmaAloneStream(const unsigned char* b, std::size_t count, bool whole) {
  if (count < 14) return whole && lzmaAloneHeaderStart(b, count);
  if (!lzmaAloneHeader(b, count)) return false;
  std::size_t at = 0;
  return lzmaAloneBytes([b, count, &at]() -> int { return at < count ? b[at++] : -1; }, whole);
}

}  // namespace Tessary

#endif
