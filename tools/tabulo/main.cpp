// tabulo: element-wise mean, standard deviation, t statistic or thresholded t
// statistic across headerless raw files of 32-bit values, written as floats.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/FileContent.h"
#include "core/FileExtensions.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MemoryBudget.h"
#include "core/OutputFile.h"
#include "core/RawFormat.h"

namespace {

enum class Operation { mean, std, tstat, tthresh };

void print_help(const char* program) {
  std::printf(
      "usage: %s [operation (-mean,-std,-tstat,-tthresh)] (threshold for tthresh) "
      "[type (-int,-float)] [data1 data2 ...] ['output'.raw]\n",
      program);
}

bool parseOperation(const char* word, Operation& op) {
  if (std::strcmp(word, "-mean") == 0)
    op = Operation::mean;
  else if (std::strcmp(word, "-std") == 0)
    op = Operation::std;
  else if (std::strcmp(word, "-tstat") == 0)
    op = Operation::tstat;
  else if (std::strcmp(word, "-tthresh") == 0)
    op = Operation::tthresh;
  else
    return false;
  return true;
}

// Why a data file is not read as -int or -float reads it (another format, a
// compressed stream, values of another layout), or "".
std::string rawProblem(std::FILE* f, const char* path, bool integers) {
  return integers ? Tessary::rawFormatProblem(f, path, Tessary::kRawIntegersText,
                                              Tessary::RawValues::Integers)
                  : Tessary::rawFormatProblem(f, path);
}

// Number of 4-byte values of the first data file; -1 after printing the
// message when it cannot be opened or sized.
long long countValues(const char* path, bool integers) {
  std::FILE* f = Tessary::openInputFile(path);
  struct stat info {};
  const bool examined = f && fstat(fileno(f), &info) == 0;
  if (!examined || !S_ISREG(info.st_mode)) {
    const int error = examined ? EINVAL : errno;
    if (f) std::fclose(f);
    std::fprintf(stderr, "%serror opening %s\n", Tessary::inputRefusalLead(),
                 Tessary::openCause(path, error).c_str());
    return -1;
  }
  const std::string format = rawProblem(f, path, integers);
  std::fclose(f);
  // An empty file is the usual product of a failed earlier step, not data.
  if (info.st_size == 0) {
    std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(),
                 Tessary::fileIs(path, "empty").c_str());
    return -1;
  }
  if (!format.empty()) {
    std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(), format.c_str());
    return -1;
  }
  // A trailing partial value is a cut or foreign file, not data to drop.
  if (info.st_size % 4 != 0) {
    std::fprintf(stderr, "%serror reading %s: %lld bytes, not a whole number of 4-byte values\n",
                 Tessary::inputRefusalLead(), path, static_cast<long long>(info.st_size));
    return -1;
  }
  return static_cast<long long>(info.st_size) / 4;
}

// The values of one data file: 32-bit floats, or 32-bit integers kept as
// they are (a float holds only 24 bits of them).
struct Values {
  std::vector<float> floats;
  std::vector<std::int32_t> ints;
  std::size_t size() const { return ints.empty() ? floats.size() : ints.size(); }
  double operator[](std::size_t j) const { return ints.empty() ? floats[j] : ints[j]; }
};

// Reads the first values.size() values of `path`, as 32-bit integers when
// asked. Prints the message and returns false when the file cannot be opened
// or holds fewer values.
bool readValues(const char* path, bool integers, const char* first, Values& values) {
  std::FILE* f = Tessary::openInputFile(path);
  if (!f) {
    std::fprintf(stderr, "%serror opening %s\n", Tessary::inputRefusalLead(),
                 Tessary::openCause(path, errno).c_str());
    return false;
  }
  const std::size_t count = values.size();
  // Every file holds exactly as many values as the first: a longer one would
  // be cut to its length, a shorter one leave values unread.
  struct stat info;
  if (fstat(fileno(f), &info) != 0) {
    const int error = errno;
    std::fclose(f);
    std::fprintf(stderr, "%serror opening %s\n", Tessary::inputRefusalLead(),
                 Tessary::openCause(path, error).c_str());
    return false;
  }
  const long long bytes = static_cast<long long>(info.st_size);
  if (bytes == 0) {
    std::fclose(f);
    std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(),
                 Tessary::fileIs(path, "empty").c_str());
    return false;
  }
  const std::string format = rawProblem(f, path, integers);
  if (!format.empty()) {
    std::fclose(f);
    std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(), format.c_str());
    return false;
  }
  if (bytes % 4 != 0) {
    std::fclose(f);
    std::fprintf(stderr, "%serror reading %s: %lld bytes, not a whole number of 4-byte values\n",
                 Tessary::inputRefusalLead(), path, bytes);
    return false;
  }
  if (static_cast<unsigned long long>(bytes / 4) != count) {
    std::fclose(f);
    // Numpy writes 64-bit floats unless told: one file of twice the other's
    // bytes is most likely one of those.
    const unsigned long long held = static_cast<unsigned long long>(bytes);
    const char* doubled = "";
    if (!integers && held == 8ULL * count)
      doubled =
          ": a file of 64-bit floats holds twice the values needed (raw files hold 32-bit "
          "floats)";
    else if (!integers && 2 * held == 4ULL * count)
      doubled =
          ": the first file holds twice the bytes, as a file of 64-bit floats does (raw "
          "files hold 32-bit floats)";
    std::fprintf(stderr, "%serror reading %s: %s than %s (%lld values, not %zu)%s\n",
                 Tessary::inputRefusalLead(), path, held / 4 < count ? "shorter" : "longer", first,
                 bytes / 4, count, doubled);
    return false;
  }
  std::size_t got = 0;
  if (count == 0) {
    // nothing to read
  } else if (integers) {
    got = std::fread(values.ints.data(), sizeof(std::int32_t), count, f);
  } else {
    static_assert(sizeof(float) == 4, "raw files hold 32-bit floats");
    got = std::fread(values.floats.data(), sizeof(float), count, f);
  }
  std::fclose(f);
  if (got < count) {
    std::fprintf(stderr, "%serror reading %s: shorter than %s\n", Tessary::inputRefusalLead(), path,
                 first);
    return false;
  }
  return true;
}

// Whether something printed on standard output was lost (said once, on
// standard error, led by the run's name): the run has then failed.
bool standardOutputLost() {
  static bool said = false;
  if (Tessary::standardOutputWritten()) return false;
  if (!said)
    std::fprintf(stderr, "%sstandard output cannot be written: %s\n", Tessary::inputRefusalLead(),
                 std::strerror(errno));
  said = true;
  return true;
}

// A line that cannot be run: the usage on standard output, what the line
// lacks or mistakes on standard error (led by the run's name), status 1.
int refuseLine(const char* program, const std::string& what) {
  print_help(program);
  std::fflush(stdout);
  std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(), what.c_str());
  return 1;
}

bool isTypeWord(const char* word) {
  return std::strcmp(word, "-int") == 0 || std::strcmp(word, "-float") == 0;
}

// A word that reads as an option ("--", "-o"; not "-" alone, nor a negative
// number), as gyrant tells one where a file belongs.
bool looksLikeOption(const char* text) {
  if (text[0] != '-' || text[1] == '\0') return false;
  char* end = nullptr;
  std::strtod(text, &end);
  return *end != '\0';
}

int run(int argc, char** argv, const char* program) {
  if (argc < 2)
    return refuseLine(program, "no arguments given; the usage on standard output lists them");
  Operation op;
  if (!parseOperation(argv[1], op))
    return refuseLine(program, std::string("unknown operation '") + argv[1] +
                                   "': -mean, -std, -tstat or -tthresh");
  // Every refusal of an input names the run it belongs to.
  Tessary::setRunName(std::string("tabulo ") + argv[1]);
  const int t = op == Operation::tthresh ? 1 : 0;
  // The type word, at least one data file and the output must all be there
  // before anything is opened.
  if (t && argc > 2 && isTypeWord(argv[2]))
    return refuseLine(program, std::string("argument 1 (threshold) is missing: ") + argv[1] +
                                   " takes a threshold before the type word");
  if (argc <= 2 + t)
    return refuseLine(program, std::string(t && argc <= 2 ? "the threshold, " : "") +
                                   "the type (-int or -float), the data files and the output "
                                   "are missing");
  const char* type = argv[2 + t];
  if (!isTypeWord(type))
    return refuseLine(program, "argument " + std::to_string(2 + t) + " '" + type +
                                   "' is not a type: -int or -float");
  const bool integers = std::strcmp(type, "-int") == 0;
  const int nFiles = argc - t - 4;
  if (nFiles < 1) {
    if (argc == 3 + t) return refuseLine(program, "the data files and the output are missing");
    return refuseLine(program, std::string("no data file given ('") + argv[argc - 1] +
                                   "', the last argument, is the output)");
  }
  // The threshold must be wholly a finite number: a word is not read as 0.
  double threshold = 0.0;
  if (t) {
    char* end = nullptr;
    threshold = std::strtod(argv[2], &end);
    if (end == argv[2] || *end != '\0' || !std::isfinite(threshold)) {
      std::fprintf(stderr, "tabulo %s: argument 1 '%s' is not a number\n", argv[1], argv[2]);
      return 1;
    }
  }
  char** data = argv + 3 + t;
  const char* outPath = argv[argc - 1];
  // tabulo takes no option after its type word: an option typed last would
  // be written as a file of that name.
  if (looksLikeOption(outPath))
    return refuseLine(program, "argument " + std::to_string(argc - 2) + " '" + outPath +
                                   "' is not an option of tabulo " + argv[1] +
                                   ", which takes none after its type word: the output file "
                                   "comes last");
  // A deviation needs two files at least; with one, the call has most likely
  // lost its output name, and the last data file would be written over.
  if (op != Operation::mean && nFiles < 2) {
    std::fprintf(stderr,
                 "tabulo %s: 1 data file given, at least two needed ('%s', the last argument, "
                 "is the output)\n",
                 argv[1], outPath);
    return 1;
  }
  // The output is checked by the writer's own rule before anything is read.
  const std::string why = Tessary::outputProblem(outPath);
  if (!why.empty()) {
    std::fprintf(stderr, "tabulo %s: argument %d '%s' cannot be written: %s\n", argv[1], argc - 2,
                 outPath, why.c_str());
    return 1;
  }
  // An output named as another kind, or over a file that does not read as
  // a raw array (a mesh, a list of numbers, a matrix named where the output
  // belongs), would lose that file.
  const std::string extension = Tessary::knownExtensionOf(outPath);
  if (!extension.empty() && extension != "raw") {
    std::fprintf(stderr,
                 "tabulo %s: argument %d '%s' ends in .%s, which names %s, but tabulo writes a raw "
                 "array there\n",
                 argv[1], argc - 2, outPath, extension.c_str(),
                 Tessary::knownExtensionMeaning(extension));
    return 1;
  }
  const Tessary::FileContent held = Tessary::existingContent(outPath);
  if (!Tessary::readsAsRawArray(held)) {
    std::fprintf(stderr,
                 "tabulo %s: argument %d '%s' holds %s; tabulo would write a raw array there\n",
                 argv[1], argc - 2, outPath, held.what.c_str());
    return 1;
  }

  const long long size = countValues(data[0], integers);
  if (size < 0) return 1;
  if (size > INT_MAX) {
    std::fprintf(stderr, "%serror opening %s: too large\n", Tessary::inputRefusalLead(), data[0]);
    return 1;
  }
  const int count = static_cast<int>(size);
  const int N = nFiles;
  // Every file is held, with the mean and whatever the operation adds (the
  // variance and the integers' mean in doubles): refused at once when the
  // machine cannot hold that.
  const int arrays = N + 1 + 3 * (op != Operation::mean) + (op == Operation::tstat) +
                     2 * (op == Operation::tthresh) + 2 * integers;
  const std::string shortfall = Tessary::memoryShortfall(
      4.0 * count * arrays, "tabulo " + std::string(argv[1]) + ": " + std::to_string(N) +
                                " files of " + std::to_string(count) + " values");
  if (!shortfall.empty()) {
    std::fprintf(stderr, "%s\n", shortfall.c_str());
    return 1;
  }
  std::printf("array size = %i\n", count);
  std::printf("N = %i\n", N);

  std::vector<Values> x(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    if (integers)
      x[k].ints.resize(count);
    else
      x[k].floats.resize(count);
    if (!readValues(data[k], integers, data[0], x[k])) return 1;
  }

  // Integers are summed exactly and their deviations taken in double
  // precision; each result is rounded to a float once, when written. Floats
  // keep single-precision sums and differences.
  std::vector<float> mean(count, 0.0f);
  std::vector<double> exactMean;
  if (integers) {
    exactMean.assign(count, 0.0);
    for (int j = 0; j < count; ++j) {
      long long sum = 0;
      for (int k = 0; k < N; ++k) sum += x[k].ints[j];
      exactMean[j] = static_cast<double>(sum) / N;
      mean[j] = static_cast<float>(exactMean[j]);
    }
  } else {
    for (int k = 0; k < N; ++k)
      for (int j = 0; j < count; ++j) mean[j] += x[k].floats[j];
    for (int j = 0; j < count; ++j) mean[j] /= N;
  }
  auto meanOf = [&](int j) { return integers ? exactMean[j] : static_cast<double>(mean[j]); };

  // The variance, before its root: the threshold test compares squares, so
  // that a t equal to the threshold is not lost to the rounding of a root.
  std::vector<float> stdev, tval, mask;
  std::vector<double> variance;
  if (op != Operation::mean) {
    stdev.assign(count, 0.0f);
    variance.assign(count, 0.0);
    // N > 1: a deviation of fewer files was refused above.
    for (int j = 0; j < count; ++j) {
      double sum = 0.0;
      if (integers) {
        for (int k = 0; k < N; ++k) {
          const double d = exactMean[j] - x[k].ints[j];
          sum += d * d;
        }
        variance[j] = sum / (N - 1);
        stdev[j] = static_cast<float>(std::sqrt(variance[j]));
      } else {
        float s = 0.0f;
        for (int k = 0; k < N; ++k) {
          const float d = mean[j] - x[k].floats[j];
          s = static_cast<float>(static_cast<double>(s) + static_cast<double>(d) * d);
        }
        const float v = s / static_cast<float>(N - 1);
        variance[j] = v;
        stdev[j] = std::sqrt(v);
      }
    }
  }
  if (op == Operation::tstat || op == Operation::tthresh) {
    // A progress text ends its line, so that the next one in a log starts
    // its own.
    std::printf("in std\n");
    tval.assign(count, 0.0f);
    const double rootN = std::sqrt(static_cast<double>(N));
    for (int j = 0; j < count; ++j) {
      if (stdev[j] == 0.0f) std::printf("std[%i] = 0\n", j);
      const double root = integers ? std::sqrt(variance[j]) : static_cast<double>(stdev[j]);
      // t stays 0 where it would be 0/0: a zero mean over identical values.
      if (!(root == 0.0 && meanOf(j) == 0.0))
        tval[j] = static_cast<float>(meanOf(j) * rootN / root);
    }
  }
  if (op == Operation::tthresh) {
    mask.assign(count, 0.0f);
    const double h2 = threshold * threshold;
    for (int j = 0; j < count; ++j) {
      // t >= h > 0 when the mean is positive and N mean^2 >= h^2 variance;
      // t <= h < 0 likewise with a negative mean. 0/0 (t not a number) fails.
      const double m = meanOf(j);
      const bool side = (threshold > 0 && m > 0) || (threshold < 0 && m < 0);
      if (side && N * m * m >= h2 * variance[j]) mask[j] = 1.0f;
    }
  }

  const std::vector<float>& result = op == Operation::mean    ? mean
                                     : op == Operation::std   ? stdev
                                     : op == Operation::tstat ? tval
                                                              : mask;
  // Created only now, after every input has been read: a mistyped call must
  // not empty a data file named in the output's place.
  Tessary::OutputFile output;
  std::FILE* out = output.open(outPath, "wb") ? output.get() : nullptr;
  if (!out) {
    std::fprintf(stderr, "%serror creating %s: %s\n", Tessary::inputRefusalLead(), outPath,
                 std::strerror(errno));
    return 1;
  }
  if (std::setvbuf(out, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 21);
  const std::size_t written =
      result.empty() ? 0 : std::fwrite(result.data(), sizeof(float), result.size(), out);
  // The reason of a write that failed, taken before anything else sets errno.
  const int writeError = written == result.size() ? 0 : errno != 0 ? errno : EIO;
  // A run whose printed lines were lost fails, and leaves its output as it was.
  if (standardOutputLost()) return 1;
  if (writeError != 0 || !output.commit()) {
    std::fprintf(stderr, "%serror writing %s: %s\n", Tessary::inputRefusalLead(), outPath,
                 std::strerror(writeError != 0 ? writeError : errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Tessary::startRun();
  const char* program = argc > 0 ? argv[0] : "tabulo";
  // A failure before the operation is known is reported under the program's
  // name, one after under the run's ("tabulo -mean: ").
  Tessary::setRunName("tabulo");
  int status = 1;
  try {
    status = run(argc, argv, program);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", Tessary::inputRefusalLead(), e.what());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "%sunexpected failure\n", Tessary::inputRefusalLead());
  }
  if (standardOutputLost() && status == 0) status = 1;
  return status;
}
