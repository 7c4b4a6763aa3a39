#include "mesh/io/MLines.h"

#include <climits>
#include <cstdint>
#include <cstring>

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

// atoi on a token: leading white space, a sign, the digits that follow; false
// when the value does not fit in an int.
bool parseId(std::string_view token, int& value) {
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
      return true;
    }
  }
  const char* p = token.data();
  const char* const end = p + token.size();
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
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
  for (size_t i = 0; i < count; ++i) {
    if (!parseId(m.fields[i], ids[i])) {
      complain(number, "id %s does not fit in an int; line skipped",
               Tessary::clippedText(m.fields[i]).c_str());
      return false;
    }
  }
  return true;
}

double mCoordinate(std::string_view field) {
  double value = 0.0;
  scanNumber(field, value);
  return value;
}

bool mPosition(const MLine& m, const char* source, long number, double* xyz) {
  for (int i = 0; i < 3; ++i) xyz[i] = mCoordinate(m.fields[static_cast<size_t>(i) + 1]);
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
