#include "cli/WeightedAverageCommands.h"

// The NMI- and edge-weighted averages of corresponding meshes.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/RunEnd.h"
#include "curves/EdgeWeightedAverage.h"
#include "spheremap/NmiWeightedAverage.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"

namespace gyrant {

using Tessary::Solid;

// ---- -average_NMIweight, -average_NMIweight2, -average_NMI_sp, -average_NMI_sp2 ----
namespace {

// The subjects' files, four per subject, stand before the output and, for
// the sphere words, the sphere; the options follow them.
int nmiSubjectFiles(const Args& args, bool sphereWord) {
  return args.positionalEnd() - 2 - (sphereWord ? 2 : 1);
}

// The side files NMI1.raw ... NMIn.raw, one per subject.
SideFileNames nmiSideFiles(bool sphereWord) {
  return [sphereWord](const Args& args) {
    std::vector<SideFile> files;
    const int n = nmiSubjectFiles(args, sphereWord) / 4;
    for (int s = 1; s <= n; ++s)
      files.push_back({"NMI" + std::to_string(s) + ".raw", FileKind::VertexArray});
    return files;
  };
}

// Edge_wt2.raw ... one per input mesh, numbered from 2.
std::vector<SideFile> edgeWeightSideFiles(const Args& args) {
  std::vector<SideFile> files;
  for (int s = 0; s < args.count() - 4; ++s)
    files.push_back({"Edge_wt" + std::to_string(s + 2) + ".raw", FileKind::VertexArray});
  return files;
}

int runAverageNmiWeight(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  const bool sphereWord =
      commandIs(context, "-average_NMI_sp") || commandIs(context, "-average_NMI_sp2");
  std::printf("argc = %i\n", argc);
  Tessary::NmiWeightedAverageSettings settings;
  settings.soft =
      commandIs(context, "-average_NMIweight2") || commandIs(context, "-average_NMI_sp2");

  // The last place of an option sets its value.
  for (const int at : args.optionPlaces("-sigma")) settings.sigma = args.real(at + 1);
  for (const int at : args.optionPlaces("-steps")) settings.steps = args.integer(at + 1);
  for (const int at : args.optionPlaces("-threshold_from_best")) {
    settings.threshold = args.real(at + 1);
    settings.thresholdFromBest = true;
  }
  if (args.given("-use_single_best")) settings.singleBest = true;
  const int files = nmiSubjectFiles(args, sphereWord);
  if (files < 4 || files % 4 != 0)
    Tessary::refuseInput("%s needs four files per subject, the output%s\n", args.str(1),
                         sphereWord ? " and the sphere" : "");
  const int n = files / 4;
  const int outputAt = 2 + files;
  if (sphereWord) settings.spherePath = args.str(outputAt + 1);
  // The deformed input of the last subject gives the result its vertices.
  settings.resultPath = args.str(outputAt - 1);
  for (int s = 0; s < n; ++s) {
    settings.targetImages.emplace_back(args.str(2 + s));
    settings.templateImages.emplace_back(args.str(n + 2 + s));
    settings.originalMeshes.emplace_back(args.str(2 * n + 2 + s));
    settings.deformedMeshes.emplace_back(args.str(3 * n + 2 + s));
  }
  const char* outputPath = args.str(outputAt);
  // The subjects' meshes and the sphere pair vertex by vertex (each with the
  // first input): each is read once here, so that one of other ids is
  // refused before any work.
  for (int i = 2 * n + 2; i < outputAt; ++i) {
    Solid subject;
    context.readMeshInto(subject, i);
  }
  if (sphereWord) {
    Solid sphere;
    context.readMeshInto(sphere, outputAt + 1);
  }
  // Read again there, each in the first input's numbering.
  settings.numbering = context.pairedIds(2 * n + 2);
  Solid& result = context.mesh(1);
  Tessary::nmiWeightedAverage(result, context.mesh(3), context.mesh(8), settings);
  writeMesh(result, outputPath);
  std::puts("done writing and returning");
  return 0;
}

// ---- -average_edge_weight, -average_edge_weight2 ----

int runAverageEdgeWeight(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  Tessary::EdgeWeightedAverageSettings settings;
  settings.soft = commandIs(context, "-average_edge_weight2");
  Tessary::Grid3D grid;
  Tessary::floatArray3D image = Tessary::INIT_img3D::readImageNamed(args.str(2), &grid, false);
  settings.resultPath = args.str(argc - 2);
  for (int s = 0; s < argc - 4; ++s) settings.inputs.emplace_back(args.str(3 + s));
  // The inputs pair vertex by vertex: each is read once here, so that one of
  // other ids is refused before any work.
  for (int i = 3; i < argc - 1; ++i) {
    Solid input;
    context.readMeshInto(input, i);
  }
  // Read again there, each in the first input's numbering.
  settings.numbering = context.pairedIds(3);
  Solid& result = context.mesh(1);
  Tessary::edgeWeightedAverage(image, grid, result, settings);
  writeMesh(result, args.str(argc - 1));
  return 0;
}

}  // namespace

GroupWords weightedAverageWords() {
  // Usage texts shared by the words of a family.
  const UsageText averageEdgeWeightUsage = {
      fmt("usage: %s %s [target image].img [input 1].m ... [input N].m "
          "[output].m\n"),
      line("\n-average_edge_weight -- smooth voting"),
      line("-average_edge_weight2 -- soft averaging")};

  const UsageText averageNmiWeightUsage = {
      fmt("usage: %s %s [def target image 1].img ... "
          "[def target image N].img\n"),
      line("[template 1].img ... [template N].img [input 1].m ... [input N].m"),
      line("[deformed input 1].m ... [deformed input N].m [weighted average].m (options)"),
      line("\n-average_NMIweight -- smooth voting"),
      line("-average_NMIweight2 -- soft averaging"),
      line("-average_NMI_sp(2) -- use spherical smoothing"),
      line("\noptions:\n -sigma (float) -- spherical smoothing\n -steps (int) -- laplacian "
           "smoothing "
           "steps"),
      line(" -threshold_from_best (float) -- zero out templates that are too far from the best"),
      line(" -use_single_best -- the best set of points comes from a single template "
           "(option -threshold_from_best)")};

  // What the words of a family read.
  const std::vector<Param> edgeWeightArgs = {input(FileKind::Image, "target image"),
                                             list(input(FileKind::Mesh, "input mesh"), 2),
                                             output(FileKind::Mesh, "output mesh")};
  // Four lists of one length, then the output (and the sphere).
  const std::vector<Param> nmiArgs = {
      list(input(FileKind::Image, "def target image"), 1),
      list(input(FileKind::Image, "template"), 1), list(input(FileKind::Mesh, "input"), 1),
      list(input(FileKind::Mesh, "deformed input"), 1), output(FileKind::Mesh, "weighted average")};
  std::vector<Param> nmiSphereArgs = nmiArgs;
  nmiSphereArgs.push_back(input(FileKind::Mesh, "sphere mesh"));
  // -sigma smooths on the sphere, -steps over the deformed meshes: each word
  // refuses the other's.
  const OptionDecl nmiSigma = option("-sigma", {real("sigma").atLeast(0)});
  const OptionDecl nmiSteps = option("-steps", {integer("steps").atLeast(0)});
  const OptionDecl nmiThreshold = option("-threshold_from_best", {real("threshold").atLeast(0)});
  const OptionDecl nmiSingleBest = flag("-use_single_best");
  const std::vector<OptionDecl> nmiOptions = {notHere(nmiSigma, "applies to the sphere forms only"),
                                              nmiSteps, nmiThreshold, nmiSingleBest};
  const std::vector<OptionDecl> nmiSphereOptions = {
      nmiSigma, notHere(nmiSteps, "applies to the forms without a sphere only"), nmiThreshold,
      nmiSingleBest};
  // The single best subject's points are what the threshold measures from;
  // and a vote keeps each vertex's best subject, whose own point no
  // threshold from it removes.
  const char* const singleBestUse = "it chooses the points the threshold measures from";
  const char* const thresholdUse =
      "the vote keeps each vertex's best subject, which no threshold from its own point removes";

  GroupWords w(CommandGroup::WeightedAverage);
  w.checked(87, "-average_edge_weight", 5, averageEdgeWeightUsage, runAverageEdgeWeight)
      .args(edgeWeightArgs)
      .sideFiles(edgeWeightSideFiles)
      .comparedByVertex("input mesh", "input mesh");
  w.checked(88, "-average_edge_weight2", 5, averageEdgeWeightUsage, runAverageEdgeWeight)
      .family("-average_edge_weight")
      .args(edgeWeightArgs)
      .sideFiles(edgeWeightSideFiles)
      .comparedByVertex("input mesh", "input mesh");
  w.checked(89, "-average_NMIweight", 10, averageNmiWeightUsage, runAverageNmiWeight)
      .args(nmiArgs)
      .options(2, nmiOptions)
      .needs("-use_single_best", "-threshold_from_best", singleBestUse)
      .needs("-threshold_from_best", "-use_single_best", thresholdUse)
      .sideFiles(nmiSideFiles(false))
      .comparedByVertex("input", "input")
      .comparedByVertex("input", "deformed input");
  w.checked(90, "-average_NMIweight2", 10, averageNmiWeightUsage, runAverageNmiWeight)
      .family("-average_NMIweight")
      .args(nmiArgs)
      .options(2, nmiOptions)
      .needs("-use_single_best", "-threshold_from_best", singleBestUse)
      .sideFiles(nmiSideFiles(false))
      .comparedByVertex("input", "input")
      .comparedByVertex("input", "deformed input");
  w.unchecked(91, "-average_NMI_sp", runAverageNmiWeight)
      .family("-average_NMIweight")
      .args(nmiSphereArgs)
      .options(2, nmiSphereOptions)
      .needs("-use_single_best", "-threshold_from_best", singleBestUse)
      .needs("-threshold_from_best", "-use_single_best", thresholdUse)
      .sideFiles(nmiSideFiles(true))
      .comparedByVertex("input", "input")
      .comparedByVertex("input", "deformed input")
      .mapOf("sphere mesh", "input");
  w.unchecked(92, "-average_NMI_sp2", runAverageNmiWeight)
      .family("-average_NMIweight")
      .args(nmiSphereArgs)
      .options(2, nmiSphereOptions)
      .needs("-use_single_best", "-threshold_from_best", singleBestUse)
      .sideFiles(nmiSideFiles(true))
      .comparedByVertex("input", "input")
      .comparedByVertex("input", "deformed input")
      .mapOf("sphere mesh", "input");
  return w;
}

}  // namespace gyrant
