#ifndef GYRANT_CLI_CURVEREGISTRATIONCOMMANDS_H
#define GYRANT_CLI_CURVEREGISTRATIONCOMMANDS_H

#include "cli/GroupWords.h"

// Curve registration commands: register GOF and thickness functions.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords curveRegistrationWords();

}  // namespace gyrant

#endif
