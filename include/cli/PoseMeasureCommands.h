#ifndef GYRANT_CLI_POSEMEASURECOMMANDS_H
#define GYRANT_CLI_POSEMEASURECOMMANDS_H

#include "cli/GroupWords.h"

// Pose, size and measure commands: move, turn and rescale meshes and measure
// them.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords poseMeasureWords();

}  // namespace gyrant

#endif
