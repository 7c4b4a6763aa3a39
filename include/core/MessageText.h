#ifndef GYRANT_CORE_MESSAGETEXT_H
#define GYRANT_CORE_MESSAGETEXT_H

// Messages about damaged files stay readable: text taken from a file is cut
// to a sensible length, and a warning that a file triggers over and over is
// shown a few times, then counted.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace Tessary {

// n with its digits in groups of three: 16386 -> "16,386".
std::string groupedDigits(long long n);

// At most `limit` characters of `text`; a longer text is cut and ends in "...".
std::string clippedText(std::string_view text, std::size_t limit = 64);

// Prints the first `shown` warnings given to it, counts the others, and
// reports the count when finished (at the latest when destroyed).
class WarningFlood {
 public:
  explicit WarningFlood(std::FILE* stream, long shown = 10) : stream_(stream), shown_(shown) {}
  ~WarningFlood() { finish(); }
  WarningFlood(const WarningFlood&) = delete;
  WarningFlood& operator=(const WarningFlood&) = delete;

  // True when the next warning is to be printed; counts it either way.
  bool show() { return ++count_ <= shown_; }

  // "(%ld more such lines not shown)\n" once, when warnings were held back.
  void finish();

 private:
  std::FILE* stream_;
  long shown_;
  long count_ = 0;
};

}  // namespace Tessary

#endif
