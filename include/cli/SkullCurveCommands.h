#ifndef GYRANT_CLI_SKULLCURVECOMMANDS_H
#define GYRANT_CLI_SKULLCURVECOMMANDS_H

#include "cli/GroupWords.h"

// Skull curve matching commands.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords skullCurveWords();

}  // namespace gyrant

#endif
