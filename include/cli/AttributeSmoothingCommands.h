#ifndef GYRANT_CLI_ATTRIBUTESMOOTHINGCOMMANDS_H
#define GYRANT_CLI_ATTRIBUTESMOOTHINGCOMMANDS_H

#include "cli/GroupWords.h"

// Attribute smoothing and Laplacian commands: smooth a per-vertex array along
// a mesh or export the mesh's cotangent edge weights.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords attributeSmoothingWords();

}  // namespace gyrant

#endif
