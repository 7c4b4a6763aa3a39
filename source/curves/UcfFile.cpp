// The UCF text format: reader (two passes over the lines of the file, held in
// memory), header key search and writer.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/TextFields.h"
#include "core/WholeFile.h"
#include "curves/ucfmesh.h"

namespace Tessary {

namespace {

// The lines of a file held in memory, of any length, without their ends
// (a line feed, CR LF or a lone carriage return: whichever system wrote the
// file) and without a leading byte-order mark.
class Lines {
 public:
  explicit Lines(const std::string& text) : lines_(textLines(text)) {}

  long count() const { return static_cast<long>(lines_.size()); }
  const char* begin(long i) const { return lines_[static_cast<size_t>(i)].data(); }
  const char* end(long i) const { return begin(i) + lines_[static_cast<size_t>(i)].size(); }
  std::string_view line(long i) const { return lines_[static_cast<size_t>(i)]; }
  bool beginsWith(long i, const char* prefix) const {
    return line(i).compare(0, std::strlen(prefix), prefix) == 0;
  }

 private:
  std::vector<std::string_view> lines_;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  return line;
}

// A count line: one whole integer from 0 to INT_MAX as "%i" reads it (so
// "0x1f" is hexadecimal and "010" octal), blanks around it allowed. Anything
// else, or a line past the end of the file, refuses the file naming the line
// and the count as every reader of counts names it (core/TextFields.h).
int countOf(const Lines& lines, long i, const char* path) {
  if (i >= lines.count())
    Tessary::refuseInput("invalid ucf file %s: a count is missing at its end\n", path);
  const std::string_view field = trimmed(lines.line(i));
  long long value = 0;
  const std::string why = countProblem(field, INT_MAX, "a curve set", value, 0);
  if (!why.empty())
    Tessary::refuseInput("invalid ucf file %s: line %ld: %s\n", path, i + 1, why.c_str());
  return static_cast<int>(value);
}

// The numbers of a point line [b, e), each read whole as "%f" reads one
// (std::from_chars is correctly rounded as strtof is; a leading '+',
// hexadecimal and out-of-range values go through strtof itself); false when
// a field is not entirely a number. At most `count` values are stored;
// `found` tells how many fields the line holds.
bool scanFloats(const char* b, const char* e, float* out, int count, int& found) {
  const char* p = b;
  found = 0;
  for (;;) {
    while (p < e && isBlank(*p)) ++p;
    if (p == e) return true;
    const char* q = p;
    while (q < e && !isBlank(*q)) ++q;
    float value = 0.0f;
    const auto result = std::from_chars(p, q, value);
    if ((result.ec != std::errc() || result.ptr != q) &&
        !wholeNumber(std::string_view(p, static_cast<size_t>(q - p)), value))
      return false;
    if (found < count) out[found] = value;
    ++found;
    p = q;
  }
}

// A header key missing: the file is no curve set (a mesh, a raw array or an
// empty file given in its place).
[[noreturn]] void missingKey(const char* path, const char* key) {
  Tessary::refuseInput(
      "%s\n", fileCause(path, std::string("not a UCF curve file (no `") + key + "` key)").c_str());
}

// The next `count` blank-separated words from `at` on, joined by one blank:
// what scanf reads its numbers from, without scanning the rest of the file.
std::string wordsAfter(const std::string& text, size_t at, int count) {
  std::string words;
  for (int w = 0; w < count; ++w) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const size_t begin = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    if (w > 0) words += ' ';
    words.append(text, begin, at - begin);
  }
  return words;
}

int headerInt(const std::string& text, const char* path, const char* key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) missingKey(path, key);
  int value = 0;
  if (std::sscanf(wordsAfter(text, at + std::strlen(key), 1).c_str(), "%i", &value) != 1) value = 0;
  return value;
}

std::vector<float> headerPair(const std::string& text, const char* path, const char* key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) missingKey(path, key);
  std::vector<float> pair(2, 0.0f);
  std::sscanf(wordsAfter(text, at + std::strlen(key), 2).c_str(), "%f %f", &pair[0], &pair[1]);
  return pair;
}

// The whole file; one that cannot be read, or holds nothing but blanks (the
// usual product of a failed earlier step), ends the run naming it.
std::string readUcfText(const char* path) {
  std::string text;
  if (!readWholeFile(path, text))
    Tessary::refuseInput("error opening ucf file %s\n", openCause(path, errno).c_str());
  if (text.find_first_not_of(" \t\n\r\v\f", byteOrderMarkLength(text)) == std::string::npos)
    Tessary::refuseInput("%s\n", fileIs(path, "empty").c_str());
  const std::string notText = notTextProblem(text, path);
  if (!notText.empty()) Tessary::refuseInput("%s\n", notText.c_str());
  return text;
}

[[noreturn]] void badPointCount(const char* path, long long n) {
  Tessary::refuseInput("invalid ucf file %s: bad point count %lld\n", path, n);
}

// "%f" of a float widened to double, as printf writes it (six decimals,
// correctly rounded, ties to even, a minus sign kept on a value that rounds to
// zero). A float is m 2^e with m < 2^24, so below 2^43 the value times 10^6
// is an integer or a binary fraction that 64 bits hold exactly; larger values,
// infinities and NaNs go through std::to_chars, which gives printf's text too.
void appendFixed(std::string& out, float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude < 8796093022208.0f)) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
    return;
  }
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const uint32_t biased = bits >> 23;
  // Normal floats carry the hidden bit; subnormals have the exponent of the
  // smallest normal.
  const uint64_t mantissa = biased ? (bits & 0x7fffffu) | 0x800000u : bits & 0x7fffffu;
  const int exponent = biased ? static_cast<int>(biased) - 150 : -149;
  const uint64_t scaled = mantissa * 1000000u;
  uint64_t rounded;
  if (exponent >= 0) {
    rounded = scaled << exponent;
  } else if (exponent <= -46) {
    rounded = 0;  // below half a millionth, and never exactly half
  } else {
    const int shift = -exponent;
    rounded = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1u))) ++rounded;
  }
  if (std::signbit(value)) out += '-';
  char digits[32];
  const auto whole = std::to_chars(digits, digits + sizeof digits, rounded / 1000000u);
  out.append(digits, whole.ptr);
  uint64_t decimals = rounded % 1000000u;
  char tail[7];
  tail[0] = '.';
  for (int i = 6; i >= 1; --i) {
    tail[i] = static_cast<char>('0' + decimals % 10u);
    decimals /= 10u;
  }
  out.append(tail, 7);
}

void appendInt(std::string& out, int value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Drops the output whose write just failed and ends the run with the
// system's reason for it (errno, kept across the clean-up).
[[noreturn]] void failedWrite(std::FILE* file, const char* path) {
  const int error = errno;
  abandonOutput(file);
  errno = error;
  outputFailed(path);
}

// Writes the text in blocks, so that a large set needs no copy of its file in
// memory; a failed write ends the run.
class BlockFile {
 public:
  BlockFile(std::FILE* file, const char* path) : file_(file), path_(path) {
    text_.reserve(kBlock + 1024);
  }
  std::string& text() { return text_; }
  void flushIfFull() {
    if (text_.size() >= kBlock) flush();
  }
  void close() {
    flush();
    if (!closeOutput(file_)) outputFailed(path_);
  }

 private:
  static constexpr size_t kBlock = 1 << 20;
  void flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
      failedWrite(file_, path_);
    }
    text_.clear();
  }
  std::FILE* file_;
  const char* path_;
  std::string text_;
};

float rangeValue(const std::vector<float>& range, int i) {
  return range.size() == 2 ? range[static_cast<size_t>(i)] : 0.0f;
}

}  // namespace

long Findkey(const char* path, const char* key, long start, int* found, int verbose) {
  std::string text;
  if (!readWholeFile(path, text)) {
    const int err = errno;
    Tessary::tellInputProblem("ucf file:: %s\n", openCause(path, err).c_str());
    endRun(1);
  }
  const size_t keyLength = std::strlen(key);
  const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  *found = 0;
  if (!verbose) {
    const size_t at = from <= text.size() ? text.find(key, from) : std::string::npos;
    if (at == std::string::npos) return 0;
    *found = 1;
    return static_cast<long>(at + keyLength);
  }
  // The verbose search echoes each window it compares: up to the key's
  // length, cut after a newline.
  for (size_t p = from; p < text.size(); ++p) {
    size_t n = std::min(keyLength, text.size() - p);
    const void* newline = std::memchr(text.data() + p, '\n', n);
    if (newline) n = static_cast<size_t>(static_cast<const char*>(newline) - (text.data() + p)) + 1;
    std::printf("%.*s\n", static_cast<int>(n), text.data() + p);
    if (n == keyLength && std::memcmp(text.data() + p, key, n) == 0) {
      *found = 1;
      return static_cast<long>(p + keyLength);
    }
  }
  return 0;
}

long Findkey(std::FILE* stream, const char* key, long start, int* found, int verbose) {
  std::printf("beg = %li\n", start);
  std::string text;
  *found = 0;
  if (std::fseek(stream, start, SEEK_SET) != 0) return 0;
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, n);
  const size_t keyLength = std::strlen(key);
  for (size_t p = 0; p < text.size() || (keyLength == 0 && p == 0); ++p) {
    if (verbose) {
      size_t w = std::min(keyLength, text.size() - p);
      const void* newline = std::memchr(text.data() + p, '\n', w);
      if (newline)
        w = static_cast<size_t>(static_cast<const char*>(newline) - (text.data() + p)) + 1;
      std::printf("%.*s\n", static_cast<int>(w), text.data() + p);
    }
    if (text.compare(p, keyLength, key) == 0) {
      *found = 1;
      return start + static_cast<long>(p + keyLength);
    }
  }
  return 0;
}

int ucfmesh::set_int(const char* path, const char* key) {
  return headerInt(readUcfText(path), path, key);
}

std::vector<float> ucfmesh::set_2dbl(const char* path, const char* key) {
  return headerPair(readUcfText(path), path, key);
}

void ucfmesh::Read_contours(const char* path, bool with_attribute) {
  readContours(path, with_attribute, false);
}

void ucfmesh::readAsWritten(const char* path) { readContours(path, true, true); }

void ucfmesh::readContours(const char* path, bool with_attribute, bool only_if_written) {
  const std::string text = readUcfText(path);
  width = headerInt(text, path, "<width=>");
  height = headerInt(text, path, "<height=>");
  xrange = headerPair(text, path, "<xrange=>");
  yrange = headerPair(text, path, "<yrange=>");
  zrange = headerPair(text, path, "<zrange=>");

  const Lines lines(text);
  const long lineCount = lines.count();
  long at = 0;
  while (at < lineCount && !lines.beginsWith(at, "<levels>")) ++at;
  if (at == lineCount) Tessary::refuseInput("invalid ucf file %s: no '<levels>' key found\n", path);
  const int levelCount = countOf(lines, at + 1, path);
  // Every level but the empty ones takes lines of its own: a count beyond the
  // file's size is not a curve set, and would only exhaust memory.
  if (levelCount < 0 || static_cast<unsigned long long>(levelCount) > text.size())
    Tessary::refuseInput("invalid ucf file %s: bad level count %i\n", path, levelCount);

  clearCurves();
  levels = levelCount;
  contour_num.assign(static_cast<size_t>(levels), 0);
  point_num.assign(static_cast<size_t>(levels), {});
  x_data.assign(static_cast<size_t>(levels), {});
  y_data.assign(static_cast<size_t>(levels), {});
  z_data.assign(static_cast<size_t>(levels), {});

  // A count must fit in the lines after its "<contour_data=>" line.
  const auto checkCount = [&](int n, long countLine) {
    const long available = lineCount - countLine - 2;
    if (n < 0 || (n > 0 && n > available)) badPointCount(path, n);
  };

  // First pass: the levels are delimited by "<end of level>".
  long long total = 0;
  {
    int l = 0, k = 0;
    // Whether a level has begun (a contour or any line but the closing
    // "<end>") since the last "<end of level>".
    bool open = false;
    for (long i = at + 2; i < lineCount && l < levels; ++i) {
      if (lines.begin(i) != lines.end(i) && !lines.beginsWith(i, "<end of level>") &&
          !lines.beginsWith(i, "<end>"))
        open = true;
      if (lines.beginsWith(i, "<point_num=>")) {
        ++k;
        ++i;
        const int n = countOf(lines, i, path);
        checkCount(n, i);
        total += n;
        if (total > INT_MAX) badPointCount(path, total);
      } else if (lines.beginsWith(i, "<end of level>")) {
        contour_num[l] = k;
        point_num[l].assign(static_cast<size_t>(k), 0);
        x_data[l].resize(static_cast<size_t>(k));
        y_data[l].resize(static_cast<size_t>(k));
        z_data[l].resize(static_cast<size_t>(k));
        ++l;
        k = 0;
        open = false;
      }
    }
    // A level cut off before its "<end of level>" would lose its points while
    // the curve is written on as if whole: a file cut short is refused. Levels
    // declared but never begun stay empty.
    if (open && l < levels)
      Tessary::refuseInput("invalid ucf file %s: level %i ends before its '<end of level>'\n", path,
                           l);
  }
  total_points = static_cast<int>(total);
  std::printf("total_points = %i\n", total_points);

  ownedAttribute_.clear();
  if (with_attribute) {
    take_attribute(std::vector<float>(static_cast<size_t>(total_points), 0.0f));
  } else {
    has_attribute = false;
    owns_attribute = false;
    attribute = nullptr;
  }

  // Second pass: the "<point_num=>" blocks in file order fill the contours.
  long i = 0;
  size_t a = 0;
  const int values = with_attribute ? 4 : 3;
  bool fourthSeen = false;
  for (int l = 0; l < levels; ++l) {
    for (int c = 0; c < contour_num[l]; ++c) {
      while (i < lineCount && !lines.beginsWith(i, "<point_num=>")) ++i;
      if (i >= lineCount) continue;
      ++i;
      const int n = countOf(lines, i, path);
      checkCount(n, i);
      i += 2;  // the count line and the "<contour_data=>" line
      point_num[l][c] = n;
      std::vector<float>& xs = x_data[l][c];
      std::vector<float>& ys = y_data[l][c];
      std::vector<float>& zs = z_data[l][c];
      xs.assign(static_cast<size_t>(n), 0.0f);
      ys.assign(static_cast<size_t>(n), 0.0f);
      zs.assign(static_cast<size_t>(n), 0.0f);
      for (int p = 0; p < n; ++p, ++i, ++a) {
        // The count must match the point lines: a key where a point should
        // be means fewer points than counted.
        if (lines.beginsWith(i, "<"))
          Tessary::refuseInput(
              "invalid ucf file %s: line %ld: %d points where <point_num=> says %d\n", path, i + 1,
              p, n);
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int found = 0;
        // Three coordinates, each a whole number; the attribute, when there
        // is one, may be left out (it is then 0).
        if (!scanFloats(lines.begin(i), lines.end(i), v, values, found) || found < 3)
          Tessary::refuseInput(
              "invalid ucf file %s: line %ld: a point line must hold three numbers: '%s'\n", path,
              i + 1, fieldText(trimmed(lines.line(i))).c_str());
        // A point that is not finite is damage, not data: every measure of
        // the curve would be NaN. (A point's attribute value is the user's
        // own and is kept as read.)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
          Tessary::refuseInput("curve file %s holds a number that is not finite (line %ld)\n", path,
                               i + 1);
        xs[p] = v[0];
        ys[p] = v[1];
        zs[p] = v[2];
        if (found > 3) fourthSeen = true;
        if (with_attribute && a < ownedAttribute_.size()) ownedAttribute_[a] = v[3];
      }
      // More point lines than counted: the next line after the points must
      // be a key (or the end).
      long next = i;
      while (next < lineCount && trimmed(lines.line(next)).empty()) ++next;
      if (next < lineCount && !lines.beginsWith(next, "<"))
        Tessary::refuseInput(
            "invalid ucf file %s: line %ld: more point lines than <point_num=> says (%d)\n", path,
            next + 1, n);
    }
  }
  if (only_if_written && !fourthSeen) {
    ownedAttribute_.clear();
    has_attribute = false;
    owns_attribute = false;
    attribute = nullptr;
  }
}

void ucfmesh::print(const char* path) {
  std::printf("starting print\n");
  const char* const head1 = "<width=>\n%i\n<height=>\n%i\n<xrange=>\n%f %f\n";
  const char* const head2 = "<yrange=>\n%f %f\n<zrange=>\n%f %f\n";
  const double x0 = rangeValue(xrange, 0), x1 = rangeValue(xrange, 1);
  const double y0 = rangeValue(yrange, 0), y1 = rangeValue(yrange, 1);
  const double z0 = rangeValue(zrange, 0), z1 = rangeValue(zrange, 1);
  std::printf(head1, width, height, x0, x1);
  std::printf(head2, y0, y1, z0, z1);
  std::printf("printing to file %s\n", path);

  std::FILE* file = openOutput(path, "w");
  if (!file) refuseInput("ERROR: Can't open file %s\n", path);
  BlockFile out(file, path);
  std::string& text = out.text();
  char line[512];
  std::snprintf(line, sizeof line, head1, width, height, x0, x1);
  text += line;
  std::snprintf(line, sizeof line, head2, y0, y1, z0, z1);
  text += line;

  // Six decimals keep a curve of millimetres to a millionth of its size; a
  // set whose every coordinate lies within 0.1 (a shape in metres) would keep
  // fewer than five digits, and is written with each float's shortest exact
  // text instead, so that it reads back as it was.
  float largest = 0.0f;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (const std::vector<float>* axis : {&x_data[l][c], &y_data[l][c], &z_data[l][c]})
        for (int p = 0; p < point_num[l][c]; ++p)
          largest = std::fmax(largest, std::fabs((*axis)[p]));
  const bool exact = largest < 0.1f;
  auto appendCoordinate = [exact](std::string& out, float value) {
    if (!exact) return appendFixed(out, value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
  };

  std::vector<bool> written(static_cast<size_t>(levels), false);
  int writtenLevels = 0;
  for (int l = 0; l < levels; ++l) {
    long long points = 0;
    for (int c = 0; c < contour_num[l]; ++c)
      if (point_num[l][c] > 0) points += point_num[l][c];
    written[l] = contour_num[l] > 0 && points > 0;
    if (written[l]) ++writtenLevels;
  }
  text += "<levels>\n";
  appendInt(text, writtenLevels);
  text += '\n';
  std::printf("header printed\n");

  size_t a = 0;
  int skipped = 0;
  for (int l = 0; l < levels; ++l) {
    if (!written[l]) {
      ++skipped;
      continue;
    }
    text += "<level number=>\n";
    appendFixed(text, static_cast<float>(l - skipped));
    text += '\n';
    for (int c = 0; c < contour_num[l]; ++c) {
      const int n = point_num[l][c];
      if (n <= 0) continue;
      text += "<point_num=>\n";
      appendInt(text, n);
      text += "\n<contour_data=>\n";
      const float* xs = x_data[l][c].data();
      const float* ys = y_data[l][c].data();
      const float* zs = z_data[l][c].data();
      for (int p = 0; p < n; ++p, ++a) {
        appendCoordinate(text, xs[p]);
        text += ' ';
        appendCoordinate(text, ys[p]);
        text += ' ';
        appendCoordinate(text, zs[p]);
        if (has_attribute) {
          text += ' ';
          appendFixed(text, attribute[a]);
        }
        text += '\n';
        out.flushIfFull();
      }
    }
    text += "<end of level>\n";
  }
  text += "<end>\n";
  out.close();
  std::printf("<end>\n");
}

void ucfmesh::print_att(const char* path) {
  if (!has_attribute) return;
  std::FILE* file = openOutput(path, "wb");
  if (!file) refuseInput("ERROR: Can't open file %s\n", path);
  const size_t n = total_points > 0 ? static_cast<size_t>(total_points) : 0;
  const bool ok = n == 0 || std::fwrite(attribute, sizeof(float), n, file) == n;
  if (!ok) failedWrite(file, path);
  if (!closeOutput(file)) outputFailed(path);
}

}  // namespace Tessary
