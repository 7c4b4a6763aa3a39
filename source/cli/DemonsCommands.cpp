#include "cli/DemonsCommands.h"

namespace gyrant {

GroupWords demonsWords() {
  // Usage texts shared by the words of a family.
  const UsageText demonsVsh2Usage = {
      fmt("usage: %s %s [bw] [sigma_u] [target].raw [template].raw [stepsize] [iters]\n"),
      line("\t\t\t [toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options:\n -demon_iters (int)\n -prev_warp (mesh.m)\n -diffeo"),
      line(" -lap_wt (double)\n -sigma_x (double)\n -sigma_v (double)\n -symm"),
      line(" -norm_step\n -sigma_x (double)"),
      line(" -tar_atts (att1.raw ... att_n.raw) -tmp_atts (att1.raw ... att_n.raw) "),
      line(" -att_wts (weight1 ... weight_n)"),
      line(" -tar_att_list [list].txt\n -tmp_att_list [list].txt\n -tmp_wts_list [list].raw"),
      line(" -tmp_weight_mask [mask].raw\n tar_weight_mask [mask].raw")};

  GroupWords w(CommandGroup::Demons);
  w.checked(204, "-Demons_VSH2", 10, demonsVsh2Usage);
  w.checked(205, "-Demons_spatial2", 10, demonsVsh2Usage).family("-Demons_VSH2");
  return w;
}

}  // namespace gyrant
