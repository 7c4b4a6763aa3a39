#include "cli/AveragingCommands.h"

namespace gyrant {

GroupWords averagingWords() {
  GroupWords w(CommandGroup::Averaging);
  w.checked(41, "-curve_stats", 5,
            {fmt("usage: %s -curve_stats [referece curve].ucf [curve 1].ucf ... "
                 "[curve 2].ucf [stats].ucf\n")});
  w.checked(67, "-averagecolor", 5,
            {fmt("usage: %s -averagecolor [average shape].m [color mesh 1].m ... "
                 "[color mesh N].m [output].m\n")});
  w.checked(94, "-average", 4, {fmt("usage: %s [input1].m ... [input_n].m [average].m\n")});
  w.checked(95, "-average_ucf", 4,
            {fmt("usage: %s -average_ucf [input1].ucf ... [input_n].ucf "
                 "[average].ucf\n")});
  w.unchecked(103, "-print_common_lms");
  return w;
}

}  // namespace gyrant
