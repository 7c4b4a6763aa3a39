#include "cli/CurveFunctionCommands.h"

namespace gyrant {

GroupWords curveFunctionWords() {
  // Usage texts shared by the words of a family.
  const UsageText curveFunctionUsage = {
      fmt("usage: %s -curve_function/-curve_function_smooth [mesh input] ['curve input'.ucf] "
          "['GOF_output'.raw] ['thickness_output'.raw] (end projection output).txt\n")};

  const UsageText curveAvThickUsage = {
      fmt("usage: %s -curve_av_thick [bandwidth] [input mesh].m [input curve].ucf "
          "[output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_av_thick2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n")};

  GroupWords w(CommandGroup::CurveFunction);
  w.unchecked(171, "-curve_function_reg_av");
  w.checked(172, "-curve_function", 5, curveFunctionUsage);
  w.checked(173, "-curve_function_smooth", 5, curveFunctionUsage).family("-curve_function");
  w.checked(174, "-curve_function_normalize", 5, curveFunctionUsage).family("-curve_function");
  w.checked(175, "-curve_function_normalize2", 5, curveFunctionUsage).family("-curve_function");
  w.checked(189, "-curve_av_thick", 5, curveAvThickUsage);
  w.checked(190, "-curve_av_thick2", 6, curveAvThickUsage).family("-curve_av_thick");
  w.checked(191, "-curve_cross_area", 5, curveAvThickUsage).family("-curve_av_thick");
  w.checked(192, "-curve_cross_area2", 6, curveAvThickUsage).family("-curve_av_thick");
  w.checked(256, "-stretch_compress", 5,
            {fmt("usage: %s %s [mesh].m [curve].ucf [mesh out].m [magnitude]\n")});
  return w;
}

}  // namespace gyrant
