// UCF curve files, with and without a per-point attribute, and their keys.
#include <string>

#include "../FuzzSupport.h"
#include "curves/ucfmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.ucf", data, size);
  for (bool attribute : {false, true}) {
    fuzzsupport::guarded([&] {
      Tessary::ucfmesh curves;
      curves.Read_contours(path.c_str(), attribute);
    });
  }
  fuzzsupport::guarded([&] {
    Tessary::ucfmesh curves;
    curves.set_int(path.c_str(), "<width=>");
    curves.set_2dbl(path.c_str(), "<xrange=>");
  });
  return 0;
}
