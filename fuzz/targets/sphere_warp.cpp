// Sphere-warp files: a .m file of tangent vectors on the regular sphere of
// bandwidth 4, as the warp words read it against a fixed sphere and a fixed
// per-sample attribute.
#include <string>
#include <vector>

#include "../WordSupport.h"
#include "mesh/Solid.h"

namespace {

// The regular sphere of bandwidth 4 and an attribute on it, written once.
struct Fixtures {
  std::string sphere, attribute;
  Fixtures() {
    sphere = fuzzsupport::inFolder("sphere.m");
    Tessary::Solid s;
    s.generate_regular_sphere(4, 0, 0);
    s.write(sphere.c_str());
    std::vector<float> values(66);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 65.0f;
    attribute = fuzzsupport::writeInput("attribute.raw",
                                        reinterpret_cast<const std::uint8_t*>(values.data()),
                                        values.size() * sizeof(float));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixtures fixed;
  const std::string warp = fuzzsupport::writeInput("warp.m", data, size);
  const std::string out = fuzzsupport::inFolder("out.m");
  fuzzsupport::runWord({"-apply_sphere_warp_arcsin2", "4", fixed.sphere, warp, out});
  fuzzsupport::runWord({"-apply_sphere_warp_arcsin", fixed.sphere, warp, out});
  fuzzsupport::runWord({"-invert_sphere_warp_arcsin", "4", warp, out});
  fuzzsupport::runWord({"-compare_sphere_warps", "4", warp, warp, fuzzsupport::inFolder("d.txt")});
  fuzzsupport::runWord(
      {"-test_resampling_matrix", "4", warp, fixed.attribute, fuzzsupport::inFolder("r.raw")});
  return 0;
}
