#include "mesh/io/TextScan.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Tessary {

bool LineCursor::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const char* begin = text_.data() + pos_;
  const size_t left = text_.size() - pos_;
  const void* eol = std::memchr(begin, '\n', left);
  const size_t length = eol ? static_cast<size_t>(static_cast<const char*>(eol) - begin) : left;
  line = std::string_view(begin, length);
  pos_ += length + 1;
  ++number_;
  return true;
}

void splitBlanks(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && isBlank(line[i])) ++i;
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
  if (p < end && *p == '+') ++p;
  if (p == end || (*p == '-' && p + 1 == end)) return false;
  const std::from_chars_result r = std::from_chars(p, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

bool scanInteger(std::string_view token, long long& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  if (p == end || *p < '0' || *p > '9') return false;
  unsigned long long magnitude = 0;
  const std::from_chars_result r = std::from_chars(p, end, magnitude);
  if (r.ec != std::errc()) return false;
  const unsigned long long limit = 9223372036854775807ull + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool scanNumber(std::string_view token, double& value) {
  if (token.empty()) return false;
  const char* p = token.data();
  const char* end = p + token.size();
  // The common case without a copy; signs, hexadecimal and out-of-range
  // values go to the C library.
  if (*p != '+') {
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc() && (r.ptr == end || (*r.ptr != 'x' && *r.ptr != 'X'))) return true;
  }
  const std::string copy(token);
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop != copy.c_str();
}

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
