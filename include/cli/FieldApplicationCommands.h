#ifndef GYRANT_CLI_FIELDAPPLICATIONCOMMANDS_H
#define GYRANT_CLI_FIELDAPPLICATIONCOMMANDS_H

#include "cli/GroupWords.h"

// Field application commands: move meshes and curves by displacement-field
// images.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords fieldApplicationWords();

}  // namespace gyrant

#endif
