/*
 * Formats message text: grouped numbers, clipped strings and a closing count of lines not shown.
 */
#include "core/MessageText.h"

namespace Tessary {

std::string groupedDigits(long long n) {
  // Adding 1 before negating keeps the smallest long long from overflowing.
  const std::string digits =
      std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567, commas go in at i = 1 and i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string clippedText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

void WarningFlood::finish() {
  if (count_ > shown_) std::fprintf(stream_, "(%ld more such lines not shown)\n", count_ - shown_);
  count_ = 0;
}

}  // namespace Tessary
