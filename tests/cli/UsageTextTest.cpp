// Every command word, run with too few arguments, ends with status 1 after
// its usage text (exact bytes, standard output) or, for a command without
// one, a one-line message on standard error naming it; it never crashes and
// never touches the working directory. The expected texts are written out
// here from the commands' documentation, not taken from the program's table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/RunProgram.h"

namespace {

using gyrant_test::RunResult;
using gyrant_test::TempDir;
using gyrant_test::runProgram;

constexpr int kNoCheck = -1;

struct WordCase {
  std::string word;
  int threshold;      // the command runs only when argc exceeds it
  const char* usage;  // printf-style: first %s program path, second the word, %i argc
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.word; }

struct FamilyCase {
  std::vector<const char*> words;
  int threshold;
  const char* usage;
};

const char* const kCurveAvThickUsage =
    "usage: %s -curve_av_thick [bandwidth] [input mesh].m [input curve].ucf "
    "[output thickness].raw (sigma for smoothing)\n"
    "usage: %s -curve_av_thick2 [bandwidth] [input mesh].m [input curve].ucf [input GOF].raw "
    "[output thickness].raw (sigma for smoothing)\n"
    "usage: %s -curve_cross_area [bandwidth] [input mesh].m [input curve].ucf [input GOF].raw "
    "[output thickness].raw (sigma for smoothing)\n"
    "usage: %s -curve_cross_area2 [bandwidth] [input mesh].m [input curve].ucf "
    "[input GOF].raw [output thickness].raw (sigma for smoothing)\n";

// In dispatch order. Plain lines carry the newline they are printed with.
const std::vector<FamilyCase>& familyCases() {
  static const std::vector<FamilyCase> cases = {
      {{"-reset_orig_from_subdivision"}, 4,
       "usage: %s -reset_orig_from_subdivision [original].m [4X mesh].m [output].m\n"},
      {{"-add_texture"}, 4, "usage: %s -add_texture [mesh].m [texture].bmp [output].m\n"},
      {{"-keep_biggest_piece"}, kNoCheck, nullptr},
      {{"-enforce_manifold_topology"}, 3,
       "usage: %s -enforce_manifold_topology [input].m [manifold output].m\n"},
      {{"-readtest"}, kNoCheck, nullptr},
      {{"-regularsphere"}, kNoCheck, nullptr},
      {{"-erase_attributes"}, kNoCheck, nullptr},
      {{"-subsample_regular"}, 5,
       "usage: %s -subsample_regular [bw1] [bw2] [input mesh] [subsampled output]\n"},
      {{"-regularsample"}, 5,
       "usage: %s -regularsample bw input_sphere original_input regular_output\n"
       "options: \n"
       "-set_fill: sets 'fill' field for each vertex falling into 'fill' face\n"},
      {{"-regularsample2"}, 5,
       "%s -regularsample2 [bandwidth] [irr. spherical mesh].m  [original mesh].m  [sampled].m\n"},
      {{"-attribute_interp"}, 5,
       "%s -attribute_interp [bandwidth] [regular input data].raw  [spherical parameterization].m  "
       "[irregular output data].raw\n"},
      {{"-rotate_attribute"}, 5,
       "usage: %s -rotate_attribute [bandwidth] [regular attribute].raw  [Euler angles file].txt "
       "[rotated output].raw\n"},
      {{"-rotation_interp"}, 5,
       "usage: %s -rotation_interp [bandwidth] [regular rotation field].m  [spherical input].m "
       "[spherical output].m\n"},
      {{"-color_solid"}, 6,
       "%s -color_solid [reference mesh].m [red green black] [output mesh].m\n"},
      {{"-color_attribute", "-color_attribute2"}, 2,
       "-color_attribute/-color_attribute2 [reference mesh].m [input data].raw [output mesh].m "
       "(min_cutoff max_cutoff)\n"},
      {{"-color_hot2"}, 2,
       "-color_hot2 [reference mesh].m [input data].raw [output mesh].m (min_cutoff max_cutoff)\n"},
      {{"-color_hot_cold"}, 4,
       "%s -color_hot_cold [reference mesh].m [input data].raw [output mesh].m\n"
       "(min_cutoff max_cutoff)   (min_epsilon  max_epsilon) (other options)\n"
       "\nother options:\n"
       "-backgrnd_rgb [red(float) green(float) blue(float)] - custom background oolor "
       "(default = 0.4 0.4 0.4)\n"
       "-mask [mask file].raw - mask file to print onto mesh\n"
       "-blend_mask - blends mask color with attribute color, instead of writing over attribute "
       "color\n"
       "-mask_rgb [red(float) green(float) blue(float)] - custom mask oolor (default = 1.0 0.1 0.6)\n"
       "-full_range - uses full range of color for range defined by user\n"},
      {{"-color_hot"}, 2,
       "-color_hot [reference mesh].m [input data].raw [output mesh].m (min_cutoff max_cutoff)\n"},
      {{"-gausssmooth_attribute", "-gausssmooth_attribute3"}, 6,
       "-gausssmooth_attribute   [spherical harmonic bandwidth]   [spherical param-n].m  "
       "[input data].raw   [standard deviation of Gaussian kernel]   [output].raw\n"},
      {{"-gausssmooth_attribute2"}, 2,
       "-gausssmooth_attribute2   [spherical harmonic bandwidth]  "
       "[REGULARLY SAMPLED input data].raw   [standard deviation of Gaussian kernel]   "
       "[output].raw\n"},
      {{"-gausssmooth_attribute_list"}, 2,
       "-gausssmooth_attribute_list   [spherical harmonic bandwidth]  "
       "[REGULARLY SAMPLED input data].txt   [standard deviation of Gaussian kernel]   "
       "[output list].txt\n"},
      {{"-gausssmooth_shape"}, kNoCheck, nullptr},
      {{"-set_filler_verts"}, 5,
       "usage: %s -set_filler_verts [mesh].(m,ply,off) [mask1].raw ... [mask_n].raw [thresh] "
       "[output mesh].m\n"},
      {{"-regularsampling", "-regularsampling_no_attributes", "-cylindersampling"}, 4,
       "usage: %s %s [bandwidth] [input].m [output].m"},
      {{"-skull_curve_match"}, 4,
       "usage: %s -skull_curve_match [skull shape].m [curve].ucf [output].ucf\n"},
      {{"-skull_curve_match2"}, 5,
       "usage: %s %s [skull shape].m [curve].ucf [vol ratio] [output curve].ucf (transform).txt\n"},
      {{"-ucf2landmarks"}, 4,
       "usage: %s -ucf2landmarks [mesh].m [ucf].ucf [patch radii].txt [output].txt\n"},
      {{"-project_curve", "-project_curve2"}, 4,
       "usage: %s -project_curve [mesh].m [ucf].ucf [output mesh].m (resample ratio)\n"},
      {{"-add_spherical_anchors"}, 4,
       "usage: %s -add_spherical_anchors bw [skull mesh w/ancohrs].m [sphere w/anchors].m\n"},
      {{"-remove_spherical_anchors"}, 4,
       "usage: %s -remove_spherical_anchors [bw] [sphere w/anchors].m "
       "[output sphere w/o anchors].m\n"},
      {{"-anchors2curve"}, 4,
       "usage: %s -anchors2curve [bw] [mesh w/anchors].m [curve w anchors].ucf\n"},
      {{"-project_landmarks"}, 5,
       "usage: %s -project_landmarks [standard landmarks].ucf [standard mesh].m [new mesh].m "
       "[output].ucf\n"},
      {{"-color_labels_random"}, 4,
       "usage: %s -color_labels_random [mesh].m [lables].raw [output].m\n"},
      {{"-mark_curve_points"}, 4, "usage: %s -mark_curve_points [curve].ucf [radius] [output].m\n"},
      {{"-seed_random_landmarks"}, 3,
       "usage: %s -seed_random_landmarks [mesh].m [landmarks].ucf (landmark number, min = 8)\n"},
      {{"-curve_stats"}, 5,
       "usage: %s -curve_stats [referece curve].ucf [curve 1].ucf ... [curve 2].ucf [stats].ucf\n"},
      {{"-segment_by_curve", "-segment_by_curve2"}, 5,
       "usage: %s -segment_by_curve [bandwidth] [mesh].(m,ply,off) [curve].ucf [mask].raw\n"},
      {{"-attribute_mask"}, 4,
       "usage: %s -attribute_mask [input mesh].m 'attriubute key' [mask output].raw\n"},
      {{"-set_fill_if_no_attribute"}, 4,
       "usage: %s -set_fill_if_no_attribute [input mesh].m 'attriubute key' [mesh output].m\n"},
      {{"-fastsampling"}, 5,
       "usage: %s -fastsampling input_sphere regular_sphere input_original output_sampled "
       "(options)\n"
       "options: -tmp_atts (file 1).raw ... (file n).raw - input attribute files to be sampled\n"
       "\t\t -tar_atts (file 1).raw ... (file n).raw - output sampled attribute files\n"
       "\t\t -tmp_atts_list (tmp_list).txt - list of input .raw files to be sampled\n"
       "\t\t -tar_atts_list (tar_list).txt - list of outputs of be written (need not exist)\n"
       "\t\t -set_fill - sets 'fill' field for verts falling into 'fill' faces\n"
       "\t\t -nearest - interpolates scalar attributes using nearest neighbor\n"},
      {{"-conformal"}, kNoCheck, nullptr},
      {{"-cgconformal"}, kNoCheck, nullptr},
      {{"-spheremaptest"}, 2,
       "usage: %s -spheremaptest [input mesh].m [output sphere].m (dirichlet wt) "
       "(max step ratio)\n"
       "default values: dir_wt = 5.0, ratio = 3e-2\n"
       "options:\n"
       "-init [sphere mesh].m \n-smart_init \n-max_iters (int) \n"
       "-second_round (2nd dirichlet wt) (2nd max step ratio) \n"},
      {{"-mesh2obj", "-obj2mesh", "-byu2mesh", "-mesh2byu", "-spheremap", "-postoc"}, kNoCheck,
       nullptr},
      {{"-simplify"}, 4,
       "usage: %s -simplify [input mesh].m [output number of faces] [output mesh].m (options)\n"
       "\noptions: \n"
       "-angle_wt - [double] angle weight (default=3e-5)\n"
       "-theta - [double] max allowed angle in face norm at collapse (default=pi/2)\n"
       "-inv - [flag, no args] hard inversion check (default = off)\n"},
      {{"-subdivision"}, 3, "%s -subdivision [input].(m,off,ply) [output].m (iterations)\n"},
      {{"-laplacian_smooth_attribute"}, 4,
       "usage: %s -laplacian_smooth_attribute [input mesh].m [input attribute].raw [output].raw "
       "(steps)\n"},
      {{"-laplacian_smooth_attribute_anchors"}, 5,
       "usage: %s -laplacian_smooth_attribute_anchors [input mesh].m [input attribute].raw "
       "[anchors curve].ucf [output].raw (steps)\n"},
      {{"-crosscor_gen", "-crosscorloc_gen"}, 6,
       "usage: %s %s [bw] [target].raw [template].raw [input regular mesh].m "
       "[output regular mesh].m (angles).txt \n"},
      {{"-crosscor", "-shrec", "-foe", "-crosscorloc", "-foeloc"}, kNoCheck, nullptr},
      {{"-averagecolor"}, 5,
       "usage: %s -averagecolor [average shape].m [color mesh 1].m ... [color mesh N].m "
       "[output].m\n"},
      {{"-color_displacement", "-combine_raw"}, kNoCheck, nullptr},
      {{"-regular_disp_arrows"}, 8,
       "usage: %s -regular_disp_arrows [bw] [standard].m [mesh].m [mag] [scale] [freq] "
       "[arrows].m\n"},
      {{"-store_disp_ucf", "-store_disp_ucf2"}, 4,
       "%s -store_disp_ucf [input ucf].ucf [input standard ucf].ucf [displacement].raw "
       "(4D ucf).ucf\n"
       "%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
       "[disp_z].raw\n"},
      // Below 5 arguments it prints its family's two lines (see the test below).
      {{"-store_disp_ucf3"}, 6,
       "%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
       "[disp_z].raw\n"},
      {{"-store_att_rad"}, 3, "-store_att_rad [input mesh].m [distance to mass center].raw\n"},
      {{"-store_att_disp_xyz"}, 6,
       "-store_att_disp_xyz [input mesh].m [input standard mesh].m [disp_x].raw [disp_y].raw "
       "[disp_z].raw\n"},
      {{"-store_att_disp", "-store_att_disp2", "-store_att_disp3"}, 4,
       "-store_att_disp [input mesh].m [input standard mesh].m [displacement].raw\n"},
      {{"-store_att_area"}, 3, "%s -store_att_area [input mesh].m [vertex area].raw\n"},
      {{"-store_att_curv", "-store_att_curv2", "-store_att_curv3", "-store_att_curv4"}, 4,
       "-store_att_curv [input mesh].m [mean curvature].raw [Gaussian curvature].raw\n"
       "-store_att_curv2 [input mesh].m [minimum curvature].raw [maximum curvature].raw\n"
       "-store_att_curv3 [input mesh].m [minimum absolute principal].raw "
       "[maximum absolute principal].raw\n"
       "-store_att_curv4 [input mesh].m [curvedness].raw [shape index].raw\n"},
      {{"-radial_attribute"}, kNoCheck, nullptr},
      {{"-color_pvals"}, 4,
       "usage: %s -color_pvals [mesh].m [pvals].txt [output mesh].m (max pval)\n"},
      {{"-displacement_table"}, kNoCheck, nullptr},
      {{"-average_edge_weight", "-average_edge_weight2"}, 5,
       "usage: %s -average_edge_weight/-'-'2 [target image].img [input 1].m ... [input N].m "
       "[output].m\n"
       "\n-average_edge_weight -- smooth voting\n"
       "-average_edge_weight2 -- soft averaging\n"},
      {{"-average_NMIweight", "-average_NMIweight2"}, 10,
       "argc = %i\n"
       "usage: %s -average_NMIweight(2)/-average_NMI_sp(2) [def target image 1].img ... "
       "[def target image N].img\n"
       "[template 1].img ... [template N].img [input 1].m ... [input N].m\n"
       "[deformed input 1].m ... [deformed input N].m [weighted average].m (sphere.m) (options)\n"
       "\n-average_NMIweight -- smooth voting\n"
       "-average_NMIweight2 -- soft averaging\n"
       "-average_NMI_sp(2) -- use spherical smoothing\n"
       "\noptions:\n -sigma (float) -- spherical smoothing\n -steps (int) -- laplacian smoothing "
       "steps\n"
       " -threshold_from_best (float) -- zero out templates that are too far from the best\n"
       " -use_single_best -- the best set of points comes from a single template "
       "(option -threshold_from_best)\n"},
      {{"-average_NMI_sp", "-average_NMI_sp2"}, kNoCheck, nullptr},
      {{"-combine_meshes"}, 4, "usage: %s [input1].m ... [input_n].m [composed mesh].m\n"},
      {{"-average"}, 4, "usage: %s [input1].m ... [input_n].m [average].m\n"},
      {{"-average_ucf"}, 4,
       "usage: %s -average_ucf [input1].ucf ... [input_n].ucf [average].ucf\n"},
      {{"-close_spherical_shape"}, 4,
       "%s -close_spherical_shape bw [input].(m,off,ply) [output].m\n"},
      {{"-close_boundaries", "-close_boundaries_fill"}, 3,
       "%s -close_boundaries(_fill) [input].(m,off,ply) [output].m\n"},
      {{"-radialsmoothing", "-radialsmoothing_no_attributes"}, 4,
       "usage: %s %s [bw] [input].m [output].m\n"},
      {{"-radial_gausssmoothing", "-radial_gaussssmoothing_no_attributes"}, 4,
       "usage: %s %s [bw] [input].m [output].m (sigma)\n"},
      {{"-print_common_lms"}, kNoCheck, nullptr},
      {{"-radial_mask", "-radial_mask2"}, 4,
       "usage: %s -radial_mask\t[bandwidth]\t[mesh].m [mask].raw (gaussian sigma)\n"},
      {{"-sculpt_out_filler"}, 5,
       "usage: %s -sculpt_out_filler [mesh].m [mask].raw [thresh] [output mesh].m\n"},
      {{"-sculpt_out_filler2"}, 5,
       "usage: %s -sculpt_out_filler2 [mesh].m [mask].raw [thresh] [output].m\n"},
      {{"-get_vector_attribute"}, 6,
       "%s -get_vector_attribute [mesh].m  ['key'(string)] [output 1].raw [output 2].raw "
       "[output 3].raw\n"},
      {{"-get_scalar_attribute", "-get_scalar_attribute2"}, 4,
       "%s -get_scalar_attribute [mesh].m  ['key'(string)] [output attribute].raw (default val)\n"
       "%s -get_scalar_attribute2 [mesh].m  ['key'(string)] [output attribute].txt "
       "(default val)\n"},
      {{"-set_scalar_attribute", "-set_scalar_attribute2", "-set_pvals"}, 5,
       "%s -set_scalar_attribute [mesh].m [attribute].raw ['key'(string)] [output].m\n"
       "%s -set_scalar_attribute2/-set_pvals [mesh].m [attribute].txt ['key'(string)] "
       "[output].m\n"},
      {{"-FST", "-FSTInv"}, 4,
       "usage: %s -FST [bw] ['mesh'.m] ['out_mesh'.m] (frequency cutoff)\n"
       "usage: %s -FSTInv [bw] ['mesh'.m] ['SPH invariants file'.txt]\n"},
      {{"-align_ROIs"}, 11,
       "usage: %s -align_ROIs [label volume].img [shape 1].m ... [shape N].m\n"
       "[id 1](int) ... [id N](int) [output transform].txt\n"
       "\n minimum of 4 labels must be used\n"},
      {{"-testVertexMap", "-mass_center_translation", "-mass_center_inv_trans"}, kNoCheck,
       nullptr},
      {{"-transform", "-transform_ucf"}, 4,
       "usage: %s -transform [mesh].m [homogenous matrix].txt [output mesh].m (options)\n"
       "usage: %s -transform_ucf [curves].ucf [homogenous matrix].txt [output curves].ucf "
       "(options)\n"
       "options:\n"
       "-inv: inverse tranform\n"},
      {{"-vol_surf_interp"}, kNoCheck, nullptr},
      {{"-air_scale"}, 3, "usage: %s -air_scale [input].air [output].txt\n"},
      {{"-air2field"}, 5,
       "usage: %s -air2field [input].air [field_x].img [field_y].img [field_z].img\n"},
      {{"-xfm2field", "-air_l2s", "-air_s2l"}, kNoCheck, nullptr},
      {{"-xfm2air", "-xfm2air728"}, 5,
       "usage: %s -xfm2air [xfm file] [source image] [reference image] [air output]\n"},
      {{"-apply_field", "-apply_inverse_field", "-apply_field_ucf", "-apply_inverse_field_ucf"},
       kNoCheck, nullptr},
      {{"-ucf_set_attribute"}, 4,
       "usage: %s -ucf_set_attribute [ucf file].ucf [attribute file].raw [output].ucf "
       "(bandwidth)\n"},
      {{"-regular2ucf"}, 4,
       "usage: %s -regular2ucf [bandwidth] [mesh].m [ucf output].ucf (attribute file).raw\n"},
      {{"-regular_ucf2mesh"}, 3,
       "usage: %s -regular_ucf2mesh [input ucf].ucf [output mesh].m "
       "(scalar attribute output).raw\n"},
      {{"-general_ucf2mesh"}, 4,
       "usage: %s -general_ucf2mesh [input ucf].ucf [input mesh].m [output mesh].m "
       "(scalar attribute output).raw\n"},
      {{"-ucf2raw"}, 3, "usage: %s -ucf2raw [input ucf].ucf [scalar attribute output].raw\n"},
      {{"-general2ucf"}, 3,
       "usage: %s -general2ucf [mesh].m [output ucf].ucf (scalar attribute).raw\n"
       "usage: %s -general2ucf2 [mesh].m [output ucf].ucf [vert_1 vert_n]\n"},
      {{"-general2ucf2"}, 5,
       "usage: %s -general2ucf [mesh].m [output ucf].ucf (scalar attribute).raw\n"
       "usage: %s -general2ucf2 [mesh].m [output ucf].ucf [vert_1 vert_n]\n"},
      {{"-laplacian_matrix", "-printvolume", "-printarea", "-store_volume", "-store_area",
        "-store_vol_diff"},
       kNoCheck, nullptr},
      {{"-equalizearea"}, 4,
       "usage: %s -equalizearea [standard input].m [input to resize].m [output].m "
       "(tranform).txt\n"},
      {{"-equalizearea_num"}, 4,
       "usage: %s -equalizearea_num [desired_area (float)] [input to resize].m [output].m\n"},
      {{"-equalizevolume"}, 4,
       "usage: %s -equalizevolume [standard input].m [input to resize].m [output].m\n"},
      {{"-rotate", "-inverserotate"}, 4,
       "no angles put in\n"
       "usage: %s -rotate/-inverserotate [mesh].m [(angles).txt OR (alpha beta gamma)] "
       "[output].m\n"},
      {{"-shapedistance"}, kNoCheck, nullptr},
      {{"-align_principal"}, 3,
       "usage: %s -align_principal [input mesh].(m,ply,off) [output mesh].m\n"},
      {{"-signed_distance_flow"}, 9,
       "usage: %s -signed_distance_flow [target] [template] [grid_ratio] [iters] [step_size] "
       "[reg_wt] [lap wt] [output].m\n"},
      {{"-volume"}, kNoCheck, nullptr},
      {{"-mask", "-signed_dist", "-mask2", "-signed_dist2"}, 4,
       "usage: %s -mask/-signed_dist [input mesh].m [edge ratio] [output mask].img "
       "(gaussian sigma) (level set)\n"
       "usage: %s -mask2/-signed_dist2 [input mesh].m [analyze header].hdr [output mask].img "
       "(gaussian sigma) (level set)\n"},
      {{"-keep_biggest_piece_mask"}, 4,
       "usage: %s -keep_biggest_piece_mask [input].img [label_id (int) ] [output].img\n"},
      {{"-flipvertexorder"}, kNoCheck, nullptr},
      {{"-reflect_x", "-reflect_y", "-reflect_z"}, 3,
       "usage: %s -reflect_x/y/z [input mesh].(m,ply,off,ucf) [output mesh].(m,ucf) "
       "(analyze header).hdr\n"},
      {{"-reset_ids"}, 3, "usage: %s -reset_ids [input].m [output].m\n"},
      {{"-fix_normals", "-meshstats"}, kNoCheck, nullptr},
      {{"-medial_curve", "-medial_curve_lim_res"}, 5,
       "usage: %s -medial_curve [mesh input] [orient flag] [initial point num] \n"
       "['curve output'.ucf]\n"
       "usage: %s -medial_curve_lim_res [mesh input] [orient flag] [initial point num] \n"
       "['curve output'.ucf]\n"},
      {{"-project_volume_from_curve"}, 5,
       "usage: %s -project_volume_from_curve [mesh input] ['curve input'.ucf] [volume].img "
       "['projection out'.raw]\n"},
      {{"-curve_function_reg_av"}, kNoCheck, nullptr},
      {{"-curve_function", "-curve_function_smooth", "-curve_function_normalize",
        "-curve_function_normalize2"},
       5,
       "usage: %s -curve_function/-curve_function_smooth [mesh input] ['curve input'.ucf] "
       "['GOF_output'.raw] ['thickness_output'.raw] (end projection output).txt\n"},
      {{"-medial_decussation_reparam_gof"}, 6,
       "usage: %s -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] ['cross_curve'.ucf] "
       "['GOF'.raw] ['GOF_out'.raw]\n"},
      {{"-medial_decussation", "-medial_decussation_normalize", "-medial_decussation_normalize2"},
       9,
       "usage: %s -medial_decussation(_normalize) [mesh input 1]  [mesh input 2] "
       "['curve input 1'.ucf] ['curve input 2'.ucf]\n"
       "['GOF_output 1'.raw] ['GOF_output 2'.raw] ['thickness_output 1'.raw] "
       "['thickness_output 1'.raw]\n"},
      {{"-project_to_regular_sphere"}, 5,
       "usage: %s -project_to_regular_sphere [bandwidth] [original].m [regular resliced].m "
       "[output sphere].m (options)\n"
       "options:\n\n -gof_in [GOF].raw - input file to set theta-coord\n -reproject_resliced - "
       "project regular file first\n"},
      {{"-curve_reparam", "-curve_reparam_no_smth"}, 6,
       "usage: %s -curve_reparam [bandwidth (2^n)] [mesh input] ['curve input'.ucf] "
       "['resampled mesh out'.m] ['thickness_output'.raw] (options)\n"
       "\noptions:\n\n -GOF [existing GOF].raw\n -cross_curve [decussation].ucf\n "
       "-smoothing_steps [int, default = 100]\n"
       " -average_thick [1-D thickness].raw\n -do_not_optimize_phi (no args, no rubik's cube "
       "optimization if used\n"
       " -optimize_phi_iterations [int (default = 100)]\n -GOF_out ['GOF output'.raw]\n "
       "-cross_area (instead of average thickness)\n"},
      {{"-poly_curve"}, kNoCheck, nullptr},
      {{"-medial_curve2", "-medial_curve_lim_res2", "-medial_curve_best2",
        "-medial_curve_lim_res_best2"},
       6,
       "usage: %s -medial_curve2/-medial_curve_best2 [mesh input] [orient flag] "
       "[initial point num] \n"
       "[initial face number] ['curve output'.ucf]\n"
       "usage: %s -medial_curve_lim_res2/-medial_curve_lim_res_best2 [mesh input] "
       "[orient flag]  \n"
       "[initial point num] [initial face number] ['curve output'.ucf]\n"},
      {{"-color_medial_weight"}, kNoCheck, nullptr},
      {{"-curve_av_thick"}, 5, kCurveAvThickUsage},
      {{"-curve_av_thick2"}, 6, kCurveAvThickUsage},
      {{"-curve_cross_area"}, 5, kCurveAvThickUsage},
      {{"-curve_cross_area2"}, 6, kCurveAvThickUsage},
      // Also refuses an even count (see the test below).
      {{"-curve_reg"}, 8,
       "usage: %s -curve_reg [steps] [step_size (0,1)] [elastic weight] [input_1].raw ... "
       "[input_n].raw [output_1].raw ... [output_n].raw"},
      {{"-curve_reg_list"}, 7,
       "usage: %s -curve_reg_list [steps] [step_size (0,1)] [elastic weight] [list_file].txt "
       "[output_1].raw ... [output_n].raw"},
      {{"-adjust_GOF", "-adjust_THK"}, 4,
       "usage: %s -adjust_GOF/-adjust_THK [map].raw [input GOF].raw [output GOF].raw\n"},
      {{"-test_patch_select", "-N_patch_match"}, kNoCheck, nullptr},
      {{"-trim_attribute"}, 5, "usage:%s -trim_attribute [input].raw [min] [max] [output].raw\n"},
      {{"-show_spherical_patch"}, 6,
       "usage: %s -show_spherical_patch [bw] [input].raw [center index] [radius/PI]"
       " [output].m (max abs value cutoff)\n"},
      {{"-mark_verts"}, kNoCheck, nullptr},
      {{"-make_circle_C"}, 11,
       "usage: %s %s\n"
       "bw\nrad_circle\nrad_C1\nrad_C2\nmouth_angle\nalpha\nbeta\ngamma\n[circle].raw\n[C].raw\n"},
      {{"-closest_verts_to_curve"}, 4,
       "usage: %s -closest_verts_to_curve [mesh].m [ucf].ucf [index output].txt\n"},
      {{"-Demons_VSH2", "-Demons_spatial2"}, 10,
       "usage: %s %s [bw] [sigma_u] [target].raw [template].raw [stepsize] [iters]\n"
       "\t\t\t [toler] [warped sphere].m [warp field].m (options)\n"
       "\t\t\t options:\n -demon_iters (int)\n -prev_warp (mesh.m)\n -diffeo\n"
       " -lap_wt (double)\n -sigma_x (double)\n -sigma_v (double)\n -symm\n"
       " -norm_step\n -sigma_x (double)\n"
       " -tar_atts (att1.raw ... att_n.raw) -tmp_atts (att1.raw ... att_n.raw) \n"
       " -att_wts (weight1 ... weight_n)\n"
       " -tar_att_list [list].txt\n -tmp_att_list [list].txt\n -tmp_wts_list [list].raw\n"
       " -tmp_weight_mask [mask].raw\n tar_weight_mask [mask].raw\n"},
      {{"-VSH_illustrate", "-testFundForm", "-testMetricMismatch"}, kNoCheck, nullptr},
      {{"-Demons_VSH", "-Demons_spatial", "-Demons_VSH_verb", "-Demons_spatial_verb"}, 10,
       "usage: %s %s [bw] [sigma] [target].raw [template].raw [stepsize] [iters] "
       "[toler] [warped sphere].m [warp field].m (options)\n"
       "\t\t\t options: -demon_iters (int)\n -prev_warp (mesh.m)\n -sigma_v (double)\n -symm\n "
       "-eulerian\n"
       " -in_eul\n -out_eul\n"
       " -metric_cost [tar].m [tmp].m [tar_sphere].m [tmp_sphere].m [scalar_mismatch_wt]\n"
       " -metric_normalize\n"
       " -max_dp [float]\n"},
      {{"-store_metric_distortion"}, 7,
       "usage: %s %s [mesh1].m [mesh2].m [corner distort].raw [edge length distort].raw "
       "[(absolute) vert angle].raw [vert distance].raw\n"},
      {{"-sample_metric_tensors"}, 5,
       "usage: %s %s [bw] [orig].m [sphere].m  [sampled metric tensors].raw\n"},
      {{"-surf_recon"}, 6,
       "usage: %s %s [bw] [initialization].m [sampled metric].raw [sampled curvature].raw "
       "[output].m\n"},
      {{"-average_metric"}, 4, "usage: %s %s [metric_1].raw ... [metric_n].raw [mean].raw\n"},
      {{"-random_sphere_warp"}, 6,
       "usage:%s -random_sphere_warp [bw] [input sphere].m [sigma] [scale] [output sphere].m "
       "(warp).m\n"},
      {{"-compare_sphere_warps"}, 5,
       "usage: %s %s [bw] [target warp].m [warp].m [output].txt\n"},
      {{"-print_spherical_field"}, 7, "usage: %s %s [bw] [r g b] [field].m [output].m\n"},
      {{"-invert_sphere_warp_arcsin"}, 4, "usage: %s %s [bw] [input warp].m [ouput warp].m\n"},
      {{"-test_resampling_matrix"}, 5,
       "usage: %s %s [bw] [spherical field].m [reg attribute].raw [new reg attribute].raw"},
      {{"-apply_sphere_warp_arcsin2", "-apply_sphere_warp_arcsin4"}, 5,
       "usage: %s %s [bw] [input sphere].m [input warp].m [ouput sphere].m\n"},
      {{"-apply_sphere_warp_arcsin", "-apply_sphere_warp_arcsin3"}, 4,
       "usage: %s %s  [input sphere].m [input warp].m [ouput sphere].m\n"},
      {{"-random_shape_warp"}, 7,
       "usage: %s -random_shape_warp [mesh].m [spatial warp magnitude] [spatial sigma]\n"
       "\t\t[surface noise mag] [surface sigma] [output].m (sphere).m\n"},
      {{"-landmark_sphere_warp", "-landmark_sphere_warp2", "-landmark_sphere_warp3",
        "-landmark_sphere_warp4"},
       7,
       "usage: %s -landmark_sphere_warp{2-4} bw [source].m [target].m [s_ucf_1 ...s_ucf_n].ucf \n"
       "[t_ucf_1 ...t_ucf_n].ucf [warped sphere].m (options)\n"
       "\noptions:\n"
       "-sigma [gaussian sigma for field smoothing]\n"
       "-res_ratio [resampling ratio]\n"
       "-print_arcsin_field [warp field output using arcsin convention].m\n"
       "-print_arclength_field [warp field output using arclength convention].m\n"
       "-rotaton_pre_alignment [rotation angles].txt\n"},
      {{"-combine_curves"}, 4,
       "usage: %s -combine_curves [curve_1].ucf ... [curve_n].ucf [output].ucf\n"},
      {{"-select_individual_curve"}, 5,
       "usage: %s -select_individual_curve input.ucf [level (int)] [curve (int)] output.ucf\n"},
      {{"-resample_ucf"}, 4,
       "usage: %s -resample_ucf [curve].ucf [desired number of points] [output curve].ucf\n"},
      {{"-resample_ucf2"}, 4,
       "usage: %s -resample_ucf [curve].ucf [target curve].ucf [output curve].ucf\n"},
      {{"-smooth_ucf", "-smooth_ucf2"}, 5,
       "usage: %s -smooth_ucf/-smooth_ucf2 [curve].ucf [step size] [steps] [output curve].ucf\n"
       "-smooth_ucf = ends fixed, -smooth_ucf2 = ends allowed to move\n"},
      {{"-reverse_ucf"}, 3, "usage: %s -reverse_ucf [input ucf].ucf [output ucf].ucf\n"},
      {{"-ucf_interp_levels"}, 5,
       "usage: %s -ucf_interp_levels [input ucf].ucf [interp ratio (int)] "
       "[smoothing steps (int)] [output ucf].ucf\n"},
      {{"-lmw_log_scale"}, 3,
       "usage: %s -lmw_log_scale [input 1].lmw ... [input n].lmw [output].txt\n"},
      {{"-lmw2air", "-lmw2air728"}, 3,
       "usage: %s -lmw2air/-lmw2air728 [input 1].lmw [output].air\n"
       "translates rigid and procrustes transforms into .air files\n"},
      {{"-air2matrix"}, 3, "usage: %s -air2matrix [air file].air [transform matrix].txt\n"},
      {{"-CC", "-CC_bin", "-CC_nl_only", "-CC_bin_nl_only"}, 5,
       "usage: %s -CC/-CC_bin [right hemi].m [left hemi].m [fibers].ucf [kernel out].(txt/raw) "
       "(input kernel).(txt/raw)\n"},
      {{"-CC_match"}, 14,
       "usage: %s -CC_match [right hemi].m [left hemi].m [input R list1].txt "
       "[input L list1].txt\n"
       "[input R list 2].txt [input L list 2].txt [lambdas1].raw [lambdas2].raw "
       "[output R list 1].txt\n"
       "[output L list 1].txt [output R list 2].txt [output L list 2].txt [output weights].raw "
       "(options)\n"
       "options:\n"
       "-max_L2_diff (float, default = 1.7) - maximum allowed L2 difference for match to be "
       "considered\n"
       "-min_lambda_ratio (float, default = 0.7) - minimum allowed ratio of eignevalues for "
       "match to be considered\n"
       "-lambda1_match (file.raw) - original matched lambdas from first kernel\n"
       "-lambda2_match (file.raw) - original matched lambdas from second kernel\n"},
      {{"-CC_clustering_coeff", "-CC_clustering_coeff_bin", "-CC_compute_connectedness",
        "-CC_compute_connectedness_bin", "-reset_poles_list"},
       kNoCheck, nullptr},
      {{"-CC_approximate_kernel", "-CC_approximate_kernel_bin"}, 7,
       "usage: %s -approximate_kernel/..._bin [input kernel].raw [networks R].txt "
       "[networks L].txt [eignevals].raw [output kernel].raw [error out].txt (fibers1).ucf "
       "(fibers2).ucf\n"},
      {{"-CC_test_kernel_multiply"}, 4,
       "usage: %s -CC_test_kernel_multiply [input kernel].raw [vector].raw [vector out].raw"},
      {{"-stretch_compress"}, 5, "usage: %s %s [mesh].m [curve].ucf [mesh out].m [magnitude]\n"},
  };
  return cases;
}

std::vector<WordCase> wordCases() {
  std::vector<WordCase> words;
  for (const FamilyCase& family : familyCases()) {
    for (const char* word : family.words) {
      words.push_back({word, family.threshold, family.usage});
    }
  }
  return words;
}

// The program path the program is told; deliberately not its real path.
const std::string kProgramPath = "/opt/tools/gyrant-x";

std::string expand(const char* usage, const std::string& word, int argc) {
  std::string out;
  int strings = 0;  // per printed line: the program path, then the word
  for (const char* p = usage; *p != '\0'; ++p) {
    if (*p == '\n') strings = 0;
    if (p[0] == '%' && p[1] == 's') {
      out += strings++ == 0 ? kProgramPath : word;
      ++p;
    } else if (p[0] == '%' && p[1] == 'i') {
      out += std::to_string(argc);
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// argv of `argc` entries: the program path, the word, then placeholders.
std::vector<std::string> commandLine(const std::string& word, int argc) {
  std::vector<std::string> argv = {kProgramPath, word};
  for (int i = 2; i < argc; ++i) {
    argv.push_back("arg" + std::to_string(i));
  }
  return argv;
}

RunResult runWord(const std::string& word, int argc, const TempDir& work) {
  return runProgram(GYRANT_BIN, commandLine(word, argc), work.path());
}

int countLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandWords, AreTheDocumentedTwoHundredFiftySixInDispatchOrder) {
  const std::vector<WordCase> words = wordCases();
  ASSERT_EQ(words.size(), 256u);
  std::set<std::string> distinct;
  for (const WordCase& w : words) distinct.insert(w.word);
  EXPECT_EQ(distinct.size(), 256u);

  const auto& table = gyrant::commandTable();
  ASSERT_EQ(table.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].word, table[i].word) << "dispatch position " << i + 1;
  }
  const int unchecked = static_cast<int>(std::count_if(
      words.begin(), words.end(), [](const WordCase& w) { return w.threshold == kNoCheck; }));
  EXPECT_EQ(unchecked, 61);
}

class WordTooFewArguments : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordTooFewArguments, EndsWithItsUsageTextOrMessage) {
  const WordCase& c = GetParam();
  TempDir work;
  if (c.usage == nullptr) {
    // No count check and no usage text: the missing first argument is
    // reported in one line under the command's word.
    const RunResult r = runWord(c.word, 2, work);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_NE(r.err.find(c.word), std::string::npos) << r.err;
  } else {
    // At the threshold and with nothing at all after the word (below five
    // arguments -store_disp_ucf3 prints its family's text, tested apart).
    std::vector<int> counts = {c.threshold};
    if (c.threshold > 2 && c.word != "-store_disp_ucf3") counts.push_back(2);
    for (int argc : counts) {
      SCOPED_TRACE("argc = " + std::to_string(argc));
      const RunResult r = runWord(c.word, argc, work);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, expand(c.usage, c.word, argc));
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST_P(WordTooFewArguments, WithEnoughArgumentsRunsItsBodyOrSaysItIsNotBuilt) {
  const WordCase& c = GetParam();
  const gyrant::CommandSpec* command = gyrant::findCommand(c.word.c_str());
  ASSERT_NE(command, nullptr);
  if (command->handler != nullptr) {
    GTEST_SKIP() << "body built; its own tests cover it";
  }
  TempDir work;
  const int argc = c.threshold == kNoCheck ? 2 : c.threshold + 1;
  const RunResult r = runWord(c.word, argc, work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.word + ": not available in this build\n");
  EXPECT_TRUE(work.entries().empty());
}

std::string caseName(const ::testing::TestParamInfo<WordCase>& info) {
  std::string name = std::to_string(info.index + 1) + "_";
  for (char ch : info.param.word) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    else if (ch == '_') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllWords, WordTooFewArguments, ::testing::ValuesIn(wordCases()), caseName);

// -store_disp_ucf3 first passes its family's check (both lines below five
// arguments) and then needs two more arguments, naming only itself.
TEST(CountChecks, StoreDispUcf3ChecksItsFamilyCountFirst) {
  const char* both =
      "%s -store_disp_ucf [input ucf].ucf [input standard ucf].ucf [displacement].raw "
      "(4D ucf).ucf\n"
      "%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
      "[disp_z].raw\n";
  const char* own =
      "%s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
      "[disp_z].raw\n";
  TempDir work;
  for (int argc = 2; argc <= 6; ++argc) {
    const RunResult r = runWord("-store_disp_ucf3", argc, work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expand(argc <= 4 ? both : own, "-store_disp_ucf3", argc)) << argc;
  }
}

// Inputs and outputs of -curve_reg come in pairs: an even count is refused.
TEST(CountChecks, CurveRegRefusesAnEvenArgumentCount) {
  const char* usage =
      "usage: %s -curve_reg [steps] [step_size (0,1)] [elastic weight] [input_1].raw ... "
      "[input_n].raw [output_1].raw ... [output_n].raw";
  TempDir work;
  for (int argc : {10, 12}) {
    const RunResult r = runWord("-curve_reg", argc, work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expand(usage, "-curve_reg", argc)) << argc;
  }
}

// The NMI words report the argument count before their usage text.
TEST(CountChecks, AverageNmiWeightPrintsTheArgumentCountItSaw) {
  TempDir work;
  const RunResult r = runWord("-average_NMIweight2", 7, work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "argc = 7\n");
}

}  // namespace
