#ifndef GYRANT_CLI_CROSSCORRELATIONCOMMANDS_H
#define GYRANT_CLI_CROSSCORRELATIONCOMMANDS_H

#include <vector>

#include "cli/GroupWords.h"
#include "harmonics/CrossCor.h"

// Cross-correlation commands: find the rotation that best matches two
// spherical signals, over the whole sphere or patch by patch.
namespace gyrant {

// The group's words in their dispatch positions, with the bodies built so far.
GroupWords crossCorrelationWords();

// How well a turn found matches, beside no turn at all, so that a poor match
// shows: a line per signal the search matched ("correlation of the SIGNAL: X
// turned, Y with no turn"), then the closing line, and on standard error a
// word on each signal the turn found correlates worse than no turn (the
// moving input turned, against the fixed one). Every word that correlates
// over turns reports through it.
void reportMatches(const std::vector<Tessary::CrossCor::Match>& matches, const char* moving,
                   const char* fixed, const char* closingLine);

}  // namespace gyrant

#endif
