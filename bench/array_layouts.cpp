// What the raw array readers make of each file named on the command line:
// one line each, the file's name, a tab and the refusal its first bytes and
// values give (rawFormatProblem), empty when it is read as an array. With
// -int first, as tabulo -int reads them (32-bit integers). For measuring,
// over many generated arrays, how many plain arrays are refused and how
// many arrays of another layout are not (bench/arrays/measure_layouts.py).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/RawFormat.h"

int main(int argc, char** argv) {
  double slowest = 0.0;
  const bool integers = argc > 1 && std::strcmp(argv[1], "-int") == 0;
  for (int i = integers ? 2 : 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rb");
    if (file == nullptr) {
      std::printf("%s\tcannot be opened\n", argv[i]);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string problem =
        integers ? Tessary::rawFormatProblem(file, argv[i], Tessary::kRawIntegersText,
                                             Tessary::RawValues::Integers)
                 : Tessary::rawFormatProblem(file, argv[i]);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > slowest) slowest = seconds;
    std::fclose(file);
    std::printf("%s\t%s\n", argv[i], problem.c_str());
  }
  std::fprintf(stderr, "slowest file: %.3f ms\n", 1e3 * slowest);
  return 0;
}
