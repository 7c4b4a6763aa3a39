#ifndef GYRANT_CLI_USAGE_H
#define GYRANT_CLI_USAGE_H

#include <string>
#include <vector>

// The usage text a command prints when its arguments fall short, kept as the
// pieces it is printed in: formatted pieces carry their own line ends (or
// none, so that the next piece continues the line); plain lines get a newline
// added, as puts does.
namespace gyrant {

struct UsagePiece {
  enum class Form { Formatted, Line };
  Form form;
  const char* text;
};

using UsageText = std::vector<UsagePiece>;

// A formatted piece: the first "%s" stands for the program path, a second
// "%s" for the command word as typed, "%i" for the argument count. A line
// that shows a form begins "usage: %s" and the word, so that, copied, it
// runs.
inline UsagePiece fmt(const char* text) { return {UsagePiece::Form::Formatted, text}; }

// A plain line, printed as it stands with a newline added.
inline UsagePiece line(const char* text) { return {UsagePiece::Form::Line, text}; }

// The bytes the usage text prints for this command line. Only argv[0] and
// argv[1] are read, and only when argc says they exist.
std::string formatUsage(const UsageText& usage, int argc, char const* const* argv);

}  // namespace gyrant

#endif
