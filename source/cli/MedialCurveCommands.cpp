#include "cli/MedialCurveCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/ArrayFiles.h"
#include "core/RunEnd.h"
#include "curves/MedialCurve.h"
#include "curves/PolyCurve.h"
#include "meshproc/PM.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"

namespace gyrant {

namespace {

using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::ucfmesh;

int curvePoints(const ucfmesh& set) {
  return set.levels > 0 && set.contour_num[0] > 0 ? set.point_num[0][0] : 0;
}

Point firstPoint(const MedialCurve& c) { return c.curvePoint(0); }
Point lastPoint(const MedialCurve& c) { return c.curvePoint(c.curvePointCount() - 1); }

// The evolution needs a curve it can smooth: four points at least.
void requirePointCount(int n) {
  if (n < 4) Tessary::failRun(1, stdout, "initial point num must be at least 4 (got %d)\n", n);
}

int runMedialCurve(CommandContext& context) {
  Args& args = context.args;
  args.require(5);
  requirePointCount(args.integer(4));
  Tessary::Solid& mesh = context.readMesh(1, 2);
  mesh.reset_id2s();
  MedialCurve curve(&mesh, &mesh);
  curve.set_orient_flag(args.integer(3));
  curve.initialize(args.integer(4), 30.0f);
  std::printf("initialized\n");
  std::fflush(stdout);
  curve.m_max_bd_pts = 40;
  if (commandIs(context, "-medial_curve_lim_res")) curve.m_lim_res = true;
  curve.compute_medial_curve(12.0f, 0.0001f, 400);
  curve.m_medial.print(args.str(5));
  std::printf("in main again\n");
  return 0;
}

int runProjectVolumeFromCurve(CommandContext& context) {
  Args& args = context.args;
  args.require(5);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  mesh.reset_id2s();
  const char* imageName = args.str(4);
  Tessary::Grid3D grid;
  Tessary::floatArray3D volume =
      Tessary::INIT_img3D::read_img(Tessary::header(imageName), imageName, &grid, false);
  OpenFile out = openFile(args.str(5), "wb");
  MedialCurve curve(&mesh, &mesh);
  curve.m_medial.Read_contours(args.str(3), false);
  if (curve.curvePointCount() < 1)
    Tessary::failRun(1, stdout, "curve file %s holds no points\n", args.str(3));
  curve.m_medial.resample(1.0f);

  std::vector<float> gof = perVertexArray(mesh), thickness = perVertexArray(mesh),
                     output = perVertexArray(mesh);
  curve.surf_function2(gof.data(), thickness.data());
  const double s = std::min({grid.dx, grid.dy, grid.dz});
  if (!(s > 0.0)) Tessary::failRun(1, stdout, "volume %s has no voxel size\n", imageName);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    const int k = v->id2 - 1;
    const int n = static_cast<int>(std::ceil(2.0 * thickness[k] / s)) + 2;
    const Point c = curve.Curve_point(gof[k]);
    ucfmesh line;
    line.initialize_line(n, c, v->point);
    output[k] = static_cast<float>(line.find_vol_max(volume, grid));
  }
  std::printf("thru main loop\n");
  writeFloats(out, output.data(), output.size());
  std::printf("projection written\n");
  out.close();
  return 0;
}

int runPolyCurve(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  ucfmesh curve;
  curve.Read_contours(args.str(2), false);
  const int terms = static_cast<int>(args.real(3));
  // A straight line needs two terms per coordinate.
  if (terms < 2) Tessary::failRun(1, stdout, "number of polynomial terms must be at least 2\n");
  if (curvePoints(curve) < 2)
    Tessary::failRun(1, stdout, "curve file %s holds fewer than two points\n", args.str(2));
  curve.resample(10.0f);
  Tessary::PolyCurve poly;
  poly.m_curve = &curve;
  poly.m_t0 = 0.0;
  poly.m_nterms = terms;
  poly.initialize();
  poly.m_ATA->cg(5000, 1e-30, poly.m_coeffs.data(), poly.m_ATb.data());
  ucfmesh fitted = poly.approx_curve(1000, poly.m_t0, poly.m_t0 + 1.0);
  fitted.print("poly2.ucf");
  return 0;
}

struct TwoStageOptions {
  double alpha1 = 0.001, alpha2 = 0.0001;
  double delta1 = 0.25, delta2 = 0.25;
  int steps1 = 400, steps2 = 50;
  bool sep1 = false, sep2 = false;
  bool best1 = false, best2 = false;
  const char* initFunction = nullptr;
  int maxBoundaryPoints = 25;
  const char* endsFile = nullptr;
  double endWeight = 1.0;
  bool endPrior = false, adaptiveEndPrior = false;
};

TwoStageOptions readTwoStageOptions(Args& args) {
  TwoStageOptions o;
  const int argc = args.count();
  if (argc <= 7) return o;
  auto is = [&](int i, const char* word) { return std::strcmp(args.str(i), word) == 0; };
  // Every comparison looks at the current argument, which a word with a
  // value has already moved past.
  for (int i = 7; i < argc; ++i) {
    if (is(i, "-alpha1")) o.alpha1 = args.real(++i);
    if (is(i, "-alpha2")) o.alpha2 = args.real(++i);
    if (is(i, "-delta1")) o.delta1 = args.real(++i);
    if (is(i, "-delta2")) o.delta2 = args.real(++i);
    if (is(i, "-sep1")) o.sep1 = true;
    if (is(i, "-sep2")) o.sep2 = true;
    if (is(i, "-steps1")) o.steps1 = args.integer(++i);
    if (is(i, "-steps2")) o.steps2 = args.integer(++i);
    if (is(i, "-best1")) o.best1 = true;
    if (is(i, "-best2")) o.best2 = true;
    if (is(i, "-init_fcn")) o.initFunction = args.str(++i);
    if (is(i, "-max_bd_pts")) o.maxBoundaryPoints = args.integer(++i);
    if (is(i, "-proj_ends")) o.endsFile = args.str(++i);
    if (is(i, "-end_prior")) {
      o.endWeight = args.real(++i);
      o.endPrior = true;
    }
    if (is(i, "-adaptive_end_prior")) {
      o.endWeight = args.real(++i);
      o.adaptiveEndPrior = true;
    }
  }
  return o;
}

int runMedialCurve2(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  const TwoStageOptions o = readTwoStageOptions(args);
  const bool best = commandIs(context, "-medial_curve_best2") ||
                    commandIs(context, "-medial_curve_lim_res_best2");
  const bool limRes = commandIs(context, "-medial_curve_lim_res2") ||
                      commandIs(context, "-medial_curve_lim_res_best2");
  requirePointCount(args.integer(4));

  Tessary::Solid& mesh = context.readMesh(1, 2);
  mesh.reset_id2s();
  // The ends are checked before the long computation starts.
  Point end1, end2;
  if (o.endsFile != nullptr) {
    float values[8];
    read_ends(o.endsFile, values);
    end1 = mesh.apply_coords(Tessary::Vector4(values[0], values[1], values[2], values[3]), nullptr);
    end2 = mesh.apply_coords(Tessary::Vector4(values[4], values[5], values[6], values[7]), nullptr);
  }

  // The map's surface: a copy of the full mesh, read before the long
  // computation so that a short file is reported first.
  Tessary::Solid mapSurface;
  std::vector<float> initValues;
  if (o.initFunction != nullptr) {
    mesh.copy(mapSurface);
    mapSurface.reset_id2s();
    initValues = readRawFile(o.initFunction, static_cast<std::size_t>(mesh.numVertices()));
  }

  const int f = args.integer(5);
  const int target = f + f % 2;
  const int F = mesh.numFaces();
  Tessary::PM pm(&mesh);
  std::printf("PM inited \n");
  if (F > target) pm.Simplify((F - target) / 2);
  std::printf("PM done \n");

  // The start curve rebuilt from the map's level loops.
  MedialCurve mapCurve(&mapSurface, &mapSurface);
  if (o.initFunction != nullptr) {
    mapCurve.initialize(64, 100.0f);
    mapCurve.curve_from_surface_map(32, initValues.data());
    std::printf("out of curve_from_surface_map\n");
  }
  pm.reset_id2s();

  auto setStage = [&](MedialCurve& c, double delta, bool sep, bool stageBest) {
    c.m_delta = delta;
    c.m_sep = sep;
    c.m_best = best || stageBest;
    c.m_max_bd_pts = limRes ? o.maxBoundaryPoints : 40;
    if (limRes) c.m_lim_res = true;
  };
  auto setEnds = [&](MedialCurve& c) {
    if (o.endsFile != nullptr) c.set_ends(end1, end2);
    if (o.endPrior) {
      c.set_end_priors(firstPoint(c), lastPoint(c), o.endWeight);
    } else if (o.adaptiveEndPrior) {
      c.m_adaptive_prior = true;
      c.m_use_priors = true;
      c.m_prior_wt = o.endWeight;
    }
  };

  // First stage, on the simplified mesh.
  MedialCurve coarse(&pm, &pm);
  coarse.set_orient_flag(args.integer(3));
  coarse.m_delta = o.delta1;
  coarse.m_sep = o.sep1;
  if (o.initFunction == nullptr) {
    coarse.initialize(args.integer(4), 100.0f);
  } else {
    const int m = mapCurve.curvePointCount();
    coarse.initialize(m, 100.0f);
    // initialize may round the count down by one: take the map curve's shape.
    coarse.m_medial.initialize_line(m, Point(), Point());
    mapCurve.m_medial.copy_ucf(coarse.m_medial);
    coarse.m_derivs.initialize_line(m, Point(), Point());
    const float ratio = static_cast<float>(args.integer(4)) / static_cast<float>(m);
    std::printf("ratio %f\n", ratio);
    coarse.project_end_points(m);
    coarse.m_medial.resample(ratio);
    std::printf("curve set\n");
  }
  std::printf("initialized\n");
  std::fflush(stdout);
  setStage(coarse, o.delta1, o.sep1, o.best1);
  setEnds(coarse);
  coarse.compute_medial_curve(12.0f, static_cast<float>(o.alpha1), o.steps1);

  // Second stage, on the full mesh, from the first stage's curve.
  MedialCurve fine(&mesh, &mesh);
  const int n = coarse.curvePointCount();
  fine.initialize(n, 100.0f);
  // initialize may round the count down by one: take the coarse curve's shape.
  fine.m_medial.initialize_line(n, Point(), Point());
  coarse.m_medial.copy_ucf(fine.m_medial);
  fine.m_derivs.initialize_line(n, Point(), Point());
  fine.project_end_points(n);
  fine.m_medial.resample(0.33333334f);
  setStage(fine, o.delta2, o.sep2, o.best2);
  setEnds(fine);
  fine.compute_medial_curve(12.0f, static_cast<float>(o.alpha2), o.steps2);
  std::printf("in main before print\n");
  if (o.steps2 > 0)
    fine.m_medial.print(args.str(6));
  else
    coarse.m_medial.print(args.str(6));
  std::printf("in main again\n");
  return 0;
}

int runColorMedialWeight(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  mesh.reset_id2s();
  MedialCurve curve(&mesh, &mesh);
  curve.initialize(15, 100.0f);
  ucfmesh S, C;
  S.Read_contours(args.str(3), false);
  C.Read_contours(args.str(3), false);
  S.smoothing_iters(100, 0.1, Tessary::CurveEnds::Fixed);
  curve.m_medial.Read_contours(args.str(3), false);
  curve.m_medial.resample(1.0f);
  const int k = args.integer(4);
  std::printf("total points = %i\n", S.total_points);
  const int count = curvePoints(S);
  if (k < 1 || k > count - 2)
    Tessary::failRun(1, stdout, "curve point index %d is outside 1..%d\n", k, count - 2);

  std::vector<float> weights = perVertexArray(mesh);
  const Point at = S.point(0, 0, k);
  const Point d = S.point(0, 0, k + 1) - S.point(0, 0, k - 1);
  const double norm = d.norm();
  std::printf("norm = %lf\n", norm);
  const Point t = norm > 0.0 ? d / norm : Point();
  Tessary::Solid& arrow = context.mesh(2);
  arrow.add_arrow(t, at, args.real(6), -1, -1, -1);
  writeMesh(arrow, "sm_der.m");

  curve.m_delta_w = 12.0f;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    Tessary::Vertex* v = it.value();
    weights[v->id2 - 1] = static_cast<float>(curve.delta_weight(v->point, at, t));
  }
  mesh.color_solid(weights.data(), 0.0, 1.0, true);
  writeMesh(mesh, args.str(5));

  std::vector<float> marks(static_cast<std::size_t>(C.total_points), 0.0f);
  marks[k] = 1.0f;
  C.take_attribute(std::move(marks));
  C.print("curve.ucf");
  return 0;
}

}  // namespace

GroupWords medialCurveWords() {
  // Usage texts shared by the words of a family.
  const UsageText medialCurveUsage = {
      fmt("usage: %s -medial_curve [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]")};

  const UsageText medialCurve2Usage = {
      fmt("usage: %s -medial_curve2/-medial_curve_best2 [mesh input] [orient flag] "
          "[initial point num] \n"),
      line("[initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res2/-medial_curve_lim_res_best2 [mesh input] "
          "[orient flag]  \n"),
      line("[initial point num] [initial face number] ['curve output'.ucf]")};

  // What the words of a family read.
  const std::vector<Param> medialCurveArgs = {input("mesh file"), integer("orientation flag"),
                                              integer("initial point count"),
                                              output("output curve file")};
  const std::vector<Param> medialCurve2Args = {
      input("mesh file"), integer("orientation flag"), integer("initial point count"),
      integer("face count of the simplified mesh"), output("output curve file")};
  const std::vector<OptionDecl> twoStageOptions = {
      option("-alpha1", {real("smoothing weight of the first stage")}),
      option("-alpha2", {real("smoothing weight of the second stage")}),
      option("-delta1", {real("delta of the first stage")}),
      option("-delta2", {real("delta of the second stage")}),
      flag("-sep1"),
      flag("-sep2"),
      option("-steps1", {integer("iteration count of the first stage")}),
      option("-steps2", {integer("iteration count of the second stage")}),
      flag("-best1"),
      flag("-best2"),
      option("-init_fcn", {input("init function file")}),
      option("-max_bd_pts", {integer("max boundary points")}),
      option("-proj_ends", {input("ends file")}),
      option("-end_prior", {real("end weight")}),
      option("-adaptive_end_prior", {real("end weight")})};

  GroupWords w(CommandGroup::MedialCurve);
  w.checked(168, "-medial_curve", 5, medialCurveUsage, runMedialCurve).args(medialCurveArgs);
  w.checked(169, "-medial_curve_lim_res", 5, medialCurveUsage, runMedialCurve)
      .family("-medial_curve")
      .args(medialCurveArgs);
  w.checked(170, "-project_volume_from_curve", 5,
            {fmt("usage: %s -project_volume_from_curve [mesh input] "
                 "['curve input'.ucf] [volume].img ['projection out'.raw]\n")},
            runProjectVolumeFromCurve)
      .args({input("mesh file"), input("curve file"), input("volume image"),
             output("output raw file")});
  w.unchecked(183, "-poly_curve", runPolyCurve)
      .args({input("curve file"), real("number of polynomial terms")});
  w.checked(184, "-medial_curve2", 6, medialCurve2Usage, runMedialCurve2)
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  w.checked(185, "-medial_curve_lim_res2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  w.checked(186, "-medial_curve_best2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  w.checked(187, "-medial_curve_lim_res_best2", 6, medialCurve2Usage, runMedialCurve2)
      .family("-medial_curve2")
      .args(medialCurve2Args)
      .options(7, twoStageOptions);
  w.unchecked(188, "-color_medial_weight", runColorMedialWeight)
      .args({input("mesh file"), input("curve file"), integer("curve point index"),
             output("output mesh file"), real("arrow width")});
  return w;
}

}  // namespace gyrant
