#include "cli/SingleMapDemonsCommands.h"

namespace gyrant {

GroupWords singleMapDemonsWords() {
  // Usage texts shared by the words of a family.
  const UsageText demonsVshUsage = {
      fmt("usage: %s %s [bw] [sigma] [target].raw [template].raw [stepsize] [iters] "),
      line("[toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options: -demon_iters (int)\n -prev_warp (mesh.m)\n -sigma_v (double)\n -symm\n "
           "-eulerian"),
      line(" -in_eul\n -out_eul"),
      line(" -metric_cost [tar].m [tmp].m [tar_sphere].m [tmp_sphere].m [scalar_mismatch_wt]"),
      line(" -metric_normalize"),
      line(" -max_dp [float]")};

  GroupWords w(CommandGroup::SingleMapDemons);
  w.checked(209, "-Demons_VSH", 10, demonsVshUsage);
  w.checked(210, "-Demons_spatial", 10, demonsVshUsage).family("-Demons_VSH");
  w.checked(211, "-Demons_VSH_verb", 10, demonsVshUsage).family("-Demons_VSH");
  w.checked(212, "-Demons_spatial_verb", 10, demonsVshUsage).family("-Demons_VSH");
  return w;
}

}  // namespace gyrant
