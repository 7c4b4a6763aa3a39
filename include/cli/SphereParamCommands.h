#ifndef GYRANT_CLI_SPHEREPARAMCOMMANDS_H
#define GYRANT_CLI_SPHEREPARAMCOMMANDS_H

#include "cli/GroupWords.h"

// Spherical parameterisation commands: map a closed surface onto the sphere.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords sphereParamWords();

}  // namespace gyrant

#endif
