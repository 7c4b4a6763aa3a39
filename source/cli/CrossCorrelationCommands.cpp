/*
 * Turns one spherical signal onto another by correlating their transforms over rotations, and
 * matches landmark patches between two sampled maps. A handler takes its arguments by position,
 * checks that maps and meshes fit the bandwidth, hands the work to CrossCor or matchPatches, then
 * writes the result and, for the correlations, reports how well the turn scored. One handler
 * serves several command words and asks commandIs which variant was typed. The tables built in
 * crossCorrelationWords declare the arguments in the order the handlers index them, so a change to
 * one side must be carried to the other.
 */
#include "cli/CrossCorrelationCommands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "mesh/MeshExceptions.h"
#include "mesh/io/MeshReading.h"
#include "registration/PatchMatching.h"

namespace gyrant {

using Tessary::CrossCor;
using Tessary::FST;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;

namespace {

// Regular-sphere maps hold the 4bw^2 ring values and the two pole values.
std::size_t mapLength(int bw) { return static_cast<std::size_t>(gridSamples(bw)) + 2; }

// Reads a .m file through a stream into the mesh (ids kept); a file that
// cannot be read gets the reader's message and status 1.
void readMeshStream(Solid& mesh, const char* path) {
  if (!Tessary::readMStreamFile(mesh, path)) Tessary::endRun(1);
}

// The three angles go on one line in the order alpha, beta, gamma. %lf keeps six decimals, so the
// file is rounder than the doubles used to turn the mesh.
void writeAngles(const char* path, double alpha, double beta, double gamma) {
  OpenFile out = openFile(path, "w");
  std::fprintf(out.get(), "%lf %lf %lf\n", alpha, beta, gamma);
  out.close();
}

// Correlates two raw maps and applies the rotation found to a regular-sphere mesh. Files are
// opened and their lengths and the mesh checked against the bandwidth before values are read, so a
// mismatch ends the run before the costly correlation.
int runCrosscorGen(CommandContext& context) {
  Args& args = context.args;
  const bool localSearch = commandIs(context, "-crosscorloc_gen");
  const int bw = args.integer(2);
  const char* outPath = args.str(6);
  const int n = gridSamples(bw);
  OpenFile targetFile = openFile(args.str(3), "rb");
  OpenFile templateFile = openFile(args.str(4), "rb");
  requireClosedGridArray(args.str(3), bw);
  requireClosedGridArray(args.str(4), bw);
  Solid& mesh = context.readMesh(1, 5);
  requireRegularSphereMesh(mesh, args.str(5), bw, RegularSphereForm::Either, wordWorks(args));
  // Each read takes the two pole values along with the ring values, but the loop below uses just
  // the first n, since the transform's grid has no slot for the poles.
  const std::vector<float> target = readFloats(targetFile, mapLength(bw));
  const std::vector<float> templ = readFloats(templateFile, mapLength(bw));

  // Both arrays start at zero and are filled through transformIndex, so the copy relies on that
  // index visiting every slot from 0 to n - 1 once; a slot missed would enter the transform as a
  // zero sample.
  std::vector<double> dTarget(n), dTemplate(n);
  for (int i = 0; i < n; ++i) {
    dTarget[transformIndex(i, bw)] = target[i];
    dTemplate[transformIndex(i, bw)] = templ[i];
  }
  FST targetFst(dTarget.data(), bw, true);
  FST templateFst(dTemplate.data(), bw, true);

  CrossCor cc(bw, 120);
  // Set before general_correlate runs, because the local search takes its rotation from that call
  // and skips FindMax2.
  cc.local = localSearch;
  std::unique_ptr<Tessary::DoubleArray3D> grid =
      cc.general_correlate(&targetFst, &templateFst, false);
  // The rotation of the search near the identity, not the global maximum;
  // either in double precision.
  if (!localSearch) cc.FindMax2(*grid);
  // By now cc holds the angles, either from the local search or from FindMax2. They are copied out
  // so that the turned mesh and the angle file use the same rotation, independent of later calls
  // on cc.
  const double alpha = cc.alpha, beta = cc.beta, gamma = cc.gamma;
  // The correlation volume has served its purpose once the angles are known; dropping it here
  // frees its memory before the mesh is turned and written.
  grid.reset();
  cc.measureMatch("map", targetFst, templateFst);
  // writeTurnedSamples takes no path, so the output name has to be in place on the object before
  // the call.
  cc.outname = outPath;
  try {
    cc.writeTurnedSamples(mesh, alpha, beta, gamma);
  } catch (const Tessary::FException&) {
    Tessary::outputFailed(outPath);
  }
  // The template is the moving signal and the target the fixed one, hence argument 4 before
  // argument 3.
  reportMatches(cc.matches, args.str(4), args.str(3), "");
  if (args.count() > 7) writeAngles(args.str(7), alpha, beta, gamma);
  return 0;
}

// Aligns two regular-sphere meshes, with k shifting each position when -cutoff leads the line. For
// "-crosscor -cutoff 32 64 a.m b.m out.m", k is 2: the bandwidth is argument 4, the meshes 5 and
// 6, the output 7, and an angle file would be 8.
int runCrosscor(CommandContext& context) {
  Args& args = context.args;
  // A -cutoff opening the line shifts the rest by its two words; a second
  // one would stand where the bandwidth goes.
  const std::vector<int> cutoffPlaces = args.optionPlaces("-cutoff");
  const int k = cutoffPlaces.empty() ? 0 : 2;
  args.require(5 + k);
  std::printf("crosscor...\n");
  // The first mesh named goes to slot 8 and the second to slot 1. The checks, the CrossCor
  // constructor and the report below all depend on this pairing.
  readMeshStream(context.mesh(8), args.str(3 + k));
  readMeshStream(context.mesh(1), args.str(4 + k));
  // The mode number is how CrossCor learns which word was typed: 0 full order, 1 and 4 first order
  // global and local, 2 for -shrec and 3 for -crosscorloc. The last branch is reached by -foeloc,
  // the one remaining word registered for this handler.
  int mode = 0;
  if (commandIs(context, "-crosscor")) {
    std::printf("full order alignment\n");
  } else if (commandIs(context, "-foe")) {
    mode = 1;
    std::printf("first order GLOBAL alignment\n");
  } else if (commandIs(context, "-shrec")) {
    mode = 2;
  } else if (commandIs(context, "-crosscorloc")) {
    mode = 3;
  } else {
    mode = 4;
    std::printf("first order LOCAL alignment\n");
  }
  const int cutoff = cutoffPlaces.empty() ? 64 : args.integer(cutoffPlaces.front() + 1);
  std::printf("cutoff = %i\n", cutoff);
  const int bw = args.integer(2 + k);
  // Both meshes are transformed as samples of the regular sphere, by vertex id.
  requireRegularSphereMesh(context.mesh(8), args.str(3 + k), bw, RegularSphereForm::Either,
                           wordWorks(args));
  requireRegularSphereMesh(context.mesh(1), args.str(4 + k), bw, RegularSphereForm::Either,
                           wordWorks(args));
  const char* outPath = args.str(5 + k);
  // Declared outside the try block because the matches and angles are read from the object
  // afterwards. Constructing it does the alignment and writes the output, so a write failure
  // surfaces here as an FException.
  std::unique_ptr<CrossCor> cc;
  try {
    cc = std::make_unique<CrossCor>(&context.mesh(8), &context.mesh(1), bw, outPath, mode, cutoff);
  } catch (const Tessary::FException&) {
    Tessary::outputFailed(outPath);
  }
  // "correlated" stays the last line.
  reportMatches(cc->matches, args.str(4 + k), args.str(3 + k), "correlated\n");
  if (args.count() > 6 + k) writeAngles(args.str(6 + k), cc->alpha, cc->beta, cc->gamma);
  return 0;
}

// Reads two maps and a landmark list, matches the patches and writes the pairs. The list is parsed
// in full before matching starts, so a bad entry anywhere in it stops the run with no output file
// created.
int runTestPatchSelect(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Tessary::PatchMatchSettings settings;
  settings.bw = args.integer(2);
  const int n = gridSamples(settings.bw);
  const char* listPath = args.str(5);
  const char* matchPath = args.str(6);
  std::FILE* targetStream = Tessary::openInputFile(args.str(3));
  if (targetStream == nullptr)
    Tessary::refuseInput("file %s can't be opened: %s\n", args.str(3), std::strerror(errno));
  OpenFile targetFile(targetStream, args.str(3));
  std::FILE* templateStream = Tessary::openInputFile(args.str(4));
  if (templateStream == nullptr)
    Tessary::refuseInput("file %s can't be opened: %s\n", args.str(4), std::strerror(errno));
  OpenFile templateFile(templateStream, args.str(4));
  requireClosedGridArray(args.str(3), settings.bw);
  requireClosedGridArray(args.str(4), settings.bw);
  OpenFile list = openFile(listPath, "r");
  const std::vector<float> target = readFloats(targetFile, mapLength(settings.bw));
  const std::vector<float> templ = readFloats(templateFile, mapLength(settings.bw));

  // Landmarks: a vertex of the open regular sphere and a radius in units of pi.
  std::vector<Tessary::PatchLandmark> patches;
  Tessary::PatchLandmark patch;
  Tessary::FieldReader fields(list.get());
  // The end of the file is accepted only where an id could start. An id with no radius after it
  // falls through to the "expected a vertex id and a radius" refusal.
  for (;;) {
    long long id = 0;
    Tessary::FieldReader::Result got = fields.integer(id, 0);
    if (got == Tessary::FieldReader::End) break;
    // The id is read as long long so that a value too large for int can be told apart and refused,
    // rather than wrapped by the cast further down into some other vertex.
    if (got == Tessary::FieldReader::Read && (id < INT_MIN || id > INT_MAX))
      got = Tessary::FieldReader::NotNumber;
    if (got == Tessary::FieldReader::Read) got = fields.number(patch.radiusFraction);
    if (got == Tessary::FieldReader::NotNumber)
      Tessary::refuseInput("%s", fields.notNumberMessage(listPath).c_str());
    if (got != Tessary::FieldReader::Read)
      Tessary::refuseInput("%s: expected a vertex id and a radius\n", listPath);
    patch.id = static_cast<int>(id);
    // Ids count from 1, so 0 and n + 1 are both refused.
    if (patch.id < 1 || patch.id > n)
      Tessary::refuseInput("%s: landmark vertex %d is not on the regular sphere of bandwidth %d\n",
                           listPath, patch.id, settings.bw);
    patches.push_back(patch);
  }
  // A read error can look like the end of the list, which would silently shorten it; the stream's
  // error flag must be tested while the stream is still open.
  if (std::ferror(list.get()))
    Tessary::refuseInput("%s: expected a vertex id and a radius\n", listPath);
  list.close();

  // The optional seventh argument both asks for the warp and names the file it is written to.
  settings.warpSphere = args.count() > 7;
  const Tessary::PatchMatches m = Tessary::matchPatches(target, templ, patches, settings);

  // Opened after matching, so a run refused earlier leaves an existing match file as it was. Each
  // line pairs a matched point with the landmark of the same index, separated by a tab.
  OpenFile matches = openFile(matchPath, "w");
  for (std::size_t k = 0; k < m.matched.size(); ++k)
    std::fprintf(matches.get(), "%lf %lf %lf\t%lf %lf %lf\n", m.matched[k].x, m.matched[k].y,
                 m.matched[k].z, m.landmarks[k].x, m.landmarks[k].y, m.landmarks[k].z);
  matches.close();
  if (m.warp) writeMesh(m.warp->sphere, args.str(7));
  return 0;
}

}  // namespace

// Goes through the matches twice, so that the closing line follows the scores directly and the
// warnings about a turn that scored worse than none come after it.
void reportMatches(const std::vector<CrossCor::Match>& matches, const char* moving,
                   const char* fixed, const char* closingLine) {
  for (const CrossCor::Match& m : matches)
    std::printf("correlation of the %s: %lf turned, %lf with no turn\n", m.signal, m.turned,
                m.unturned);
  std::printf("%s", closingLine);
  for (const CrossCor::Match& m : matches)
    if (m.worse())
      Tessary::tellInputProblem(
          "%s turned by the angles found correlates worse with %s than with no turn: its %s "
          "%lf turned, %lf with no turn (a step of the search's grid changes it by %lf)\n",
          moving, fixed, m.signal, m.turned, m.unturned, m.step);
}

// Words entered with checked carry the index of their last required argument; the handlers of the
// unchecked ones call args.require themselves.
GroupWords crossCorrelationWords() {
  // Usage texts shared by the words of a family.
  const UsageText crosscorGenUsage = {
      fmt("usage: %s %s [bw] [target].raw [template].raw [input regular mesh].m "
          "[output regular mesh].m (angles).txt \n")};

  // What the words of a family read.
  const std::vector<Param> crosscorGenArgs = {
      transformBandwidth("bw"),
      input(FileKind::GridArray, "target map"),
      input(FileKind::GridArray, "template map"),
      input(FileKind::Mesh, "input regular-sphere mesh"),
      output(FileKind::Mesh, "output mesh"),
      optional(output(FileKind::EulerAngles, "euler angle output file"))};
  // The degrees below the cutoff are correlated: with degree 0 alone every
  // turn scores alike.
  const std::vector<OptionDecl> cutoffOption = {option("-cutoff", {integer("cutoff").atLeast(2)})};
  // -foe and -foeloc match degrees 0 and 1 only.
  const std::vector<OptionDecl> noCutoffOption = {
      notHere(cutoffOption.front(),
              "applies to -crosscor, -crosscorloc and -shrec only: this word matches degrees 0 "
              "and 1 of the distance from the centre, whatever the cutoff")};
  const std::vector<Param> crosscorArgs = {
      transformBandwidth("bw"), input(FileKind::Mesh, "first mesh"),
      input(FileKind::Mesh, "second mesh"), output(FileKind::Mesh, "output mesh"),
      optional(output(FileKind::EulerAngles, "euler angle output file"))};
  const std::vector<Param> patchSelectArgs = {
      transformBandwidth("bw"),
      input(FileKind::GridArray, "target map"),
      input(FileKind::GridArray, "template map"),
      input(FileKind::LandmarkList, "landmark list"),
      output(FileKind::Report, "match output file"),
      optional(output(FileKind::Mesh, "warped sphere output mesh"))};

  GroupWords w(CommandGroup::CrossCorrelation);
  w.checked(60, "-crosscor_gen", 6, crosscorGenUsage, runCrosscorGen).args(crosscorGenArgs);
  w.checked(61, "-crosscorloc_gen", 6, crosscorGenUsage, runCrosscorGen)
      .family("-crosscor_gen")
      .args(crosscorGenArgs);
  w.unchecked(62, "-crosscor", runCrosscor).leadingOptions(cutoffOption).args(crosscorArgs);
  w.unchecked(63, "-shrec", runCrosscor)
      .family("-crosscor")
      .leadingOptions(cutoffOption)
      .args(crosscorArgs);
  w.unchecked(64, "-foe", runCrosscor)
      .family("-crosscor")
      .leadingOptions(noCutoffOption)
      .args(crosscorArgs);
  w.unchecked(65, "-crosscorloc", runCrosscor)
      .family("-crosscor")
      .leadingOptions(cutoffOption)
      .args(crosscorArgs);
  w.unchecked(66, "-foeloc", runCrosscor)
      .family("-crosscor")
      .leadingOptions(noCutoffOption)
      .args(crosscorArgs);
  // Both patch words run the same handler, which never asks which one was typed, so they behave
  // alike.
  w.unchecked(197, "-test_patch_select", runTestPatchSelect).args(patchSelectArgs);
  w.unchecked(198, "-N_patch_match", runTestPatchSelect)
      .family("-test_patch_select")
      .args(patchSelectArgs);
  return w;
}

}  // namespace gyrant
