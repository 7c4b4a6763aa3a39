#include "cli/ShapeWarpCommands.h"

namespace gyrant {

GroupWords shapeWarpWords() {
  GroupWords w(CommandGroup::ShapeWarp);
  w.checked(116, "-align_ROIs", 11,
            {fmt("usage: %s -align_ROIs [label volume].img [shape 1].m ... "
                 "[shape N].m\n"),
             line("[id 1](int) ... [id N](int) [output transform].txt"),
             line("\n minimum of 4 labels must be used")});
  w.unchecked(122, "-vol_surf_interp");
  w.checked(154, "-signed_distance_flow", 9,
            {fmt("usage: %s -signed_distance_flow [target] [template] [grid_ratio] "
                 "[iters] [step_size] [reg_wt] [lap wt] [output].m\n")});
  w.checked(226, "-random_shape_warp", 7,
            {fmt("usage: %s -random_shape_warp [mesh].m [spatial warp magnitude] "
                 "[spatial sigma]\n"),
             line("\t\t[surface noise mag] [surface sigma] [output].m (sphere).m")});
  return w;
}

}  // namespace gyrant
