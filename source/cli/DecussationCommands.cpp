#include "cli/DecussationCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "curves/MedialCurve.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

namespace {

using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;

// Reads the curve file `path` into the medial curve and resamples it
// by `factor` (same spacing rule as every curve-function command); a file
// without at least `fewest` points ends the run with status 1.
void readCurve(MedialCurve& curve, const char* path, float factor, int fewest) {
  curve.m_medial.Read_contours(path, false);
  if (curve.curvePointCount() < fewest)
    Tessary::failRun(1, stdout, "curve file %s holds fewer than %d point%s\n", path, fewest,
                     fewest == 1 ? "" : "s");
  curve.m_medial.resample(factor);
}

int runMedialDecussationReparamGof(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Solid& mesh = context.readMesh(1, 2);
  OpenFile in = openFile(args.str(5), "rb");
  OpenFile out = openFile(args.str(6), "wb");
  std::vector<float> gof = readFloats(in, static_cast<std::size_t>(mesh.numVertices()));
  MedialCurve curve(&mesh, &mesh);
  MedialCurve cross(&mesh, &mesh);
  readCurve(curve, args.str(3), 1.0f, 1);
  readCurve(cross, args.str(4), 1.0f, 1);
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
  OpenFile gofOut1 = openFile(args.str(6), "wb");
  OpenFile thkOut1 = openFile(args.str(8), "wb");
  OpenFile gofOut2 = openFile(args.str(7), "wb");
  OpenFile thkOut2 = openFile(args.str(9), "wb");
  std::vector<float> gof1 = perVertexArray(mesh1), gof2 = perVertexArray(mesh2),
                     thk1 = perVertexArray(mesh1), thk2 = perVertexArray(mesh2);
  MedialCurve curve1(&mesh1, &mesh1);
  MedialCurve curve2(&mesh2, &mesh2);
  std::printf("med declared\n");
  readCurve(curve1, args.str(4), 1.0f, 1);
  readCurve(curve2, args.str(5), 1.0f, 1);
  for (MedialCurve* c : {&curve1, &curve2}) {
    c->m_normalize_thickness = commandIs(context, "-medial_decussation_normalize");
    c->m_normalize_thickness2 = commandIs(context, "-medial_decussation_normalize2");
  }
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

struct ReparamOptions {
  const char* gofFile = nullptr;
  const char* gofOut = nullptr;
  const char* crossCurve = nullptr;
  int smoothingSteps = 100;
  const char* averageThick = nullptr;
  bool optimizePhi = true;
  int phiIterations = 100;
  bool crossArea = false;
};

ReparamOptions readReparamOptions(const Args& args) {
  ReparamOptions o;
  const int argc = args.count();
  auto is = [&](int i, const char* word) { return std::strcmp(args.str(i), word) == 0; };
  // Every test looks at the current argument, which a word with a value has
  // already moved past.
  for (int i = 7; i < argc; ++i) {
    if (is(i, "-GOF")) o.gofFile = args.str(++i);
    if (is(i, "-GOF_out")) o.gofOut = args.str(++i);
    if (is(i, "-cross_curve")) o.crossCurve = args.str(++i);
    if (is(i, "-smoothing_steps")) o.smoothingSteps = args.integer(++i);
    if (is(i, "-average_thick")) o.averageThick = args.str(++i);
    if (is(i, "-do_not_optimize_phi")) o.optimizePhi = false;
    if (is(i, "-optimize_phi_iterations")) o.phiIterations = args.integer(++i);
    if (is(i, "-cross_area")) o.crossArea = true;
  }
  return o;
}

int runCurveReparam(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  const ReparamOptions o = readReparamOptions(args);
  const int bw = transformBandwidthArgument(args, 2);
  Solid& mesh = context.readMesh(1, 3);
  Solid& mesh2 = context.readMesh(2, 3);
  std::printf("mesh read\n");
  const int nV = mesh.numVertices();
  if (nV < 1) Tessary::failRun(1, stdout, "mesh %s has no vertices\n", args.str(3));
  OpenFile thkOut = openFile(args.str(6), "wb");
  std::printf("about to declare medial curve\n");
  MedialCurve curve(&mesh, &mesh2);
  std::printf("about to set curve\n");
  readCurve(curve, args.str(4), 2.0f, 1);
  if (curve.curvePointCount() < 2)
    Tessary::failRun(1, stdout, "curve file %s holds fewer than 2 points\n", args.str(4));
  std::printf("done setting curve\n");
  int ids[2] = {1, 1};
  curve.closest_vert_to_ends(ids);
  std::printf("anchor ids %i %i\n", ids[0], ids[1]);
  std::printf("mesh.numVertices() = %i\n", nV);
  std::vector<float> gof = perVertexArray(mesh), thk = perVertexArray(mesh);
  curve.surf_function2(gof.data(), thk.data());
  curve.m_optimize_phi = o.optimizePhi;
  if (o.crossCurve != nullptr) {
    MedialCurve cross(&mesh, &mesh2);
    readCurve(cross, o.crossCurve, 1.0f, 1);
    curve.reparam_gof_by_decussation(gof.data(), &cross);
  }
  if (o.gofFile != nullptr) {
    std::printf("reading %s\n", o.gofFile);
    std::FILE* probe = Tessary::openInputFile(o.gofFile);
    if (probe == nullptr) Tessary::failRun(1, stdout, "error reading %s\n", o.gofFile);
    OpenFile in(probe, o.gofFile);
    gof = readFloats(in, static_cast<std::size_t>(nV));
  }
  float& first = gof[static_cast<std::size_t>(ids[0] - 1)];
  float& last = gof[static_cast<std::size_t>(ids[1] - 1)];
  std::printf("before smoothing, values: %f %f\n", first, last);
  first = 0.0f;
  last = 1.0f;
  std::printf("array1 val start %f\n", first);
  std::printf("array1 val end %f\n", last);
  if (commandIs(context, "-curve_reparam")) {
    Tessary::Subdivision smoothing;
    smoothing.weight = 1.0f;
    smoothing.fixed_vertex1 = ids[0];
    smoothing.fixed_vertex2 = ids[1];
    smoothing.fixed_value1 = 0.0f;
    smoothing.fixed_value2 = 1.0f;
    smoothing.scalar_passes = o.smoothingSteps;
    const std::unique_ptr<Solid> subdivided = smoothing.Process_scalar(mesh, gof.data(), true);
  }
  std::printf("smoothed\n");
  std::printf("smoothed, %f %f\n", gof[static_cast<std::size_t>(ids[0] - 1)],
              gof[static_cast<std::size_t>(ids[1] - 1)]);
  float mx = gof[0], mn = gof[0];
  for (float g : gof) {
    mx = std::max(mx, g);
    mn = std::min(mn, g);
  }
  // A constant map has no range: every value becomes 0 rather than 0/0.
  for (float& g : gof) g = mx > mn ? (g - mn) / (mx - mn) : 0.0f;
  if (o.averageThick != nullptr) {
    // Rescales gof again and leaves the curve resampled to 2 bw points for
    // the reparameterisation.
    std::vector<Point> range(2 * static_cast<std::size_t>(bw));
    std::vector<float> profile(2 * static_cast<std::size_t>(bw), 0.0f);
    curve.average_thickness(bw, gof.data(), profile.data(), range.data(), o.crossArea);
    writeRawFile(o.averageThick, profile);
  }
  if (o.gofOut != nullptr) writeRawFile(o.gofOut, gof);
  const std::unique_ptr<Solid> resampled = curve.reparameterize(bw, gof.data(), o.phiIterations);
  std::vector<float> gof2 = perVertexArray(*resampled), thk2 = perVertexArray(*resampled);
  curve.surf_function2(gof2.data(), thk2.data(), resampled.get());
  writeFloats(thkOut, thk2.data(), thk2.size());
  writeMesh(*resampled, args.str(5));
  thkOut.close();
  std::printf("in main again\n");
  return 0;
}

}  // namespace

GroupWords decussationWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialDecussationUsage = {
      fmt("usage: %s -medial_decussation(_normalize) [mesh input 1]  [mesh input 2] "
          "['curve input 1'.ucf] ['curve input 2'.ucf]\n"),
      line("['GOF_output 1'.raw] ['GOF_output 2'.raw] ['thickness_output 1'.raw] "
           "['thickness_output 1'.raw]")};

  const UsageText curveReparamUsage = {
      fmt("usage: %s -curve_reparam [bandwidth (2^n)] [mesh input] ['curve input'.ucf] "
          "['resampled mesh out'.m] ['thickness_output'.raw] (options)\n"),
      line("\noptions:\n\n -GOF [existing GOF].raw\n -cross_curve [decussation].ucf\n "
           "-smoothing_steps [int, default = 100]"),
      line(" -average_thick [1-D thickness].raw\n -do_not_optimize_phi (no args, no rubik's cube "
           "optimization if used"),
      line(" -optimize_phi_iterations [int (default = 100)]\n -GOF_out ['GOF output'.raw]\n "
           "-cross_area (instead of average thickness)")};

  // What the words of a family read.
  const std::vector<Param> medialDecussationArgs = {
      input("mesh file 1"),         input("mesh file 2"),        input("curve file 1"),
      input("curve file 2"),        output("GOF output 1"),      output("GOF output 2"),
      output("thickness output 1"), output("thickness output 2")};
  const std::vector<Param> curveReparamArgs = {integer("bandwidth"), input("mesh file"),
                                               input("curve file"), output("resampled mesh output"),
                                               output("thickness output raw file")};
  const std::vector<OptionDecl> curveReparamOptions = {
      option("-GOF", {input("GOF file")}),
      option("-GOF_out", {output("GOF output file")}),
      option("-cross_curve", {input("cross curve file")}),
      option("-smoothing_steps", {integer("number of scalar smoothing passes")}),
      option("-average_thick", {output("profile output file")}),
      flag("-do_not_optimize_phi"),
      option("-optimize_phi_iterations", {integer("iteration count")}),
      flag("-cross_area")};

  GroupWords w(CommandGroup::Decussation);
  w.checked(176, "-medial_decussation_reparam_gof", 6,
            {fmt("usage: %s -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] "
                 "['cross_curve'.ucf] ['GOF'.raw] ['GOF_out'.raw]\n")},
            runMedialDecussationReparamGof)
      .args({input("mesh file"), input("curve file"), input("cross curve file"),
             input("GOF input raw file"), output("GOF output raw file")});
  w.checked(177, "-medial_decussation", 9, medialDecussationUsage, runMedialDecussation)
      .args(medialDecussationArgs);
  w.checked(178, "-medial_decussation_normalize", 9, medialDecussationUsage, runMedialDecussation)
      .family("-medial_decussation")
      .args(medialDecussationArgs);
  w.checked(179, "-medial_decussation_normalize2", 9, medialDecussationUsage, runMedialDecussation)
      .family("-medial_decussation")
      .args(medialDecussationArgs);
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
