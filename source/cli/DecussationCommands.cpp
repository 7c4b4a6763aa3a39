#include "cli/DecussationCommands.h"

namespace gyrant {

GroupWords decussationWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialDecussationUsage = {
      fmt("usage: %s -medial_decussation(_normalize) [mesh input 1]  [mesh input 2] "
          "['curve input 1'.ucf] ['curve input 2'.ucf]\n"),
      line("['GOF_output 1'.raw] ['GOF_output 2'.raw] ['thickness_output 1'.raw] "
           "['thickness_output 1'.raw]")};

  const UsageText curveReparamUsage = {
      fmt("usage: %s -curve_reparam [bandwidth (2^n)] [mesh input] ['curve input'.ucf] "
          "['resampled mesh out'.m] ['thickness_output'.raw] (options)\n"),
      line("\noptions:\n\n -GOF [existing GOF].raw\n -cross_curve [decussation].ucf\n "
           "-smoothing_steps [int, default = 100]"),
      line(" -average_thick [1-D thickness].raw\n -do_not_optimize_phi (no args, no rubik's cube "
           "optimization if used"),
      line(" -optimize_phi_iterations [int (default = 100)]\n -GOF_out ['GOF output'.raw]\n "
           "-cross_area (instead of average thickness)")};

  GroupWords w(CommandGroup::Decussation);
  w.checked(176, "-medial_decussation_reparam_gof", 6,
            {fmt("usage: %s -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] "
                 "['cross_curve'.ucf] ['GOF'.raw] ['GOF_out'.raw]\n")});
  w.checked(177, "-medial_decussation", 9, medialDecussationUsage);
  w.checked(178, "-medial_decussation_normalize", 9, medialDecussationUsage)
      .family("-medial_decussation");
  w.checked(179, "-medial_decussation_normalize2", 9, medialDecussationUsage)
      .family("-medial_decussation");
  w.checked(181, "-curve_reparam", 6, curveReparamUsage);
  w.checked(182, "-curve_reparam_no_smth", 6, curveReparamUsage).family("-curve_reparam");
  return w;
}

}  // namespace gyrant
