// Landmark-warp files (.lmw): the warp, its matrix and scale, and the words
// that turn one into an AIR record or a scaling matrix.
#include <string>

#include "../WordSupport.h"
#include "volume/TransformFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::writeInput("input.lmw", data, size);
  fuzzsupport::guarded([&] {
    const Tessary::Matrix4x4 M = Tessary::readLandmarkWarp(path.c_str()).matrix();
    Tessary::transformScale(M);
    Tessary::invertTransform(M, path.c_str());
  });
  fuzzsupport::guarded([&] { Tessary::landmarkMeanScale({path, path}); });
  fuzzsupport::runWord({"-lmw2air", path, fuzzsupport::inFolder("out.air")});
  fuzzsupport::runWord({"-lmw2air728", path, fuzzsupport::inFolder("out728.air")});
  return 0;
}
