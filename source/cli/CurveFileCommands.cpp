#include "cli/CurveFileCommands.h"

namespace gyrant {

GroupWords curveFileWords() {
  // Usage texts shared by the words of a family.
  const UsageText storeDispUcf3Line = {
      fmt("%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
          "[disp_z].raw\n")};

  const UsageText storeDispUcfUsage = {
      fmt("%s -store_disp_ucf [input ucf].ucf [input standard ucf].ucf [displacement].raw "
          "(4D ucf).ucf\n"),
      storeDispUcf3Line.front()};

  const UsageText general2ucfUsage = {
      fmt("usage: %s -general2ucf [mesh].m [output ucf].ucf (scalar attribute).raw\n"),
      fmt("usage: %s -general2ucf2 [mesh].m [output ucf].ucf [vert_1 vert_n]\n")};

  const UsageText smoothUcfUsage = {
      fmt("usage: %s -smooth_ucf/-smooth_ucf2 [curve].ucf [step size] [steps] "
          "[output curve].ucf\n"),
      line("-smooth_ucf = ends fixed, -smooth_ucf2 = ends allowed to move")};

  GroupWords w(CommandGroup::CurveFile);
  w.checked(71, "-store_disp_ucf", 4, storeDispUcfUsage);
  w.checked(72, "-store_disp_ucf2", 4, storeDispUcfUsage).family("-store_disp_ucf");
  // The family's check comes first; then the third variant needs two more
  // arguments and names only itself.
  w.checked(73, "-store_disp_ucf3", 4, storeDispUcfUsage)
      .family("-store_disp_ucf")
      .thenChecked(6, storeDispUcf3Line);
  w.checked(134, "-ucf_set_attribute", 4,
            {fmt("usage: %s -ucf_set_attribute [ucf file].ucf [attribute file].raw "
                 "[output].ucf (bandwidth)\n")});
  w.checked(135, "-regular2ucf", 4,
            {fmt("usage: %s -regular2ucf [bandwidth] [mesh].m [ucf output].ucf "
                 "(attribute file).raw\n")});
  w.checked(136, "-regular_ucf2mesh", 3,
            {fmt("usage: %s -regular_ucf2mesh [input ucf].ucf [output mesh].m "
                 "(scalar attribute output).raw\n")});
  w.checked(137, "-general_ucf2mesh", 4,
            {fmt("usage: %s -general_ucf2mesh [input ucf].ucf [input mesh].m "
                 "[output mesh].m (scalar attribute output).raw\n")});
  w.checked(138, "-ucf2raw", 3,
            {fmt("usage: %s -ucf2raw [input ucf].ucf [scalar attribute output].raw\n")});
  w.checked(139, "-general2ucf", 3, general2ucfUsage);
  w.checked(140, "-general2ucf2", 5, general2ucfUsage).family("-general2ucf");
  w.checked(231, "-combine_curves", 4,
            {fmt("usage: %s -combine_curves [curve_1].ucf ... [curve_n].ucf "
                 "[output].ucf\n")});
  w.checked(232, "-select_individual_curve", 5,
            {fmt("usage: %s -select_individual_curve input.ucf [level (int)] "
                 "[curve (int)] output.ucf\n")});
  w.checked(233, "-resample_ucf", 4,
            {fmt("usage: %s -resample_ucf [curve].ucf [desired number of points] "
                 "[output curve].ucf\n")});
  w.checked(234, "-resample_ucf2", 4,
            {fmt("usage: %s -resample_ucf [curve].ucf [target curve].ucf "
                 "[output curve].ucf\n")});
  w.checked(235, "-smooth_ucf", 5, smoothUcfUsage);
  w.checked(236, "-smooth_ucf2", 5, smoothUcfUsage).family("-smooth_ucf");
  w.checked(237, "-reverse_ucf", 3,
            {fmt("usage: %s -reverse_ucf [input ucf].ucf [output ucf].ucf\n")});
  w.checked(238, "-ucf_interp_levels", 5,
            {fmt("usage: %s -ucf_interp_levels [input ucf].ucf [interp ratio (int)] "
                 "[smoothing steps (int)] [output ucf].ucf\n")});
  return w;
}

}  // namespace gyrant
