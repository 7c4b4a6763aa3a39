#include "cli/CurveRegistrationCommands.h"

namespace gyrant {

GroupWords curveRegistrationWords() {
  // Usage texts shared by the words of a family.
  const UsageText adjustGofUsage = {
      fmt("usage: %s -adjust_GOF/-adjust_THK [map].raw [input GOF].raw [output GOF].raw\n")};

  GroupWords w(CommandGroup::CurveRegistration);
  // Inputs and outputs come in pairs after the three numbers.
  w.checked(193, "-curve_reg", 8,
            {fmt("usage: %s -curve_reg [steps] [step_size (0,1)] [elastic weight] "
                 "[input_1].raw ... [input_n].raw [output_1].raw ... [output_n].raw")})
      .oddCountOnly();
  w.checked(194, "-curve_reg_list", 7,
            {fmt("usage: %s -curve_reg_list [steps] [step_size (0,1)] "
                 "[elastic weight] [list_file].txt [output_1].raw ... "
                 "[output_n].raw")})
      .family("-curve_reg");
  w.checked(195, "-adjust_GOF", 4, adjustGofUsage);
  w.checked(196, "-adjust_THK", 4, adjustGofUsage).family("-adjust_GOF");
  return w;
}

}  // namespace gyrant
