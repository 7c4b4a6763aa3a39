#ifndef GYRANT_CLI_CURVEFUNCTIONCOMMANDS_H
#define GYRANT_CLI_CURVEFUNCTIONCOMMANDS_H

#include "cli/GroupWords.h"

// Curve function commands: GOF and thickness of a surface along its medial
// curve.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords curveFunctionWords();

}  // namespace gyrant

#endif
