#ifndef GYRANT_CLI_ATTRIBUTECOMMANDS_H
#define GYRANT_CLI_ATTRIBUTECOMMANDS_H

#include "cli/GroupWords.h"

// Attribute commands: move per-vertex data between trait strings and files,
// and edit raw array files.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords attributeWords();

}  // namespace gyrant

#endif
