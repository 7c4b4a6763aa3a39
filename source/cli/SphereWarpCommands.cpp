#include "cli/SphereWarpCommands.h"

namespace gyrant {

GroupWords sphereWarpWords() {
  // Usage texts shared by the words of a family.
  const UsageText applySphereWarpArcsin2Usage = {
      fmt("usage: %s %s [bw] [input sphere].m [input warp].m [ouput sphere].m\n")};

  const UsageText applySphereWarpArcsinUsage = {
      fmt("usage: %s %s  [input sphere].m [input warp].m [ouput sphere].m\n")};

  GroupWords w(CommandGroup::SphereWarp);
  w.unchecked(207, "-testFundForm");
  w.unchecked(208, "-testMetricMismatch");
  w.checked(213, "-store_metric_distortion", 7,
            {fmt("usage: %s %s [mesh1].m [mesh2].m"),
             line(" [corner distort].raw [edge length distort].raw "
                  "[(absolute) vert angle].raw [vert distance].raw")});
  w.checked(214, "-sample_metric_tensors", 5,
            {fmt("usage: %s %s [bw] [orig].m [sphere].m  "
                 "[sampled metric tensors].raw\n")});
  w.checked(215, "-surf_recon", 6,
            {fmt("usage: %s %s [bw] [initialization].m [sampled metric].raw "
                 "[sampled curvature].raw [output].m\n")});
  w.checked(216, "-average_metric", 4,
            {fmt("usage: %s %s [metric_1].raw ... [metric_n].raw [mean].raw\n")});
  w.checked(217, "-random_sphere_warp", 6,
            {fmt("usage:%s -random_sphere_warp [bw] [input sphere].m [sigma] [scale] "
                 "[output sphere].m (warp).m\n")});
  w.checked(218, "-compare_sphere_warps", 5,
            {fmt("usage: %s %s [bw] [target warp].m [warp].m [output].txt\n")});
  w.checked(220, "-invert_sphere_warp_arcsin", 4,
            {fmt("usage: %s %s [bw] [input warp].m [ouput warp].m\n")});
  w.checked(221, "-test_resampling_matrix", 5,
            {fmt("usage: %s %s [bw] [spherical field].m [reg attribute].raw "
                 "[new reg attribute].raw")});
  w.checked(222, "-apply_sphere_warp_arcsin2", 5, applySphereWarpArcsin2Usage);
  w.checked(223, "-apply_sphere_warp_arcsin4", 5, applySphereWarpArcsin2Usage)
      .family("-apply_sphere_warp_arcsin2");
  w.checked(224, "-apply_sphere_warp_arcsin", 4, applySphereWarpArcsinUsage);
  w.checked(225, "-apply_sphere_warp_arcsin3", 4, applySphereWarpArcsinUsage)
      .family("-apply_sphere_warp_arcsin");
  return w;
}

}  // namespace gyrant
