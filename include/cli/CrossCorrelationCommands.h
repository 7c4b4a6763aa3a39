#ifndef GYRANT_CLI_CROSSCORRELATIONCOMMANDS_H
#define GYRANT_CLI_CROSSCORRELATIONCOMMANDS_H

#include "cli/GroupWords.h"

// Cross-correlation commands: find the rotation that best matches two
// spherical signals, over the whole sphere or patch by patch.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords crossCorrelationWords();

}  // namespace gyrant

#endif
