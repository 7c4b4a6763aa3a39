/*
 * Builds the ordered table of command words from the declarations of the separate groups.
 * allGroups gathers them, assembleCommandTable sorts their entries by dispatch position, checks
 * them and completes their specs, and commandTable keeps the result for the rest of the run.
 * Positions must run from 1 without a gap or a repeat, so a command's index in the table is its
 * position minus one. A broken declaration throws std::logic_error while the table is built,
 * before a caller sees any of it.
 */
#include "cli/CommandTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "cli/AttributeCommands.h"
#include "cli/AttributeSmoothingCommands.h"
#include "cli/AveragingCommands.h"
#include "cli/ColoringCommands.h"
#include "cli/ConnectivityCommands.h"
#include "cli/CrossCorrelationCommands.h"
#include "cli/CurveFileCommands.h"
#include "cli/CurveFunctionCommands.h"
#include "cli/CurveOnMeshCommands.h"
#include "cli/CurveRegistrationCommands.h"
#include "cli/DecussationCommands.h"
#include "cli/DemonsCommands.h"
#include "cli/DisplacementFieldCommands.h"
#include "cli/FieldApplicationCommands.h"
#include "cli/GroupWords.h"
#include "cli/HarmonicFilterCommands.h"
#include "cli/LandmarkWarpCommands.h"
#include "cli/MarkingCommands.h"
#include "cli/MaskCommands.h"
#include "cli/MedialCurveCommands.h"
#include "cli/MeshEditCommands.h"
#include "cli/PoseMeasureCommands.h"
#include "cli/RegularSamplingCommands.h"
#include "cli/ShapeWarpCommands.h"
#include "cli/SingleMapDemonsCommands.h"
#include "cli/SkullCurveCommands.h"
#include "cli/SphereInterpolationCommands.h"
#include "cli/SphereParamCommands.h"
#include "cli/SphereWarpCommands.h"
#include "cli/SurfaceComparisonCommands.h"
#include "cli/TransformFileCommands.h"
#include "cli/VertexMeasureCommands.h"
#include "cli/WeightedAverageCommands.h"

namespace gyrant {

namespace {

using G = CommandGroup;

// The order of this list does not affect the table, which is sorted by position. A group left out
// loses its words, and assembly then reports a gap unless they held the highest positions.
std::vector<GroupWords> allGroups() {
  return {
      meshEditWords(),
      poseMeasureWords(),
      averagingWords(),
      attributeWords(),
      vertexMeasureWords(),
      attributeSmoothingWords(),
      coloringWords(),
      markingWords(),
      sphereParamWords(),
      regularSamplingWords(),
      sphereInterpolationWords(),
      harmonicFilterWords(),
      crossCorrelationWords(),
      demonsWords(),
      singleMapDemonsWords(),
      sphereWarpWords(),
      landmarkWarpWords(),
      curveFileWords(),
      curveOnMeshWords(),
      skullCurveWords(),
      medialCurveWords(),
      curveFunctionWords(),
      decussationWords(),
      curveRegistrationWords(),
      transformFileWords(),
      displacementFieldWords(),
      fieldApplicationWords(),
      weightedAverageWords(),
      maskWords(),
      shapeWarpWords(),
      connectivityWords(),
      surfaceComparisonWords(),
  };
}

}  // namespace

std::vector<CommandSpec> assembleCommandTable(const std::vector<GroupWords>& groups) {
  // These point into the groups' own entries, so the groups must stay unchanged until the specs
  // are copied below.
  std::vector<const GroupWords::Entry*> entries;
  for (const GroupWords& group : groups) {
    for (const GroupWords::Entry& entry : group.entries()) entries.push_back(&entry);
  }
  // Sorting puts equal positions next to each other, so the loop below finds both repeats and gaps
  // by comparing each entry with the next free position.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const GroupWords::Entry* a, const GroupWords::Entry* b) {
                     return a->position < b->position;
                   });
  std::vector<CommandSpec> table;
  table.reserve(entries.size());
  for (const GroupWords::Entry* entry : entries) {
    // With positions 1, 2, 2 the third entry meets next = 3 and is a repeat; with 1, 2, 4 it is
    // past 3, so 3 is reported as missing.
    const int next = static_cast<int>(table.size()) + 1;
    if (entry->position < next) {
      throw std::logic_error("command table: dispatch position " + std::to_string(entry->position) +
                             " is declared twice");
    }
    if (entry->position > next) {
      throw std::logic_error("command table: no word at dispatch position " + std::to_string(next));
    }
    if (entry->command.handler == nullptr) {
      throw std::logic_error(std::string("command table: ") + entry->command.word + " has no body");
    }
    // Works on a copy, because the groups are const and the reads text may be replaced.
    CommandSpec command = entry->command;
    if (command.signature.declared) {
      validateSignature(command.word, command.signature);
      // A word that declares only its options (its positional arguments
      // are more than a declaration says) keeps the line given by hand.
      const bool optionsOnly =
          command.signature.positional.empty() && command.signature.countForms.empty();
      // The reads text is derived from the signature unless the word has checks of its own, or
      // declares only options and has a text by hand. An options-only word with no text still gets
      // the derived one.
      if (command.checks.empty() && !(optionsOnly && !command.reads.empty())) {
        const std::string names = usageNames(command.signature);
        // A text given by hand must equal the derived one exactly, so that it cannot drift from
        // the declaration; an empty one is simply filled in.
        if (!command.reads.empty() && command.reads != names) {
          throw std::logic_error(std::string("command table: ") + command.word + " reads \"" +
                                 command.reads + "\" but declares \"" + names + "\"");
        }
        command.reads = names;
      }
    }
    table.push_back(std::move(command));
  }
  return table;
}

const std::vector<CommandSpec>& commandTable() {
  // Built on the first call and shared by later ones, so the returned reference stays valid. If
  // assembly throws, the static stays uninitialized and the next call tries again.
  static const std::vector<CommandSpec> table = assembleCommandTable(allGroups());
  return table;
}

}  // namespace gyrant
