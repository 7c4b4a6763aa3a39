#ifndef GYRANT_CLI_TRANSFORMFILECOMMANDS_H
#define GYRANT_CLI_TRANSFORMFILECOMMANDS_H

#include "cli/GroupWords.h"

// Transform file commands: read and convert landmark-warp and AIR transform
// files.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords transformFileWords();

}  // namespace gyrant

#endif
