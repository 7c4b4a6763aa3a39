#include "cli/Args.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CommandTable.h"
#include "core/RunEnd.h"

namespace gyrant {

void Args::require(int i) const {
  if (!has(i)) {
    missing();
  }
}

const char* Args::str(int i) const {
  require(i);
  return argv_[i];
}

int Args::integer(int i) const {
  const char* text = str(i);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    notANumber(i);
  }
  return static_cast<int>(value);
}

double Args::real(int i) const {
  const char* text = str(i);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  // Underflow to a tiny or zero value is still the number written.
  if (end == text || *end != '\0' || !std::isfinite(value)) {
    notANumber(i);
  }
  return value;
}

void Args::notANumber(int i) const {
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  Tessary::failRun(1, stderr, "gyrant %s: argument %d '%s' is not a number\n", word, i - 1,
                   argv_[i]);
}

void Args::missing() const {
  if (command_ != nullptr && command_->usage() != nullptr) {
    const std::string text = formatUsage(*command_->usage(), argc_, argv_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    Tessary::endRun(1);
  }
  if (command_ != nullptr && command_->reads != nullptr) {
    // The literal program name, not argv[0]: the line reads the same in
    // every pipeline's log.
    Tessary::failRun(1, stderr, "usage: gyrant %s %s\n", command_->word, command_->reads);
  }
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  Tessary::failRun(1, stderr, "%s: too few arguments\n", word);
}

}  // namespace gyrant
