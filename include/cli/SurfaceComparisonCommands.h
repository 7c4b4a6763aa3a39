#ifndef GYRANT_CLI_SURFACECOMPARISONCOMMANDS_H
#define GYRANT_CLI_SURFACECOMPARISONCOMMANDS_H

#include "cli/GroupWords.h"

// Comparing subjects' surfaces with a template whatever their meshes: a
// subject laid rigidly on the template where the two agree, and how far it
// lies from each template vertex along the template's normal.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords surfaceComparisonWords();

}  // namespace gyrant

#endif
