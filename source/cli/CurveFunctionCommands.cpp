/*
 * Measures surface meshes against a curve and writes raw float arrays or a displaced mesh.
 * curveFunctionWords ties each command word to a handler, and related words share one handler that
 * asks commandIs which variant runs. A handler reads its mesh, points a MedialCurve at it, loads
 * and respaces the curve, then fills arrays in which a vertex has the slot of its id minus 1.
 * runCurveFunctionRegAv works its values out from the ring order of the vertices; the other
 * handlers use surf_function2, except where a GOF file replaces it.
 */
#include "cli/CurveFunctionCommands.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/ArrayFiles.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "curves/CurveFunctions.h"
#include "curves/MedialCurve.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

namespace {

using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

// The medial curve from `path`, respaced evenly along its length.
void readMedialCurve(MedialCurve& curve, const char* path) {
  curve.m_medial.Read_contours(path, false);
  if (curve.curvePointCount() < 1) Tessary::refuseInput("curve file %s holds no points\n", path);
  curve.m_medial.resample(1.0f);
}

// Values indexed by vertex id - 1 need the ids to run 1..N.
void requireIdsOneToN(const Solid& mesh, const char* path) {
  // k counts the vertices in the order of the walk, and the first id that differs ends the run:
  // ids 1, 2, 4 stop at the third vertex.
  int k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    if (it.value()->id != ++k)
      Tessary::refuseInput("vertex ids of %s do not run from 1 to %d\n", path, mesh.numVertices());
}

// A profile of 2 bw samples along the curve: at least two, and (2 bw)^2
// countable in an int.
Param profileBandwidth() { return integer("bw").between(1, 23170); }

// The normalize words only change flags set before surf_function2, and the smooth word reworks gof
// alone afterwards, so thickness is written as computed.
int runCurveFunction(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  Solid& mesh2 = context.readMesh(2, 2);
  OpenFile gofOut = openFile(args.str(4), "wb");
  OpenFile thicknessOut = openFile(args.str(5), "wb");
  MedialCurve curve(&mesh, &mesh);
  // The constructor got the first mesh twice; the second surface has to be in place before
  // surf_function2 runs.
  curve.m_surface2 = &mesh2;
  readMedialCurve(curve, args.str(3));
  std::vector<float> gof = perVertexArray(mesh), thickness = perVertexArray(mesh);
  curve.m_normalize_thickness = commandIs(context, "-curve_function_normalize");
  curve.m_normalize_thickness2 = commandIs(context, "-curve_function_normalize2");
  curve.surf_function2(gof.data(), thickness.data());

  // Without vertices gof is empty, and writing through the default ids of 1 would fall outside it.
  if (commandIs(context, "-curve_function_smooth") && mesh.numVertices() > 0) {
    // The GOF smoothed over the surface with its two ends pinned at 0 and 1.
    int ids[2] = {1, 1};
    curve.closest_vert_to_ends(ids);
    // The end values go in before Process_scalar, which is given the same two vertices as fixed.
    gof[ids[0] - 1] = 0.0f;
    gof[ids[1] - 1] = 1.0f;
    Tessary::Subdivision smoother;
    smoother.weight = 1.0f;
    smoother.fixed_vertex1 = ids[0];
    smoother.fixed_vertex2 = ids[1];
    smoother.scalar_passes = 100;
    smoother.Process_scalar(mesh, gof.data(), true);
  }
  // The count includes the program name and the command word, so more than 6 means that index 6,
  // the optional file, was given.
  if (args.count() > 6) {
    Tessary::Vector4 first, last;
    curve.find_end_projections(first, last);
    write_ends(args.str(6), first, last);
  }
  writeFloats(gofOut, gof.data(), gof.size());
  writeFloats(thicknessOut, thickness.data(), thickness.size());
  gofOut.close();
  thicknessOut.close();
  return 0;
}

// Gives each ring of vertices one GOF value and one mean distance to the curve. Ring i starts at
// id 2 bw i + 1, so the result rests on the vertex numbering and not on the mesh's edges.
int runCurveFunctionRegAv(CommandContext& context) {
  Args& args = context.args;
  // The word is registered with unchecked, so the handler itself asks for the arguments up to
  // index 7.
  args.require(7);
  const int bw = args.integer(2);
  Solid& mesh = context.readMesh(1, 3);
  const int ring = 2 * bw;
  const int filled = ring * ring;
  requireIdsOneToN(mesh, args.str(3));
  // With bw = 2, ids 1 to 16 must exist. This and the id check come before the idVertex calls
  // below, whose results are used without a null test.
  if (mesh.numVertices() < filled)
    Tessary::refuseInput(
        "mesh %s holds %d vertices, fewer than the %d rings of %d of bandwidth %d\n", args.str(3),
        mesh.numVertices(), ring, ring, bw);
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  OpenFile gofOut = openFile(args.str(5), "wb");
  OpenFile thicknessOut = openFile(args.str(6), "wb");
  OpenFile profileOut = openFile(args.str(7), "wb");
  MedialCurve curve(&mesh, &context.mesh(2));
  readMedialCurve(curve, args.str(4));
  std::vector<float> gof = perVertexArray(mesh), thickness = perVertexArray(mesh);
  std::vector<float> profile(static_cast<std::size_t>(ring), 0.0f);

  std::vector<Point> positions(static_cast<std::size_t>(filled));
  for (int id = 1; id <= filled; ++id) positions[id - 1] = mesh.idVertex(id)->point;
  for (int i = 0; i < ring; ++i) {
    // The middle of ring i's share of 0..1: 4 rings get 0.125, 0.375, 0.625 and 0.875.
    const float t = static_cast<float>((static_cast<float>(i) + 0.5) / static_cast<float>(ring));
    double sumW = 0.0, sumDW = 0.0;
    for (int k = 0; k < ring; ++k) {
      const Point& p = positions[ring * i + k];
      // Neighbours wrap round the ring. Adding ring before the % keeps the operand from going
      // negative: for ring 4 and k = 0 the index is 3, the last vertex.
      const Point& a = positions[ring * i + (k + ring - 1) % ring];
      const Point& b = positions[ring * i + (k + 1) % ring];
      gof[ring * i + k] = t;
      const double d = (p - curve.closest_on_curve(p, false, false)).norm();
      // Each vertex counts by the length of its two ring edges, so closely spaced vertices do not
      // dominate the mean. Distances 2 and 4 with weights 1 and 3 give 14 / 4 = 3.5.
      const double w = (p - a).norm() + (p - b).norm();
      sumW += w;
      sumDW += d * w;
    }
    // A ring of coincident vertices (0/0) has no mean.
    const float mean = sumW > 0.0 ? static_cast<float>(sumDW / sumW) : 0.0f;
    profile[i] = mean;
    for (int k = 0; k < ring; ++k) thickness[ring * i + k] = mean;
  }
  // Two vertices beyond the rings belong to none of them, so their values are set here: for bw =
  // 2, ids 17 and 18 in slots 16 and 17. A mesh of the rings alone is already complete.
  if (mesh.numVertices() == filled + 2) {
    gof[filled] = 0.0f;
    gof[filled + 1] = 1.0f;
    thickness[filled] = 0.0f;
    thickness[filled + 1] = 0.0f;
  }
  writeFloats(gofOut, gof.data(), gof.size());
  writeFloats(thicknessOut, thickness.data(), thickness.size());
  writeFloats(profileOut, profile.data(), profile.size());
  gofOut.close();
  thicknessOut.close();
  profileOut.close();
  return 0;
}

int runCurveAvThick(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  // The words ending in 2 take a GOF file at index 5, which moves the output from 5 to 6 and sigma
  // from 6 to 7. A count of 7 therefore holds a sigma for -curve_av_thick but none for
  // -curve_av_thick2.
  const bool gofFromFile =
      commandIs(context, "-curve_av_thick2") || commandIs(context, "-curve_cross_area2");
  const bool crossArea =
      commandIs(context, "-curve_cross_area") || commandIs(context, "-curve_cross_area2");
  // The smoothing sigma, when given, is always the last argument.
  const double sigma = argc > (gofFromFile ? 7 : 6) ? args.real(argc - 1) : 0.0;
  const int bw = args.integer(2);
  // At the largest bandwidth allowed, 23170, this is 46340, whose square 2147395600 still fits an
  // int.
  const int levels = 2 * bw;
  Solid& mesh = context.readMesh(1, 3);
  Solid& mesh2 = context.readMesh(2, 3);
  std::printf("mesh read\n");
  OpenFile out = openFile(args.str(gofFromFile ? 6 : 5), "wb");
  MedialCurve curve(&mesh, &mesh);
  curve.m_surface2 = &mesh2;
  std::printf("curve set\n");
  std::vector<float> gof = perVertexArray(mesh), thickness = perVertexArray(mesh);
  readMedialCurve(curve, args.str(4));
  if (gofFromFile) {
    gof = readRawFile(args.str(5), gof.size());
    requireGofMap(gof, args.str(5));
  } else
    curve.surf_function2(gof.data(), thickness.data());
  std::printf("fcn set\n");

  std::vector<float> profile(static_cast<std::size_t>(levels), 0.0f);
  std::vector<Point> range(static_cast<std::size_t>(levels));
  curve.average_thickness(bw, gof.data(), profile.data(), range.data(), crossArea);
  std::printf("av thick/cross area set\n");
  for (float value : profile) std::printf("%s\n", Tessary::measureText(value).c_str());
  // A sigma of 0, given or by default, leaves the profile as averaged. Otherwise the smoothed
  // values replace it, so the file holds only those while the printout shows both.
  if (sigma > 0.0) {
    std::vector<float> smoothed(profile.size(), 0.0f);
    smooth_1D(sigma, profile.data(), smoothed.data(), levels);
    profile = smoothed;
    for (float value : profile) std::printf("smooth %s\n", Tessary::measureText(value).c_str());
  }
  writeFloats(out, profile.data(), profile.size());
  out.close();
  return 0;
}

// Moves each vertex along its normal by an amount that depends on its GOF value, and writes the
// moved mesh.
int runStretchCompress(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  Solid& mesh2 = context.readMesh(2, 2);
  requireIdsOneToN(mesh, args.str(2));
  const double magnitude = args.real(5);
  MedialCurve curve(&mesh, &mesh);
  curve.m_surface2 = &mesh2;
  readMedialCurve(curve, args.str(3));
  std::vector<float> gof = perVertexArray(mesh), thickness = perVertexArray(mesh);
  // Has to run while the mesh still has its input shape, since curve points at the same mesh that
  // the loop moves.
  curve.surf_function2(gof.data(), thickness.data());
  std::printf("in main\n");
  // All normals are computed before the first vertex moves, so no displacement depends on the
  // order of the walk.
  mesh.UpdateNormals();
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const double g = gof[v->id - 1];
    // Vertices above 0.55 move along the normal and those below move against it: with magnitude
    // 10, a GOF of 0.75 moves a vertex by 2 normals and 0.35 by -2.
    v->point.x += ((g - 0.55) * v->normal.x) * magnitude;
    v->point.y += ((g - 0.55) * v->normal.y) * magnitude;
    v->point.z += ((g - 0.55) * v->normal.z) * magnitude;
  }
  writeMesh(mesh, args.str(4));
  return 0;
}

}  // namespace

// The number after each checked word matches the index of its last required argument: 5 for
// -curve_function, whose optional file would be index 6.
GroupWords curveFunctionWords() {
  // Usage texts shared by the words of a family.
  const UsageText curveFunctionUsage = {
      fmt("usage: %s %s [mesh input] ['curve input'.ucf] "
          "['GOF_output'.raw] ['thickness_output'.raw] (end projection output).txt\n")};

  const UsageText curveAvThickUsage = {
      fmt("usage: %s -curve_av_thick [bandwidth] [input mesh].m [input curve].ucf "
          "[output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_av_thick2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area [bandwidth] [input mesh].m [input curve].ucf "
          "[output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n")};

  // The order of a list is the order on the command line: its first entry is index 2, so moving
  // one means changing the indices in the handler.
  const std::vector<Param> curveFunctionArgs = {
      input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
      output(FileKind::VertexArray, "GOF output raw file"),
      output(FileKind::VertexArray, "thickness output raw file"),
      optional(output(FileKind::EndsFile, "end projection output"))};
  // The smoothing sigma, when given, follows the output.
  const std::vector<Param> curveAvThickArgs = {
      profileBandwidth(), input(FileKind::Mesh, "mesh file"),
      input(FileKind::CurveSet, "curve file"), output(FileKind::Profile, "profile output raw file"),
      optional(real("smoothing sigma").atLeast(0))};
  const std::vector<Param> curveAvThick2Args = {
      profileBandwidth(),
      input(FileKind::Mesh, "mesh file"),
      input(FileKind::CurveSet, "curve file"),
      input(FileKind::VertexArray, "GOF input raw file"),
      output(FileKind::Profile, "profile output raw file"),
      optional(real("smoothing sigma").atLeast(0))};

  GroupWords w(CommandGroup::CurveFunction);
  w.unchecked(171, "-curve_function_reg_av", runCurveFunctionRegAv)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "resampled tube mesh file"),
             input(FileKind::CurveSet, "curve file"),
             output(FileKind::VertexArray, "gof output raw file"),
             output(FileKind::VertexArray, "thickness output raw file"),
             output(FileKind::Profile, "profile output raw file")});
  w.checked(172, "-curve_function", 5, curveFunctionUsage, runCurveFunction)
      .args(curveFunctionArgs);
  w.checked(173, "-curve_function_smooth", 5, curveFunctionUsage, runCurveFunction)
      .family("-curve_function")
      .args(curveFunctionArgs);
  w.checked(174, "-curve_function_normalize", 5, curveFunctionUsage, runCurveFunction)
      .family("-curve_function")
      .args(curveFunctionArgs);
  w.checked(175, "-curve_function_normalize2", 5, curveFunctionUsage, runCurveFunction)
      .family("-curve_function")
      .args(curveFunctionArgs);
  w.checked(189, "-curve_av_thick", 5, curveAvThickUsage, runCurveAvThick).args(curveAvThickArgs);
  w.checked(190, "-curve_av_thick2", 6, curveAvThickUsage, runCurveAvThick)
      .family("-curve_av_thick")
      .args(curveAvThick2Args);
  w.checked(191, "-curve_cross_area", 5, curveAvThickUsage, runCurveAvThick)
      .family("-curve_av_thick")
      .args(curveAvThickArgs);
  w.checked(192, "-curve_cross_area2", 6, curveAvThickUsage, runCurveAvThick)
      .family("-curve_av_thick")
      .args(curveAvThick2Args);
  // The magnitude has no bounds; a negative one swaps the two directions of movement.
  w.checked(256, "-stretch_compress", 5,
            {fmt("usage: %s %s [mesh].m [curve].ucf [mesh out].m [magnitude]\n")},
            runStretchCompress)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             output(FileKind::Mesh, "output mesh file"), real("magnitude")});
  return w;
}

}  // namespace gyrant
