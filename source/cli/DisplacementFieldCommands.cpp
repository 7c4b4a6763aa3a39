#include "cli/DisplacementFieldCommands.h"

namespace gyrant {

GroupWords displacementFieldWords() {
  GroupWords w(CommandGroup::DisplacementField);
  w.checked(124, "-air2field", 5,
            {fmt("usage: %s -air2field [input].air [field_x].img [field_y].img "
                 "[field_z].img\n")});
  w.unchecked(125, "-xfm2field");
  return w;
}

}  // namespace gyrant
