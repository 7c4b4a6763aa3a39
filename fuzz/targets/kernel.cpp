// Connectivity kernel files, text and binary.
#include <string>

#include "../FuzzSupport.h"
#include "connectivity/CC.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.kernel", data, size);
  fuzzsupport::guarded([&] {
    Tessary::CC kernel(nullptr, nullptr);
    kernel.read_kernel(path.c_str());
  });
  fuzzsupport::guarded([&] {
    Tessary::CC kernel(nullptr, nullptr);
    kernel.read_kernel_bin(path.c_str());
  });
  return 0;
}
