// Connectivity kernel files, text and binary.
//
// One kernel object serves every input: a new one zero-allocates its 192 MiB
// weight table, which under the sanitizers costs seconds per input. Clearing
// it before each read leaves it as a new object would be.
#include <string>

#include "../FuzzSupport.h"
#include "connectivity/CC.h"

namespace {

Tessary::CC& sharedKernel() {
  static Tessary::CC kernel(nullptr, nullptr);
  return kernel;
}

// Reads with `read` into the cleared kernel, then walks what it holds.
template <class Read>
void readKernel(Read read) {
  Tessary::CC& kernel = sharedKernel();
  fuzzsupport::guarded([&] {
    kernel.clear_kernel();
    read(kernel);
    kernel.walk_order();
    kernel.node_count(1);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.kernel", data, size);
  readKernel([&](Tessary::CC& kernel) { kernel.read_kernel(path.c_str()); });
  readKernel([&](Tessary::CC& kernel) { kernel.read_kernel_bin(path.c_str()); });
  return 0;
}
