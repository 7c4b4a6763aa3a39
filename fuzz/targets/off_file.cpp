// OFF meshes.
#include <string>

#include "../FuzzSupport.h"
#include "mesh/Solid.h"

// Passes the bytes through a file, since readOFF takes a path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.off", data, size);
  fuzzsupport::guarded([&] {
    // Local, so each input starts with a new mesh.
    Tessary::Solid mesh;
    mesh.readOFF(path.c_str());
  });
  return 0;
}
