/*
 * Registers target and template grid maps over one or more weighted channels through
 * multiMapDemons, and declares the two words that start it. runDemonsVsh2 turns the command line
 * into settings and input, with readChannels loading the map pairs, and writes the warped sphere
 * and the warp field once the run has passed demonsFailure. The bandwidth is read first because
 * the channels, the masks and a previous warp are checked against it. The handler leans on the
 * ranges and option pairings declared in demonsWords instead of testing them again, so the two
 * must change together.
 */
#include "cli/DemonsCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/ArrayFiles.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/MultiMapDemons.h"
#include "registration/PreviousWarp.h"
#include "spheremap/BrumeRoutines.h"

namespace gyrant {

using Tessary::DemonsChannel;
using Tessary::MultiMapDemonsInput;
using Tessary::MultiMapDemonsSettings;
using Tessary::refuseInput;

namespace {

// A channel's map file, checked and read whole ("file %s does not exist"
// for one that cannot be opened, as the command line's channels are told).
std::vector<float> readChannelMap(const std::string& path, int bw) {
  // Opened only to tell a file that cannot be opened from one of the wrong form, and closed at
  // once: the check and the read below go by path.
  std::FILE* probe = Tessary::openInputFile(path.c_str());
  if (probe == nullptr) Tessary::refuseInput("file %s does not exist\n", path.c_str());
  std::fclose(probe);
  requireClosedGridArray(path.c_str(), bw);
  return readRawFile(path.c_str(), static_cast<std::size_t>(gridEntries(bw)));
}

// The channels named on the command line, as many as both tables name (each
// pair's files checked, then read whole); then those of the two list files,
// which pair line by line, each weighted by the value of the weight file at
// its place (1 past the file's end, or with no weight file).
std::vector<DemonsChannel> readChannels(const std::vector<std::string>& tarNames,
                                        const std::vector<std::string>& tmpNames,
                                        const std::vector<double>& weights, const char* tarList,
                                        const char* tmpList, const char* wtsList, int bw) {
  const std::size_t N = static_cast<std::size_t>(gridEntries(bw));
  std::vector<DemonsChannel> channels;
  // A name without a partner in the other table is dropped, so the loop can index both tables by
  // j.
  const std::size_t named = std::min(tarNames.size(), tmpNames.size());
  std::printf("N_atts %i\n", static_cast<int>(named));
  for (std::size_t j = 0; j < named; ++j) {
    // Both files are opened before either is tested, so each refusal below first closes the one
    // that did open.
    std::FILE* tar = Tessary::openInputFile(tarNames[j].c_str());
    std::FILE* tmp = Tessary::openInputFile(tmpNames[j].c_str());
    if (tar == nullptr) {
      if (tmp != nullptr) std::fclose(tmp);
      Tessary::refuseInput("file %s does not exist\n", tarNames[j].c_str());
    }
    if (tmp == nullptr) {
      std::fclose(tar);
      Tessary::refuseInput("file %s does not exist\n", tmpNames[j].c_str());
    }
    std::fclose(tar);
    std::fclose(tmp);
    requireClosedGridArray(tarNames[j].c_str(), bw);
    requireClosedGridArray(tmpNames[j].c_str(), bw);
    // Weight 0 belongs to the pair given as positional arguments, which runDemonsVsh2 sets to 1.
    // The first -att_wts value therefore goes to the first -tar_atts map: a lone 0.5 with two
    // extra pairs gives weights 1, 0.5 and 1.
    channels.push_back({readRawFile(tarNames[j].c_str(), N), readRawFile(tmpNames[j].c_str(), N),
                        j < weights.size() ? weights[j] : 1.0});
  }
  if (tarList == nullptr && tmpList == nullptr && wtsList == nullptr) return channels;
  // The declaration pairs the two lists and gives the weights their lists.
  const std::vector<std::string> targets = listedFileNames(tarList);
  const std::vector<std::string> templates = listedFileNames(tmpList);
  // The loop at the end runs over targets and indexes templates with the same k, so unequal lists
  // would pair wrongly or read past the end.
  if (targets.size() != templates.size())
    refuseInput("%s lists %zu maps and %s %zu: the two lists pair line by line\n", tarList,
                targets.size(), tmpList, templates.size());
  std::vector<float> listWeights;
  if (wtsList != nullptr) {
    int count = 0;
    std::unique_ptr<float[]> values(read_array(wtsList, count));
    // Too many weights are refused, while too few are filled up with 1: weights 0.5 and 2 for
    // three pairs give 0.5, 2 and 1.
    if (static_cast<std::size_t>(count) > targets.size())
      refuseInput("%s holds %d weights for the %zu %s of the lists\n", wtsList, count,
                  targets.size(), targets.size() == 1 ? "channel" : "channels");
    listWeights.assign(values.get(), values.get() + count);
  }
  // These follow the named channels, so the first list pair has index named in the result; the
  // negative weight message counts the same way.
  for (std::size_t k = 0; k < targets.size(); ++k)
    channels.push_back({readChannelMap(targets[k], bw), readChannelMap(templates[k], bw),
                        k < listWeights.size() ? static_cast<double>(listWeights[k]) : 1.0});
  return channels;
}

// Serves both demons words, which differ here in set.spatial. Settings, channels and masks are
// complete before the registration starts, so an input refused on the way costs no computation.
int runDemonsVsh2(CommandContext& context) {
  Args& args = context.args;
  MultiMapDemonsSettings set;
  set.bw = args.integer(2);
  set.sigmaU = args.real(3);
  set.stepsize = args.real(6);
  set.iters = args.integer(7);
  set.toler = args.real(8);
  set.spatial = commandIs(context, "-Demons_spatial2");
  const int bw = set.bw;
  // The samples of a closed grid with 2 * bw by 2 * bw entries and 2 more: bw 64 gives 16386. It
  // sets the length of the masks and the cost of a smoothing pass.
  const std::size_t N = static_cast<std::size_t>(4 * bw * bw + 2);

  MultiMapDemonsInput input;
  // The positional pair is channel 0 with weight 1; maps and weights from the options are appended
  // after it, which keeps the three tables in step.
  std::vector<std::string> tarNames{args.str(4)}, tmpNames{args.str(5)};
  std::vector<double> weights{1.0};
  const char* tarList = nullptr;
  const char* tmpList = nullptr;
  const char* wtsList = nullptr;
  const char* tmpMaskPath = nullptr;
  const char* tarMaskPath = nullptr;
  // A previous warp is read at once, each time the line names one.
  // Its vertex ids are taken as the grid's: a field of another bandwidth
  // would be read in part or past its end.
  for (const int at : args.optionPlaces("-prev_warp")) {
    // Slot 4 keeps the previous warp apart from slots 1 and 2, which receive the results. When the
    // option is repeated, each file is checked and the last one is used.
    input.prevWarp = &context.readMesh(4, at + 1);
    requireRegularSphereMesh(*input.prevWarp, args.str(at + 1), bw, RegularSphereForm::Either,
                             wordWorks(args));
    // An empty string means the warp can be used; otherwise it holds the reason for the refusal.
    const std::string why = Tessary::previousWarpProblem(*input.prevWarp, bw);
    if (!why.empty()) refuseInput("previous warp %s: %s\n", args.str(at + 1), why.c_str());
  }
  if (const int at = args.lastOption("-demon_iters"); at >= 0) {
    set.demonIters = args.integer(at + 1);
    // Every iteration smooths that many times; the first always runs.
    requireCountTime(args, at + 1,
                     static_cast<double>(N) * Tessary::BrumeRoutines::kSmoothPassSecondsPerSample);
  }
  if (args.given("-diffeo")) set.diffeo = true;
  // A weight of 0 is allowed, so useLapWt records that the option was given instead of leaving the
  // value to tell it.
  if (const int at = args.lastOption("-lap_wt"); at >= 0) {
    set.lapWt = args.real(at + 1);
    set.useLapWt = true;
  }
  if (const int at = args.lastOption("-sigma_x"); at >= 0) {
    set.sigmaX = args.real(at + 1);
    set.useSigmaX = true;
  }
  // These two have no flag beside them: without the option, the default in the settings stays in
  // force.
  if (const int at = args.lastOption("-sigma_v"); at >= 0) set.sigmaV = args.real(at + 1);
  if (const int at = args.lastOption("-smooth_grad"); at >= 0) set.smoothGrad = args.real(at + 1);
  if (args.given("-symm")) set.symm = true;
  if (args.given("-norm_step")) set.normStep = true;
  if (args.given("-transverse_only")) set.transverseOnly = true;
  // The channel lists add up over every place they stand; each runs to the
  // next option of the word.
  const auto listed = [&args](const char* option) {
    // Collects places rather than texts, so one helper serves the map names, read with str, and
    // the weights, read with real.
    std::vector<int> values;
    for (const int at : args.optionPlaces(option))
      for (const int j : args.valuePlaces(at)) values.push_back(j);
    return values;
  };
  for (const int j : listed("-tar_atts")) tarNames.push_back(args.str(j));
  for (const int j : listed("-tmp_atts")) tmpNames.push_back(args.str(j));
  for (const int j : listed("-att_wts")) weights.push_back(args.real(j));
  // Unlike the channel lists above, a repeated list file or mask does not add up; the last one
  // counts.
  if (const int at = args.lastOption("-tar_atts_list"); at >= 0) tarList = args.str(at + 1);
  if (const int at = args.lastOption("-tmp_atts_list"); at >= 0) tmpList = args.str(at + 1);
  if (const int at = args.lastOption("-tmp_wts_list"); at >= 0) wtsList = args.str(at + 1);
  if (const int at = args.lastOption("-tmp_weight_mask"); at >= 0) tmpMaskPath = args.str(at + 1);
  if (const int at = args.lastOption("-tar_weight_mask"); at >= 0) tarMaskPath = args.str(at + 1);

  // Left until all options are read, since the named maps, their weights and the list files may
  // stand in whatever order on the line.
  input.channels = readChannels(tarNames, tmpNames, weights, tarList, tmpList, wtsList, bw);
  // Told before the masks are read; the registration negates those templates.
  for (std::size_t j = 0; j < input.channels.size(); ++j)
    if (input.channels[j].weight < 0) std::printf("negative weight %i\n", static_cast<int>(j));
  // The file is checked against the bandwidth before N values are read from it. Without the option
  // the mask stays as input was built.
  if (tarMaskPath != nullptr) {
    requireClosedGridArray(tarMaskPath, bw);
    input.targetMask = readRawFile(tarMaskPath, N);
  }
  if (tmpMaskPath != nullptr) {
    requireClosedGridArray(tmpMaskPath, bw);
    input.templMask = readRawFile(tmpMaskPath, N);
  }

  // Both meshes belong to the context and are filled by multiMapDemons; they are working slots,
  // not inputs.
  Tessary::Solid& warped = context.mesh(1);
  Tessary::Solid& field = context.mesh(2);
  const Tessary::DemonsSteps steps = Tessary::multiMapDemons(set, input, warped, field);
  // Stopping early is only reported, and the run carries on to the failure test. The text is
  // passed through "%s" so that a percent sign in it is printed as it stands.
  const std::string stopped = Tessary::demonsEarlyStop(steps, set.toler);
  if (!stopped.empty()) Tessary::tellInputProblem("%s", stopped.c_str());
  // A run that kept no step, or a folded warp, is no registration.
  const std::string why = Tessary::demonsFailure(steps, warped);
  if (!why.empty()) refuseInput("%s", why.c_str());
  writeMesh(warped, args.str(9));
  writeMesh(field, args.str(10));
  return 0;
}

}  // namespace

GroupWords demonsWords() {
  // Usage texts shared by the words of a family.
  const UsageText demonsVsh2Usage = {
      fmt("usage: %s %s [bw] [sigma_u] [target].raw [template].raw [stepsize] [iters]\n"),
      line("\t\t\t [toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options:\n -demon_iters (int)\n -prev_warp (mesh.m)\n -diffeo"),
      line(" -lap_wt (double)\n -sigma_x (double)\n -sigma_v (double)\n -symm"),
      line(" -norm_step\n -smooth_grad (double)\n -transverse_only"),
      line(" -tar_atts (att1.raw ... att_n.raw) -tmp_atts (att1.raw ... att_n.raw) "),
      line(" -att_wts (weight1 ... weight_n)"),
      line(" -tar_atts_list [list].txt\n -tmp_atts_list [list].txt\n -tmp_wts_list [list].raw"),
      line(" -tmp_weight_mask [mask].raw\n -tar_weight_mask [mask].raw")};

  // The order gives the places the handler reads, from the bandwidth at 2 to the warp field at 10.
  // The step size must be above 0, while sigma u and the iteration count may be 0.
  const std::vector<Param> demonsVsh2Args = {transformBandwidth("bw"),
                                             real("sigma u").atLeast(0),
                                             input(FileKind::GridArray, "target map"),
                                             input(FileKind::GridArray, "template map"),
                                             real("step size").above(0),
                                             integer("iterations").atLeast(0),
                                             real("tolerance"),
                                             output(FileKind::Mesh, "warped sphere"),
                                             output(FileKind::WarpField, "warp field")};
  // The smoothing passes act in the spatial word only.
  const auto demonsVsh2Options = [](bool spatial) {
    // Built afresh for each word, with -demon_iters added for the spatial word alone; the rest of
    // the list is common to both.
    std::vector<OptionDecl> options;
    if (spatial)
      options.push_back(option("-demon_iters", {integer("smoothing passes").atLeast(1)}));
    // The elements of a braced list are const, so each declaration is copied into the vector.
    for (const OptionDecl& o :
         {option("-prev_warp", {input(FileKind::WarpField, "previous warp")}), flag("-diffeo"),
          option("-lap_wt", {real("regulariser weight").atLeast(0)}),
          option("-sigma_x", {real("sigma x").above(0)}),
          option("-sigma_v", {real("sigma v").atLeast(0)}),
          option("-smooth_grad", {real("gradient smoothing").atLeast(0)}), flag("-symm"),
          flag("-norm_step"), flag("-transverse_only"),
          option("-tar_atts", {list(input(FileKind::GridArray, "target map"))}),
          option("-tmp_atts", {list(input(FileKind::GridArray, "template map"))}),
          option("-att_wts", {list(real("channel weight"))}),
          option("-tar_atts_list", {input(FileKind::FileList, "target list")}),
          option("-tmp_atts_list", {input(FileKind::FileList, "template list")}),
          option("-tmp_wts_list", {input(FileKind::Weights, "weight file")}),
          option("-tmp_weight_mask", {input(FileKind::GridArray, "template weight mask")}),
          option("-tar_weight_mask", {input(FileKind::GridArray, "target weight mask")})})
      options.push_back(o);
    return options;
  };

  GroupWords w(CommandGroup::Demons);
  // The two words pair their options alike.
  const auto pairTheirOptions = [](GroupWords& word) {
    // These rules carry what readChannels assumes: named maps come in pairs, both list files are
    // present or neither, and a weight file comes with its lists.
    word.pairedLists("-tar_atts", "-tmp_atts")
        .needs("-sigma_x", "-norm_step", "it scales the normalised force")
        .needs("-att_wts", "-tar_atts")
        .together("-tar_atts_list", "-tmp_atts_list")
        .needs("-tmp_wts_list", "-tmp_atts_list", "it weighs the channels of the lists");
  };
  // Ten places are taken, counting the word as 1, so options start at 11. The chain sits inside
  // the call so that the pairing rules apply to the word just declared.
  pairTheirOptions(w.checked(204, "-Demons_VSH2", 10, demonsVsh2Usage, runDemonsVsh2)
                       .args(demonsVsh2Args)
                       .options(11, demonsVsh2Options(false)));
  // Same handler and arguments as -Demons_VSH2; the handler compares this spelling to set the
  // spatial mode, so the two strings must agree.
  pairTheirOptions(w.checked(205, "-Demons_spatial2", 10, demonsVsh2Usage, runDemonsVsh2)
                       .family("-Demons_VSH2")
                       .args(demonsVsh2Args)
                       .options(11, demonsVsh2Options(true)));
  return w;
}

}  // namespace gyrant
