#ifndef GYRANT_CLI_MARKINGCOMMANDS_H
#define GYRANT_CLI_MARKINGCOMMANDS_H

#include "cli/GroupWords.h"

// Marking and field illustration commands: build meshes for looking at
// things, such as marks on listed vertices and arrows for displacements and
// tangent fields.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords markingWords();

}  // namespace gyrant

#endif
