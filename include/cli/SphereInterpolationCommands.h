#ifndef GYRANT_CLI_SPHEREINTERPOLATIONCOMMANDS_H
#define GYRANT_CLI_SPHEREINTERPOLATIONCOMMANDS_H

#include "cli/GroupWords.h"

// Sphere interpolation, anchor and projection commands: carry data from the
// regular sphere back to irregular meshes and manage anchor vertices on
// regular-sphere meshes.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords sphereInterpolationWords();

}  // namespace gyrant

#endif
