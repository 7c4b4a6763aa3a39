/*
 * Registers one spherical map to another from the command line and writes the warped sphere and
 * the warp field as meshes. singleMapDemonsWords declares four command words that share a single
 * runner, runDemonsVsh, which turns the word, its numbers and its options into one settings object
 * and one input object. Control passes from the settings to the option checks, then to the reading
 * and checking of the files, then to the run, and last to the output meshes. The input object only
 * points to the optional meshes, so their owners must outlive the run.
 */
#include "cli/SingleMapDemonsCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/PreviousWarp.h"
#include "registration/SingleMapDemons.h"
#include "spheremap/BrumeRoutines.h"

namespace gyrant {

using Tessary::MetricCostMeshes;
using Tessary::refuseInput;
using Tessary::SingleMapDemonsInput;
using Tessary::SingleMapDemonsSettings;
using Tessary::Solid;

namespace {

// What the word and its numbers choose.
SingleMapDemonsSettings wordSettings(CommandContext& context, bool verbose) {
  // The places follow the usage line: sigma is argument 3, stepsize 6, iters 7 and toler 8.
  // Arguments 4 and 5 between them are the two maps, which runDemonsVsh reads itself.
  const Args& args = context.args;
  SingleMapDemonsSettings set;
  set.vsh = commandIs(context, "-Demons_VSH") || commandIs(context, "-Demons_VSH_verb");
  set.spatialLap = commandIs(context, "-Demons_spatial_verb");
  // The arrows are asked for only by the verbose words, because those are the words that write
  // them to a mesh afterwards.
  set.arrows = verbose;
  set.sigma = args.real(3);
  set.stepsize = args.real(6);
  set.iters = args.integer(7);
  set.toler = args.real(8);
  return set;
}

// The meshes of -prev_warp and -metric_cost, read at once in the order the
// line names them, so that the first unreadable one is the one told. Returns
// the path of the previous warp ("" when none).
const char* readOptionMeshes(CommandContext& context, SingleMapDemonsSettings& set,
                             SingleMapDemonsInput& input,
                             std::unique_ptr<MetricCostMeshes>& metric) {
  const Args& args = context.args;
  const char* prevWarpPath = "";
  // Places of both options go into one list and are sorted. With -metric_cost at 11 and its five
  // values at 12 to 16, -prev_warp stands at 17: the list starts as 17, 11 and becomes 11, 17, so
  // the metric meshes are read first.
  const std::vector<int> prevWarps = args.optionPlaces("-prev_warp");
  std::vector<int> meshOptions = prevWarps;
  for (const int at : args.optionPlaces("-metric_cost")) meshOptions.push_back(at);
  std::sort(meshOptions.begin(), meshOptions.end());
  for (const int at : meshOptions) {
    // The merged list holds bare positions, so membership in prevWarps is what tells which option
    // stands there.
    if (std::find(prevWarps.begin(), prevWarps.end(), at) != prevWarps.end()) {
      // The mesh lives in slot 4 of the context and input keeps only its address. If -prev_warp is
      // repeated, each file is read and the last one stays, together with its path for later
      // messages.
      input.prevWarp = &context.readMesh(4, at + 1);
      prevWarpPath = args.str(at + 1);
      continue;
    }
    // The weight is the fifth value of the option, after the four mesh paths at + 1 to at + 4.
    set.useMetricCost(args.real(at + 5));
    metric = std::make_unique<MetricCostMeshes>();
    context.readMeshInto(metric->target, at + 1);
    context.readMeshInto(metric->templ, at + 2);
    context.readMeshInto(metric->targetSphere, at + 3);
    // Checked before the template sphere is read, so that a fault in the earlier file is told
    // first.
    requireSphereMap(metric->targetSphere, args.str(at + 3), SphereMapUse::kFaces);
    context.readMeshInto(metric->templSphere, at + 4);
    requireSphereMap(metric->templSphere, args.str(at + 4), SphereMapUse::kFaces);
  }
  // Taken after the loop, because a repeated -metric_cost replaces the object and destroys the
  // earlier one. It is null when the option is absent. The caller's unique_ptr keeps ownership.
  input.metric = metric.get();
  return prevWarpPath;
}

// The options that act only beside another: refused before any work where
// that one is missing.
void refuseLoneOptions(const Args& args) {
  // Asking for the metric cost counts as asking for the Eulerian formulation. Either option will
  // do here, unlike the needs() rules of the word table, which name a single one.
  const bool eulerian = args.given("-eulerian") || args.given("-metric_cost");
  if (args.given("-in_eul") && !eulerian)
    refuseInput(
        "-in_eul needs -eulerian or -metric_cost: the previous warp is read as "
        "Eulerian only in the Eulerian formulation\n");
  if (args.given("-out_eul") && !eulerian)
    refuseInput(
        "-out_eul needs -eulerian or -metric_cost: only the Eulerian formulation has "
        "an Eulerian field to write\n");
}

// The options of numbers and flags.
void readScalarOptions(const Args& args, SingleMapDemonsSettings& set) {
  // For an option with a number, the last occurrence wins and its value stands one place after it.
  // A negative place means the option is absent, and the setting then keeps its default.
  if (const int at = args.lastOption("-demon_iters"); at >= 0) {
    set.demonIters = args.integer(at + 1);
    // Every iteration smooths that many times; the first always runs.
    const int bw = args.integer(2);
    // The time estimate takes one smoothing pass over the whole closed grid: at bandwidth 64 that
    // is 4 * 64 * 64 + 2 = 16386 samples times the seconds per sample. The leading 4.0 makes the
    // product a double, so it can't overflow an int.
    requireCountTime(args, at + 1,
                     (4.0 * bw * bw + 2) * Tessary::BrumeRoutines::kSmoothPassSecondsPerSample);
  }
  if (const int at = args.lastOption("-sigma_v"); at >= 0) set.sigmaV = args.real(at + 1);
  if (args.given("-symm")) set.symm = true;
  if (args.given("-eulerian")) set.eulerian = true;
  if (args.given("-in_eul")) set.inEul = true;
  if (args.given("-out_eul")) set.outEul = true;
  if (const int at = args.lastOption("-max_dp"); at >= 0) set.maxDp = args.real(at + 1);
  if (args.given("-metric_normalize")) set.metricNormalize = true;
}

// Runs all four words. Everything that can be refused from the arguments and the files is refused
// before the solver is built, and the output meshes are written only after the result has passed
// its own check.
int runDemonsVsh(CommandContext& context) {
  Args& args = context.args;
  const bool verbose =
      commandIs(context, "-Demons_VSH_verb") || commandIs(context, "-Demons_spatial_verb");
  SingleMapDemonsSettings set = wordSettings(context, verbose);
  refuseLoneOptions(args);
  const int bw = args.integer(2);
  // The maps are values of the closed regular sphere: a short file is
  // refused before the transforms are set up.
  requireClosedGridArray(args.str(4), bw);
  requireClosedGridArray(args.str(5), bw);

  // Both objects are locals of this function, so the meshes that input.metric points to stay alive
  // through demons.run below.
  SingleMapDemonsInput input;
  std::unique_ptr<MetricCostMeshes> metric;
  const char* prevWarpPath = readOptionMeshes(context, set, input, metric);
  readScalarOptions(args, set);
  // Two more than the 4 bw^2 grid samples, for the poles: bandwidth 64 gives 16386 values in each
  // map.
  const std::size_t N = static_cast<std::size_t>(4 * bw * bw + 2);
  input.target = readRawFile(args.str(4), N);
  input.templ = readRawFile(args.str(5), N);
  // The vertex count and ids are checked first. The closer look at the warp below is given the
  // same bandwidth and comes after this one, so a warp of another bandwidth gets this plainer
  // message.
  if (input.prevWarp != nullptr && !Tessary::warpFitsGrid(*input.prevWarp, bw))
    Tessary::refuseInput(
        "warp %s doesn't match bandwidth %i: it has %d vertices, where bandwidth "
        "%d needs ids 1 to %d, with or without the two poles\n",
        prevWarpPath, bw, input.prevWarp->numVertices(), bw, 4 * bw * bw);
  // previousWarpProblem answers with text: an empty string means that nothing was found, and
  // anything else becomes the reason in the refusal.
  if (input.prevWarp != nullptr) {
    const std::string why = Tessary::previousWarpProblem(*input.prevWarp, bw);
    if (!why.empty()) refuseInput("previous warp %s: %s\n", prevWarpPath, why.c_str());
  }

  // The verbose words send every line after the setup to a fixed file, an
  // output like the others: a failed run leaves none and prints its lines.
  auto redirect = [&] {
    // The lambda is handed to run, which calls it once its setup is over. For the other words it
    // does nothing and the lines stay on standard output.
    if (!verbose) return;
    if (!Tessary::redirectStandardOutput("vsh_test.txt")) refuseInput("can't open vsh_test.txt\n");
  };
  // Slot 2 is apart from slot 4, which may hold the previous warp while the run fills this mesh.
  Solid& arrows = context.mesh(2);
  // Built once every input has passed its checks: building the grid spheres
  // prints their set-up lines.
  Tessary::SingleMapDemons demons(bw);
  demons.run(set, input, arrows, redirect);
  // An early stop is told to the user but is not a failure: the checks and the writing below still
  // go on.
  const std::string stopped = Tessary::demonsEarlyStop(demons.steps(), set.toler);
  if (!stopped.empty()) Tessary::tellInputProblem("%s", stopped.c_str());
  // A run that kept no step, or a folded warp, is no registration.
  const std::string why = demons.failure();
  // Must stay ahead of the writeMesh calls, so that a failed registration writes none of the three
  // meshes.
  if (!why.empty()) refuseInput("%s", why.c_str());

  if (verbose) writeMesh(arrows, "output_svf.m");
  writeMesh(demons.warped(), args.str(9));
  writeMesh(demons.field(), args.str(10));
  return 0;
}

}  // namespace

GroupWords singleMapDemonsWords() {
  // Usage texts shared by the words of a family.
  const UsageText demonsVshUsage = {
      fmt("usage: %s %s [bw] [sigma] [target].raw [template].raw [stepsize] [iters] "),
      line("[toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options: -demon_iters (int)\n -prev_warp (mesh.m)\n -sigma_v (double)\n -symm\n "
           "-eulerian"),
      line(" -in_eul\n -out_eul"),
      line(" -metric_cost [tar].m [tmp].m [tar_sphere].m [tmp_sphere].m [scalar_mismatch_wt]"),
      line(" -metric_normalize"),
      line(" -max_dp [float]")};

  // What the words of the family read.
  const std::vector<Param> demonsVshArgs = {transformBandwidth("bw"),
                                            real("sigma").atLeast(0),
                                            input(FileKind::GridArray, "target map"),
                                            input(FileKind::GridArray, "template map"),
                                            real("stepsize").above(0),
                                            integer("iters").atLeast(0),
                                            real("toler"),
                                            output(FileKind::Mesh, "warped sphere"),
                                            output(FileKind::WarpField, "warp field")};
  // The smoothing passes act in the spatial words only, the step limit in
  // the harmonic ones.
  const auto demonsVshOptions = [](bool spatial) {
    // Built anew for each word, since the spatial and harmonic words differ in one option each:
    // -demon_iters is offered only by the first kind and -max_dp only by the second.
    std::vector<OptionDecl> options;
    if (spatial)
      options.push_back(option("-demon_iters", {integer("demon smoothing passes").atLeast(1)}));
    for (const OptionDecl& o : {option("-prev_warp", {input(FileKind::WarpField, "previous warp")}),
                                option("-sigma_v", {real("sigma_v").atLeast(0)}), flag("-symm"),
                                flag("-eulerian"), flag("-in_eul"), flag("-out_eul")})
      options.push_back(o);
    if (!spatial) options.push_back(option("-max_dp", {real("max_dp").above(0)}));
    options.push_back(
        option("-metric_cost",
               {input(FileKind::Mesh, "target surface"), input(FileKind::Mesh, "template surface"),
                input(FileKind::Mesh, "target sphere"), input(FileKind::Mesh, "template sphere"),
                real("scalar mismatch weight").atLeast(0)}));
    options.push_back(flag("-metric_normalize"));
    return options;
  };

  GroupWords w(CommandGroup::SingleMapDemons);
  // The nine arguments stand at places 2 to 10, so 10 is the last required place and the options
  // start at 11. The runner doesn't check the ranges of sigma, stepsize or iters again; it relies
  // on the bounds declared in demonsVshArgs.
  w.checked(209, "-Demons_VSH", 10, demonsVshUsage, runDemonsVsh)
      .args(demonsVshArgs)
      .options(11, demonsVshOptions(false))
      .needs("-in_eul", "-prev_warp", "it says the previous warp is Eulerian")
      .needs("-metric_normalize", "-metric_cost", "it normalises the force of that cost")
      .mapOf("target sphere", "target surface")
      .mapOf("template sphere", "template surface");
  w.checked(210, "-Demons_spatial", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions(true))
      .needs("-in_eul", "-prev_warp", "it says the previous warp is Eulerian")
      .needs("-metric_normalize", "-metric_cost", "it normalises the force of that cost")
      .mapOf("target sphere", "target surface")
      .mapOf("template sphere", "template surface");
  // The side files must carry the same names that runDemonsVsh uses for its redirected output and
  // its arrow mesh. A name changed in one place has to be changed in the other, and in the spatial
  // verbose word below.
  w.checked(211, "-Demons_VSH_verb", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions(false))
      .needs("-in_eul", "-prev_warp", "it says the previous warp is Eulerian")
      .needs("-metric_normalize", "-metric_cost", "it normalises the force of that cost")
      .mapOf("target sphere", "target surface")
      .mapOf("template sphere", "template surface")
      .sideFiles({{"vsh_test.txt", FileKind::Report}, {"output_svf.m", FileKind::Mesh}});
  w.checked(212, "-Demons_spatial_verb", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions(true))
      .needs("-in_eul", "-prev_warp", "it says the previous warp is Eulerian")
      .needs("-metric_normalize", "-metric_cost", "it normalises the force of that cost")
      .mapOf("target sphere", "target surface")
      .mapOf("template sphere", "template surface")
      .sideFiles({{"vsh_test.txt", FileKind::Report}, {"output_svf.m", FileKind::Mesh}});
  return w;
}

}  // namespace gyrant
