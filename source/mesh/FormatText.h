#ifndef GYRANT_SOURCE_MESH_FORMATTEXT_H
#define GYRANT_SOURCE_MESH_FORMATTEXT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Tessary {

// printf-style formatting into a string of any length.
inline std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string formatText(const char* format, ...) {
  char small[128];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace Tessary

#endif
