#ifndef GYRANT_CLI_LANDMARKWARPCOMMANDS_H
#define GYRANT_CLI_LANDMARKWARPCOMMANDS_H

#include "cli/GroupWords.h"

// Landmark sphere warp commands: warp a sphere so that landmark curves meet.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords landmarkWarpWords();

}  // namespace gyrant

#endif
