#ifndef GYRANT_CLI_HARMONICFILTERCOMMANDS_H
#define GYRANT_CLI_HARMONICFILTERCOMMANDS_H

#include "cli/GroupWords.h"

// Spherical-harmonic filter commands: rotate, smooth and transform data on
// the regular sphere.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords harmonicFilterWords();

}  // namespace gyrant

#endif
