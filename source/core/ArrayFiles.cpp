/*
 * Reads and writes raw arrays of 32-bit floats, singly or through list files that name one array
 * file a line. Readers open a file, check its format and size, and then read; input that does not
 * fit ends the run through refuseInput, so callers get no error code. requireRawCount is the size
 * check shared by the list readers and readRawValues, and it measures from the current file
 * position. Writers go through OutputFile and commit it once the data is written. The float* and
 * float** results belong to the caller.
 */
#include "core/ArrayFiles.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Contract.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/OutputFile.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/TextFields.h"

using Tessary::inputFileProblem;
using Tessary::openInputFile;
using Tessary::openInputStream;
using Tessary::refuseInput;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openRaw(const std::string& path) {
  File f(openInputFile(path.c_str()));
  // errno is read straight after the failed open, before another call can change it.
  if (!f)
    Tessary::refuseInput("can't open array file %s\n", Tessary::openCause(path, errno).c_str());
  if (Tessary::fileIsEmpty(f.get()))
    Tessary::refuseInput("%s\n", Tessary::fileIs(path, "empty").c_str());
  const std::string format = Tessary::rawFormatProblem(f.get(), path);
  if (!format.empty()) Tessary::refuseInput("%s\n", format.c_str());
  return f;
}

// "a.raw holds 1,035 bytes, not a whole number of 4-byte values": a cut or
// foreign file, whose last bytes are no value to drop.
std::string partialValueText(const std::string& path, unsigned long long bytes) {
  return Tessary::printableText(path) + " holds " +
         Tessary::groupedDigits(static_cast<long long>(bytes)) +
         " bytes, not a whole number of 4-byte values";
}

// Value count of an open raw array file: its size in bytes / 4.
int valueCount(std::FILE* f, const std::string& path) {
  // The size comes from seeking to the end; the second seek returns to the start, where the
  // caller's read begins. 4,140 bytes give 1,035 values, 4,141 are refused.
  if (fseeko(f, 0, SEEK_END) != 0) Tessary::refuseInput("can't read array file %s\n", path.c_str());
  const off_t size = ftello(f);
  if (size < 0 || fseeko(f, 0, SEEK_SET) != 0)
    Tessary::refuseInput("can't read array file %s\n", path.c_str());
  if (size % 4 != 0)
    Tessary::refuseInput("array file %s\n",
                         partialValueText(path, static_cast<unsigned long long>(size)).c_str());
  if (size / 4 > INT_MAX) Tessary::refuseInput("array file %s is too large\n", path.c_str());
  return static_cast<int>(size / 4);
}

// Reads from the current position and leaves values after count unread. A short read ends the run,
// which also covers files whose size could not be measured.
void readValues(std::FILE* f, const std::string& path, float* values, int count) {
  if (count <= 0) return;
  const std::size_t got = std::fread(values, sizeof(float), count, f);
  if (got != static_cast<std::size_t>(count))
    Tessary::refuseInput("array file %s holds %s values, %s needed\n", path.c_str(),
                         Tessary::groupedDigits(static_cast<long long>(got)).c_str(),
                         Tessary::groupedDigits(count).c_str());
}

// The entries of a list file: its lines in order without their ends (of any
// system); a last line without one is an entry too, a blank line none.
std::vector<std::string> readList(std::ifstream& in, const char* listPath) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) Tessary::refuseInput("can't read %s\n", listPath);
  return checkedListNames(listPath, text);
}

// A list that cannot be opened ends the run naming it and the cause.
void openList(std::ifstream& in, const char* listPath) {
  if (!openInputStream(in, listPath))
    Tessary::refuseInput("can't open %s\n", Tessary::openCause(listPath, errno).c_str());
}

std::vector<std::string> readList(const char* listPath) {
  std::ifstream in;
  openList(in, listPath);
  return readList(in, listPath);
}

// Whether `text` is well-formed UTF-8: a name may hold any letters, while
// the bytes of a binary file almost never read so.
bool isUtf8(std::string_view text) {
  // Each turn takes one character, its lead byte giving the number of continuation bytes: c3 a9
  // has lead 0xc3, so more is 1, a9 & 0xc0 is 0x80, and i moves on by 2. Bytes 0x80 to 0xc1 and
  // from 0xf5 up cannot lead.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t more;
    if (c < 0x80)
      more = 0;
    else if (c >= 0xc2 && c < 0xe0)
      more = 1;
    else if (c >= 0xe0 && c < 0xf0)
      more = 2;
    else if (c >= 0xf0 && c < 0xf5)
      more = 3;
    else
      return false;
    // text.size() - i counts the lead byte too, so equality already means a cut character.
    if (more >= text.size() - i) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// Whether a list's line can be a file name: no control byte, well-formed
// UTF-8, no longer than a path may be, and, when it holds blanks, naming a
// file that is there (a name with a blank is rare; a line of fields is not a
// name).
bool canBeFileName(const std::string& line) {
  if (line.size() > PATH_MAX) return false;
  // Taken as unsigned: a signed char from 0x80 up is negative and would pass for a control byte.
  for (const unsigned char c : line)
    if (c < 0x20 || c == 0x7f) return false;
  if (!isUtf8(line)) return false;
  struct stat info;
  // stat runs for names with blanks alone; one without blanks may still name a missing file.
  return line.find_first_of(" \t") == std::string::npos || ::stat(line.c_str(), &info) == 0;
}

}  // namespace

// Turns the text of a list into its names. The run ends if the content is not text, if a line
// cannot be a name, or if no name is left. Blanks at either end of a name are kept as part of it.
std::vector<std::string> checkedListNames(const char* listPath, std::string_view text) {
  const std::string notText = Tessary::notTextProblem(text, listPath);
  if (!notText.empty()) Tessary::refuseInput("%s\n", notText.c_str());
  const std::vector<std::string_view> lines = Tessary::textLines(text);
  std::vector<std::string> names;
  // i counts the skipped blank lines too, so the number in the message is the line's place in the
  // list, starting at 1.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(" \t\v\f") == std::string_view::npos) continue;
    names.emplace_back(lines[i]);
    if (!canBeFileName(names.back()))
      Tessary::refuseInput("%s line %zu is not a file name\n",
                           Tessary::printableText(listPath).c_str(), i + 1);
  }
  if (names.empty()) Tessary::refuseInput("%s\n", Tessary::fileIs(listPath, "empty").c_str());
  return names;
}

// The file's own size sets n. The caller frees the result with delete[].
float* read_array(const char* path, int& n) {
  std::printf("in reading vector\n");
  File f = openRaw(path);
  const int count = valueCount(f.get(), path);
  float* values = new float[count];
  readValues(f.get(), path, values, count);
  n = count;
  std::printf("done reading vector\n");
  return values;
}

std::vector<std::string> listedFileNames(const char* listPath) { return readList(listPath); }

// With count 0 the first file sets the count: 4,000 bytes give 1,000, and later files must then
// hold just 1,000 (RawCount::Exact). A count passed in stays Derived, which lets requireRawCount
// accept two further values for some counts. The caller frees each array and then the outer one
// with delete[].
float** read_array_list(const char* listPath, int& n, int count) {
  GYRANT_CHECK(count >= 0);
  const std::vector<std::string> entries = readList(listPath);
  RawCount origin = RawCount::Derived;
  float** arrays = new float*[entries.size()];
  for (std::size_t i = 0; i < entries.size(); ++i) {
    File f = openRaw(entries[i]);
    if (i == 0 && count == 0) {
      count = valueCount(f.get(), entries[i]);
      origin = RawCount::Exact;
    }
    requireRawCount(f.get(), entries[i].c_str(), static_cast<std::size_t>(count), origin);
    arrays[i] = new float[count];
    readValues(f.get(), entries[i], arrays[i], count);
  }
  n = static_cast<int>(entries.size());
  return arrays;
}

// Joins file i of both lists into one array: with count 1,000, values 0 to 999 come from list 1
// and 1,000 to 1,999 from list 2. Names in list 2 beyond the length of list 1 are ignored.
float** read_array_double_list(const char* listPath1, const char* listPath2, int& n, int count) {
  GYRANT_CHECK(count >= 0);
  std::ifstream in1, in2;
  openList(in1, listPath1);
  openList(in2, listPath2);
  const std::vector<std::string> entries1 = readList(in1, listPath1);
  const std::vector<std::string> entries2 = readList(in2, listPath2);
  if (entries2.size() < entries1.size())
    Tessary::refuseInput("%s names fewer files than %s\n", listPath2, listPath1);
  RawCount origin = RawCount::Derived;
  float** arrays = new float*[entries1.size()];
  for (std::size_t i = 0; i < entries1.size(); ++i) {
    File f1 = openRaw(entries1[i]);
    File f2 = openRaw(entries2[i]);
    if (i == 0 && count == 0) {
      count = valueCount(f1.get(), entries1[i]);
      origin = RawCount::Exact;
    }
    requireRawCount(f1.get(), entries1[i].c_str(), static_cast<std::size_t>(count), origin);
    requireRawCount(f2.get(), entries2[i].c_str(), static_cast<std::size_t>(count), origin);
    arrays[i] = new float[2 * static_cast<std::size_t>(count)];
    readValues(f1.get(), entries1[i], arrays[i], count);
    readValues(f2.get(), entries2[i], arrays[i] + count, count);
  }
  n = static_cast<int>(entries1.size());
  return arrays;
}

// Writes arrays[j] to the j-th name of list 1 with suffix appended, and the resulting names to
// list 2. arrays must hold at least one array of count values for each name in list 1.
void write_array_list(const char* listPath1, const char* listPath2, float** arrays, int count,
                      const char* suffix) {
  GYRANT_CHECK(count >= 0);
  std::ifstream in;
  int openError = 0;
  if (!openInputStream(in, listPath1)) {
    // Kept because later calls can change errno before the message is made.
    openError = errno;
    if (inputFileProblem(listPath1))
      Tessary::refuseInput("can't open %s\n", Tessary::openCause(listPath1, openError).c_str());
  }
  // List 1 is read whole before list 2 is created: they may be one file.
  std::vector<std::string> entries;
  if (in.is_open()) entries = readList(in, listPath1);
  // List 2 is opened before list 1 is checked; a failed run leaves neither
  // it nor any array file behind.
  Tessary::OutputFile out;
  const bool opened = out.open(listPath2, "w");
  if (!in.is_open())
    Tessary::refuseInput("can't open %s\n", Tessary::openCause(listPath1, openError).c_str());
  if (!opened) refuseInput("can't open %s\n", listPath2);
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::string path = entries[j] + suffix;
    Tessary::OutputFile f;
    if (!f.open(path, "wb")) refuseInput("can't open %s\n", path.c_str());
    const bool written =
        std::fwrite(arrays[j], sizeof(float), count, f.get()) == static_cast<std::size_t>(count);
    if (!written || !f.commit()) Tessary::outputFailed(path.c_str());
    if (std::fprintf(out.get(), "%s\n", path.c_str()) < 0) Tessary::outputFailed(listPath2);
  }
  if (!out.commit()) Tessary::outputFailed(listPath2);
}

// Describes why a size fits none of the accepted counts, or returns an empty string if one fits.
// With 100 accepted, 400 bytes fit, 401 are no whole number of values, and 800 hold 200 values,
// which adds the hint about 64-bit floats.
std::string rawCountProblem(const std::string& path, unsigned long long bytes,
                            const std::vector<unsigned long long>& accepted,
                            const std::string& needed) {
  if (bytes == 0) return Tessary::fileIs(path, "empty");
  if (bytes % 4 != 0) return partialValueText(path, bytes) + " (" + needed + ")";
  const unsigned long long held = bytes / 4;
  bool doubled = false;
  for (unsigned long long count : accepted) {
    // A match returns at once even if an earlier count set doubled: 400 bytes with 50 and 100
    // accepted fit.
    if (held == count) return std::string();
    if (count > 0 && bytes == 8 * count) doubled = true;
  }
  std::string text = Tessary::printableText(path) + " holds " +
                     Tessary::groupedDigits(static_cast<long long>(held)) +
                     (held == 1 ? " value, " : " values, ") + needed;
  if (doubled)
    text +=
        ": a file of 64-bit floats holds twice the values needed (raw files hold 32-bit floats)";
  return text;
}

// Bytes from the current position to the end, or -1 where no size can be told, such as for a pipe.
long long rawBytesLeft(std::FILE* file) {
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const off_t at = ftello(file);
  if (at < 0 || at > info.st_size) return -1;
  return static_cast<long long>(info.st_size - at);
}

// True for 4 * bw * bw with bw of at least 2: 10,000 / 4 = 2,500 = 50 * 50 passes, while 10,002
// does not divide by 4.
bool isOpenGridCount(unsigned long long count) {
  if (count < 16 || count % 4 != 0) return false;
  const unsigned long long square = count / 4;
  // sqrt in double may be slightly off for large values; the two loops move bw to the exact
  // integer root.
  unsigned long long bw = static_cast<unsigned long long>(std::sqrt(static_cast<double>(square)));
  while (bw * bw > square) --bw;
  while ((bw + 1) * (bw + 1) <= square) ++bw;
  return bw * bw == square;
}

void requireRawCount(std::FILE* file, const char* path, std::size_t count, RawCount origin) {
  if (Tessary::fileIsEmpty(file))
    Tessary::refuseInput("%s\n", Tessary::fileIs(path, "empty").c_str());
  const long long bytes = rawBytesLeft(file);
  // A file of 64-bit floats holding the values needed is named by its count,
  // which says both counts.
  const bool doubled = count > 0 && bytes == 8 * static_cast<long long>(count);
  const std::string format = Tessary::rawFormatProblem(
      file, path, Tessary::kRawArrayText,
      doubled ? Tessary::RawValues::FloatsTwiceLong : Tessary::RawValues::Floats);
  if (!format.empty()) Tessary::refuseInput("%s\n", format.c_str());
  // What cannot be measured is read as far as it goes; the read finds a short file.
  if (bytes < 0) return;
  const unsigned long long held = static_cast<unsigned long long>(bytes) / 4;
  // A short file gets its own message first, whether or not its size is a multiple of 4.
  if (held < count)
    Tessary::refuseInput("array file %s holds %s values, %s needed\n", path,
                         Tessary::groupedDigits(static_cast<long long>(held)).c_str(),
                         Tessary::groupedDigits(static_cast<long long>(count)).c_str());
  std::vector<unsigned long long> accepted = {count};
  // A derived count of the form 4 * bw * bw may come with two values more: for 10,000, a file of
  // 10,002 passes as well.
  if (origin == RawCount::Derived && isOpenGridCount(count)) accepted.push_back(count + 2);
  const std::string problem =
      rawCountProblem(path, static_cast<unsigned long long>(bytes), accepted,
                      Tessary::groupedDigits(static_cast<long long>(count)) + " needed");
  if (!problem.empty()) Tessary::refuseInput("array file %s\n", problem.c_str());
}

std::vector<float> readRawValues(const char* path, std::size_t count) {
  File file(openInputFile(path, "rb"));
  if (!file) Tessary::refuseInput("can't open file %s\n", Tessary::openCause(path, errno).c_str());
  requireRawCount(file.get(), path, count);
  std::vector<float> values(count, 0.0f);
  // Even with nothing to read, the file has been opened and checked by now.
  if (count == 0) return values;
  if (std::fread(values.data(), sizeof(float), count, file.get()) != count)
    Tessary::refuseInput("array file %s holds fewer than %zu values\n", path, count);
  return values;
}

void writeRawValues(const char* path, const std::vector<float>& values) {
  Tessary::OutputFile out;
  if (!out.open(path, "wb")) refuseInput("can't open file %s\n", path);
  // An empty vector skips fwrite and still commits the file.
  if (!values.empty() &&
      std::fwrite(values.data(), sizeof(float), values.size(), out.get()) != values.size())
    Tessary::outputFailed(path);
  if (!out.commit()) Tessary::outputFailed(path);
}
