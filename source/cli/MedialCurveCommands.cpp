/*
 * Computes medial curves of closed surface meshes, and works on curve files: it projects an image
 * volume onto a mesh through a curve, fits polynomials to curves and colours a mesh by medial
 * weights. The word table at the end ties the command words to run functions, together with the
 * arguments and options they accept. A run function fetches its arguments by position, loads the
 * mesh into a working slot of the context, renumbers its vertices with reset_id2s and only then
 * hands it to the curve library. Two run functions serve several words and tell them apart with
 * commandIs. Input that cannot be used is refused before the long computations start.
 */
#include "cli/MedialCurveCommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "core/ArrayFiles.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "curves/MedialCurveRuns.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"

namespace gyrant {

namespace {

using Tessary::ucfmesh;

// Every point of the start curve (argument i) carries the evolution's
// tables.
void requireStartPointMemory(const Args& args, int i) {
  // The label joins the argument's declared name and its text as typed, so a request for 5000
  // points is reported as "initial point count 5000".
  Tessary::requireMemory(args.integer(i) * Tessary::kMedialBytesPerStartPoint,
                         std::string(args.declared(i)->name) + " " + args.str(i));
}

// Serves both one-stage words, which differ only in the limitedResolution setting. The positions
// read here, from mesh at 2 to output at 5, follow the order of medialCurveArgs.
int runMedialCurve(CommandContext& context) {
  Args& args = context.args;
  // Asks for the last argument first, so that a line without an output name is caught before the
  // mesh is read and the curve computed.
  args.require(5);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  requireClosedSurface(mesh, args.str(2));
  // Gives the vertices consecutive id2 numbers from 1. The file's own ids may have gaps and cannot
  // index per-vertex tables.
  mesh.reset_id2s();
  Tessary::OneStageMedialSettings settings;
  settings.meshName = args.str(2);
  settings.orientFlag = args.integer(3);
  settings.pointCount = args.integer(4);
  // Checks the same argument that pointCount was just read from, before the evolution allocates
  // for it.
  requireStartPointMemory(args, 4);
  settings.limitedResolution = commandIs(context, "-medial_curve_lim_res");
  ucfmesh curve = Tessary::oneStageMedialCurve(mesh, settings);
  curve.print(args.str(5));
  std::printf("in main again\n");
  return 0;
}

// Produces raw floats, declared in the word table as a vertex array. Unlike the medial curve
// words, it does not ask for a closed surface.
int runProjectVolumeFromCurve(CommandContext& context) {
  Args& args = context.args;
  args.require(5);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  mesh.reset_id2s();
  const char* imageName = args.str(4);
  Tessary::Grid3D grid;
  // The reader fills the grid together with the voxels. Both go on to the projection, which needs
  // the grid to place the voxels in space.
  Tessary::floatArray3D volume = Tessary::INIT_img3D::readImageNamed(imageName, &grid, false);
  // Opened before the projection is computed, so that an output path that cannot be opened shows
  // up before the work is done.
  OpenFile out = openFile(args.str(5), "wb");
  const std::vector<float> output =
      Tessary::projectVolumeFromCurve(mesh, args.str(3), volume, grid, imageName);
  writeFloats(out, output.data(), output.size());
  std::printf("projection written\n");
  out.close();
  return 0;
}

// Fits every contour of a curve file with the same number of terms and writes the result under the
// fixed name poly2.ucf, not a name from the command line. The checks run from the cheapest to the
// most specific, and the fit starts only when all contours have passed.
int runPolyCurve(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  ucfmesh curve;
  curve.readAsWritten(args.str(2));
  noteAttributesNotCarried(curve, args.str(2), "poly2.ucf");
  // A straight line needs two terms per coordinate: the scan keeps at least 2.
  const int terms = args.integer(3);
  // The total is tested apart from the contours because a file without contours gives the loops
  // below nothing to visit and would pass them.
  if (curve.total_points < 2)
    Tessary::refuseInput("curve file %s holds fewer than two points\n", args.str(2));
  // Each contour is fitted on its own: each needs a line's two points.
  int longest = 0;
  for (int l = 0; l < curve.levels; ++l)
    for (int c = 0; c < curve.contour_num[l]; ++c) {
      const int n = curve.point_num[l][c];
      if (n < 2)
        Tessary::refuseInput(
            "curve file %s: contour %d of level %d holds %d point%s, fewer than two\n", args.str(2),
            c, l, n, n == 1 ? "" : "s");
      // Contours are fitted one at a time, so the longest sets the memory to ask for: 1000 points
      // and 5 terms make 8 * 1000 * 5 = 40000 bytes. The factor 8.0 keeps that product in floating
      // point, where a large term count cannot overflow an int.
      longest = std::max(longest, n);
    }
  // Every point's powers, one per term.
  Tessary::requireMemory(8.0 * longest * terms,
                         "number of polynomial terms " + std::to_string(terms));
  // More terms than points fit nothing the points say.
  for (int l = 0; l < curve.levels; ++l)
    for (int c = 0; c < curve.contour_num[l]; ++c)
      if (curve.point_num[l][c] < terms)
        Tessary::refuseInput(
            "a polynomial of %d terms needs as many points: contour %d of level %d of %s holds "
            "%d\n",
            terms, c, l, args.str(2), curve.point_num[l][c]);
  // From here on every contour holds at least two points and at least as many points as there are
  // terms. With 4 terms, a contour of 3 points has already been refused.
  ucfmesh fitted = Tessary::fitPolyCurve(curve, terms);
  fitted.print("poly2.ucf");
  return 0;
}

// The files named by the options of the two-stage words.
struct TwoStageFiles {
  // Null means that the option was not given; runMedialCurve2 tests for it before reading a file.
  const char* initFunction = nullptr;
  const char* ends = nullptr;
};

// The options, into the settings' stage parameters; the last of each counts.
TwoStageFiles readTwoStageOptions(Args& args, Tessary::TwoStageMedialSettings& s) {
  // lastOption gives the position of the option word, or a negative number where it is absent, and
  // the value stands one place further on. With "-alpha1 0.5 -alpha1 0.8" the second is found and
  // 0.8 is used. A setting whose option is absent is not touched and keeps its default.
  TwoStageFiles files;
  if (const int at = args.lastOption("-alpha1"); at >= 0) s.alpha1 = args.real(at + 1);
  if (const int at = args.lastOption("-alpha2"); at >= 0) s.alpha2 = args.real(at + 1);
  if (const int at = args.lastOption("-delta1"); at >= 0) s.delta1 = args.real(at + 1);
  if (const int at = args.lastOption("-delta2"); at >= 0) s.delta2 = args.real(at + 1);
  // Flags carry no value, so their presence is enough and repeating one changes nothing.
  if (args.given("-sep1")) s.sep1 = true;
  if (args.given("-sep2")) s.sep2 = true;
  if (const int at = args.lastOption("-steps1"); at >= 0) s.steps1 = args.integer(at + 1);
  if (const int at = args.lastOption("-steps2"); at >= 0) s.steps2 = args.integer(at + 1);
  if (args.given("-best1")) s.best1 = true;
  if (args.given("-best2")) s.best2 = true;
  if (const int at = args.lastOption("-init_fcn"); at >= 0) files.initFunction = args.str(at + 1);
  if (const int at = args.lastOption("-max_bd_pts"); at >= 0)
    s.maxBoundaryPoints = args.integer(at + 1);
  if (const int at = args.lastOption("-proj_ends"); at >= 0) files.ends = args.str(at + 1);
  // Both end priors set the one end weight: the later on the line gives it.
  const int endPrior = args.lastOption("-end_prior");
  const int adaptiveEndPrior = args.lastOption("-adaptive_end_prior");
  if (endPrior >= 0) s.endPrior = true;
  if (adaptiveEndPrior >= 0) s.adaptiveEndPrior = true;
  // The larger position is the later option. With -end_prior at 7 and -adaptive_end_prior at 9,
  // both priors are switched on but the weight comes from argument 10. The maximum is negative
  // only when both are absent, and the default weight then stays.
  if (const int at = std::max(endPrior, adaptiveEndPrior); at >= 0) s.endWeight = args.real(at + 1);
  return files;
}

// Serves the four two-stage words, which are the combinations of two independent switches, best
// and limitedResolution. Options are read first, then the mesh, then the files that depend on the
// mesh.
int runMedialCurve2(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Tessary::TwoStageMedialSettings settings;
  const TwoStageFiles files = readTwoStageOptions(args, settings);
  // Set by the word alone; the options -best1 and -best2 set separate fields. The word
  // -medial_curve_lim_res_best2 appears in both tests and turns on both switches.
  settings.best = commandIs(context, "-medial_curve_best2") ||
                  commandIs(context, "-medial_curve_lim_res_best2");
  settings.limitedResolution = commandIs(context, "-medial_curve_lim_res2") ||
                               commandIs(context, "-medial_curve_lim_res_best2");

  Tessary::Solid& mesh = context.readMesh(1, 2);
  requireClosedSurface(mesh, args.str(2));
  mesh.reset_id2s();
  settings.meshName = args.str(2);
  settings.orientFlag = args.integer(3);
  settings.pointCount = args.integer(4);
  settings.faceCount = args.integer(5);
  requireStartPointMemory(args, 4);
  // The stages' step counts are limits of runs that end on their own
  // (TwoStageMedialSettings), not estimated.
  // The ends and the map are read before the long computation, so that a
  // file that cannot be used is reported first.
  if (files.ends != nullptr) {
    // The ends file gives four numbers per end: 0 to 3 for end1 and 4 to 7 for end2. They are
    // resolved through the mesh, so this must follow readMesh.
    float values[8];
    read_ends(files.ends, values);
    settings.fixedEnds = true;
    settings.end1 =
        mesh.apply_coords(Tessary::Vector4(values[0], values[1], values[2], values[3]), nullptr);
    settings.end2 =
        mesh.apply_coords(Tessary::Vector4(values[4], values[5], values[6], values[7]), nullptr);
  }
  // Declared outside the block below because settings keeps only a pointer to it: the vector must
  // live, unchanged, until twoStageMedialCurve has returned.
  std::vector<float> initValues;
  if (files.initFunction != nullptr) {
    initValues = readRawFile(files.initFunction, static_cast<std::size_t>(mesh.numVertices()));
    // The start curve runs through the centres of the map's level loops: a
    // value that is not a number, or one value everywhere, gives none.
    for (std::size_t i = 0; i < initValues.size(); ++i)
      if (!std::isfinite(initValues[i]))
        Tessary::refuseInput(
            "init function file %s: the value of vertex %zu is not a finite "
            "number\n",
            files.initFunction, i + 1);
    // The comparison is exact, so a single differing value lets the map through. It relies on the
    // finite check above: NaN is unequal even to itself, and a map of nothing but NaN would pass
    // here as varied.
    if (std::all_of(initValues.begin(), initValues.end(),
                    [&](float v) { return v == initValues.front(); }))
      Tessary::refuseInput(
          "init function file %s holds %g at every vertex: its level loops give no start curve\n",
          files.initFunction, static_cast<double>(initValues.front()));
    settings.initMap = &initValues;
  }

  ucfmesh curve = Tessary::twoStageMedialCurve(mesh, settings);
  curve.print(args.str(6));
  std::printf("in main again\n");
  return 0;
}

// Writes three files: the arrow mesh sm_der.m, the coloured mesh under the name given, and the
// marked curve curve.ucf. The arrow width is argument 6, after the output name at 5.
int runColorMedialWeight(CommandContext& context) {
  Args& args = context.args;
  Tessary::Solid& mesh = context.readMesh(1, 2);
  requireClosedSurface(mesh, args.str(2));
  mesh.reset_id2s();
  const int k = args.integer(4);
  const double arrowWidth = args.real(6);
  Tessary::MedialWeightMap map = Tessary::medialWeightMap(mesh, args.str(3), k);
  // The arrow is built in working mesh 2, apart from the surface in mesh 1, so the coloured output
  // does not contain it.
  Tessary::Solid& arrow = context.mesh(2);
  arrow.add_arrow(map.tangent, map.at, arrowWidth, -1, -1, -1);
  writeMesh(arrow, "sm_der.m");
  mesh.color_solid(map.weights.data(), 0.0, 1.0, true);
  writeMesh(mesh, args.str(5));
  map.marked.print("curve.ucf");
  return 0;
}

}  // namespace

// Builds the table of words. Parameter lists start at argument 2 and must keep the order in which
// the run functions index them, since those use plain numbers. Checked words also carry the index
// of their last required argument and a usage text; unchecked ones have neither.
GroupWords medialCurveWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialCurveUsage = {
      fmt("usage: %s -medial_curve [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]")};

  // Each word's form on its own line, so that each runs as printed.
  const UsageText medialCurve2Usage = {
      fmt("usage: %s -medial_curve2 [mesh input] [orient flag] [initial point num] \n"),
      line("[initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_best2 [mesh input] [orient flag] [initial point num] \n"),
      line("[initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res2 [mesh input] [orient flag]  \n"),
      line("[initial point num] [initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res_best2 [mesh input] [orient flag]  \n"),
      line("[initial point num] [initial face number] ['curve output'.ucf]"),
      line("options:\n -alpha1 (double)\n -alpha2 (double)\n -delta1 (double)\n -delta2 "
           "(double)"),
      line(" -sep1\n -sep2\n -steps1 (int)\n -steps2 (int)\n -best1\n -best2"),
      line(" -init_fcn [initial function].raw\n -max_bd_pts (int)\n -proj_ends [ends file]"),
      line(" -end_prior (double)\n -adaptive_end_prior (double)")};

  // What the words of a family read.
  const std::vector<Param> medialCurveArgs = {
      input(FileKind::Mesh, "mesh file"), integer("orientation flag"),
      integer("initial point count").atLeast(4), output(FileKind::CurveSet, "output curve file")};
  // Five parameters fill arguments 2 to 6, which is why the words using this list let their
  // options begin at 7.
  const std::vector<Param> medialCurve2Args = {
      input(FileKind::Mesh, "mesh file"), integer("orientation flag"),
      // The evolution smooths a curve of four points or more.
      integer("initial point count").atLeast(4),
      integer("face count of the simplified mesh").atLeast(0),
      output(FileKind::CurveSet, "output curve file")};
  // The update's step is a share of the largest move a curve point may make
  // in one update (a segment's length): above 1 the points overshoot and the
  // curve zigzags.
  const OptionDecl maxBoundaryPoints =
      option("-max_bd_pts", {integer("max boundary points").atLeast(1)});
  // The order matters: the inserts below count positions in this list. Entry 10 is -init_fcn and
  // entry 11 -proj_ends, so inserting at 11 puts -max_bd_pts between them, as in the usage text.
  // An option added or removed ahead of that point means changing both offsets.
  std::vector<OptionDecl> twoStageOptions = {
      option("-alpha1", {real("smoothing weight of the first stage").atLeast(0)}),
      option("-alpha2", {real("smoothing weight of the second stage").atLeast(0)}),
      option("-delta1", {real("delta of the first stage").above(0).atMost(1)}),
      option("-delta2", {real("delta of the second stage").above(0).atMost(1)}),
      flag("-sep1"),
      flag("-sep2"),
      option("-steps1", {integer("iteration count of the first stage").atLeast(0)}),
      option("-steps2", {integer("iteration count of the second stage").atLeast(0)}),
      flag("-best1"),
      flag("-best2"),
      option("-init_fcn", {input(FileKind::VertexArray, "init function file")}),
      option("-proj_ends", {input(FileKind::EndsFile, "ends file")}),
      option("-end_prior", {real("end weight").atLeast(0)}),
      option("-adaptive_end_prior", {real("end weight").atLeast(0)})};
  // The limit on the boundary points acts only where the resolution is
  // limited; the other forms say so.
  std::vector<OptionDecl> limResOptions = twoStageOptions;
  // The copy was taken while neither list held -max_bd_pts, so each list receives it once: here as
  // a working option, below in the form that explains why it does not apply.
  limResOptions.insert(limResOptions.begin() + 11, maxBoundaryPoints);
  twoStageOptions.insert(
      twoStageOptions.begin() + 11,
      notHere(maxBoundaryPoints,
              "acts only where the resolution is limited (-medial_curve_lim_res2, "
              "-medial_curve_lim_res_best2)"));

  GroupWords w(CommandGroup::MedialCurve);
  w.checked(168, "-medial_curve", 5, medialCurveUsage, runMedialCurve).args(medialCurveArgs);
  w.checked(169, "-medial_curve_lim_res", 5, medialCurveUsage, runMedialCurve)
      .family("-medial_curve")
      .args(medialCurveArgs);
  w.checked(170, "-project_volume_from_curve", 5,
            {fmt("usage: %s -project_volume_from_curve [mesh input] "
                 "['curve input'.ucf] [volume].img ['projection out'.raw]\n")},
            runProjectVolumeFromCurve)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             input(FileKind::Image, "volume image"),
             output(FileKind::VertexArray, "output raw file")});
  // Without a minimum count here, runPolyCurve asks for its arguments itself. The side file name
  // must match the one it prints to.
  w.unchecked(183, "-poly_curve", runPolyCurve)
      .args({input(FileKind::CurveSet, "curve file"),
             integer("number of polynomial terms").atLeast(2)})
      .sideFiles({{"poly2.ucf", FileKind::CurveSet}});
  w.checked(184, "-medial_curve2", 6, medialCurve2Usage, runMedialCurve2)
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  // The two limited-resolution words take limResOptions and the other two twoStageOptions. This
  // pairing has to agree with the words runMedialCurve2 tests for limitedResolution.
  w.checked(185, "-medial_curve_lim_res2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, limResOptions);
  w.checked(186, "-medial_curve_best2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  w.checked(187, "-medial_curve_lim_res_best2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, limResOptions);
  // Both side files are written under fixed names in runColorMedialWeight; a name changed there
  // has to be changed here as well.
  w.unchecked(188, "-color_medial_weight", runColorMedialWeight)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             integer("curve point index").atLeast(0), output(FileKind::Mesh, "output mesh file"),
             real("arrow width").atLeast(0)})
      .sideFiles({{"sm_der.m", FileKind::Mesh}, {"curve.ucf", FileKind::CurveSet}});
  return w;
}

}  // namespace gyrant
