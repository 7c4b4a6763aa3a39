#include "cli/Args.h"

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

int Args::integer(int i) const { return std::atoi(str(i)); }

double Args::real(int i) const { return std::atof(str(i)); }

void Args::missing() const {
  if (command_ != nullptr && command_->usage() != nullptr) {
    const std::string text = formatUsage(*command_->usage(), argc_, argv_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    Tessary::endRun(1);
  }
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  Tessary::failRun(1, stderr, "%s: too few arguments\n", word);
}

}  // namespace gyrant
