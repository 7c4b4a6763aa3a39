// Curve-function files: raw 1-D functions sampled along a curve, offset maps
// and GOF maps, as -curve_reg, -adjust_GOF and -adjust_THK read them. The
// first half of the bytes is one file, the rest the other. Inputs are kept
// small: registration time grows with the sample count.
#include <string>

#include "../WordSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;
  const std::size_t half = size / 2;
  const std::string f = fuzzsupport::writeInput("f.raw", data, half);
  const std::string g = fuzzsupport::writeInput("g.raw", data + half, size - half);
  const std::string out = fuzzsupport::inFolder("out.raw");
  fuzzsupport::runWord({"-adjust_GOF", f, g, out});
  fuzzsupport::runWord({"-adjust_THK", f, g, out});
  fuzzsupport::runWord({"-curve_reg", "1", "0.5", "0.01", f, g, fuzzsupport::inFolder("o1.raw"),
                        fuzzsupport::inFolder("o2.raw")});
  return 0;
}
