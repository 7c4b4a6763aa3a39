#ifndef GYRANT_CLI_REGULARSAMPLINGCOMMANDS_H
#define GYRANT_CLI_REGULARSAMPLINGCOMMANDS_H

#include "cli/GroupWords.h"

// Regular sphere sampling commands: build the regular sphere and carry
// surfaces onto it.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords regularSamplingWords();

}  // namespace gyrant

#endif
