#ifndef GYRANT_CLI_MASKCOMMANDS_H
#define GYRANT_CLI_MASKCOMMANDS_H

#include "cli/GroupWords.h"

// Mask and signed-distance commands: turn a mesh into a volume image.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords maskWords();

}  // namespace gyrant

#endif
