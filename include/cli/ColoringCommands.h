#ifndef GYRANT_CLI_COLORINGCOMMANDS_H
#define GYRANT_CLI_COLORINGCOMMANDS_H

#include "cli/GroupWords.h"

// Colouring commands: turn per-vertex data into vertex colours.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords coloringWords();

}  // namespace gyrant

#endif
