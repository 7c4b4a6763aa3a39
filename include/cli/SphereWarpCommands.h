#ifndef GYRANT_CLI_SPHEREWARPCOMMANDS_H
#define GYRANT_CLI_SPHEREWARPCOMMANDS_H

#include "cli/GroupWords.h"

// Sphere warp and metric commands: make, apply, invert and compare warps of
// the sphere and measure the metric they distort.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords sphereWarpWords();

}  // namespace gyrant

#endif
