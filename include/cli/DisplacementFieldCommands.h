#ifndef GYRANT_CLI_DISPLACEMENTFIELDCOMMANDS_H
#define GYRANT_CLI_DISPLACEMENTFIELDCOMMANDS_H

#include "cli/GroupWords.h"

// Displacement field commands: write a transform as displacement-field
// images.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords displacementFieldWords();

}  // namespace gyrant

#endif
