#include "cli/CommandTable.h"

#include <utility>

#include "cli/AttributeCommands.h"
#include "cli/AttributeSmoothingCommands.h"
#include "cli/ColoringCommands.h"
#include "cli/MarkingCommands.h"
#include "cli/MeshEditCommands.h"
#include "cli/MeshProcessCommands.h"
#include "cli/PoseMeasureCommands.h"
#include "cli/RegularSamplingCommands.h"
#include "cli/SphereInterpolationCommands.h"
#include "cli/VertexMeasureCommands.h"

namespace gyrant {

namespace {

using G = CommandGroup;

CommandSpec checked(const char* word, G group, const char* family, int threshold, UsageText usage,
                    CommandHandler handler = nullptr) {
  CommandSpec entry{word, group, family, {}, handler};
  entry.checks.push_back(CountCheck{threshold, std::move(usage), false});
  return entry;
}

CommandSpec unchecked(const char* word, G group, const char* family,
                      CommandHandler handler = nullptr) {
  return CommandSpec{word, group, family, {}, handler};
}

std::vector<CommandSpec> buildTable() {
  // Usage texts shared by the words of a family.

  const UsageText colorAttributeUsage = {
      line("-color_attribute/-color_attribute2 [reference mesh].m [input data].raw [output mesh].m "
           "(min_cutoff max_cutoff)")};

  const UsageText gausssmoothAttributeUsage = {
      fmt("-gausssmooth_attribute   [spherical harmonic bandwidth]   [spherical param-n].m  "),
      line("[input data].raw   [standard deviation of Gaussian kernel]   [output].raw")};

  const UsageText regularsamplingUsage = {fmt("usage: %s %s [bandwidth] [input].m [output].m")};

  const UsageText projectCurveUsage = {
      fmt("usage: %s -project_curve [mesh].m [ucf].ucf [output mesh].m (resample ratio)\n")};

  const UsageText segmentByCurveUsage = {
      fmt("usage: %s -segment_by_curve [bandwidth] [mesh].(m,ply,off) [curve].ucf [mask].raw\n")};

  const UsageText crosscorGenUsage = {
      fmt("usage: %s %s [bw] [target].raw [template].raw [input regular mesh].m "
          "[output regular mesh].m (angles).txt \n")};

  const UsageText storeDispUcf3Line =
      {fmt("%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
           "[disp_z].raw\n")};

  const UsageText storeDispUcfUsage = {
      fmt("%s -store_disp_ucf [input ucf].ucf [input standard ucf].ucf [displacement].raw "
          "(4D ucf).ucf\n"),
      storeDispUcf3Line.front()};

  const UsageText storeAttDispUsage = {
      line("-store_att_disp [input mesh].m [input standard mesh].m [displacement].raw")};

  const UsageText storeAttCurvUsage = {
      line("-store_att_curv [input mesh].m [mean curvature].raw [Gaussian curvature].raw"),
      line("-store_att_curv2 [input mesh].m [minimum curvature].raw [maximum curvature].raw"),
      line("-store_att_curv3 [input mesh].m [minimum absolute principal].raw "
           "[maximum absolute principal].raw"),
      line("-store_att_curv4 [input mesh].m [curvedness].raw [shape index].raw")};

  const UsageText averageEdgeWeightUsage = {
      fmt("usage: %s -average_edge_weight/-'-'2 [target image].img [input 1].m ... [input N].m "
          "[output].m\n"),
      line("\n-average_edge_weight -- smooth voting"),
      line("-average_edge_weight2 -- soft averaging")};

  const UsageText averageNmiWeightUsage = {
      fmt("argc = %i\n"),
      fmt("usage: %s -average_NMIweight(2)/-average_NMI_sp(2) [def target image 1].img ... "
          "[def target image N].img\n"),
      line("[template 1].img ... [template N].img [input 1].m ... [input N].m"),
      line("[deformed input 1].m ... [deformed input N].m [weighted average].m (sphere.m) (options)"),
      line("\n-average_NMIweight -- smooth voting"),
      line("-average_NMIweight2 -- soft averaging"),
      line("-average_NMI_sp(2) -- use spherical smoothing"),
      line("\noptions:\n -sigma (float) -- spherical smoothing\n -steps (int) -- laplacian smoothing "
           "steps"),
      line(" -threshold_from_best (float) -- zero out templates that are too far from the best"),
      line(" -use_single_best -- the best set of points comes from a single template "
           "(option -threshold_from_best)")};

  const UsageText closeBoundariesUsage = {
      fmt("%s -close_boundaries(_fill) [input].(m,off,ply) [output].m\n")};

  const UsageText radialsmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"), fmt("\n")};

  const UsageText radialGausssmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"),
                                               fmt(" (sigma)"), fmt("\n")};

  const UsageText radialMaskUsage = {
      fmt("usage: %s -radial_mask\t[bandwidth]\t[mesh].m [mask].raw (gaussian sigma)\n")};

  const UsageText getScalarAttributeUsage = {
      fmt("%s -get_scalar_attribute [mesh].m  ['key'(string)] [output attribute].raw (default val)\n"),
      fmt("%s -get_scalar_attribute2 [mesh].m  ['key'(string)] [output attribute].txt "
          "(default val)\n")};

  const UsageText setScalarAttributeUsage = {
      fmt("%s -set_scalar_attribute [mesh].m [attribute].raw ['key'(string)] [output].m\n"),
      fmt("%s -set_scalar_attribute2/-set_pvals [mesh].m [attribute].txt ['key'(string)] "
          "[output].m\n")};

  const UsageText fstUsage = {
      fmt("usage: %s -FST [bw] ['mesh'.m] ['out_mesh'.m] (frequency cutoff)\n"),
      fmt("usage: %s -FSTInv [bw] ['mesh'.m] ['SPH invariants file'.txt]\n")};

  const UsageText transformUsage = {
      fmt("usage: %s -transform [mesh].m [homogenous matrix].txt [output mesh].m (options)\n"),
      fmt("usage: %s -transform_ucf [curves].ucf [homogenous matrix].txt [output curves].ucf "
          "(options)\n"),
      line("options:"),
      line("-inv: inverse tranform")};

  const UsageText xfm2airUsage = {
      fmt("usage: %s -xfm2air [xfm file] [source image] [reference image] [air output]\n")};

  const UsageText general2ucfUsage = {
      fmt("usage: %s -general2ucf [mesh].m [output ucf].ucf (scalar attribute).raw\n"),
      fmt("usage: %s -general2ucf2 [mesh].m [output ucf].ucf [vert_1 vert_n]\n")};

  const UsageText rotateUsage = {
      line("no angles put in"),
      fmt("usage: %s -rotate/-inverserotate [mesh].m [(angles).txt OR (alpha beta gamma)] "
          "[output].m\n")};

  const UsageText maskUsage = {
      fmt("usage: %s -mask/-signed_dist [input mesh].m [edge ratio] [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s -mask2/-signed_dist2 [input mesh].m [analyze header].hdr [output mask].img "
          "(gaussian sigma) (level set)\n")};

  const UsageText reflectUsage = {
      fmt("usage: %s -reflect_x/y/z [input mesh].(m,ply,off,ucf) [output mesh].(m,ucf) "
          "(analyze header).hdr\n")};

  const UsageText medialCurveUsage = {
      fmt("usage: %s -medial_curve [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res [mesh input] [orient flag] [initial point num] \n"),
      line("['curve output'.ucf]")};

  const UsageText curveFunctionUsage = {
      fmt("usage: %s -curve_function/-curve_function_smooth [mesh input] ['curve input'.ucf] "
          "['GOF_output'.raw] ['thickness_output'.raw] (end projection output).txt\n")};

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

  const UsageText medialCurve2Usage = {
      fmt("usage: %s -medial_curve2/-medial_curve_best2 [mesh input] [orient flag] "
          "[initial point num] \n"),
      line("[initial face number] ['curve output'.ucf]"),
      fmt("usage: %s -medial_curve_lim_res2/-medial_curve_lim_res_best2 [mesh input] "
          "[orient flag]  \n"),
      line("[initial point num] [initial face number] ['curve output'.ucf]")};

  const UsageText curveAvThickUsage = {
      fmt("usage: %s -curve_av_thick [bandwidth] [input mesh].m [input curve].ucf "
          "[output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_av_thick2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n"),
      fmt("usage: %s -curve_cross_area2 [bandwidth] [input mesh].m [input curve].ucf "
          "[input GOF].raw [output thickness].raw (sigma for smoothing)\n")};

  const UsageText adjustGofUsage = {
      fmt("usage: %s -adjust_GOF/-adjust_THK [map].raw [input GOF].raw [output GOF].raw\n")};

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

  const UsageText demonsVshUsage = {
      fmt("usage: %s %s [bw] [sigma] [target].raw [template].raw [stepsize] [iters] "),
      line("[toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options: -demon_iters (int)\n -prev_warp (mesh.m)\n -sigma_v (double)\n -symm\n "
           "-eulerian"),
      line(" -in_eul\n -out_eul"),
      line(" -metric_cost [tar].m [tmp].m [tar_sphere].m [tmp_sphere].m [scalar_mismatch_wt]"),
      line(" -metric_normalize"),
      line(" -max_dp [float]")};

  const UsageText applySphereWarpArcsin2Usage = {
      fmt("usage: %s %s [bw] [input sphere].m [input warp].m [ouput sphere].m\n")};

  const UsageText applySphereWarpArcsinUsage = {
      fmt("usage: %s %s  [input sphere].m [input warp].m [ouput sphere].m\n")};

  const UsageText landmarkSphereWarpUsage = {
      fmt("usage: %s -landmark_sphere_warp{2-4} bw [source].m [target].m "
          "[s_ucf_1 ...s_ucf_n].ucf \n"),
      line("[t_ucf_1 ...t_ucf_n].ucf [warped sphere].m (options)"),
      line("\noptions:"),
      line("-sigma [gaussian sigma for field smoothing]"),
      line("-res_ratio [resampling ratio]"),
      line("-print_arcsin_field [warp field output using arcsin convention].m"),
      line("-print_arclength_field [warp field output using arclength convention].m"),
      line("-rotaton_pre_alignment [rotation angles].txt")};

  const UsageText smoothUcfUsage = {
      fmt("usage: %s -smooth_ucf/-smooth_ucf2 [curve].ucf [step size] [steps] "
          "[output curve].ucf\n"),
      line("-smooth_ucf = ends fixed, -smooth_ucf2 = ends allowed to move")};

  const UsageText lmw2airUsage = {fmt("usage: %s -lmw2air/-lmw2air728 [input 1].lmw [output].air\n"),
                                  line("translates rigid and procrustes transforms into .air files")};

  const UsageText ccUsage = {
      fmt("usage: %s -CC/-CC_bin [right hemi].m [left hemi].m [fibers].ucf "
          "[kernel out].(txt/raw) (input kernel).(txt/raw)\n")};

  const UsageText ccApproximateKernelUsage = {
      fmt("usage: %s -approximate_kernel/..._bin [input kernel].raw [networks R].txt "
          "[networks L].txt"),
      line(" [eignevals].raw [output kernel].raw [error out].txt (fibers1).ucf (fibers2).ucf")};

  std::vector<CommandSpec> t;
  t.reserve(256);

  t.push_back(checked("-reset_orig_from_subdivision", G::MeshEdit, "-reset_orig_from_subdivision", 4,
                      {fmt("usage: %s -reset_orig_from_subdivision [original].m [4X mesh].m "
                           "[output].m\n")},
                      runResetOrigFromSubdivision));
  t.push_back(checked("-add_texture", G::MeshEdit, "-add_texture", 4,
                      {fmt("usage: %s -add_texture [mesh].m [texture].bmp [output].m\n")},
                      runAddTexture));
  t.push_back(unchecked("-keep_biggest_piece", G::MeshEdit, "-keep_biggest_piece",
                        runKeepBiggestPiece));
  t.push_back(checked("-enforce_manifold_topology", G::MeshEdit, "-enforce_manifold_topology", 3,
                      {fmt("usage: %s -enforce_manifold_topology [input].m [manifold output].m\n")},
                      runEnforceManifoldTopology));
  t.push_back(unchecked("-readtest", G::MeshEdit, "-readtest"));
  t.push_back(unchecked("-regularsphere", G::RegularSampling, "-regularsphere", runRegularSphere));
  t.push_back(unchecked("-erase_attributes", G::MeshEdit, "-erase_attributes", runEraseAttributes));
  t.push_back(checked("-subsample_regular", G::RegularSampling, "-subsample_regular", 5,
                      {fmt("usage: %s -subsample_regular [bw1] [bw2] [input mesh] "
                           "[subsampled output]\n")},
                      runSubsampleRegular));
  t.push_back(checked("-regularsample", G::RegularSampling, "-regularsample", 5,
                      {fmt("usage: %s -regularsample bw input_sphere original_input "
                           "regular_output\n"),
                       line("options: "),
                       line("-set_fill: sets 'fill' field for each vertex falling into 'fill' face")}));
  t.push_back(checked("-regularsample2", G::RegularSampling, "-regularsample2", 5,
                      {fmt("%s -regularsample2 [bandwidth] [irr. spherical mesh].m  "
                           "[original mesh].m  [sampled].m\n")}));
  t.push_back(checked("-attribute_interp", G::SphereInterpolation, "-attribute_interp", 5,
                      {fmt("%s -attribute_interp [bandwidth] [regular input data].raw  "
                           "[spherical parameterization].m  [irregular output data].raw\n")}));
  t.push_back(checked("-rotate_attribute", G::HarmonicFilter, "-rotate_attribute", 5,
                      {fmt("usage: %s -rotate_attribute [bandwidth] [regular attribute].raw  "
                           "[Euler angles file].txt [rotated output].raw\n")}));
  t.push_back(checked("-rotation_interp", G::SphereInterpolation, "-rotation_interp", 5,
                      {fmt("usage: %s -rotation_interp [bandwidth] [regular rotation field].m  "
                           "[spherical input].m [spherical output].m\n")}));
  t.push_back(checked("-color_solid", G::Coloring, "-color_solid", 6,
                      {fmt("%s -color_solid [reference mesh].m [red green black] "
                           "[output mesh].m\n")},
                      runColorSolid));
  t.push_back(checked("-color_attribute", G::Coloring, "-color_attribute", 2, colorAttributeUsage,
                      runColorAttribute));
  t.push_back(checked("-color_attribute2", G::Coloring, "-color_attribute", 2, colorAttributeUsage,
                      runColorAttribute));
  t.push_back(checked("-color_hot2", G::Coloring, "-color_hot2", 2,
                      {line("-color_hot2 [reference mesh].m [input data].raw [output mesh].m "
                            "(min_cutoff max_cutoff)")},
                      runColorHot2));
  t.push_back(
      checked("-color_hot_cold", G::Coloring, "-color_hot_cold", 4,
              {fmt("%s -color_hot_cold [reference mesh].m [input data].raw [output mesh].m\n"),
               line("(min_cutoff max_cutoff)   (min_epsilon  max_epsilon) (other options)"),
               line("\nother options:"),
               line("-backgrnd_rgb [red(float) green(float) blue(float)] - custom background oolor "
                    "(default = 0.4 0.4 0.4)"),
               line("-mask [mask file].raw - mask file to print onto mesh"),
               line("-blend_mask - blends mask color with attribute color, instead of writing over "
                    "attribute color"),
               line("-mask_rgb [red(float) green(float) blue(float)] - custom mask oolor "
                    "(default = 1.0 0.1 0.6)"),
               line("-full_range - uses full range of color for range defined by user")},
              runColorHotCold));
  t.push_back(checked("-color_hot", G::Coloring, "-color_hot", 2,
                      {line("-color_hot [reference mesh].m [input data].raw [output mesh].m "
                            "(min_cutoff max_cutoff)")},
                      runColorHot));
  t.push_back(checked("-gausssmooth_attribute", G::HarmonicFilter, "-gausssmooth_attribute", 6,
                      gausssmoothAttributeUsage));
  t.push_back(checked("-gausssmooth_attribute3", G::HarmonicFilter, "-gausssmooth_attribute", 6,
                      gausssmoothAttributeUsage));
  t.push_back(checked("-gausssmooth_attribute2", G::HarmonicFilter, "-gausssmooth_attribute2", 2,
                      {fmt("-gausssmooth_attribute2   [spherical harmonic bandwidth]  "),
                       line("[REGULARLY SAMPLED input data].raw   "
                            "[standard deviation of Gaussian kernel]   [output].raw")}));
  t.push_back(checked("-gausssmooth_attribute_list", G::HarmonicFilter,
                      "-gausssmooth_attribute_list", 2,
                      {fmt("-gausssmooth_attribute_list   [spherical harmonic bandwidth]  "),
                       line("[REGULARLY SAMPLED input data].txt   "
                            "[standard deviation of Gaussian kernel]   [output list].txt")}));
  t.push_back(unchecked("-gausssmooth_shape", G::HarmonicFilter, "-gausssmooth_shape"));
  t.push_back(checked("-set_filler_verts", G::MeshEdit, "-set_filler_verts", 5,
                      {fmt("usage: %s -set_filler_verts [mesh].(m,ply,off) [mask1].raw ... "
                           "[mask_n].raw [thresh] [output mesh].m\n")},
                      runSetFillerVerts));
  t.push_back(checked("-regularsampling", G::RegularSampling, "-regularsampling", 4,
                      regularsamplingUsage));
  t.push_back(checked("-regularsampling_no_attributes", G::RegularSampling, "-regularsampling", 4,
                      regularsamplingUsage));
  t.push_back(checked("-cylindersampling", G::RegularSampling, "-regularsampling", 4,
                      regularsamplingUsage));
  t.push_back(checked("-skull_curve_match", G::SkullCurve, "-skull_curve_match", 4,
                      {fmt("usage: %s -skull_curve_match [skull shape].m [curve].ucf "
                           "[output].ucf\n")}));
  t.push_back(checked("-skull_curve_match2", G::SkullCurve, "-skull_curve_match2", 5,
                      {fmt("usage: %s %s [skull shape].m [curve].ucf [vol ratio] "
                           "[output curve].ucf (transform).txt\n")}));
  t.push_back(checked("-ucf2landmarks", G::CurveOnMesh, "-ucf2landmarks", 4,
                      {fmt("usage: %s -ucf2landmarks [mesh].m [ucf].ucf [patch radii].txt "
                           "[output].txt\n")}));
  t.push_back(checked("-project_curve", G::CurveOnMesh, "-project_curve", 4, projectCurveUsage));
  t.push_back(checked("-project_curve2", G::CurveOnMesh, "-project_curve", 4, projectCurveUsage));
  t.push_back(checked("-add_spherical_anchors", G::SphereInterpolation, "-add_spherical_anchors", 4,
                      {fmt("usage: %s -add_spherical_anchors bw [skull mesh w/ancohrs].m "
                           "[sphere w/anchors].m\n")},
                      runAddSphericalAnchors));
  t.push_back(checked("-remove_spherical_anchors", G::SphereInterpolation,
                      "-remove_spherical_anchors", 4,
                      {fmt("usage: %s -remove_spherical_anchors [bw] [sphere w/anchors].m "
                           "[output sphere w/o anchors].m\n")},
                      runRemoveSphericalAnchors));
  t.push_back(checked("-anchors2curve", G::CurveOnMesh, "-anchors2curve", 4,
                      {fmt("usage: %s -anchors2curve [bw] [mesh w/anchors].m "
                           "[curve w anchors].ucf\n")}));
  t.push_back(checked("-project_landmarks", G::CurveOnMesh, "-project_landmarks", 5,
                      {fmt("usage: %s -project_landmarks [standard landmarks].ucf "
                           "[standard mesh].m [new mesh].m [output].ucf\n")}));
  t.push_back(checked("-color_labels_random", G::Coloring, "-color_labels_random", 4,
                      {fmt("usage: %s -color_labels_random [mesh].m [lables].raw [output].m\n")},
                      runColorLabelsRandom));
  t.push_back(checked("-mark_curve_points", G::Marking, "-mark_curve_points", 4,
                      {fmt("usage: %s -mark_curve_points [curve].ucf [radius] [output].m\n")}));
  t.push_back(checked("-seed_random_landmarks", G::CurveOnMesh, "-seed_random_landmarks", 3,
                      {fmt("usage: %s -seed_random_landmarks [mesh].m [landmarks].ucf "
                           "(landmark number, min = 8)\n")}));
  t.push_back(checked("-curve_stats", G::Averaging, "-curve_stats", 5,
                      {fmt("usage: %s -curve_stats [referece curve].ucf [curve 1].ucf ... "
                           "[curve 2].ucf [stats].ucf\n")}));
  t.push_back(checked("-segment_by_curve", G::CurveOnMesh, "-segment_by_curve", 5,
                      segmentByCurveUsage));
  t.push_back(checked("-segment_by_curve2", G::CurveOnMesh, "-segment_by_curve", 5,
                      segmentByCurveUsage));
  t.push_back(checked("-attribute_mask", G::Attribute, "-attribute_mask", 4,
                      {fmt("usage: %s -attribute_mask [input mesh].m 'attriubute key' "
                           "[mask output].raw\n")},
                      runAttributeMask));
  t.push_back(checked("-set_fill_if_no_attribute", G::Attribute, "-set_fill_if_no_attribute", 4,
                      {fmt("usage: %s -set_fill_if_no_attribute [input mesh].m 'attriubute key' "
                           "[mesh output].m\n")},
                      runSetFillIfNoAttribute));
  t.push_back(checked(
      "-fastsampling", G::RegularSampling, "-fastsampling", 5,
      {fmt("usage: %s -fastsampling input_sphere regular_sphere input_original output_sampled "
           "(options)\n"),
       line("options: -tmp_atts (file 1).raw ... (file n).raw - input attribute files to be "
            "sampled"),
       line("\t\t -tar_atts (file 1).raw ... (file n).raw - output sampled attribute files"),
       line("\t\t -tmp_atts_list (tmp_list).txt - list of input .raw files to be sampled"),
       line("\t\t -tar_atts_list (tar_list).txt - list of outputs of be written (need not exist)"),
       line("\t\t -set_fill - sets 'fill' field for verts falling into 'fill' faces"),
       line("\t\t -nearest - interpolates scalar attributes using nearest neighbor")}));
  t.push_back(unchecked("-conformal", G::SphereParam, "-conformal"));
  t.push_back(unchecked("-cgconformal", G::SphereParam, "-cgconformal"));
  t.push_back(checked("-spheremaptest", G::SphereParam, "-spheremaptest", 2,
                      {fmt("usage: %s -spheremaptest [input mesh].m [output sphere].m "
                           "(dirichlet wt) (max step ratio)\n"),
                       line("default values: dir_wt = 5.0, ratio = 3e-2"),
                       line("options:"),
                       line("-init [sphere mesh].m \n-smart_init \n-max_iters (int) "),
                       line("-second_round (2nd dirichlet wt) (2nd max step ratio) ")}));
  t.push_back(unchecked("-mesh2obj", G::MeshEdit, "-mesh2obj", runMesh2Obj));
  t.push_back(unchecked("-obj2mesh", G::MeshEdit, "-mesh2obj", runMesh2Obj));
  t.push_back(unchecked("-byu2mesh", G::MeshEdit, "-byu2mesh", runByu2Mesh));
  t.push_back(unchecked("-mesh2byu", G::MeshEdit, "-mesh2byu", runMesh2Byu));
  t.push_back(unchecked("-spheremap", G::SphereParam, "-spheremap"));
  t.push_back(unchecked("-postoc", G::SphereParam, "-postoc"));
  t.push_back(checked(
      "-simplify", G::MeshEdit, "-simplify", 4,
      {fmt("usage: %s -simplify [input mesh].m [output number of faces] [output mesh].m "
           "(options)\n"),
       line("\noptions: "),
       line("-angle_wt - [double] angle weight (default=3e-5)"),
       line("-theta - [double] max allowed angle in face norm at collapse (default=pi/2)"),
       line("-inv - [flag, no args] hard inversion check (default = off)")},
      runSimplify));
  t.push_back(checked("-subdivision", G::MeshEdit, "-subdivision", 3,
                      {fmt("%s -subdivision [input].(m,off,ply) [output].m (iterations)\n")},
                      runSubdivision));
  t.push_back(checked("-laplacian_smooth_attribute", G::AttributeSmoothing,
                      "-laplacian_smooth_attribute", 4,
                      {fmt("usage: %s -laplacian_smooth_attribute [input mesh].m "
                           "[input attribute].raw [output].raw (steps)\n")},
                      runLaplacianSmoothAttribute));
  t.push_back(checked("-laplacian_smooth_attribute_anchors", G::AttributeSmoothing,
                      "-laplacian_smooth_attribute_anchors", 5,
                      {fmt("usage: %s -laplacian_smooth_attribute_anchors [input mesh].m "
                           "[input attribute].raw [anchors curve].ucf [output].raw (steps)\n")}));
  t.push_back(checked("-crosscor_gen", G::CrossCorrelation, "-crosscor_gen", 6, crosscorGenUsage));
  t.push_back(checked("-crosscorloc_gen", G::CrossCorrelation, "-crosscor_gen", 6,
                      crosscorGenUsage));
  t.push_back(unchecked("-crosscor", G::CrossCorrelation, "-crosscor"));
  t.push_back(unchecked("-shrec", G::CrossCorrelation, "-crosscor"));
  t.push_back(unchecked("-foe", G::CrossCorrelation, "-crosscor"));
  t.push_back(unchecked("-crosscorloc", G::CrossCorrelation, "-crosscor"));
  t.push_back(unchecked("-foeloc", G::CrossCorrelation, "-crosscor"));
  t.push_back(checked("-averagecolor", G::Averaging, "-averagecolor", 5,
                      {fmt("usage: %s -averagecolor [average shape].m [color mesh 1].m ... "
                           "[color mesh N].m [output].m\n")}));
  t.push_back(
      unchecked("-color_displacement", G::Coloring, "-color_displacement", runColorDisplacement));
  t.push_back(unchecked("-combine_raw", G::Attribute, "-combine_raw", runCombineRaw));
  t.push_back(checked("-regular_disp_arrows", G::Marking, "-regular_disp_arrows", 8,
                      {fmt("usage: %s -regular_disp_arrows [bw] [standard].m [mesh].m [mag] "
                           "[scale] [freq] [arrows].m\n")},
                      runRegularDispArrows));
  t.push_back(checked("-store_disp_ucf", G::CurveFile, "-store_disp_ucf", 4, storeDispUcfUsage));
  t.push_back(checked("-store_disp_ucf2", G::CurveFile, "-store_disp_ucf", 4, storeDispUcfUsage));
  {
    // The family's check comes first; then the third variant needs two more
    // arguments and names only itself.
    CommandSpec entry = checked("-store_disp_ucf3", G::CurveFile, "-store_disp_ucf", 4,
                               storeDispUcfUsage);
    entry.checks.push_back(CountCheck{6, storeDispUcf3Line, false});
    t.push_back(std::move(entry));
  }
  t.push_back(checked("-store_att_rad", G::VertexMeasure, "-store_att_rad", 3,
                      {line("-store_att_rad [input mesh].m [distance to mass center].raw")},
                      runStoreAttRad));
  t.push_back(checked("-store_att_disp_xyz", G::VertexMeasure, "-store_att_disp_xyz", 6,
                      {line("-store_att_disp_xyz [input mesh].m [input standard mesh].m "
                            "[disp_x].raw [disp_y].raw [disp_z].raw")},
                      runStoreAttDispXyz));
  t.push_back(checked("-store_att_disp", G::VertexMeasure, "-store_att_disp", 4, storeAttDispUsage,
                      runStoreAttDisp));
  t.push_back(checked("-store_att_disp2", G::VertexMeasure, "-store_att_disp", 4, storeAttDispUsage,
                      runStoreAttDisp));
  t.push_back(checked("-store_att_disp3", G::VertexMeasure, "-store_att_disp", 4, storeAttDispUsage,
                      runStoreAttDisp));
  t.push_back(checked("-store_att_area", G::VertexMeasure, "-store_att_area", 3,
                      {fmt("%s -store_att_area [input mesh].m [vertex area].raw\n")},
                      runStoreAttArea));
  t.push_back(checked("-store_att_curv", G::VertexMeasure, "-store_att_curv", 4, storeAttCurvUsage,
                      runStoreAttCurv));
  t.push_back(checked("-store_att_curv2", G::VertexMeasure, "-store_att_curv", 4,
                      storeAttCurvUsage, runStoreAttCurv));
  t.push_back(checked("-store_att_curv3", G::VertexMeasure, "-store_att_curv", 4,
                      storeAttCurvUsage, runStoreAttCurv));
  t.push_back(checked("-store_att_curv4", G::VertexMeasure, "-store_att_curv", 4,
                      storeAttCurvUsage, runStoreAttCurv));
  t.push_back(unchecked("-radial_attribute", G::VertexMeasure, "-radial_attribute"));
  t.push_back(checked("-color_pvals", G::Coloring, "-color_pvals", 4,
                      {fmt("usage: %s -color_pvals [mesh].m [pvals].txt [output mesh].m "
                           "(max pval)\n")},
                      runColorPvals));
  t.push_back(unchecked("-displacement_table", G::VertexMeasure, "-displacement_table",
                        runDisplacementTable));
  t.push_back(checked("-average_edge_weight", G::WeightedAverage, "-average_edge_weight", 5,
                      averageEdgeWeightUsage));
  t.push_back(checked("-average_edge_weight2", G::WeightedAverage, "-average_edge_weight", 5,
                      averageEdgeWeightUsage));
  t.push_back(checked("-average_NMIweight", G::WeightedAverage, "-average_NMIweight", 10,
                      averageNmiWeightUsage));
  t.push_back(checked("-average_NMIweight2", G::WeightedAverage, "-average_NMIweight", 10,
                      averageNmiWeightUsage));
  t.push_back(unchecked("-average_NMI_sp", G::WeightedAverage, "-average_NMIweight"));
  t.push_back(unchecked("-average_NMI_sp2", G::WeightedAverage, "-average_NMIweight"));
  t.push_back(checked("-combine_meshes", G::MeshEdit, "-combine_meshes", 4,
                      {fmt("usage: %s [input1].m ... [input_n].m [composed mesh].m\n")},
                      runCombineMeshes));
  t.push_back(checked("-average", G::Averaging, "-average", 4,
                      {fmt("usage: %s [input1].m ... [input_n].m [average].m\n")}));
  t.push_back(checked("-average_ucf", G::Averaging, "-average_ucf", 4,
                      {fmt("usage: %s -average_ucf [input1].ucf ... [input_n].ucf "
                           "[average].ucf\n")}));
  t.push_back(checked("-close_spherical_shape", G::MeshEdit, "-close_spherical_shape", 4,
                      {fmt("%s -close_spherical_shape bw [input].(m,off,ply) [output].m\n")},
                      runCloseSphericalShape));
  t.push_back(checked("-close_boundaries", G::MeshEdit, "-close_boundaries", 3,
                      closeBoundariesUsage, runCloseBoundaries));
  t.push_back(checked("-close_boundaries_fill", G::MeshEdit, "-close_boundaries", 3,
                      closeBoundariesUsage, runCloseBoundaries));
  t.push_back(checked("-radialsmoothing", G::HarmonicFilter, "-radialsmoothing", 4,
                      radialsmoothingUsage));
  t.push_back(checked("-radialsmoothing_no_attributes", G::HarmonicFilter, "-radialsmoothing", 4,
                      radialsmoothingUsage));
  t.push_back(checked("-radial_gausssmoothing", G::HarmonicFilter, "-radialsmoothing", 4,
                      radialGausssmoothingUsage));
  t.push_back(checked("-radial_gaussssmoothing_no_attributes", G::HarmonicFilter,
                      "-radialsmoothing", 4, radialGausssmoothingUsage));
  t.push_back(unchecked("-print_common_lms", G::Averaging, "-print_common_lms"));
  t.push_back(checked("-radial_mask", G::HarmonicFilter, "-radial_mask", 4, radialMaskUsage));
  t.push_back(checked("-radial_mask2", G::HarmonicFilter, "-radial_mask", 4, radialMaskUsage));
  t.push_back(checked("-sculpt_out_filler", G::MeshEdit, "-sculpt_out_filler", 5,
                      {fmt("usage: %s -sculpt_out_filler [mesh].m [mask].raw [thresh] "
                           "[output mesh].m\n")},
                      runSculptOutFiller));
  t.push_back(checked("-sculpt_out_filler2", G::MeshEdit, "-sculpt_out_filler2", 5,
                      {fmt("usage: %s -sculpt_out_filler2 [mesh].m [mask].raw [thresh] "
                           "[output].m\n")},
                      runSculptOutFiller2));
  t.push_back(checked("-get_vector_attribute", G::Attribute, "-get_vector_attribute", 6,
                      {fmt("%s -get_vector_attribute [mesh].m  ['key'(string)] [output 1].raw "
                           "[output 2].raw [output 3].raw\n")},
                      runGetVectorAttribute));
  t.push_back(checked("-get_scalar_attribute", G::Attribute, "-get_scalar_attribute", 4,
                      getScalarAttributeUsage, runGetScalarAttribute));
  t.push_back(checked("-get_scalar_attribute2", G::Attribute, "-get_scalar_attribute", 4,
                      getScalarAttributeUsage, runGetScalarAttribute));
  t.push_back(checked("-set_scalar_attribute", G::Attribute, "-set_scalar_attribute", 5,
                      setScalarAttributeUsage, runSetScalarAttribute));
  t.push_back(checked("-set_scalar_attribute2", G::Attribute, "-set_scalar_attribute", 5,
                      setScalarAttributeUsage, runSetScalarAttribute));
  t.push_back(checked("-set_pvals", G::Attribute, "-set_scalar_attribute", 5,
                      setScalarAttributeUsage, runSetScalarAttribute));
  t.push_back(checked("-FST", G::HarmonicFilter, "-FST", 4, fstUsage));
  t.push_back(checked("-FSTInv", G::HarmonicFilter, "-FST", 4, fstUsage));
  t.push_back(checked("-align_ROIs", G::ShapeWarp, "-align_ROIs", 11,
                      {fmt("usage: %s -align_ROIs [label volume].img [shape 1].m ... "
                           "[shape N].m\n"),
                       line("[id 1](int) ... [id N](int) [output transform].txt"),
                       line("\n minimum of 4 labels must be used")}));
  t.push_back(unchecked("-testVertexMap", G::PoseMeasure, "-testVertexMap"));
  t.push_back(unchecked("-mass_center_translation", G::PoseMeasure, "-mass_center_translation",
                        runMassCenterTranslation));
  t.push_back(unchecked("-mass_center_inv_trans", G::PoseMeasure, "-mass_center_translation",
                        runMassCenterTranslation));
  t.push_back(checked("-transform", G::PoseMeasure, "-transform", 4, transformUsage));
  t.push_back(checked("-transform_ucf", G::PoseMeasure, "-transform", 4, transformUsage));
  t.push_back(unchecked("-vol_surf_interp", G::ShapeWarp, "-vol_surf_interp"));
  t.push_back(checked("-air_scale", G::TransformFile, "-air_scale", 3,
                      {fmt("usage: %s -air_scale [input].air [output].txt\n")}));
  t.push_back(checked("-air2field", G::DisplacementField, "-air2field", 5,
                      {fmt("usage: %s -air2field [input].air [field_x].img [field_y].img "
                           "[field_z].img\n")}));
  t.push_back(unchecked("-xfm2field", G::DisplacementField, "-xfm2field"));
  t.push_back(unchecked("-air_l2s", G::TransformFile, "-air_l2s"));
  t.push_back(unchecked("-air_s2l", G::TransformFile, "-air_s2l"));
  t.push_back(checked("-xfm2air", G::TransformFile, "-xfm2air", 5, xfm2airUsage));
  t.push_back(checked("-xfm2air728", G::TransformFile, "-xfm2air", 5, xfm2airUsage));
  t.push_back(unchecked("-apply_field", G::FieldApplication, "-apply_field"));
  t.push_back(unchecked("-apply_inverse_field", G::FieldApplication, "-apply_field"));
  t.push_back(unchecked("-apply_field_ucf", G::FieldApplication, "-apply_field"));
  t.push_back(unchecked("-apply_inverse_field_ucf", G::FieldApplication, "-apply_field"));
  t.push_back(checked("-ucf_set_attribute", G::CurveFile, "-ucf_set_attribute", 4,
                      {fmt("usage: %s -ucf_set_attribute [ucf file].ucf [attribute file].raw "
                           "[output].ucf (bandwidth)\n")}));
  t.push_back(checked("-regular2ucf", G::CurveFile, "-regular2ucf", 4,
                      {fmt("usage: %s -regular2ucf [bandwidth] [mesh].m [ucf output].ucf "
                           "(attribute file).raw\n")}));
  t.push_back(checked("-regular_ucf2mesh", G::CurveFile, "-regular_ucf2mesh", 3,
                      {fmt("usage: %s -regular_ucf2mesh [input ucf].ucf [output mesh].m "
                           "(scalar attribute output).raw\n")}));
  t.push_back(checked("-general_ucf2mesh", G::CurveFile, "-general_ucf2mesh", 4,
                      {fmt("usage: %s -general_ucf2mesh [input ucf].ucf [input mesh].m "
                           "[output mesh].m (scalar attribute output).raw\n")}));
  t.push_back(checked("-ucf2raw", G::CurveFile, "-ucf2raw", 3,
                      {fmt("usage: %s -ucf2raw [input ucf].ucf [scalar attribute output].raw\n")}));
  t.push_back(checked("-general2ucf", G::CurveFile, "-general2ucf", 3, general2ucfUsage));
  t.push_back(checked("-general2ucf2", G::CurveFile, "-general2ucf", 5, general2ucfUsage));
  t.push_back(unchecked("-laplacian_matrix", G::AttributeSmoothing, "-laplacian_matrix",
                        runLaplacianMatrix));
  t.push_back(unchecked("-printvolume", G::PoseMeasure, "-printvolume", runPrintVolume));
  t.push_back(unchecked("-printarea", G::PoseMeasure, "-printarea", runPrintArea));
  t.push_back(unchecked("-store_volume", G::PoseMeasure, "-store_volume", runStoreVolume));
  t.push_back(unchecked("-store_area", G::PoseMeasure, "-store_area", runStoreArea));
  t.push_back(unchecked("-store_vol_diff", G::PoseMeasure, "-store_vol_diff", runStoreVolDiff));
  t.push_back(checked("-equalizearea", G::PoseMeasure, "-equalizearea", 4,
                      {fmt("usage: %s -equalizearea [standard input].m [input to resize].m "
                           "[output].m (tranform).txt\n")},
                      runEqualizeArea));
  t.push_back(checked("-equalizearea_num", G::PoseMeasure, "-equalizearea_num", 4,
                      {fmt("usage: %s -equalizearea_num [desired_area (float)] "
                           "[input to resize].m [output].m\n")},
                      runEqualizeAreaNum));
  t.push_back(checked("-equalizevolume", G::PoseMeasure, "-equalizevolume", 4,
                      {fmt("usage: %s -equalizevolume [standard input].m [input to resize].m "
                           "[output].m\n")},
                      runEqualizeVolume));
  t.push_back(checked("-rotate", G::PoseMeasure, "-rotate", 4, rotateUsage, runRotate));
  t.push_back(checked("-inverserotate", G::PoseMeasure, "-rotate", 4, rotateUsage, runRotate));
  t.push_back(unchecked("-shapedistance", G::PoseMeasure, "-shapedistance", runShapeDistance));
  t.push_back(checked("-align_principal", G::PoseMeasure, "-align_principal", 3,
                      {fmt("usage: %s -align_principal [input mesh].(m,ply,off) "
                           "[output mesh].m\n")},
                      runAlignPrincipal));
  t.push_back(checked("-signed_distance_flow", G::ShapeWarp, "-signed_distance_flow", 9,
                      {fmt("usage: %s -signed_distance_flow [target] [template] [grid_ratio] "
                           "[iters] [step_size] [reg_wt] [lap wt] [output].m\n")}));
  t.push_back(unchecked("-volume", G::PoseMeasure, "-volume"));
  t.push_back(checked("-mask", G::Mask, "-mask", 4, maskUsage));
  t.push_back(checked("-signed_dist", G::Mask, "-mask", 4, maskUsage));
  t.push_back(checked("-mask2", G::Mask, "-mask", 4, maskUsage));
  t.push_back(checked("-signed_dist2", G::Mask, "-mask", 4, maskUsage));
  t.push_back(checked("-keep_biggest_piece_mask", G::Mask, "-keep_biggest_piece_mask", 4,
                      {fmt("usage: %s -keep_biggest_piece_mask [input].img [label_id (int) ] "
                           "[output].img\n")}));
  t.push_back(unchecked("-flipvertexorder", G::MeshEdit, "-flipvertexorder", runFlipVertexOrder));
  t.push_back(checked("-reflect_x", G::PoseMeasure, "-reflect_x", 3, reflectUsage));
  t.push_back(checked("-reflect_y", G::PoseMeasure, "-reflect_x", 3, reflectUsage));
  t.push_back(checked("-reflect_z", G::PoseMeasure, "-reflect_x", 3, reflectUsage));
  t.push_back(checked("-reset_ids", G::MeshEdit, "-reset_ids", 3,
                      {fmt("usage: %s -reset_ids [input].m [output].m\n")},
                      runResetIds));
  t.push_back(unchecked("-fix_normals", G::MeshEdit, "-fix_normals", runFixNormals));
  t.push_back(unchecked("-meshstats", G::PoseMeasure, "-meshstats", runMeshStats));
  t.push_back(checked("-medial_curve", G::MedialCurve, "-medial_curve", 5, medialCurveUsage));
  t.push_back(checked("-medial_curve_lim_res", G::MedialCurve, "-medial_curve", 5,
                      medialCurveUsage));
  t.push_back(checked("-project_volume_from_curve", G::MedialCurve, "-project_volume_from_curve", 5,
                      {fmt("usage: %s -project_volume_from_curve [mesh input] "
                           "['curve input'.ucf] [volume].img ['projection out'.raw]\n")}));
  t.push_back(unchecked("-curve_function_reg_av", G::CurveFunction, "-curve_function_reg_av"));
  t.push_back(checked("-curve_function", G::CurveFunction, "-curve_function", 5,
                      curveFunctionUsage));
  t.push_back(checked("-curve_function_smooth", G::CurveFunction, "-curve_function", 5,
                      curveFunctionUsage));
  t.push_back(checked("-curve_function_normalize", G::CurveFunction, "-curve_function", 5,
                      curveFunctionUsage));
  t.push_back(checked("-curve_function_normalize2", G::CurveFunction, "-curve_function", 5,
                      curveFunctionUsage));
  t.push_back(checked("-medial_decussation_reparam_gof", G::Decussation,
                      "-medial_decussation_reparam_gof", 6,
                      {fmt("usage: %s -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] "
                           "['cross_curve'.ucf] ['GOF'.raw] ['GOF_out'.raw]\n")}));
  t.push_back(checked("-medial_decussation", G::Decussation, "-medial_decussation", 9,
                      medialDecussationUsage));
  t.push_back(checked("-medial_decussation_normalize", G::Decussation, "-medial_decussation", 9,
                      medialDecussationUsage));
  t.push_back(checked("-medial_decussation_normalize2", G::Decussation, "-medial_decussation", 9,
                      medialDecussationUsage));
  t.push_back(checked("-project_to_regular_sphere", G::SphereInterpolation,
                      "-project_to_regular_sphere", 5,
                      {fmt("usage: %s -project_to_regular_sphere [bandwidth] [original].m "
                           "[regular resliced].m [output sphere].m (options)\n"),
                       line("options:\n\n -gof_in [GOF].raw - input file to set theta-coord\n "
                            "-reproject_resliced - project regular file first")},
                      runProjectToRegularSphere));
  t.push_back(checked("-curve_reparam", G::Decussation, "-curve_reparam", 6, curveReparamUsage));
  t.push_back(checked("-curve_reparam_no_smth", G::Decussation, "-curve_reparam", 6,
                      curveReparamUsage));
  t.push_back(unchecked("-poly_curve", G::MedialCurve, "-poly_curve"));
  t.push_back(checked("-medial_curve2", G::MedialCurve, "-medial_curve2", 6, medialCurve2Usage));
  t.push_back(checked("-medial_curve_lim_res2", G::MedialCurve, "-medial_curve2", 6,
                      medialCurve2Usage));
  t.push_back(checked("-medial_curve_best2", G::MedialCurve, "-medial_curve2", 6,
                      medialCurve2Usage));
  t.push_back(checked("-medial_curve_lim_res_best2", G::MedialCurve, "-medial_curve2", 6,
                      medialCurve2Usage));
  t.push_back(unchecked("-color_medial_weight", G::MedialCurve, "-color_medial_weight"));
  t.push_back(checked("-curve_av_thick", G::CurveFunction, "-curve_av_thick", 5,
                      curveAvThickUsage));
  t.push_back(checked("-curve_av_thick2", G::CurveFunction, "-curve_av_thick", 6,
                      curveAvThickUsage));
  t.push_back(checked("-curve_cross_area", G::CurveFunction, "-curve_av_thick", 5,
                      curveAvThickUsage));
  t.push_back(checked("-curve_cross_area2", G::CurveFunction, "-curve_av_thick", 6,
                      curveAvThickUsage));
  {
    CommandSpec entry =
        checked("-curve_reg", G::CurveRegistration, "-curve_reg", 8,
                {fmt("usage: %s -curve_reg [steps] [step_size (0,1)] [elastic weight] "
                     "[input_1].raw ... [input_n].raw [output_1].raw ... [output_n].raw")});
    // Inputs and outputs come in pairs after the three numbers.
    entry.checks.back().oddCountOnly = true;
    t.push_back(std::move(entry));
  }
  t.push_back(checked("-curve_reg_list", G::CurveRegistration, "-curve_reg", 7,
                      {fmt("usage: %s -curve_reg_list [steps] [step_size (0,1)] "
                           "[elastic weight] [list_file].txt [output_1].raw ... "
                           "[output_n].raw")}));
  t.push_back(checked("-adjust_GOF", G::CurveRegistration, "-adjust_GOF", 4, adjustGofUsage));
  t.push_back(checked("-adjust_THK", G::CurveRegistration, "-adjust_GOF", 4, adjustGofUsage));
  t.push_back(unchecked("-test_patch_select", G::CrossCorrelation, "-test_patch_select"));
  t.push_back(unchecked("-N_patch_match", G::CrossCorrelation, "-test_patch_select"));
  t.push_back(checked("-trim_attribute", G::Attribute, "-trim_attribute", 5,
                      {fmt("usage:%s -trim_attribute [input].raw [min] [max] [output].raw\n")},
                      runTrimAttribute));
  t.push_back(checked("-show_spherical_patch", G::Marking, "-show_spherical_patch", 6,
                      {fmt("usage: %s -show_spherical_patch [bw] [input].raw [center index] "
                           "[radius/PI]"),
                       line(" [output].m (max abs value cutoff)")}));
  t.push_back(unchecked("-mark_verts", G::Marking, "-mark_verts", runMarkVerts));
  t.push_back(checked("-make_circle_C", G::Marking, "-make_circle_C", 11,
                      {fmt("usage: %s %s\n"),
                       line("bw\nrad_circle\nrad_C1\nrad_C2\nmouth_angle\nalpha\nbeta\ngamma\n"
                            "[circle].raw\n[C].raw")}));
  t.push_back(checked("-closest_verts_to_curve", G::CurveOnMesh, "-closest_verts_to_curve", 4,
                      {fmt("usage: %s -closest_verts_to_curve [mesh].m [ucf].ucf "
                           "[index output].txt\n")}));
  t.push_back(checked("-Demons_VSH2", G::Demons, "-Demons_VSH2", 10, demonsVsh2Usage));
  t.push_back(checked("-Demons_spatial2", G::Demons, "-Demons_VSH2", 10, demonsVsh2Usage));
  t.push_back(unchecked("-VSH_illustrate", G::Marking, "-VSH_illustrate"));
  t.push_back(unchecked("-testFundForm", G::SphereWarp, "-testFundForm"));
  t.push_back(unchecked("-testMetricMismatch", G::SphereWarp, "-testMetricMismatch"));
  t.push_back(checked("-Demons_VSH", G::SingleMapDemons, "-Demons_VSH", 10, demonsVshUsage));
  t.push_back(checked("-Demons_spatial", G::SingleMapDemons, "-Demons_VSH", 10, demonsVshUsage));
  t.push_back(checked("-Demons_VSH_verb", G::SingleMapDemons, "-Demons_VSH", 10, demonsVshUsage));
  t.push_back(checked("-Demons_spatial_verb", G::SingleMapDemons, "-Demons_VSH", 10,
                      demonsVshUsage));
  t.push_back(checked("-store_metric_distortion", G::SphereWarp, "-store_metric_distortion", 7,
                      {fmt("usage: %s %s [mesh1].m [mesh2].m"),
                       line(" [corner distort].raw [edge length distort].raw "
                            "[(absolute) vert angle].raw [vert distance].raw")}));
  t.push_back(checked("-sample_metric_tensors", G::SphereWarp, "-sample_metric_tensors", 5,
                      {fmt("usage: %s %s [bw] [orig].m [sphere].m  "
                           "[sampled metric tensors].raw\n")}));
  t.push_back(checked("-surf_recon", G::SphereWarp, "-surf_recon", 6,
                      {fmt("usage: %s %s [bw] [initialization].m [sampled metric].raw "
                           "[sampled curvature].raw [output].m\n")}));
  t.push_back(checked("-average_metric", G::SphereWarp, "-average_metric", 4,
                      {fmt("usage: %s %s [metric_1].raw ... [metric_n].raw [mean].raw\n")}));
  t.push_back(checked("-random_sphere_warp", G::SphereWarp, "-random_sphere_warp", 6,
                      {fmt("usage:%s -random_sphere_warp [bw] [input sphere].m [sigma] [scale] "
                           "[output sphere].m (warp).m\n")}));
  t.push_back(checked("-compare_sphere_warps", G::SphereWarp, "-compare_sphere_warps", 5,
                      {fmt("usage: %s %s [bw] [target warp].m [warp].m [output].txt\n")}));
  t.push_back(checked("-print_spherical_field", G::Marking, "-print_spherical_field", 7,
                      {fmt("usage: %s %s [bw] [r g b] [field].m [output].m\n")},
                      runPrintSphericalField));
  t.push_back(checked("-invert_sphere_warp_arcsin", G::SphereWarp, "-invert_sphere_warp_arcsin", 4,
                      {fmt("usage: %s %s [bw] [input warp].m [ouput warp].m\n")}));
  t.push_back(checked("-test_resampling_matrix", G::SphereWarp, "-test_resampling_matrix", 5,
                      {fmt("usage: %s %s [bw] [spherical field].m [reg attribute].raw "
                           "[new reg attribute].raw")}));
  t.push_back(checked("-apply_sphere_warp_arcsin2", G::SphereWarp, "-apply_sphere_warp_arcsin2", 5,
                      applySphereWarpArcsin2Usage));
  t.push_back(checked("-apply_sphere_warp_arcsin4", G::SphereWarp, "-apply_sphere_warp_arcsin2", 5,
                      applySphereWarpArcsin2Usage));
  t.push_back(checked("-apply_sphere_warp_arcsin", G::SphereWarp, "-apply_sphere_warp_arcsin", 4,
                      applySphereWarpArcsinUsage));
  t.push_back(checked("-apply_sphere_warp_arcsin3", G::SphereWarp, "-apply_sphere_warp_arcsin", 4,
                      applySphereWarpArcsinUsage));
  t.push_back(checked("-random_shape_warp", G::ShapeWarp, "-random_shape_warp", 7,
                      {fmt("usage: %s -random_shape_warp [mesh].m [spatial warp magnitude] "
                           "[spatial sigma]\n"),
                       line("\t\t[surface noise mag] [surface sigma] [output].m (sphere).m")}));
  t.push_back(checked("-landmark_sphere_warp", G::LandmarkWarp, "-landmark_sphere_warp", 7,
                      landmarkSphereWarpUsage));
  t.push_back(checked("-landmark_sphere_warp2", G::LandmarkWarp, "-landmark_sphere_warp", 7,
                      landmarkSphereWarpUsage));
  t.push_back(checked("-landmark_sphere_warp3", G::LandmarkWarp, "-landmark_sphere_warp", 7,
                      landmarkSphereWarpUsage));
  t.push_back(checked("-landmark_sphere_warp4", G::LandmarkWarp, "-landmark_sphere_warp", 7,
                      landmarkSphereWarpUsage));
  t.push_back(checked("-combine_curves", G::CurveFile, "-combine_curves", 4,
                      {fmt("usage: %s -combine_curves [curve_1].ucf ... [curve_n].ucf "
                           "[output].ucf\n")}));
  t.push_back(checked("-select_individual_curve", G::CurveFile, "-select_individual_curve", 5,
                      {fmt("usage: %s -select_individual_curve input.ucf [level (int)] "
                           "[curve (int)] output.ucf\n")}));
  t.push_back(checked("-resample_ucf", G::CurveFile, "-resample_ucf", 4,
                      {fmt("usage: %s -resample_ucf [curve].ucf [desired number of points] "
                           "[output curve].ucf\n")}));
  t.push_back(checked("-resample_ucf2", G::CurveFile, "-resample_ucf2", 4,
                      {fmt("usage: %s -resample_ucf [curve].ucf [target curve].ucf "
                           "[output curve].ucf\n")}));
  t.push_back(checked("-smooth_ucf", G::CurveFile, "-smooth_ucf", 5, smoothUcfUsage));
  t.push_back(checked("-smooth_ucf2", G::CurveFile, "-smooth_ucf", 5, smoothUcfUsage));
  t.push_back(checked("-reverse_ucf", G::CurveFile, "-reverse_ucf", 3,
                      {fmt("usage: %s -reverse_ucf [input ucf].ucf [output ucf].ucf\n")}));
  t.push_back(checked("-ucf_interp_levels", G::CurveFile, "-ucf_interp_levels", 5,
                      {fmt("usage: %s -ucf_interp_levels [input ucf].ucf [interp ratio (int)] "
                           "[smoothing steps (int)] [output ucf].ucf\n")}));
  t.push_back(checked("-lmw_log_scale", G::TransformFile, "-lmw_log_scale", 3,
                      {fmt("usage: %s -lmw_log_scale [input 1].lmw ... [input n].lmw "
                           "[output].txt\n")}));
  t.push_back(checked("-lmw2air", G::TransformFile, "-lmw2air", 3, lmw2airUsage));
  t.push_back(checked("-lmw2air728", G::TransformFile, "-lmw2air", 3, lmw2airUsage));
  t.push_back(checked("-air2matrix", G::TransformFile, "-air2matrix", 3,
                      {fmt("usage: %s -air2matrix [air file].air [transform matrix].txt\n")}));
  t.push_back(checked("-CC", G::Connectivity, "-CC", 5, ccUsage));
  t.push_back(checked("-CC_bin", G::Connectivity, "-CC", 5, ccUsage));
  t.push_back(checked("-CC_nl_only", G::Connectivity, "-CC", 5, ccUsage));
  t.push_back(checked("-CC_bin_nl_only", G::Connectivity, "-CC", 5, ccUsage));
  t.push_back(checked(
      "-CC_match", G::Connectivity, "-CC_match", 14,
      {fmt("usage: %s -CC_match [right hemi].m [left hemi].m [input R list1].txt "
           "[input L list1].txt\n"),
       line("[input R list 2].txt [input L list 2].txt [lambdas1].raw [lambdas2].raw "
            "[output R list 1].txt"),
       line("[output L list 1].txt [output R list 2].txt [output L list 2].txt "
            "[output weights].raw (options)"),
       line("options:"),
       line("-max_L2_diff (float, default = 1.7) - maximum allowed L2 difference for match to be "
            "considered"),
       line("-min_lambda_ratio (float, default = 0.7) - minimum allowed ratio of eignevalues for "
            "match to be considered"),
       line("-lambda1_match (file.raw) - original matched lambdas from first kernel"),
       line("-lambda2_match (file.raw) - original matched lambdas from second kernel")}));
  t.push_back(unchecked("-CC_clustering_coeff", G::Connectivity, "-CC_clustering_coeff"));
  t.push_back(unchecked("-CC_clustering_coeff_bin", G::Connectivity, "-CC_clustering_coeff"));
  t.push_back(unchecked("-CC_compute_connectedness", G::Connectivity, "-CC_compute_connectedness"));
  t.push_back(unchecked("-CC_compute_connectedness_bin", G::Connectivity,
                        "-CC_compute_connectedness"));
  t.push_back(unchecked("-reset_poles_list", G::Attribute, "-reset_poles_list", runResetPolesList));
  t.push_back(checked("-CC_approximate_kernel", G::Connectivity, "-CC_approximate_kernel", 7,
                      ccApproximateKernelUsage));
  t.push_back(checked("-CC_approximate_kernel_bin", G::Connectivity, "-CC_approximate_kernel", 7,
                      ccApproximateKernelUsage));
  t.push_back(checked("-CC_test_kernel_multiply", G::Connectivity, "-CC_test_kernel_multiply", 4,
                      {fmt("usage: %s -CC_test_kernel_multiply [input kernel].raw [vector].raw "
                           "[vector out].raw")}));
  t.push_back(checked("-stretch_compress", G::CurveFunction, "-stretch_compress", 5,
                      {fmt("usage: %s %s [mesh].m [curve].ucf [mesh out].m [magnitude]\n")}));
  return t;
}

}  // namespace

const char* groupName(CommandGroup group) {
  switch (group) {
    case G::MeshEdit: return "mesh-edit";
    case G::PoseMeasure: return "pose-measure";
    case G::Averaging: return "averaging";
    case G::Attribute: return "attribute";
    case G::VertexMeasure: return "vertex-measure";
    case G::AttributeSmoothing: return "attribute-smoothing";
    case G::Coloring: return "coloring";
    case G::Marking: return "marking";
    case G::SphereParam: return "sphere-param";
    case G::RegularSampling: return "regular-sampling";
    case G::SphereInterpolation: return "sphere-interpolation";
    case G::HarmonicFilter: return "harmonic-filter";
    case G::CrossCorrelation: return "cross-correlation";
    case G::Demons: return "demons";
    case G::SingleMapDemons: return "single-map-demons";
    case G::SphereWarp: return "sphere-warp";
    case G::LandmarkWarp: return "landmark-warp";
    case G::CurveFile: return "curve-file";
    case G::CurveOnMesh: return "curve-on-mesh";
    case G::SkullCurve: return "skull-curve";
    case G::MedialCurve: return "medial-curve";
    case G::CurveFunction: return "curve-function";
    case G::Decussation: return "decussation";
    case G::CurveRegistration: return "curve-registration";
    case G::TransformFile: return "transform-file";
    case G::DisplacementField: return "displacement-field";
    case G::FieldApplication: return "field-application";
    case G::WeightedAverage: return "weighted-average";
    case G::Mask: return "mask";
    case G::ShapeWarp: return "shape-warp";
    case G::Connectivity: return "connectivity";
  }
  return "unknown";
}

const std::vector<CommandSpec>& commandTable() {
  static const std::vector<CommandSpec> table = buildTable();
  return table;
}

}  // namespace gyrant
