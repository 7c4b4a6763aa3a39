#ifndef GYRANT_CLI_SINGLEMAPDEMONSCOMMANDS_H
#define GYRANT_CLI_SINGLEMAPDEMONSCOMMANDS_H

#include "cli/GroupWords.h"

// Single-map spherical demons commands.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords singleMapDemonsWords();

}  // namespace gyrant

#endif
