#ifndef GYRANT_CLI_CURVEFILECOMMANDS_H
#define GYRANT_CLI_CURVEFILECOMMANDS_H

#include "cli/GroupWords.h"

// Curve file commands: read, resample, smooth and convert .ucf curve files.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords curveFileWords();

}  // namespace gyrant

#endif
