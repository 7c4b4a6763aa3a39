#include "cli/MaskCommands.h"

namespace gyrant {

GroupWords maskWords() {
  // Usage texts shared by the words of a family.
  const UsageText maskUsage = {
      fmt("usage: %s -mask/-signed_dist [input mesh].m [edge ratio] [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s -mask2/-signed_dist2 [input mesh].m [analyze header].hdr [output mask].img "
          "(gaussian sigma) (level set)\n")};

  GroupWords w(CommandGroup::Mask);
  w.checked(156, "-mask", 4, maskUsage);
  w.checked(157, "-signed_dist", 4, maskUsage).family("-mask");
  w.checked(158, "-mask2", 4, maskUsage).family("-mask");
  w.checked(159, "-signed_dist2", 4, maskUsage).family("-mask");
  w.checked(160, "-keep_biggest_piece_mask", 4,
            {fmt("usage: %s -keep_biggest_piece_mask [input].img [label_id (int) ] "
                 "[output].img\n")});
  return w;
}

}  // namespace gyrant
