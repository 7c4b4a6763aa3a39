// ASCII PLY meshes: the reader that filters non-manifold faces, and the plain one.
#include <string>

#include "../FuzzSupport.h"
#include "mesh/Solid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.ply", data, size);
  fuzzsupport::guarded([&] {
    Tessary::Solid mesh;
    mesh.readPLY_NM(path.c_str());
  });
  fuzzsupport::guarded([&] {
    Tessary::Solid mesh;
    mesh.readPLY(path.c_str());
  });
  return 0;
}
