// .m meshes: the block reader of files (plain and renumbered with offsets),
// the stream reader, and the filtered reader of non-manifold files.
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "mesh/Solid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.m", data, size);
  fuzzsupport::guarded([&] {
    Tessary::Solid mesh;
    mesh.read(path.c_str());
  });
  fuzzsupport::guarded([&] {
    Tessary::Solid mesh;
    mesh.read(path.c_str(), true, 3, 4);
  });
  fuzzsupport::guarded([&] {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Tessary::Solid mesh;
    mesh.read(in);
  });
  fuzzsupport::guarded([&] {
    Tessary::Solid mesh;
    mesh.read_NM(path.c_str(), nullptr, 0);
  });
  return 0;
}
