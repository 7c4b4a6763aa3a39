#ifndef GYRANT_CLI_VERTEXMEASURECOMMANDS_H
#define GYRANT_CLI_VERTEXMEASURECOMMANDS_H

#include "cli/GroupWords.h"

// Per-vertex measure commands: store a measure per vertex, such as a
// displacement against a standard mesh with the same vertex ids, a vertex
// area or a curvature.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords vertexMeasureWords();

}  // namespace gyrant

#endif
