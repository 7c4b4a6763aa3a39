#include "core/MessageText.h"

namespace Tessary {

std::string clippedText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

void WarningFlood::finish() {
  if (count_ > shown_) std::fprintf(stream_, "(%ld more such lines not shown)\n", count_ - shown_);
  count_ = 0;
}

}  // namespace Tessary
