/*
 * Runs the commands that work out GOF and thickness maps from medial curves on meshes, and
 * declares their words for the command table. decussationWords ties each word to a handler, a
 * usage text and its argument kinds; where words share a handler, it tells them apart with
 * commandIs. Handlers address the command line by place, counting the word itself as 1, so the
 * usage text, the Param list and the numbers in the handler must change together. Each handler
 * reads its inputs, hands them to the curve code and writes the results as files.
 */
#include "cli/DecussationCommands.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "curves/MedialCurve.h"
#include "curves/MedialCurveRuns.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

namespace {

using Tessary::MedialCurve;
using Tessary::Solid;

using Tessary::readMedialCurve;

int runMedialDecussationReparamGof(CommandContext& context) {
  Args& args = context.args;
  // Five arguments follow the word, which stands at place 1, so the last one, the GOF output, is
  // at 6.
  args.require(6);
  Solid& mesh = context.readMesh(1, 2);
  OpenFile in = openFile(args.str(5), "rb");
  OpenFile out = openFile(args.str(6), "wb");
  // The file must supply one float for each mesh vertex. The same buffer is handed to the
  // reparameterisation and then written out, so the values read do not survive the call.
  std::vector<float> gof = readFloats(in, static_cast<std::size_t>(mesh.numVertices()));
  MedialCurve curve(&mesh, &mesh);
  MedialCurve cross(&mesh, &mesh);
  readMedialCurve(curve, args.str(3), 1.0f, 1);
  readMedialCurve(cross, args.str(4), 1.0f, 1);
  curve.reparam_gof_by_decussation(gof.data(), &cross);
  writeFloats(out, gof.data(), gof.size());
  out.close();
  return 0;
}

int runMedialDecussation(CommandContext& context) {
  Args& args = context.args;
  args.require(9);
  Solid& mesh1 = context.readMesh(1, 2);
  Solid& mesh2 = context.readMesh(2, 3);
  // The command line gives both GOF outputs (6 and 7) before both thickness outputs (8 and 9),
  // while the handles here go mesh by mesh. Swapping 7 and 8 would mix the two kinds of map.
  OpenFile gofOut1 = openFile(args.str(6), "wb");
  OpenFile thkOut1 = openFile(args.str(8), "wb");
  OpenFile gofOut2 = openFile(args.str(7), "wb");
  OpenFile thkOut2 = openFile(args.str(9), "wb");
  // Each array is sized by its own mesh, as the two meshes may differ in vertex count.
  std::vector<float> gof1 = perVertexArray(mesh1), gof2 = perVertexArray(mesh2),
                     thk1 = perVertexArray(mesh1), thk2 = perVertexArray(mesh2);
  MedialCurve curve1(&mesh1, &mesh1);
  MedialCurve curve2(&mesh2, &mesh2);
  std::printf("med declared\n");
  readMedialCurve(curve1, args.str(4), 1.0f, 1);
  readMedialCurve(curve2, args.str(5), 1.0f, 1);
  // Both curves get the same settings, and before the search below. The plain word leaves both
  // flags false, and each of the other two words turns on one of them.
  for (MedialCurve* c : {&curve1, &curve2}) {
    c->m_normalize_thickness = commandIs(context, "-medial_decussation_normalize");
    c->m_normalize_thickness2 = commandIs(context, "-medial_decussation_normalize2");
  }
  // One call on curve1 covers both curves: it takes the arrays of mesh 1 first, then those of mesh
  // 2, each as GOF followed by thickness.
  curve1.find_decussation_gof(gof1.data(), thk1.data(), gof2.data(), thk2.data(), &curve2);
  writeFloats(gofOut1, gof1.data(), gof1.size());
  writeFloats(thkOut1, thk1.data(), thk1.size());
  writeFloats(gofOut2, gof2.data(), gof2.size());
  writeFloats(thkOut2, thk2.data(), thk2.size());
  gofOut1.close();
  thkOut1.close();
  gofOut2.close();
  thkOut2.close();
  return 0;
}

// The raw files named by the options of the reparameterisation words.
struct ReparamFiles {
  // A null path means the option was not given; runCurveReparam then installs no callback for it.
  const char* gofIn = nullptr;
  const char* gofOut = nullptr;
  const char* averageThick = nullptr;
};

// The options, into the settings; the last of each counts.
ReparamFiles readReparamOptions(const Args& args, Tessary::CurveReparamSettings& s) {
  ReparamFiles files;
  // lastOption gives the place of the option itself, or a negative number when it is absent, so
  // the value stands one place further on.
  if (const int at = args.lastOption("-GOF"); at >= 0) files.gofIn = args.str(at + 1);
  if (const int at = args.lastOption("-GOF_out"); at >= 0) files.gofOut = args.str(at + 1);
  if (const int at = args.lastOption("-cross_curve"); at >= 0) s.crossCurvePath = args.str(at + 1);
  if (const int at = args.lastOption("-smoothing_steps"); at >= 0)
    s.smoothingSteps = args.integer(at + 1);
  if (const int at = args.lastOption("-average_thick"); at >= 0)
    files.averageThick = args.str(at + 1);
  // The flags can only switch away from the defaults in the settings; no option switches them
  // back.
  if (args.given("-do_not_optimize_phi")) s.optimizePhi = false;
  if (const int at = args.lastOption("-optimize_phi_iterations"); at >= 0)
    s.phiIterations = args.integer(at + 1);
  if (args.given("-cross_area")) s.crossArea = true;
  return files;
}

// Serves both reparameterisation words. Options go into the settings first, then the inputs are
// read and checked, and reparameterizeAlongCurve does the work, calling back for a GOF map given
// and for the optional outputs.
int runCurveReparam(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Tessary::CurveReparamSettings settings;
  const ReparamFiles files = readReparamOptions(args, settings);
  settings.bandwidth = args.integer(2);
  // This is the one difference between the two words: -curve_reparam_no_smth leaves smooth false,
  // which also skips the time check on the smoothing steps below.
  settings.smooth = commandIs(context, "-curve_reparam");
  // The same file is read into two slots, because the reparameterisation takes two separate mesh
  // objects.
  Solid& mesh = context.readMesh(1, 3);
  Solid& mesh2 = context.readMesh(2, 3);
  std::printf("mesh read\n");
  const int nV = mesh.numVertices();
  if (nV < 1) Tessary::refuseInput("mesh %s has no vertices\n", args.str(3));
  // The map is smoothed on the subdivided mesh (V + E vertices); the angle
  // iterations run over the grid.
  if (const int at = args.lastOption("-smoothing_steps"); at >= 0 && settings.smooth)
    requireCountTime(
        args, at + 1,
        (static_cast<double>(nV) + mesh.numEdges()) * Tessary::kScalarPassSecondsPerVertex);
  // One iteration is costed at 4 * bandwidth * bandwidth samples: bandwidth 64 gives 16384.
  // Starting the product with 4.0 keeps it in floating point, so a large bandwidth cannot overflow
  // an int. With -do_not_optimize_phi the count is not checked.
  if (const int at = args.lastOption("-optimize_phi_iterations"); at >= 0 && settings.optimizePhi)
    requireCountTime(args, at + 1,
                     4.0 * settings.bandwidth * settings.bandwidth *
                         Tessary::CurveReparamSettings::kPhiIterationSecondsPerSample);
  OpenFile thkOut = openFile(args.str(6), "wb");
  settings.curvePath = args.str(4);
  // A GOF map given is read and checked before any work (one that places no
  // vertex along the curve would lay the whole grid on one ring); it
  // replaces the computed map where the run reaches it. The outputs of the
  // options are written there.
  std::vector<float> gofGiven;
  if (files.gofIn != nullptr) {
    // Opened by hand rather than through openFile so that the refusal can give the cause; errno
    // must be read before another call can change it. The handle then passes to the OpenFile
    // below.
    std::FILE* probe = Tessary::openInputFile(files.gofIn);
    if (probe == nullptr)
      Tessary::refuseInput("error reading %s\n", Tessary::openCause(files.gofIn, errno).c_str());
    OpenFile in(probe, files.gofIn);
    gofGiven = readFloats(in, static_cast<std::size_t>(nV));
    requireGofMap(gofGiven, files.gofIn);
    // The callbacks capture by reference, so gofGiven and files must outlive the call to
    // reparameterizeAlongCurve. That is why gofGiven is declared outside this block. The map is
    // returned as a copy.
    settings.readGof = [&]() {
      std::printf("reading %s\n", files.gofIn);
      return gofGiven;
    };
  }
  if (files.averageThick != nullptr)
    settings.writeProfile = [&](const std::vector<float>& v) {
      writeRawFile(files.averageThick, v);
    };
  if (files.gofOut != nullptr)
    settings.writeGof = [&](const std::vector<float>& v) { writeRawFile(files.gofOut, v); };

  const Tessary::CurveReparamResult result =
      Tessary::reparameterizeAlongCurve(mesh, mesh2, settings);
  writeFloats(thkOut, result.thickness.data(), result.thickness.size());
  writeMesh(*result.resampled, args.str(5));
  thkOut.close();
  std::printf("in main again\n");
  return 0;
}

}  // namespace

GroupWords decussationWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialDecussationUsage = {
      fmt("usage: %s %s [mesh input 1]  [mesh input 2] "
          "['curve input 1'.ucf] ['curve input 2'.ucf]\n"),
      line("['GOF_output 1'.raw] ['GOF_output 2'.raw] ['thickness_output 1'.raw] "
           "['thickness_output 2'.raw]")};

  // The second %s stands for the word, which lets both words of the family share this text.
  const UsageText curveReparamUsage = {
      fmt("usage: %s %s [bandwidth (2^n)] [mesh input] ['curve input'.ucf] "
          "['resampled mesh out'.m] ['thickness_output'.raw] (options)\n"),
      line("\noptions:\n\n -GOF [existing GOF].raw\n -cross_curve [decussation].ucf\n "
           "-smoothing_steps [int, default = 100]"),
      line(" -average_thick [1-D thickness].raw\n -do_not_optimize_phi (no args, no rubik's cube "
           "optimization if used"),
      line(" -optimize_phi_iterations [int (default = 100)]\n -GOF_out ['GOF output'.raw]\n "
           "-cross_area (instead of average thickness)")};

  // What the words of a family read.
  const std::vector<Param> medialDecussationArgs = {
      input(FileKind::Mesh, "mesh file 1"),
      input(FileKind::Mesh, "mesh file 2"),
      input(FileKind::CurveSet, "curve file 1"),
      input(FileKind::CurveSet, "curve file 2"),
      output(FileKind::VertexArray, "GOF output 1"),
      output(FileKind::VertexArray, "GOF output 2"),
      output(FileKind::VertexArray, "thickness output 1"),
      output(FileKind::VertexArray, "thickness output 2")};
  // In the order of the places the handler reads: bandwidth at 2, mesh 3, curve 4, resampled mesh
  // 5, thickness 6.
  const std::vector<Param> curveReparamArgs = {
      transformBandwidth("bandwidth"), input(FileKind::Mesh, "mesh file"),
      input(FileKind::CurveSet, "curve file"), output(FileKind::Mesh, "resampled mesh output"),
      output(FileKind::VertexArray, "thickness output raw file")};
  // The names must match those looked up in readReparamOptions. Both counts may be 0.
  const std::vector<OptionDecl> curveReparamOptions = {
      option("-GOF", {input(FileKind::VertexArray, "GOF file")}),
      option("-GOF_out", {output(FileKind::VertexArray, "GOF output file")}),
      option("-cross_curve", {input(FileKind::CurveSet, "cross curve file")}),
      option("-smoothing_steps", {integer("number of scalar smoothing passes").atLeast(0)}),
      option("-average_thick", {output(FileKind::Profile, "profile output file")}),
      flag("-do_not_optimize_phi"),
      option("-optimize_phi_iterations", {integer("iteration count").atLeast(0)}),
      flag("-cross_area")};

  GroupWords w(CommandGroup::Decussation);
  // The 6 agrees with args.require(6) in the handler. This usage text belongs to one word, so it
  // spells the word out instead of taking it as a second %s.
  w.checked(176, "-medial_decussation_reparam_gof", 6,
            {fmt("usage: %s -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] "
                 "['cross_curve'.ucf] ['GOF'.raw] ['GOF_out'.raw]\n")},
            runMedialDecussationReparamGof)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             input(FileKind::CurveSet, "cross curve file"),
             input(FileKind::VertexArray, "GOF input raw file"),
             output(FileKind::VertexArray, "GOF output raw file")});
  w.checked(177, "-medial_decussation", 9, medialDecussationUsage, runMedialDecussation)
      .args(medialDecussationArgs);
  // Shares handler, usage and arguments with -medial_decussation; the handler compares the word to
  // choose the normalisation, so renaming it here means renaming it there.
  w.checked(178, "-medial_decussation_normalize", 9, medialDecussationUsage, runMedialDecussation)
      .family("-medial_decussation")
      .args(medialDecussationArgs);
  w.checked(179, "-medial_decussation_normalize2", 9, medialDecussationUsage, runMedialDecussation)
      .family("-medial_decussation")
      .args(medialDecussationArgs);
  // Options start at place 7, just past the last positional argument at 6.
  w.checked(181, "-curve_reparam", 6, curveReparamUsage, runCurveReparam)
      .args(curveReparamArgs)
      .options(7, curveReparamOptions);
  w.checked(182, "-curve_reparam_no_smth", 6, curveReparamUsage, runCurveReparam)
      .family("-curve_reparam")
      .args(curveReparamArgs)
      .options(7, curveReparamOptions);
  return w;
}

}  // namespace gyrant
