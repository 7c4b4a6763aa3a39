#ifndef GYRANT_CLI_DEMONSCOMMANDS_H
#define GYRANT_CLI_DEMONSCOMMANDS_H

#include "cli/GroupWords.h"

// Spherical demons commands: register two spherical signals with a field
// of vector spherical harmonics.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords demonsWords();

}  // namespace gyrant

#endif
