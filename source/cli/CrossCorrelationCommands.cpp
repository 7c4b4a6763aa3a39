#include "cli/CrossCorrelationCommands.h"

namespace gyrant {

GroupWords crossCorrelationWords() {
  // Usage texts shared by the words of a family.
  const UsageText crosscorGenUsage = {
      fmt("usage: %s %s [bw] [target].raw [template].raw [input regular mesh].m "
          "[output regular mesh].m (angles).txt \n")};

  GroupWords w(CommandGroup::CrossCorrelation);
  w.checked(60, "-crosscor_gen", 6, crosscorGenUsage);
  w.checked(61, "-crosscorloc_gen", 6, crosscorGenUsage).family("-crosscor_gen");
  w.unchecked(62, "-crosscor");
  w.unchecked(63, "-shrec").family("-crosscor");
  w.unchecked(64, "-foe").family("-crosscor");
  w.unchecked(65, "-crosscorloc").family("-crosscor");
  w.unchecked(66, "-foeloc").family("-crosscor");
  w.unchecked(197, "-test_patch_select");
  w.unchecked(198, "-N_patch_match").family("-test_patch_select");
  return w;
}

}  // namespace gyrant
