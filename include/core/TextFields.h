#ifndef GYRANT_CORE_TEXTFIELDS_H
#define GYRANT_CORE_TEXTFIELDS_H

// Lines, names and whole-field numbers of the text inputs that are not
// meshes: curve sets, list files, matrix and transform files, value lists,
// and the stand-alone programs' inputs. Whatever tool or editor wrote a file,
// its lines end at a line feed, a CR LF pair or a lone carriage return, and a
// leading UTF-8 byte-order mark is not part of its first line. A number field
// is read whole, as the command line's numbers are: "1,5", "0.5x" and "1e"
// are not numbers, and a reader refuses them instead of taking their leading
// digits. Header only, so that the stand-alone programs share it without
// linking the repository.
//
//   FieldReader in(file);
//   double v;
//   if (in.number(v) == FieldReader::NotNumber) fail(in.notNumberMessage(path));

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileMessages.h"
#include "core/TextBytes.h"

namespace Tessary {

// Length of a leading UTF-8 byte-order mark (0 or 3).
inline std::size_t byteOrderMarkLength(std::string_view text) {
  return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// A whole token as a number, as strtod reads one (decimal, exponent,
// hexadecimal, inf, nan, a leading sign); false when the token is empty or
// any part of it is not part of the number.
inline bool wholeNumber(std::string_view token, double& value) {
  if (token.empty() || token.front() == ' ' || (token.front() >= '\t' && token.front() <= '\r'))
    return false;
  const std::string text(token);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  value = v;
  return true;
}

// As above, rounded to a float as strtof rounds (the "%f" of scanf).
inline bool wholeNumber(std::string_view token, float& value) {
  if (token.empty() || token.front() == ' ' || (token.front() >= '\t' && token.front() <= '\r'))
    return false;
  const std::string text(token);
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  value = v;
  return true;
}

// A whole token as an integer as strtoll reads it in `base` (0: "0x" is
// hexadecimal and a leading "0" octal, as "%i" reads); false when the token
// holds anything else or the value does not fit in a long long.
inline bool wholeInteger(std::string_view token, long long& value, int base = 10) {
  if (token.empty() || token.front() == ' ' || (token.front() >= '\t' && token.front() <= '\r'))
    return false;
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, base);
  if (end != text.c_str() + text.size() || errno == ERANGE) return false;
  value = v;
  return true;
}

// A count of a file's header (its vertices, faces, points, an element's
// lines) read from `token`: a whole number in `base` (10, or 0 as "%i" reads,
// "0x1f" hexadecimal and "010" octal) from 0 to `most`. Empty, with `value`
// set, when it is one; else why not, the token quoted, for the reader to put
// after the count's name: "'abc' is not a number", "'4.5' is not a whole
// number", "'4.0' is not a whole number as written: write 4", "'-1' is not a
// count: it is below 0", "'2147483648' is more than a mesh holds (at most
// 2,147,483,647)" with `holder` "a mesh" ("... is more than a count can be"
// without one). Every reader of counts names them so.
inline std::string countProblem(std::string_view token, long long most, const char* holder,
                                long long& value, int base = 10) {
  const std::string shown = "'" + printableText(token, 64) + "'";
  const std::string below = shown + " is not a count: it is below 0";
  const std::string above =
      shown + " is more than " +
      (holder != nullptr ? std::string(holder) + " holds (at most " +
                               rawformat::groupedCount(static_cast<unsigned long long>(most)) + ")"
                         : std::string("a count can be"));
  long long whole = 0;
  if (wholeInteger(token, whole, base)) {
    if (whole < 0) return below;
    if (whole > most) return above;
    value = whole;
    return std::string();
  }
  // A whole integer past the range of a long long.
  if (!token.empty() && token.front() != ' ' && !(token.front() >= '\t' && token.front() <= '\r')) {
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    std::strtoll(text.c_str(), &end, base);
    if (end == text.c_str() + text.size() && errno == ERANGE) return text[0] == '-' ? below : above;
  }
  double real = 0;
  if (!wholeNumber(token, real)) return shown + " is not a number";
  if (std::isinf(real)) return real < 0 ? below : above;
  if (real != std::floor(real)) return shown + " is not a whole number";
  if (real < 0) return below;
  if (real > static_cast<double>(most)) return above;
  char written[32];
  std::snprintf(written, sizeof written, "%.0f", real);
  return shown + " is not a whole number as written: write " + written;
}

// A token as a message shows it: at most 64 bytes, longer ones cut with "...".
inline std::string fieldText(std::string_view token) {
  return token.size() <= 64 ? std::string(token) : std::string(token.substr(0, 61)) + "...";
}

// The lines of a text without their ends (line feed, CR LF or a lone carriage
// return) and without a leading byte-order mark; a last line without an end
// counts too.
inline std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = byteOrderMarkLength(text);
  while (at < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The next line of a stream, without its end (a line feed, CR LF or a lone
// carriage return); false at the end of the stream, where no line is left.
inline bool readTextLine(std::istream& in, std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      return true;
    }
    line += static_cast<char>(c);
  }
  return any;
}

// The names a list file gives, one a line: a line's end (whichever system
// wrote it) is not part of its name, and a blank line names no file.
inline std::vector<std::string> listedNames(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string_view line : textLines(text))
    if (line.find_first_not_of(" \t\v\f") != std::string_view::npos) names.emplace_back(line);
  return names;
}

// Reads the blank-separated fields of a stdio stream one at a time, as scanf
// steps through them, but each field whole, and counting lines so that a
// refusal can name the line. A byte-order mark at the start of the file is
// skipped. A file whose bytes are no text (core/TextBytes.h: UTF-16, binary
// data) gives no field: its first number is refused with that cause.
class FieldReader {
 public:
  enum Result { Read, End, NotNumber };

  // `firstLine`: the number of the stream's current line (2 after a skipped
  // header line).
  explicit FieldReader(std::FILE* file, long firstLine = 1)
      : file_(file), line_(firstLine), lineAt_(firstLine) {}

  // The next field; false at the end of the stream.
  bool next(std::string& field) {
    if (!started_) skipByteOrderMark();
    field.clear();
    int c;
    while ((c = std::getc(file_)) != EOF && isBlank(c)) countLineEnd(c);
    line_ = lineAt_;
    while (c != EOF && !isBlank(c)) {
      field += static_cast<char>(c);
      c = std::getc(file_);
    }
    if (c != EOF) countLineEnd(c);
    return !field.empty();
  }

  // The next field as a number (or an integer in `base`, see wholeInteger).
  Result number(double& value) {
    integer_ = false;
    if (notText()) return NotNumber;
    return next(field_) ? check(wholeNumber(field_, value)) : End;
  }
  Result number(float& value) {
    integer_ = false;
    if (notText()) return NotNumber;
    return next(field_) ? check(wholeNumber(field_, value)) : End;
  }
  Result integer(long long& value, int base = 10) {
    integer_ = true;
    if (notText()) return NotNumber;
    return next(field_) ? check(wholeInteger(field_, value, base)) : End;
  }

  // The field last read by number() or integer(), and its line (1-based).
  const std::string& field() const { return field_; }
  long line() const { return line_; }

  // Why the file is no text (core/TextBytes.h), or "" when it is; a reader
  // of fields that makes its own messages asks first.
  std::string textProblem(const char* path) const {
    return notText() ? printableText(path) + notTextTail_ : std::string();
  }

  // "<path>:<line>: '<field>' is not a number\n" for the field last read
  // ("is not a whole number" for a number read where an integer is), its
  // bytes shown printable; for a file of no text, why (core/TextBytes.h).
  std::string notNumberMessage(const char* path) const {
    if (notText()) return textProblem(path) + "\n";
    double real = 0;
    const bool fraction = integer_ && wholeNumber(field_, real);
    return printableText(path) + ":" + std::to_string(line_) + ": '" +
           printableText(fieldText(field_)) + "' is not a " + (fraction ? "whole " : "") +
           "number\n";
  }

 private:
  static bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  // Whether the file's first bytes are no text, looked at once (the
  // message kept without the path, which begins it, so that it can be told
  // after the file is closed).
  bool notText() const {
    if (notText_ < 0) {
      notTextTail_ = notTextProblem(file_, "");
      notText_ = notTextTail_.empty() ? 0 : 1;
    }
    return notText_ == 1;
  }
  static Result check(bool whole) { return whole ? Read : NotNumber; }

  void countLineEnd(int c) {
    if (c == '\n') {
      ++lineAt_;
    } else if (c == '\r') {
      const int after = std::getc(file_);
      if (after != '\n' && after != EOF) std::ungetc(after, file_);
      ++lineAt_;
    }
  }

  // Only at the start of a file: a reader that skipped a header line first
  // has no mark to skip.
  void skipByteOrderMark() {
    started_ = true;
    if (std::ftell(file_) != 0) return;
    char mark[3];
    const std::size_t got = std::fread(mark, 1, 3, file_);
    if (byteOrderMarkLength(std::string_view(mark, got)) == 3) return;
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
      // A stream that cannot go back is given back what was read, as far
      // as the stream allows.
      for (std::size_t i = got; i-- > 0;) std::ungetc(static_cast<unsigned char>(mark[i]), file_);
    }
  }

  std::FILE* file_;
  std::string field_;
  bool started_ = false;
  bool integer_ = false;
  mutable int notText_ = -1;
  mutable std::string notTextTail_;
  long line_;
  long lineAt_;
};

}  // namespace Tessary

#endif
