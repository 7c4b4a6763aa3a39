#include "mesh/io/MLines.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/MessageText.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

// What each byte is to the split: part of a token, a token separator, or the
// '{' that ends the fields (but not the keyword). One table per token mode
// keeps the scan to one load and compare per byte.
enum ByteClass : unsigned char { kInToken = 0, kSeparator = 1, kOpenBrace = 2 };

struct ByteClasses {
  unsigned char of[256];
};

constexpr ByteClasses byteClasses(MTokens tokens) {
  ByteClasses table{};
  table.of[static_cast<unsigned char>(' ')] = kSeparator;
  table.of[static_cast<unsigned char>('\n')] = kSeparator;
  if (tokens == MTokens::File) {
    table.of[static_cast<unsigned char>('\t')] = kSeparator;
    table.of[static_cast<unsigned char>('\r')] = kSeparator;
  }
  table.of[static_cast<unsigned char>('{')] = kOpenBrace;
  return table;
}

constexpr ByteClasses kFileClasses = byteClasses(MTokens::File);
constexpr ByteClasses kStreamClasses = byteClasses(MTokens::Stream);

const unsigned char* classesOf(MTokens tokens) {
  return tokens == MTokens::File ? kFileClasses.of : kStreamClasses.of;
}

inline unsigned char classOf(const unsigned char* classes, char c) {
  return classes[static_cast<unsigned char>(c)];
}

// The first token of a line; a '{' does not end it.
std::string_view keywordOf(std::string_view line, const unsigned char* classes) {
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end && classOf(classes, *p) == kSeparator) ++p;
  const char* const first = p;
  while (p < end && classOf(classes, *p) != kSeparator) ++p;
  return std::string_view(first, static_cast<size_t>(p - first));
}

MLineKind kindOf(std::string_view keyword) {
  const char* k = keyword.data();
  switch (keyword.size()) {
    case 4:
      if (std::memcmp(k, "Face", 4) == 0) return MLineKind::Face;
      if (std::memcmp(k, "Edge", 4) == 0) return MLineKind::Edge;
      break;
    case 6:
      if (std::memcmp(k, "Vertex", 6) == 0) return MLineKind::Vertex;
      if (std::memcmp(k, "Corner", 6) == 0) return MLineKind::Corner;
      break;
  }
  return MLineKind::Other;
}

size_t neededFields(MLineKind kind) {
  return (kind == MLineKind::Vertex || kind == MLineKind::Face) ? 4 : 2;
}

// A field without the white space around it that the token split leaves
// (vertical tabs and form feeds; tabs and carriage returns in a stream).
std::string_view trimmedField(std::string_view field) {
  size_t begin = 0, end = field.size();
  while (begin < end && isBlank(field[begin])) ++begin;
  while (end > begin && isBlank(field[end - 1])) --end;
  return field.substr(begin, end - begin);
}

enum class IdRead { Read, NotWhole, TooLarge };

// A field as a whole decimal integer (an optional sign, then digits) that fits
// in an int.
IdRead parseId(std::string_view token, int& value) {
  // The usual id, a run of at most nine digits, cannot overflow.
  if (!token.empty() && token.size() <= 9) {
    unsigned v = 0;
    size_t i = 0;
    for (; i < token.size(); ++i) {
      const unsigned digit = static_cast<unsigned char>(token[i]) - unsigned('0');
      if (digit > 9) break;
      v = v * 10 + digit;
    }
    if (i == token.size()) {
      value = static_cast<int>(v);
      return IdRead::Read;
    }
  }
  token = trimmedField(token);
  long long v = 0;
  if (!parseInteger(token, v)) {
    // All digits after the sign, yet no long long: too large as well.
    const size_t sign = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
    const bool digits = token.size() > sign &&
                        token.find_first_not_of("0123456789", sign) == std::string_view::npos;
    return digits ? IdRead::TooLarge : IdRead::NotWhole;
  }
  if (v > INT_MAX || v < INT_MIN) return IdRead::TooLarge;
  value = static_cast<int>(v);
  return IdRead::Read;
}

// The message for m.fields[i] (the keyword is field 1).
std::string notANumber(const MLine& m, size_t i, bool whole) {
  return fieldNotANumber(i + 2, m.fields[i], whole);
}

// The attribute text after the '{' at `brace`: up to the next '}', or none.
void attributeText(const char* brace, const char* end, MLine& out) {
  const char* const open = brace + 1;
  const void* close = std::memchr(open, '}', static_cast<size_t>(end - open));
  if (!close) {
    out.unclosedText = true;
  } else {
    out.hasText = true;
    out.text = std::string_view(open, static_cast<size_t>(static_cast<const char*>(close) - open));
  }
}

// The split a byte at a time, for lines of any length.
void splitAnyLine(std::string_view line, const unsigned char* classes, MLine& out) {
  out.keyword = keywordOf(line, classes);
  out.kind = kindOf(out.keyword);
  if (out.kind == MLineKind::Other) return;

  // The keyword of a known kind holds no '{', so the fields start after it.
  const char* p = out.keyword.data() + out.keyword.size();
  const char* const end = line.data() + line.size();
  for (;;) {
    while (p < end && classOf(classes, *p) == kSeparator) ++p;
    if (p == end) return;
    if (*p == '{') {
      attributeText(p, end, out);
      return;
    }
    const char* const first = p;
    while (p < end && classOf(classes, *p) == kInToken) ++p;
    out.fields.emplace_back(first, static_cast<size_t>(p - first));
  }
}

#if defined(__SSE2__)
// The same split for a line of 16 to 63 bytes (the usual Vertex and Face
// line): separators and braces become bit masks, 16 bytes at a time, and
// each token is then found with two bit scans instead of a branch per byte.
constexpr size_t kMaskedMin = 16;
constexpr size_t kMaskedMax = 63;

// Bit i set for byte i of p[0..15] that separates tokens, and for a '{'.
inline void chunkMasks(const char* p, MTokens tokens, unsigned& separators, unsigned& braces) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i is = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  if (tokens == MTokens::File)
    is = _mm_or_si128(is, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
  separators = static_cast<unsigned>(_mm_movemask_epi8(is));
  braces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{'))));
}

inline unsigned lowestBit(uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

void splitMaskedLine(std::string_view line, MTokens tokens, MLine& out) {
  const char* const p = line.data();
  const size_t n = line.size();
  uint64_t separators = 0, braces = 0;
  unsigned s, b;
  size_t at = 0;
  for (; at + 16 <= n; at += 16) {
    chunkMasks(p + at, tokens, s, b);
    separators |= uint64_t(s) << at;
    braces |= uint64_t(b) << at;
  }
  if (at < n) {
    // The last 16 bytes of the line, less those already seen.
    chunkMasks(p + n - 16, tokens, s, b);
    const unsigned seen = static_cast<unsigned>(16 - (n - at));
    separators |= uint64_t(s >> seen) << at;
    braces |= uint64_t(b >> seen) << at;
  }
  // Past the end counts as separators: every token ends inside the mask.
  separators |= ~uint64_t(0) << n;
  const uint64_t inTokens = ~separators;
  const uint64_t ends = separators | braces;

  if (inTokens == 0) {
    out.keyword = std::string_view(p + n, 0);
    out.kind = MLineKind::Other;
    return;
  }
  const unsigned first = lowestBit(inTokens);
  unsigned stop = lowestBit(separators & (~uint64_t(0) << first));  // a '{' does not end it
  out.keyword = std::string_view(p + first, stop - first);
  out.kind = kindOf(out.keyword);
  if (out.kind == MLineKind::Other) return;

  for (;;) {
    const uint64_t rest = inTokens & (~uint64_t(0) << stop);
    if (rest == 0) return;
    const unsigned start = lowestBit(rest);
    if ((braces >> start) & 1) {
      attributeText(p + start, p + n, out);
      return;
    }
    stop = lowestBit(ends & (~uint64_t(0) << start));
    out.fields.emplace_back(p + start, stop - start);
  }
}
#endif

}  // namespace

MLineKind mLineKind(std::string_view line, MTokens tokens) {
  return kindOf(keywordOf(line, classesOf(tokens)));
}

void splitMLine(std::string_view line, MTokens tokens, MLine& out) {
  out.fields.clear();
  out.hasText = out.unclosedText = false;
  out.text = std::string_view();
#if defined(__SSE2__)
  if (line.size() >= kMaskedMin && line.size() <= kMaskedMax) {
    splitMaskedLine(line, tokens, out);
    return;
  }
#endif
  splitAnyLine(line, classesOf(tokens), out);
}

bool enoughMFields(const MLine& m, long number, const MComplaints& complain) {
  if (m.fields.size() >= neededFields(m.kind)) return true;
  complain(number,
           carriesGeometry(m.kind) ? "%.*s line with too few fields; file refused"
                                   : "%.*s line with too few fields; line skipped",
           static_cast<int>(m.keyword.size()), m.keyword.data());
  return false;
}

bool mLineIds(const MLine& m, int* ids, long number, const MComplaints& complain) {
  const size_t count = m.kind == MLineKind::Vertex ? 1 : neededFields(m.kind);
  const bool geometry = carriesGeometry(m.kind);
  for (size_t i = 0; i < count; ++i) {
    switch (parseId(m.fields[i], ids[i])) {
      case IdRead::Read: continue;
      case IdRead::NotWhole:
        complain(number, geometry ? "%s; file refused" : "%s; line skipped",
                 notANumber(m, i, true).c_str());
        return false;
      case IdRead::TooLarge:
        complain(number,
                 geometry ? "id %s does not fit in an int; file refused"
                          : "id %s does not fit in an int; line skipped",
                 clippedText(m.fields[i]).c_str());
        return false;
    }
  }
  return true;
}

bool moreThanThreeCorners(const MLine& m, long number, const MComplaints& complain) {
  long long corner = 0;
  if (m.kind != MLineKind::Face || m.fields.size() < 5 ||
      !parseInteger(trimmedField(m.fields[4]), corner))
    return false;
  complain(number, "Face %s has more than three corners; file refused",
           clippedText(m.fields[0]).c_str());
  return true;
}

bool mCoordinate(std::string_view field, double& value) {
  return parseNumber(trimmedField(field), value);
}

bool mPosition(const MLine& m, const char* source, long number, double* xyz) {
  for (size_t i = 1; i <= 3; ++i) {
    if (!mCoordinate(m.fields[i], xyz[i - 1])) {
      refuseLine(source, number, notANumber(m, i, false).c_str());
      return false;
    }
  }
  return finitePosition(source, number, xyz);
}

bool isForeignMLine(const MLine& m, std::string_view line) {
  if (m.kind != MLineKind::Other) return false;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c != '#';
  }
  return false;
}

}  // namespace Tessary
