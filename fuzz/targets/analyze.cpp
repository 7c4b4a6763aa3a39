// Analyze volumes: the first 348 bytes are the header file, the rest the image.
#include <algorithm>
#include <string>

#include "../FuzzSupport.h"
#include "volume/Grid3D.h"
#include "volume/INIT_img3D.h"

// Reads the same pair with headerRange off and then on, each under its own guard, so a refused
// first read does not skip the second.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The min keeps the image size from wrapping below zero: 100 input bytes give header 100, image
  // 0.
  const std::size_t headerBytes = std::min<std::size_t>(size, 348);
  const std::string header = fuzzsupport::writeInput("input.hdr", data, headerBytes);
  const std::string image =
      fuzzsupport::writeInput("input.img", data + headerBytes, size - headerBytes);
  for (bool headerRange : {false, true}) {
    fuzzsupport::guarded([&] {
      Tessary::Grid3D grid;
      Tessary::INIT_img3D::read_img(header, image.c_str(), &grid, headerRange);
    });
  }
  return 0;
}
