#ifndef GYRANT_CLI_COMMANDTABLE_H
#define GYRANT_CLI_COMMANDTABLE_H

#include <string>
#include <vector>

#include "cli/ArgumentDecl.h"
#include "cli/Usage.h"

// The 258 command words of gyrant in dispatch order. Each command group
// declares its own words beside their bodies, in source/cli/<Group>Commands.cpp
// (see GroupWords.h); the table only gathers the groups.
namespace gyrant {

struct CommandContext;

using CommandHandler = int (*)(CommandContext&);

// One file pair per group: CurveFile words live in CurveFileCommands.cpp.
enum class CommandGroup {
  MeshEdit,
  PoseMeasure,
  Averaging,
  Attribute,
  VertexMeasure,
  AttributeSmoothing,
  Coloring,
  Marking,
  SphereParam,
  RegularSampling,
  SphereInterpolation,
  HarmonicFilter,
  CrossCorrelation,
  Demons,
  SingleMapDemons,
  SphereWarp,
  LandmarkWarp,
  CurveFile,
  CurveOnMesh,
  SkullCurve,
  MedialCurve,
  CurveFunction,
  Decussation,
  CurveRegistration,
  TransformFile,
  DisplacementField,
  FieldApplication,
  WeightedAverage,
  Mask,
  ShapeWarp,
  Connectivity,
  SurfaceComparison,
};

// The command runs only when argc exceeds `threshold` (and, where asked, is
// odd); otherwise `usage` goes to standard output and the run ends with 1.
struct CountCheck {
  int threshold;
  UsageText usage;
  bool oddCountOnly = false;
};

struct CommandSpec {
  const char* word;
  CommandGroup group;
  // The first word of the family whose body this word shares (the word
  // itself when the body is its own).
  const char* family;
  // Tested in order; empty for a command that checks no count.
  std::vector<CountCheck> checks;
  CommandHandler handler;
  // What the word reads, checked before its body runs (ArgumentDecl.h).
  Signature signature = {};
  // For a command without a usage text: the names of the arguments it reads,
  // printed as "usage: gyrant <word> <reads>" on standard error when one is
  // missing, made from the declaration (usageNames). Empty for a command
  // with a usage text.
  std::string reads = {};

  // The text to print when an argument the body reads is missing: that of
  // the last count check, or null for a command without a usage text.
  const UsageText* usage() const { return checks.empty() ? nullptr : &checks.back().usage; }
};

const std::vector<CommandSpec>& commandTable();

}  // namespace gyrant

#endif
