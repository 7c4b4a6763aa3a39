// BMP images.
#include <string>

#include "../FuzzSupport.h"
#include "core/BitMap.h"

// Decodes the input through a file, then fetches one corner pixel.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.bmp", data, size);
  fuzzsupport::guarded([&] {
    Tessary::BitMap image;
    image.read(path.c_str());
    // Highest column and row, so dimensions that disagree with the pixel buffer can surface.
    if (image.m_pixel) image.get_pixel(image.m_width - 1, image.m_height - 1, 2);
  });
  return 0;
}
