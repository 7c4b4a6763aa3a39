#include "cli/LandmarkWarpCommands.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "registration/LandmarkSphereWarp.h"

namespace gyrant {

using Tessary::SP_LM_warp;

namespace {

// The three Euler angles (radians, as -rotate reads them) of the text file
// at `path`.
Tessary::Point readEulerAngles(const char* path) {
  std::FILE* file = Tessary::openInputFile(path, "r");
  if (file == nullptr) {
    const int why = errno;
    // A file the input check refused was named with its reason already.
    if (Tessary::inputFileProblem(path) != nullptr) Tessary::endRun(1);
    Tessary::refuseInput("error opening angle file %s\n", Tessary::openCause(path, why).c_str());
  }
  OpenFile in(file, path);
  if (Tessary::fileIsEmpty(in.get()))
    Tessary::refuseInput("%s\n", Tessary::fileIs(path, "empty").c_str());
  Tessary::FieldReader fields(in.get());
  double angles[3] = {0, 0, 0};
  Tessary::FieldReader::Result got = Tessary::FieldReader::Read;
  for (int k = 0; k < 3 && got == Tessary::FieldReader::Read; ++k) got = fields.number(angles[k]);
  if (got == Tessary::FieldReader::NotNumber)
    Tessary::refuseInput("%s", fields.notNumberMessage(path).c_str());
  if (got != Tessary::FieldReader::Read)
    Tessary::refuseInput("%s holds fewer than three angles\n", path);
  return Tessary::Point(angles[0], angles[1], angles[2]);
}

int runLandmarkSphereWarp(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  // The words without a digit and "3" smooth and resample every pair of curves;
  // "3" and "4" smooth and apply the field themselves.
  const bool resampleCurves =
      commandIs(context, "-landmark_sphere_warp") || commandIs(context, "-landmark_sphere_warp3");
  const bool fieldByCommand =
      commandIs(context, "-landmark_sphere_warp3") || commandIs(context, "-landmark_sphere_warp4");

  int P = argc;
  for (int i = 7; i < argc; ++i)
    if (args.str(i)[0] == '-') {
      P = i;
      break;
    }

  // The scan refuses -sigma on the words that smooth inside the warp and
  // -res_ratio on those that take the curves as given.
  double sigma = 0.0;
  double ratio = 0.3;
  std::string arcsinPath, arclengthPath;
  bool preAlign = false;
  Tessary::Point angles;
  if (P < argc) {
    std::printf("argc1 = %i\n", P);
    if (const int at = args.lastOption("-sigma"); at >= 0) sigma = args.real(at + 1);
    if (const int at = args.lastOption("-res_ratio"); at >= 0) ratio = args.real(at + 1);
    if (const int at = args.lastOption("-print_arcsin_field"); at >= 0)
      arcsinPath = args.str(at + 1);
    if (const int at = args.lastOption("-print_arclength_field"); at >= 0)
      arclengthPath = args.str(at + 1);
    if (const int at = args.lastOption("-rotaton_pre_alignment"); at >= 0) {
      angles = readEulerAngles(args.str(at + 1));
      preAlign = true;
    }
  }
  const int N = (P - 6) / 2;

  Tessary::LandmarkSphereWarpSettings settings;
  settings.bw = bandwidthArgument(args, 2);
  // Landmarks located on these meshes are evaluated on the closed regular
  // sphere of the bandwidth: the meshes must carry its numbering.
  for (int k : {1, 2})
    requireRegularSphereMesh(context.readMesh(k, k + 2), args.str(k + 2), settings.bw,
                             RegularSphereForm::Closed, wordWorks(args));
  std::printf("N = %i\n", N);
  settings.sourceCurves.emplace_back(args.str(5));
  settings.targetCurves.emplace_back(args.str(5 + N));
  for (int k = 1; k < N; ++k) {
    settings.sourceCurves.emplace_back(args.str(5 + k));
    settings.targetCurves.emplace_back(args.str(5 + N + k));
  }
  settings.resampleCurves = resampleCurves;
  settings.resampleRatio = ratio;
  settings.fieldHere = fieldByCommand;
  settings.sigma = sigma;
  settings.preAlign = preAlign;
  settings.preAlignAngles = angles;
  const std::unique_ptr<SP_LM_warp> warp =
      Tessary::landmarkSphereWarp(settings, context.mesh(1), context.mesh(2));

  // The field applied, by the warp or here.
  if (!arclengthPath.empty()) writeMesh(warp->field, arclengthPath.c_str());
  // The arcsin field is the arclength one rescaled, written after it.
  if (!arcsinPath.empty()) {
    warp->convert_to_arcsin();
    writeMesh(warp->field, arcsinPath.c_str());
  }
  writeMesh(warp->sphere, args.str(P - 1));
  return 0;
}

}  // namespace

GroupWords landmarkWarpWords() {
  // Usage texts shared by the words of a family.
  const UsageText landmarkSphereWarpUsage = {
      fmt("usage: %s %s bw [source].m [target].m "
          "[s_ucf_1 ...s_ucf_n].ucf \n"),
      line("[t_ucf_1 ...t_ucf_n].ucf [warped sphere].m (options)"),
      line("\noptions:"),
      line("-sigma [gaussian sigma for field smoothing]"),
      line("-res_ratio [resampling ratio]"),
      line("-print_arcsin_field [warp field output using arcsin convention].m"),
      line("-print_arclength_field [warp field output using arclength convention].m"),
      line("-rotaton_pre_alignment [rotation angles].txt")};

  // The curve files come as two lists of one length; the warped sphere
  // stands before the options.
  const std::vector<Param> landmarkWarpArgs = {gridBandwidth("bw"),
                                               input(FileKind::Mesh, "source mesh"),
                                               input(FileKind::Mesh, "target mesh"),
                                               list(input(FileKind::CurveSet, "source curve file")),
                                               list(input(FileKind::CurveSet, "target curve file")),
                                               output(FileKind::Mesh, "warped sphere")};
  // -sigma smooths the field the last two words apply themselves (the first
  // two smooth it inside the warp); -res_ratio resamples the curves of the
  // words without a digit and "3". The rotation file is read.
  const OptionDecl sigma = option("-sigma", {real("sigma").atLeast(0)});
  const OptionDecl ratio = option("-res_ratio", {real("resampling ratio").above(0)});
  const OptionDecl arcsinField =
      option("-print_arcsin_field", {output(FileKind::WarpField, "arcsin field file")});
  const OptionDecl arclengthField =
      option("-print_arclength_field", {output(FileKind::WarpField, "arclength field file")});
  const OptionDecl rotation =
      option("-rotaton_pre_alignment", {input(FileKind::EulerAngles, "rotation angles file")});
  const char* const sigmaWords =
      "applies to -landmark_sphere_warp3 and -landmark_sphere_warp4 only";
  const char* const ratioWords = "applies to -landmark_sphere_warp and -landmark_sphere_warp3 only";
  const std::vector<OptionDecl> smoothInsideResampled = {notHere(sigma, sigmaWords), ratio,
                                                         arcsinField, arclengthField, rotation};
  const std::vector<OptionDecl> smoothInsideAsGiven = {notHere(sigma, sigmaWords),
                                                       notHere(ratio, ratioWords), arcsinField,
                                                       arclengthField, rotation};
  const std::vector<OptionDecl> smoothHereResampled = {sigma, ratio, arcsinField, arclengthField,
                                                       rotation};
  const std::vector<OptionDecl> smoothHereAsGiven = {sigma, notHere(ratio, ratioWords), arcsinField,
                                                     arclengthField, rotation};

  GroupWords w(CommandGroup::LandmarkWarp);
  w.checked(227, "-landmark_sphere_warp", 7, landmarkSphereWarpUsage, runLandmarkSphereWarp)
      .args(landmarkWarpArgs)
      .options(7, smoothInsideResampled)
      .listsPair("curve files", "source and target sets pair");
  w.checked(228, "-landmark_sphere_warp2", 7, landmarkSphereWarpUsage, runLandmarkSphereWarp)
      .family("-landmark_sphere_warp")
      .args(landmarkWarpArgs)
      .options(7, smoothInsideAsGiven)
      .listsPair("curve files", "source and target sets pair");
  w.checked(229, "-landmark_sphere_warp3", 7, landmarkSphereWarpUsage, runLandmarkSphereWarp)
      .family("-landmark_sphere_warp")
      .args(landmarkWarpArgs)
      .options(7, smoothHereResampled)
      .listsPair("curve files", "source and target sets pair");
  w.checked(230, "-landmark_sphere_warp4", 7, landmarkSphereWarpUsage, runLandmarkSphereWarp)
      .family("-landmark_sphere_warp")
      .args(landmarkWarpArgs)
      .options(7, smoothHereAsGiven)
      .listsPair("curve files", "source and target sets pair");
  return w;
}

}  // namespace gyrant
