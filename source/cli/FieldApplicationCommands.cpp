#include "cli/FieldApplicationCommands.h"

namespace gyrant {

GroupWords fieldApplicationWords() {
  GroupWords w(CommandGroup::FieldApplication);
  w.unchecked(130, "-apply_field");
  w.unchecked(131, "-apply_inverse_field").family("-apply_field");
  w.unchecked(132, "-apply_field_ucf").family("-apply_field");
  w.unchecked(133, "-apply_inverse_field_ucf").family("-apply_field");
  return w;
}

}  // namespace gyrant
