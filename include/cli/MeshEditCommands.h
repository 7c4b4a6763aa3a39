#ifndef GYRANT_CLI_MESHEDITCOMMANDS_H
#define GYRANT_CLI_MESHEDITCOMMANDS_H

#include "cli/GroupWords.h"

// Mesh file and editing commands: convert a mesh between file formats, repair,
// simplify, subdivide or edit it, and write it again.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords meshEditWords();

}  // namespace gyrant

#endif
