/*
 * Builds printf-style text in a std::string: the variadic functions wrap their arguments and pass
 * them to appendFormattedV, which formats on the stack first and again in the string if the text
 * is too long.
 */
#ifndef GYRANT_SOURCE_MESH_FORMATTEXT_H
#define GYRANT_SOURCE_MESH_FORMATTEXT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Tessary {

// Appends printf-style text of any length to `out`.
inline void appendFormattedV(std::string& out, const char* format, std::va_list args) {
  char small[256];
  std::va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  // 255 characters still fit beside the terminator, 256 do not. A negative result, an encoding
  // error, appends nothing.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    const std::size_t at = out.size();
    // One byte more for the terminator, cut off again below.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<std::size_t>(n) + 1, format, again);
    out.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

inline void appendFormatted(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

inline void appendFormatted(std::string& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  appendFormattedV(out, format, args);
  va_end(args);
}

// printf-style formatting into a string of any length.
inline std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string formatText(const char* format, ...) {
  std::string out;
  std::va_list args;
  va_start(args, format);
  appendFormattedV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace Tessary

#endif
