/*
 * Cuts text held in memory into lines and blank-separated tokens, and turns tokens into integers
 * and doubles. Lines and tokens are views into the caller's text, which must outlive them. The
 * parse functions need the whole token to be the number, while the scan functions take the number
 * a token starts with. Doubles try a short exact path first, then from_chars, then strtod.
 */
#include "mesh/io/TextScan.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Tessary {

// Keeps the last position found for c and searches again only once pos_ has passed it. A missing c
// is kept as text_.size(), so the rest of the text is not searched again for every line.
size_t LineCursor::find(char c, size_t& cached, bool& found) const {
  if (!found || cached < pos_) {
    const void* at = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
    cached = at ? static_cast<size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
    found = true;
  }
  return cached;
}

bool LineCursor::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const size_t lineFeed = find('\n', lineFeed_, lineFeedFound_);
  const size_t carriageReturn = find('\r', carriageReturn_, carriageReturnFound_);
  // A lone '\r' ends a line, but one directly before the '\n' does not: "a\rb\r\n" gives "a", then
  // "b\r" with its '\r' still in the view.
  const size_t end =
      carriageReturn < lineFeed && carriageReturn + 1 != lineFeed ? carriageReturn : lineFeed;
  line = text_.substr(pos_, end - pos_);
  // Without a further line end this goes one past the text's size, which the >= test above
  // catches. A final line end adds no empty line.
  pos_ = end + 1;
  ++number_;
  return true;
}

void splitBlanks(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && isBlank(line[i])) ++i;
    // Trailing blanks end here; otherwise they would add an empty token.
    if (i == n) break;
    const size_t start = i;
    while (i < n && !isBlank(line[i])) ++i;
    tokens.push_back(line.substr(start, i - start));
  }
}

std::string_view firstToken(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  size_t j = i;
  while (j < line.size() && !isBlank(line[j])) ++j;
  return line.substr(i, j - i);
}

bool parseInteger(std::string_view token, long long& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  // from_chars takes no '+', so it is skipped here, and "+-5" is refused before it could be read
  // as -5.
  if (p < end && *p == '+' && ++p < end && *p == '-') return false;
  if (p == end || (*p == '-' && p + 1 == end)) return false;
  const std::from_chars_result r = std::from_chars(p, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// Reads leading digits and ignores what follows, so "12/7" gives 12. The value is written only on
// success.
bool scanInteger(std::string_view token, long long& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  if (p == end || *p < '0' || *p > '9') return false;
  unsigned long long magnitude = 0;
  const std::from_chars_result r = std::from_chars(p, end, magnitude);
  if (r.ec != std::errc()) return false;
  // The negative side reaches one further: for -9223372036854775808 the magnitude is 2^63, which
  // is negated while unsigned because long long cannot hold it as a positive number.
  const unsigned long long limit = 9223372036854775807ull + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
  return true;
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// digits * 10^scale, when both are exact in a double: one correctly rounded
// multiplication or division then gives the correctly rounded value, as the
// library does.
bool exactDecimal(uint64_t digits, int scale, bool negative, double& value) {
  if (digits > (uint64_t(1) << 53) || scale < -22 || scale > 22) return false;
  double x = static_cast<double>(digits);
  if (scale < 0)
    x /= kExactPowersOfTen[-scale];
  else
    x *= kExactPowersOfTen[scale];
  value = negative ? -x : x;
  return true;
}

// A whole token of the plain decimal form ([sign] digits [. digits]
// [e [sign] digits]) that exactDecimal can read. False for anything else,
// left to the library.
bool scanPlainDecimal(const char* p, const char* end, double& value) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // The usual form, digits with at most one point, in one pass without a
  // branch per byte.
  const size_t n = static_cast<size_t>(end - p);
  // Nineteen digits and a point make twenty characters; longer tokens go to the library.
  if (n == 0 || n > 20) return false;
  uint64_t digits = 0;
  size_t point = n, others = 0;
  for (size_t i = 0; i < n; ++i) {
    // Characters below '0' wrap to large unsigned values, so one comparison tests both ends of the
    // range.
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned('0');
    const bool isDigit = digit <= 9;
    digits = isDigit ? digits * 10 + digit : digits;
    point = p[i] == '.' ? i : point;
    others += isDigit ? 0 : 1;
  }
  // Nineteen digits cannot overflow.
  const size_t count = n - others;
  if (others == 0 && count <= 19) return exactDecimal(digits, 0, negative, value);
  // The one other character must be the point: "3.25" has digits 325 and two places after the
  // point, so 325 / 10^2.
  if (others == 1 && point < n && count >= 1 && count <= 19)
    return exactDecimal(digits, -static_cast<int>(n - 1 - point), negative, value);

  // With an exponent.
  digits = 0;
  // Each digit after the point lowers scale by one: "1.5e3" becomes digits 15 and scale -1 + 3 =
  // 2, so 1500.
  int places = 0, scale = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++places)
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++places, --scale)
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
  }
  if (places == 0 || places > 19 || p == end || (*p != 'e' && *p != 'E')) return false;
  ++p;
  const bool negativeExponent = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  if (p == end) return false;
  int exponent = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p) {
    exponent = exponent * 10 + (*p - '0');
    // Stops before a long exponent can overflow the int; exactDecimal would refuse such a scale
    // anyway.
    if (exponent > 1000) return false;
  }
  if (p != end) return false;
  return exactDecimal(digits, scale + (negativeExponent ? -exponent : exponent), negative, value);
}

}  // namespace

namespace {

// The number a token starts with (`whole`: the token holds nothing else).
bool readNumber(std::string_view token, double& value, bool whole) {
  if (token.empty()) return false;
  const char* p = token.data();
  const char* end = p + token.size();
  if (scanPlainDecimal(p, end, value)) return true;
  // Other forms that from_chars reads alike without a copy; a '+',
  // hexadecimal and out-of-range values go to the C library.
  if (*p != '+') {
    const std::from_chars_result r = std::from_chars(p, end, value);
    // An 'x' after the number read means hexadecimal: from_chars stops after the 0 of "0x1F", so
    // the token goes on to strtod even when a prefix would do.
    if (r.ec == std::errc() && (r.ptr == end || (!whole && *r.ptr != 'x' && *r.ptr != 'X')))
      return true;
  }
  // strtod needs a terminating null, which a view into the text does not have.
  const std::string copy(token);
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop != copy.c_str() && (!whole || stop == copy.c_str() + copy.size());
}

}  // namespace

bool scanNumber(std::string_view token, double& value) { return readNumber(token, value, false); }

bool parseNumber(std::string_view token, double& value) { return readNumber(token, value, true); }

// Returns how many values were read in a row, stopping at the first token that starts with no
// number. The slot at that count may have been overwritten by the failed attempt.
int scanNumbers(const std::vector<std::string_view>& tokens, size_t first, int wanted,
                double* values) {
  int got = 0;
  for (size_t i = first; i < tokens.size() && got < wanted; ++i) {
    if (!scanNumber(tokens[i], values[got])) break;
    ++got;
  }
  return got;
}

}  // namespace Tessary
