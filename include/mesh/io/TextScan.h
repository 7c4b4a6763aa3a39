#ifndef GYRANT_MESH_IO_TEXTSCAN_H
#define GYRANT_MESH_IO_TEXTSCAN_H

// Line and number scanning shared by the mesh file readers (.m, BYU, OFF,
// PLY, OBJ). A file is read whole into memory and walked as lines of any
// length; tokens and numbers are views into it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/TextFields.h"  // byteOrderMarkLength

namespace Tessary {

// Walks the lines of a text: each line without its line feed; the last line
// counts even without one. A carriage return not followed by a line feed
// also ends a line (files whose lines end so are read as lines); the one of
// a CR LF pair stays at the end of its line, as a blank. A UTF-8 byte-order
// mark at the start of the text is not part of the first line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text), start_(byteOrderMarkLength(text)) {
    rewind();
  }

  // The next line; false at the end of the text.
  bool next(std::string_view& line);
  // 1-based number of the line last returned.
  long number() const { return number_; }
  // Back to the first line.
  void rewind() {
    pos_ = start_;
    number_ = 0;
    lineFeed_ = carriageReturn_ = start_;
    lineFeedFound_ = carriageReturnFound_ = false;
  }

 private:
  size_t find(char c, size_t& cached, bool& found) const;

  std::string_view text_;
  size_t start_;
  size_t pos_ = 0;
  long number_ = 0;
  // The next line feed and carriage return at or after pos_, found once and
  // kept until passed, so that a text of either kind of line end is scanned
  // once.
  size_t lineFeed_ = 0, carriageReturn_ = 0;
  bool lineFeedFound_ = false, carriageReturnFound_ = false;
};

// Blank, tab, carriage return, line feed, vertical tab, form feed.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Splits a line at white space (empty tokens vanish) into `tokens`.
void splitBlanks(std::string_view line, std::vector<std::string_view>& tokens);
// The first token of a line (empty when the line holds none).
std::string_view firstToken(std::string_view line);

// A whole token as a decimal integer with an optional sign; false when the
// token holds anything else or the value does not fit in a long long.
bool parseInteger(std::string_view token, long long& value);
// The integer a token starts with, as atoi reads it (a sign and decimal
// digits; reading stops at the first other character); false when the token
// does not start with one or the value does not fit in a long long.
bool scanInteger(std::string_view token, long long& value);
// The number a token starts with, as atof reads it (decimal, exponent,
// inf, nan, a leading sign); false when the token does not start with one.
bool scanNumber(std::string_view token, double& value);

// A whole token as a number (decimal, exponent, inf, nan, a leading sign);
// false when any part of the token is not part of the number ("1,5", "0.5x",
// "1e", "abc", "-", ".").
bool parseNumber(std::string_view token, double& value);

// Reads up to `wanted` leading numbers of `tokens`, from `first` on, stopping
// at the first token that does not start with a number (as sscanf does);
// returns how many were read. values[] beyond that are left as they were.
int scanNumbers(const std::vector<std::string_view>& tokens, size_t first, int wanted,
                double* values);

}  // namespace Tessary

#endif
