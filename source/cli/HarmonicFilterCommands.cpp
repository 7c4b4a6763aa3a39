#include "cli/HarmonicFilterCommands.h"

namespace gyrant {

GroupWords harmonicFilterWords() {
  // Usage texts shared by the words of a family.
  const UsageText gausssmoothAttributeUsage = {
      fmt("-gausssmooth_attribute   [spherical harmonic bandwidth]   [spherical param-n].m  "),
      line("[input data].raw   [standard deviation of Gaussian kernel]   [output].raw")};

  const UsageText radialsmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"), fmt("\n")};

  const UsageText radialGausssmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"),
                                               fmt(" (sigma)"), fmt("\n")};

  const UsageText radialMaskUsage = {
      fmt("usage: %s -radial_mask\t[bandwidth]\t[mesh].m [mask].raw (gaussian sigma)\n")};

  const UsageText fstUsage = {
      fmt("usage: %s -FST [bw] ['mesh'.m] ['out_mesh'.m] (frequency cutoff)\n"),
      fmt("usage: %s -FSTInv [bw] ['mesh'.m] ['SPH invariants file'.txt]\n")};

  GroupWords w(CommandGroup::HarmonicFilter);
  w.checked(12, "-rotate_attribute", 5,
            {fmt("usage: %s -rotate_attribute [bandwidth] [regular attribute].raw  "
                 "[Euler angles file].txt [rotated output].raw\n")});
  w.checked(20, "-gausssmooth_attribute", 6, gausssmoothAttributeUsage);
  w.checked(21, "-gausssmooth_attribute3", 6, gausssmoothAttributeUsage)
      .family("-gausssmooth_attribute");
  w.checked(22, "-gausssmooth_attribute2", 2,
            {fmt("-gausssmooth_attribute2   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].raw   "
                  "[standard deviation of Gaussian kernel]   [output].raw")});
  w.checked(23, "-gausssmooth_attribute_list", 2,
            {fmt("-gausssmooth_attribute_list   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].txt   "
                  "[standard deviation of Gaussian kernel]   [output list].txt")});
  w.unchecked(24, "-gausssmooth_shape");
  w.checked(99, "-radialsmoothing", 4, radialsmoothingUsage);
  w.checked(100, "-radialsmoothing_no_attributes", 4, radialsmoothingUsage)
      .family("-radialsmoothing");
  w.checked(101, "-radial_gausssmoothing", 4, radialGausssmoothingUsage).family("-radialsmoothing");
  w.checked(102, "-radial_gaussssmoothing_no_attributes", 4, radialGausssmoothingUsage)
      .family("-radialsmoothing");
  w.checked(104, "-radial_mask", 4, radialMaskUsage);
  w.checked(105, "-radial_mask2", 4, radialMaskUsage).family("-radial_mask");
  w.checked(114, "-FST", 4, fstUsage);
  w.checked(115, "-FSTInv", 4, fstUsage).family("-FST");
  return w;
}

}  // namespace gyrant
