#include "cli/DemonsCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/ArrayFiles.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/spdemons.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

using Tessary::failRun;
using Tessary::Point;
using Tessary::Solid;
using Tessary::spdemons;
using Tessary::Vertex;

namespace {

bool isOption(const char* word, const char* literal) { return std::string(word) == literal; }

// Owns the arrays a list file yields.
struct OwnedArrays {
  float** arrays = nullptr;
  int count = 0;
  ~OwnedArrays() {
    for (int k = 0; k < count; ++k) delete[] arrays[k];
    delete[] arrays;
  }
};

int runDemonsVsh2(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  const double sigmaU = args.real(3);
  const double stepsize = args.real(6);
  const int iters = args.integer(7);
  const double toler = args.real(8);
  const bool spatial = commandIs(context, "-Demons_spatial2");
  // The transforms work on a few bandwidths only; refuse others before any allocation.
  if (!Tessary::supportedBandwidth(bw))
    failRun(1, stdout,
            "unsupported bandwidth %i: the spherical-harmonic transform takes 4, 8, 16, 32, 64, "
            "128, 256, 512 or 1024\n",
            bw);
  const int n = 4 * bw * bw;
  const std::size_t N = static_cast<std::size_t>(n + 2);

  std::vector<std::string> tarNames{args.str(4)}, tmpNames{args.str(5)};
  std::vector<double> weights{1.0};
  int demonIters = 1;
  bool diffeo = false, symm = false, normStep = false, transverseOnly = false, prevWarp = false;
  bool useLapWt = false, useSigmaX = false;
  double lapWt = 0.0, sigmaX = 0.0, sigmaV = 0.0, smoothGrad = 0.0;
  const char* tarList = nullptr;
  const char* tmpList = nullptr;
  const char* wtsList = nullptr;
  const char* tmpMaskPath = nullptr;
  const char* tarMaskPath = nullptr;
  const int argc = args.count();
  for (int i = 11; i < argc; ++i) {
    auto at = [&](const char* literal) { return i < argc && isOption(args.str(i), literal); };
    if (at("-demon_iters")) demonIters = std::max(1, args.integer(++i));
    if (at("-prev_warp")) {
      context.mesh(4).read(args.str(++i), false, 0, 0);
      prevWarp = true;
    }
    if (at("-diffeo")) diffeo = true;
    if (at("-lap_wt")) {
      lapWt = args.real(++i);
      useLapWt = true;
    }
    if (at("-sigma_x")) {
      sigmaX = args.real(++i);
      useSigmaX = true;
    }
    if (at("-sigma_v")) sigmaV = args.real(++i);
    if (at("-smooth_grad")) smoothGrad = args.real(++i);
    if (at("-symm")) symm = true;
    if (at("-norm_step")) normStep = true;
    if (at("-transverse_only")) transverseOnly = true;
    if (at("-tar_atts"))
      while (i + 1 < argc && args.str(i + 1)[0] != '-') tarNames.push_back(args.str(++i));
    if (at("-tmp_atts"))
      while (i + 1 < argc && args.str(i + 1)[0] != '-') tmpNames.push_back(args.str(++i));
    if (at("-att_wts"))
      while (i + 1 < argc && args.str(i + 1)[0] != '-') weights.push_back(args.real(++i));
    if (at("-tar_atts_list")) tarList = args.str(++i);
    if (at("-tmp_atts_list")) tmpList = args.str(++i);
    if (at("-tmp_wts_list")) wtsList = args.str(++i);
    if (at("-tmp_weight_mask")) tmpMaskPath = args.str(++i);
    if (at("-tar_weight_mask")) tarMaskPath = args.str(++i);
  }

  std::size_t channels = std::min(tarNames.size(), tmpNames.size());
  std::printf("N_atts %i\n", static_cast<int>(channels));
  std::vector<std::vector<float>> tarMaps, tmpMaps;
  std::vector<double> mapWts;
  for (std::size_t j = 0; j < channels; ++j) {
    std::FILE* tar = Tessary::openInputFile(tarNames[j].c_str());
    std::FILE* tmp = Tessary::openInputFile(tmpNames[j].c_str());
    if (tar == nullptr) {
      if (tmp != nullptr) std::fclose(tmp);
      failRun(1, stdout, "file %s does not exist\n", tarNames[j].c_str());
    }
    if (tmp == nullptr) {
      std::fclose(tar);
      failRun(1, stdout, "file %s does not exist\n", tmpNames[j].c_str());
    }
    std::fclose(tar);
    std::fclose(tmp);
    tarMaps.push_back(readRawFile(tarNames[j].c_str(), N));
    tmpMaps.push_back(readRawFile(tmpNames[j].c_str(), N));
    mapWts.push_back(j < weights.size() ? weights[j] : 1.0);
  }
  if (tarList != nullptr && tmpList != nullptr && wtsList != nullptr) {
    OwnedArrays tarArrays, tmpArrays;
    tarArrays.arrays = read_array_list(tarList, tarArrays.count, static_cast<int>(N));
    tmpArrays.arrays = read_array_list(tmpList, tmpArrays.count, static_cast<int>(N));
    int wtCount = 0;
    std::unique_ptr<float[]> wts(read_array(wtsList, wtCount));
    const int K = std::min({tarArrays.count, tmpArrays.count, wtCount});
    for (int k = 0; k < K; ++k) {
      tarMaps.emplace_back(tarArrays.arrays[k], tarArrays.arrays[k] + N);
      tmpMaps.emplace_back(tmpArrays.arrays[k], tmpArrays.arrays[k] + N);
      mapWts.push_back(static_cast<double>(wts[static_cast<std::size_t>(k)]));
    }
    channels += static_cast<std::size_t>(K);
  }
  for (std::size_t j = 0; j < channels; ++j) {
    if (mapWts[j] >= 0) continue;
    // A negative weight matches the template's negative instead.
    std::printf("negative weight %i\n", static_cast<int>(j));
    for (int i = 0; i < n; ++i) tmpMaps[j][static_cast<std::size_t>(i)] *= -1.0f;
    ::reset_pole_vals(tmpMaps[j].data(), bw);
    mapWts[j] = -mapWts[j];
  }
  std::vector<float> tarMask, tmpMask;
  if (tarMaskPath != nullptr) tarMask = readRawFile(tarMaskPath, N);
  if (tmpMaskPath != nullptr) tmpMask = readRawFile(tmpMaskPath, N);

  std::vector<float*> tarPtrs, tmpPtrs;
  for (std::size_t j = 0; j < channels; ++j) {
    tarPtrs.push_back(tarMaps[j].data());
    tmpPtrs.push_back(tmpMaps[j].data());
  }
  spdemons demons(tarPtrs.data(), tmpPtrs.data(), bw, static_cast<int>(channels), mapWts.data());
  std::printf("SPD initialized\n");
  demons.diffeo = diffeo;
  demons.step = stepsize;
  demons.smooth_iters = demonIters;
  demons.spatial = spatial;
  demons.symm = symm;
  demons.transverse_only = transverseOnly;
  demons.norm_step = normStep;
  if (prevWarp) demons.set_existing_warp(&context.mesh(4));
  if (useLapWt) {
    demons.use_lap_wt = true;
    demons.lap_wt = lapWt;
  }
  if (useSigmaX) demons.sigma_x = sigmaX;
  demons.sigma_u = sigmaU;
  demons.smooth_update = sigmaU > 0;
  demons.sigma_v = sigmaV;
  demons.smooth_field = sigmaV > 0;
  if (smoothGrad > 0) demons.smooth_grad(smoothGrad);
  if (tmpMaskPath != nullptr) demons.set_src_wt(tmpMask.data());
  if (tarMaskPath != nullptr) demons.set_tar_wt(tarMask.data());

  std::vector<Point> field = demons.iterate_demons(iters, toler);
  field.resize(N);
  Solid& warped = context.mesh(1);
  Solid& fieldMesh = context.mesh(2);
  for (Solid* s : {&warped, &fieldMesh}) {
    s->generate_regular_sphere(bw, 0, 0);
    s->close_std_shape(bw, 0, 0);
    s->reset_id2s();
  }
  warped.warp_sphere_arcsin(field.data());
  for (AVL::TreeIterator<Vertex> it(fieldMesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (v->id >= 1 && static_cast<std::size_t>(v->id) <= N)
      v->point = field[static_cast<std::size_t>(v->id - 1)];
  }
  writeMesh(warped, args.str(9));
  writeMesh(fieldMesh, args.str(10));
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
      line(" -norm_step\n -sigma_x (double)"),
      line(" -tar_atts (att1.raw ... att_n.raw) -tmp_atts (att1.raw ... att_n.raw) "),
      line(" -att_wts (weight1 ... weight_n)"),
      line(" -tar_att_list [list].txt\n -tmp_att_list [list].txt\n -tmp_wts_list [list].raw"),
      line(" -tmp_weight_mask [mask].raw\n tar_weight_mask [mask].raw")};

  // No declaration: -att_wts takes every following argument up to the next
  // one that begins with "-", each read as a real, and a declaration gives
  // an option a fixed number of values; the body checks all it reads.
  GroupWords w(CommandGroup::Demons);
  w.checked(204, "-Demons_VSH2", 10, demonsVsh2Usage, runDemonsVsh2);
  w.checked(205, "-Demons_spatial2", 10, demonsVsh2Usage, runDemonsVsh2).family("-Demons_VSH2");
  return w;
}

}  // namespace gyrant
