// Transform files: 4x4 matrix text files, landmark-warp files and AIR records.
#include <string>

#include "../FuzzSupport.h"
#include "volume/Air2Field.h"
#include "volume/TransformFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.txt", data, size);
  fuzzsupport::guarded([&] { Tessary::readMatrixFile(path.c_str(), 0); });
  fuzzsupport::guarded([&] { Tessary::readLandmarkWarp(path.c_str()).matrix(); });
  fuzzsupport::guarded([&] {
    Tessary::Air2Field air;
    air.readAir(path.c_str());
  });
  return 0;
}
