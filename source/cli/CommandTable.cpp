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
#include "cli/TransformFileCommands.h"
#include "cli/VertexMeasureCommands.h"
#include "cli/WeightedAverageCommands.h"

namespace gyrant {

namespace {

using G = CommandGroup;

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
  };
}

}  // namespace

const char* groupName(CommandGroup group) {
  switch (group) {
    case G::MeshEdit: return "mesh-edit";
    case G::PoseMeasure: return "pose-measure";
    case G::Averaging: return "averaging";
    case G::Attribute: return "attribute";
    case G::VertexMeasure: return "vertex-measure";
    case G::AttributeSmoothing: return "attribute-smoothing";
    case G::Coloring: return "coloring";
    case G::Marking: return "marking";
    case G::SphereParam: return "sphere-param";
    case G::RegularSampling: return "regular-sampling";
    case G::SphereInterpolation: return "sphere-interpolation";
    case G::HarmonicFilter: return "harmonic-filter";
    case G::CrossCorrelation: return "cross-correlation";
    case G::Demons: return "demons";
    case G::SingleMapDemons: return "single-map-demons";
    case G::SphereWarp: return "sphere-warp";
    case G::LandmarkWarp: return "landmark-warp";
    case G::CurveFile: return "curve-file";
    case G::CurveOnMesh: return "curve-on-mesh";
    case G::SkullCurve: return "skull-curve";
    case G::MedialCurve: return "medial-curve";
    case G::CurveFunction: return "curve-function";
    case G::Decussation: return "decussation";
    case G::CurveRegistration: return "curve-registration";
    case G::TransformFile: return "transform-file";
    case G::DisplacementField: return "displacement-field";
    case G::FieldApplication: return "field-application";
    case G::WeightedAverage: return "weighted-average";
    case G::Mask: return "mask";
    case G::ShapeWarp: return "shape-warp";
    case G::Connectivity: return "connectivity";
  }
  return "unknown";
}

std::vector<CommandSpec> assembleCommandTable(const std::vector<GroupWords>& groups) {
  std::vector<const GroupWords::Entry*> entries;
  for (const GroupWords& group : groups) {
    for (const GroupWords::Entry& entry : group.entries()) entries.push_back(&entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const GroupWords::Entry* a, const GroupWords::Entry* b) {
                     return a->position < b->position;
                   });
  std::vector<CommandSpec> table;
  table.reserve(entries.size());
  for (const GroupWords::Entry* entry : entries) {
    const int next = static_cast<int>(table.size()) + 1;
    if (entry->position < next) {
      throw std::logic_error("command table: dispatch position " + std::to_string(entry->position) +
                             " is declared twice");
    }
    if (entry->position > next) {
      throw std::logic_error("command table: no word at dispatch position " + std::to_string(next));
    }
    table.push_back(entry->command);
  }
  return table;
}

const std::vector<CommandSpec>& commandTable() {
  static const std::vector<CommandSpec> table = assembleCommandTable(allGroups());
  return table;
}

}  // namespace gyrant
