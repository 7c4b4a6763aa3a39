#ifndef GYRANT_CLI_CONNECTIVITYCOMMANDS_H
#define GYRANT_CLI_CONNECTIVITYCOMMANDS_H

#include "cli/GroupWords.h"

// Connectivity commands: connectivity kernels from fibre curves.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords connectivityWords();

}  // namespace gyrant

#endif
