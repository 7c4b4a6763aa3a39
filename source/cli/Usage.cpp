/*
 * Builds the text of a usage message from its pieces: formatted ones have %s, %i and %% expanded,
 * the others are copied as they are and get a newline.
 */
#include "cli/Usage.h"

namespace gyrant {

namespace {

void appendFormatted(std::string& out, const char* text, int argc, char const* const* argv) {
  int nextString = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // argv[0] for the first "%s", argv[1] for the second.
      if (nextString < argc && nextString < 2 && argv[nextString] != nullptr) {
        out += argv[nextString];
      }
      // Counts even when nothing was appended, so a null argv[0] does not move argv[1] into the
      // first place.
      ++nextString;
      ++p;
    } else if (p[0] == '%' && p[1] == 'i') {
      out += std::to_string(argc);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      // Other percent sequences pass through unchanged, as does a percent sign at the very end,
      // where p[1] is the terminator.
      out += *p;
    }
  }
}

}  // namespace

std::string formatUsage(const UsageText& usage, int argc, char const* const* argv) {
  std::string out;
  for (const UsagePiece& piece : usage) {
    if (piece.form == UsagePiece::Form::Formatted) {
      appendFormatted(out, piece.text, argc, argv);
    } else {
      out += piece.text;
      out += '\n';
    }
  }
  return out;
}

}  // namespace gyrant
