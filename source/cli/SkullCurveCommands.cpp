#include "cli/SkullCurveCommands.h"

namespace gyrant {

GroupWords skullCurveWords() {
  GroupWords w(CommandGroup::SkullCurve);
  w.checked(29, "-skull_curve_match", 4,
            {fmt("usage: %s -skull_curve_match [skull shape].m [curve].ucf "
                 "[output].ucf\n")});
  w.checked(30, "-skull_curve_match2", 5,
            {fmt("usage: %s %s [skull shape].m [curve].ucf [vol ratio] "
                 "[output curve].ucf (transform).txt\n")});
  return w;
}

}  // namespace gyrant
