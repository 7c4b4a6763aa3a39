#ifndef GYRANT_CLI_AVERAGINGCOMMANDS_H
#define GYRANT_CLI_AVERAGINGCOMMANDS_H

#include "cli/GroupWords.h"

// Averaging commands: average meshes, colours and curves over several files.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords averagingWords();

}  // namespace gyrant

#endif
