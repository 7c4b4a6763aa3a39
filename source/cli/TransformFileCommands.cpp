#include "cli/TransformFileCommands.h"

namespace gyrant {

GroupWords transformFileWords() {
  // Usage texts shared by the words of a family.
  const UsageText xfm2airUsage = {
      fmt("usage: %s -xfm2air [xfm file] [source image] [reference image] [air output]\n")};

  const UsageText lmw2airUsage = {
      fmt("usage: %s -lmw2air/-lmw2air728 [input 1].lmw [output].air\n"),
      line("translates rigid and procrustes transforms into .air files")};

  GroupWords w(CommandGroup::TransformFile);
  w.checked(123, "-air_scale", 3, {fmt("usage: %s -air_scale [input].air [output].txt\n")});
  w.unchecked(126, "-air_l2s");
  w.unchecked(127, "-air_s2l");
  w.checked(128, "-xfm2air", 5, xfm2airUsage);
  w.checked(129, "-xfm2air728", 5, xfm2airUsage).family("-xfm2air");
  w.checked(239, "-lmw_log_scale", 3,
            {fmt("usage: %s -lmw_log_scale [input 1].lmw ... [input n].lmw "
                 "[output].txt\n")});
  w.checked(240, "-lmw2air", 3, lmw2airUsage);
  w.checked(241, "-lmw2air728", 3, lmw2airUsage).family("-lmw2air");
  w.checked(242, "-air2matrix", 3,
            {fmt("usage: %s -air2matrix [air file].air [transform matrix].txt\n")});
  return w;
}

}  // namespace gyrant
