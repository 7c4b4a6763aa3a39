#ifndef GYRANT_CLI_WEIGHTEDAVERAGECOMMANDS_H
#define GYRANT_CLI_WEIGHTEDAVERAGECOMMANDS_H

#include "cli/GroupWords.h"

// Image-weighted averaging commands.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords weightedAverageWords();

}  // namespace gyrant

#endif
