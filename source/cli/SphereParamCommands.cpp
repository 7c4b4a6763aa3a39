#include "cli/SphereParamCommands.h"

namespace gyrant {

GroupWords sphereParamWords() {
  GroupWords w(CommandGroup::SphereParam);
  w.unchecked(47, "-conformal");
  w.unchecked(48, "-cgconformal");
  w.checked(49, "-spheremaptest", 2,
            {fmt("usage: %s -spheremaptest [input mesh].m [output sphere].m "
                 "(dirichlet wt) (max step ratio)\n"),
             line("default values: dir_wt = 5.0, ratio = 3e-2"), line("options:"),
             line("-init [sphere mesh].m \n-smart_init \n-max_iters (int) "),
             line("-second_round (2nd dirichlet wt) (2nd max step ratio) ")});
  w.unchecked(54, "-spheremap");
  w.unchecked(55, "-postoc");
  return w;
}

}  // namespace gyrant
