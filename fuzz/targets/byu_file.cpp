// BYU surfaces.
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "mesh/Solid.h"

// Feeds the reader from memory, so no input file is written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::guarded([&] {
    // The explicit size keeps NUL bytes in the stream.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Tessary::Solid mesh;
    mesh.readBYU(in, "input.byu");
  });
  return 0;
}
