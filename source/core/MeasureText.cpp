#include "core/MeasureText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Tessary {

namespace {

// From here up "%lf" shows at least six significant digits.
constexpr double kFixedShowsSixDigits = 0.1;

}  // namespace

std::string measureText(double value) {
  char buffer[64];
  if (value == 0.0 || !std::isfinite(value) || std::fabs(value) >= kFixedShowsSixDigits) {
    std::snprintf(buffer, sizeof buffer, "%lf", value);
    return buffer;
  }
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

}  // namespace Tessary
