#include "cli/LandmarkWarpCommands.h"

namespace gyrant {

GroupWords landmarkWarpWords() {
  // Usage texts shared by the words of a family.
  const UsageText landmarkSphereWarpUsage = {
      fmt("usage: %s -landmark_sphere_warp{2-4} bw [source].m [target].m "
          "[s_ucf_1 ...s_ucf_n].ucf \n"),
      line("[t_ucf_1 ...t_ucf_n].ucf [warped sphere].m (options)"),
      line("\noptions:"),
      line("-sigma [gaussian sigma for field smoothing]"),
      line("-res_ratio [resampling ratio]"),
      line("-print_arcsin_field [warp field output using arcsin convention].m"),
      line("-print_arclength_field [warp field output using arclength convention].m"),
      line("-rotaton_pre_alignment [rotation angles].txt")};

  GroupWords w(CommandGroup::LandmarkWarp);
  w.checked(227, "-landmark_sphere_warp", 7, landmarkSphereWarpUsage);
  w.checked(228, "-landmark_sphere_warp2", 7, landmarkSphereWarpUsage)
      .family("-landmark_sphere_warp");
  w.checked(229, "-landmark_sphere_warp3", 7, landmarkSphereWarpUsage)
      .family("-landmark_sphere_warp");
  w.checked(230, "-landmark_sphere_warp4", 7, landmarkSphereWarpUsage)
      .family("-landmark_sphere_warp");
  return w;
}

}  // namespace gyrant
