#ifndef GYRANT_CLI_CURVEONMESHCOMMANDS_H
#define GYRANT_CLI_CURVEONMESHCOMMANDS_H

#include "cli/GroupWords.h"

// Curves on meshes commands: project curves and landmarks onto meshes and
// segment meshes by curves.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords curveOnMeshWords();

}  // namespace gyrant

#endif
