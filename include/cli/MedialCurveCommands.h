#ifndef GYRANT_CLI_MEDIALCURVECOMMANDS_H
#define GYRANT_CLI_MEDIALCURVECOMMANDS_H

#include "cli/GroupWords.h"

// Medial curve commands: find the medial curve of a tube-like surface.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords medialCurveWords();

}  // namespace gyrant

#endif
