// Polygon object files, read by -obj2mesh and written out as .m.
#include <string>

#include "../FuzzSupport.h"
#include "meshproc/Mesh2Obj.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.obj", data, size);
  const std::string out = fuzzsupport::folder() + "/output.m";
  fuzzsupport::guarded([&] {
    Tessary::Mesh2Obj converter;
    converter.Convert("-obj2mesh", path.c_str(), out.c_str(), nullptr);
  });
  return 0;
}
