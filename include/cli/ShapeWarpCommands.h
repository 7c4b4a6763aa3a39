#ifndef GYRANT_CLI_SHAPEWARPCOMMANDS_H
#define GYRANT_CLI_SHAPEWARPCOMMANDS_H

#include "cli/GroupWords.h"

// Shape warp, region alignment and volume sampling commands.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords shapeWarpWords();

}  // namespace gyrant

#endif
