/*
 * Reads and writes volumes and one-dimensional arrays as plain text numbers separated by white
 * space. Readers pull numbers one by one through a shared input class that ends the run on a
 * malformed or missing number. Writers go through a file opened by name, and that file must be
 * closed by the checking helper for a failed write to be noticed. Two volume layouts exist: one
 * starts with three sizes, the other holds bare values, so its reader must be given the sizes.
 * Both store the first index fastest, which lets the readers share one loop.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "volume/FileIO_3D.h"

namespace Tessary {

namespace {

constexpr std::size_t kStreamBuffer = 65536;

// Call this straight after the failed open, since errno is read here and any library call in
// between may change it.
[[noreturn]] void readFailure(const std::string& path) {
  refuseInput("Error reading %s!!!\n", openCause(path, errno).c_str());
}

// A text input stream with the 64 KiB buffer the volume files use.
class TextInput {
 public:
  explicit TextInput(const std::string& path) : buffer_(kStreamBuffer), path_(path) {
    // The buffer is handed over before the file is opened, because a file stream may ignore one
    // set afterwards.
    in_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!openInputStream(in_, path.c_str())) readFailure(path);
    // A byte-order mark some editors put first is not a number's.
    char mark[3] = {0, 0, 0};
    if (!in_.read(mark, 3) || byteOrderMarkLength(std::string_view(mark, 3)) == 0) {
      // A file shorter than three bytes leaves the stream in a failed state, so the flags are
      // cleared before seeking back. When a mark is found the position stays behind it.
      in_.clear();
      in_.seekg(0);
    }
  }
  // The next number, read whole: "1,5" or "3x" is not read as its leading
  // digits, nor "3.5" as a count of 3.
  template <typename T>
  T next() {
    std::string word;
    if (!(in_ >> word))
      Tessary::refuseInput("text volume file %s holds fewer numbers than expected\n",
                           path_.c_str());
    T value{};
    if (!parse(word, value))
      Tessary::refuseInput("text volume file %s: '%s' is not a number\n", path_.c_str(),
                           fieldText(word).c_str());
    return value;
  }

 private:
  // As the stream read them, values are finite: "nan" and "inf" are no numbers.
  static bool parse(const std::string& word, float& value) {
    return wholeNumber(word, value) && std::isfinite(value);
  }
  static bool parse(const std::string& word, double& value) {
    return wholeNumber(word, value) && std::isfinite(value);
  }
  static bool parse(const std::string& word, long& value) {
    long long v = 0;
    // The range test matters where long has 32 bits: 3000000000 fits long long but would not
    // survive the cast.
    if (!wholeInteger(word, v) || v < LONG_MIN || v > LONG_MAX) return false;
    value = static_cast<long>(v);
    return true;
  }

  // Declared before the stream so that it is built first and destroyed last; the stream uses this
  // memory until it closes.
  std::vector<char> buffer_;
  std::ifstream in_;
  std::string path_;
};

std::FILE* openValueFile(const std::string& path) {
  std::FILE* file = openOutput(path, "w+");
  if (file == nullptr) std::printf("The file %s could not be  opened\n", path.c_str());
  return file;
}

// A file cut short (disk full) ends the run; the target is then left as it was.
void closeValueFile(std::FILE* file, const std::string& path) {
  if (!closeOutput(file)) Tessary::outputFailed(path.c_str());
}

// The elements with indices lo[a] .. hi[a] along each axis, third index
// outermost, first fastest.
void writeValues(std::FILE* file, const floatArray3D& v, const long* lo, const long* hi) {
  // Bounds are inclusive and in the volume's own indices. A 3 x 2 x 2 volume gives rows of three
  // values, with a blank line after every two rows. Where lo exceeds hi on an axis, that loop does
  // nothing.
  for (long k = lo[2]; k <= hi[2]; ++k) {
    for (long j = lo[1]; j <= hi[1]; ++j) {
      for (long i = lo[0]; i <= hi[0]; ++i) std::fprintf(file, "%-10.5e ", v(i, j, k));
      std::fputc('\n', file);
    }
    std::fputc('\n', file);
  }
}

// The number is not padded: "vol" and 7 give "vol7.dat".
std::string numberedName(const std::string& name, long number) {
  std::ostringstream s;
  s << name << number << ".dat";
  return s.str();
}

void writeArray(const DoubleArray1D& array, const std::string& path) {
  std::FILE* file = openValueFile(path);
  if (file == nullptr) return;
  // Six significant digits are kept, so 0.123456789 is stored as 1.23457e-01 and reading it back
  // gives the rounded value.
  for (long i = 0; i < array.extent; ++i) std::fprintf(file, "%-10.5e \n", array.data[i]);
  closeValueFile(file, path);
}

// Must run before readValues, which indexes the volume with these sizes unchecked. Sizes smaller
// than the volume's are accepted.
void checkSizes(const floatArray3D& volume, long s0, long s1, long s2, const std::string& path) {
  if (s0 < 0 || s1 < 0 || s2 < 0 || s0 > volume.extent[0] || s1 > volume.extent[1] ||
      s2 > volume.extent[2])
    Tessary::refuseInput("text volume file %s has sizes %ld %ld %ld beyond the volume's\n",
                         path.c_str(), s0, s1, s2);
}

void readValues(TextInput& in, floatArray3D& volume, long s0, long s1, long s2) {
  // Fills the corner that starts at the lower bounds; elements beyond the given sizes keep their
  // values, and numbers left over in the file are not read.
  for (long k = 0; k < s2; ++k)
    for (long j = 0; j < s1; ++j)
      for (long i = 0; i < s0; ++i)
        volume(volume.lower[0] + i, volume.lower[1] + j, volume.lower[2] + k) = in.next<float>();
}

}  // namespace

void FileIO_3D::writeDAT3D(const floatArray3D& volume, std::string path) {
  std::printf("The preferred and faster way of writing is to use write_ascii() routines.\n\n");
  OutputStream out(path);
  if (!out) refuseInput("Error opening  %s!!!\n", openCause(path, errno).c_str());
  out << volume.extent[0] << ' ' << volume.extent[1] << ' ' << volume.extent[2] << '\n';
  for (long k = volume.lower[2]; k <= volume.upper[2]; ++k)
    for (long j = volume.lower[1]; j <= volume.upper[1]; ++j) {
      // The width applies to one output only, so it is set again for each value. The space after
      // it keeps values wider than five characters apart.
      for (long i = volume.lower[0]; i <= volume.upper[0]; ++i)
        out << std::setw(5) << volume(i, j, k) << ' ';
      out << '\n';
    }
  if (!out.commit()) Tessary::outputFailed(path.c_str());
}

void FileIO_3D::write_ascii(const floatArray3D& volume, const std::string& name) {
  const std::string path = name + ".dat";
  std::FILE* file = openValueFile(path);
  if (file == nullptr) return;
  writeValues(file, volume, volume.lower, volume.upper);
  closeValueFile(file, path);
}

void FileIO_3D::write_ascii(const floatArray3D& volume, const std::string& name,
                            const long& number) {
  const std::string path = numberedName(name, number);
  std::FILE* file = openValueFile(path);
  if (file == nullptr) return;
  // The buffer has to be set before the first write. If that fails, only a message is printed and
  // the values are still written.
  if (std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 1465);
  writeValues(file, volume, volume.lower, volume.upper);
  closeValueFile(file, path);
}

void FileIO_3D::write_ascii(const floatArray3D& volume, const std::string& name, const long& number,
                            const long& margin) {
  const std::string path = numberedName(name, number);
  std::FILE* file = openValueFile(path);
  if (file == nullptr) return;
  // The margin is cut from both ends of each axis: indices 0 to 9 with margin 2 leave 2 to 7, six
  // values. A margin that uses up the third axis leaves the file without values.
  const long lo[3] = {volume.lower[0] + margin, volume.lower[1] + margin, volume.lower[2] + margin};
  const long hi[3] = {volume.upper[0] - margin, volume.upper[1] - margin, volume.upper[2] - margin};
  writeValues(file, volume, lo, hi);
  closeValueFile(file, path);
}

void FileIO_3D::write_ascii(const DoubleArray1D& array, const std::string& name) {
  writeArray(array, name + ".dat");
}

void FileIO_3D::write_ascii(const DoubleArray1D& array, const std::string& name,
                            const long& number) {
  writeArray(array, numberedName(name, number));
}

// Reads the header alone, so a caller can size a volume first; readDAT3D then opens the file
// afresh and reads the sizes again.
void FileIO_3D::getDAT3DInfo(std::string path, long& size0, long& size1, long& size2) {
  TextInput in(path);
  size0 = in.next<long>();
  size1 = in.next<long>();
  size2 = in.next<long>();
}

void FileIO_3D::readDAT3D(floatArray3D& volume, std::string path) {
  TextInput in(path);
  // Declarators are initialised from left to right, so the sizes are taken in file order. As
  // arguments of one call their order would be unspecified.
  const long s0 = in.next<long>(), s1 = in.next<long>(), s2 = in.next<long>();
  checkSizes(volume, s0, s1, s2, path);
  readValues(in, volume, s0, s1, s2);
}

void FileIO_3D::readDAT3D(floatArray3D& volume, long size0, long size1, long size2,
                          std::string path) {
  // No header is expected here: the first number in the file is already a value, as write_ascii
  // lays it out.
  TextInput in(path);
  checkSizes(volume, size0, size1, size2, path);
  readValues(in, volume, size0, size1, size2);
  std::printf("\n\n0");
}

void FileIO_3D::readDAT1D(DoubleArray1D& array, std::string path) {
  TextInput in(path);
  // The array's extent decides how many numbers are read, so it must be sized beforehand; an
  // extent of 0 reads none.
  for (long i = 0; i < array.extent; ++i) array.data[i] = in.next<double>();
}

}  // namespace Tessary
