#ifndef GYRANT_CLI_DECUSSATIONCOMMANDS_H
#define GYRANT_CLI_DECUSSATIONCOMMANDS_H

#include "cli/GroupWords.h"

// Decussation and reparameterisation commands.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords decussationWords();

}  // namespace gyrant

#endif
