#include "cli/MedialCurveCommands.h"

namespace gyrant {

GroupWords medialCurveWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialCurveUsage = {
      fmt("usage: %s -medial_curve [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]")};

  const UsageText medialCurve2Usage = {
      fmt("usage: %s -medial_curve2/-medial_curve_best2 [mesh input] [orient flag] "
          "[initial point num] \n"),
      line("[initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res2/-medial_curve_lim_res_best2 [mesh input] "
          "[orient flag]  \n"),
      line("[initial point num] [initial face number] ['curve output'.ucf]")};

  GroupWords w(CommandGroup::MedialCurve);
  w.checked(168, "-medial_curve", 5, medialCurveUsage);
  w.checked(169, "-medial_curve_lim_res", 5, medialCurveUsage).family("-medial_curve");
  w.checked(170, "-project_volume_from_curve", 5,
            {fmt("usage: %s -project_volume_from_curve [mesh input] "
                 "['curve input'.ucf] [volume].img ['projection out'.raw]\n")});
  w.unchecked(183, "-poly_curve");
  w.checked(184, "-medial_curve2", 6, medialCurve2Usage);
  w.checked(185, "-medial_curve_lim_res2", 6, medialCurve2Usage).family("-medial_curve2");
  w.checked(186, "-medial_curve_best2", 6, medialCurve2Usage).family("-medial_curve2");
  w.checked(187, "-medial_curve_lim_res_best2", 6, medialCurve2Usage).family("-medial_curve2");
  w.unchecked(188, "-color_medial_weight");
  return w;
}

}  // namespace gyrant
