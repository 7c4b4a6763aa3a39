// The words of the curve, colouring, sampling, averaging, warping and
// registration groups declare the numbers they read: a number that does not
// parse whole is refused before any work, with the argument's name, nothing
// on standard output and no file written. Where a body reads a position as a
// number only on some command lines, any word stands there on the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace curveAndRegistrationWordNumbersTest {

namespace {

using namespace clitest;

struct Refusal {
  // Every word of a family runs the same line; "W" stands for the word.
  std::vector<std::string> words;
  std::vector<std::string> args;
  const char* rest;  // the message after "gyrant WORD: "
};

std::vector<std::string> withWord(const std::vector<std::string>& args, const std::string& word) {
  std::vector<std::string> line = args;
  for (std::string& a : line)
    if (a == "W") a = word;
  return line;
}

// Runs every word of each case where a cube is the only file; each must end
// with status 1 and its message before printing or writing anything.
void expectRefused(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    for (const std::string& word : c.words) {
      expectRefusedBeforeAnyWork(writeCube, withWord(c.args, word),
                                 "gyrant " + word + ": " + c.rest + "\n");
    }
  }
}

// The line of a family with argv[at] replaced by `text` (none for at = 0)
// and `more` appended.
std::vector<std::string> lineWith(std::vector<std::string> line, int at, const std::string& text,
                                  const std::vector<std::string>& more = {}) {
  if (at > 0) line[static_cast<std::size_t>(at - 1)] = text;
  line.insert(line.end(), more.begin(), more.end());
  return line;
}

TEST(CurveAndRegistrationWordNumbers, CurvesAndCrossCorrelationRefuseANumberThatDoesNotParseWhole) {
  const gyrant_test::MessageSweep sweep;
  const std::vector<std::string> medialCurve = {"-medial_curve", "-medial_curve_lim_res"};
  const std::vector<std::string> medialCurve2 = {"-medial_curve2", "-medial_curve_lim_res2",
                                                 "-medial_curve_best2",
                                                 "-medial_curve_lim_res_best2"};
  const std::vector<std::string> crosscor = {"-crosscor", "-shrec", "-foe", "-crosscorloc",
                                             "-foeloc"};
  // The first-order words take no cutoff.
  const std::vector<std::string> crosscorCutoff = {"-crosscor", "-shrec", "-crosscorloc"};
  expectRefused({
      // medial curves
      {medialCurve,
       {"W", "cube.m", "abc", "8", "out.ucf"},
       "argument 2 (orientation flag) 'abc' is not a number"},
      {medialCurve,
       {"W", "cube.m", "1", "1e3", "out.ucf"},
       "argument 3 (initial point count) '1e3' is not a whole number as written: write 1000"},
      {{"-poly_curve"},
       {"W", "curve.ucf", "5k"},
       "argument 2 (number of polynomial terms) '5k' is not a number"},
      {medialCurve2,
       {"W", "cube.m", "1", "8", "x", "out.ucf"},
       "argument 4 (face count of the simplified mesh) 'x' is not a number"},
      {medialCurve2,
       {"W", "cube.m", "1", "8", "100", "out.ucf", "-sep1", "-alpha1", "fast"},
       "argument 8 (smoothing weight of the first stage) 'fast' is not a number"},
      {medialCurve2,
       {"W", "cube.m", "1", "8", "100", "out.ucf", "-steps2", "5k"},
       "argument 7 (iteration count of the second stage) '5k' is not a number"},
      {{"-color_medial_weight"},
       {"W", "cube.m", "curve.ucf", "1.5", "out.m", "0.1"},
       "argument 3 (curve point index) '1.5' is not a whole number"},
      {{"-color_medial_weight"},
       {"W", "cube.m", "curve.ucf", "1", "out.m", "wide"},
       "argument 5 (arrow width) 'wide' is not a number"},
      // cross-correlation
      {{"-crosscor_gen", "-crosscorloc_gen"},
       {"W", "abc", "t.raw", "s.raw", "cube.m", "out.m"},
       "argument 1 (bw) 'abc' is not a number"},
      {crosscor,
       {"W", "16x", "cube.m", "cube.m", "out.m"},
       "argument 1 (bw) '16x' is not a number"},
      {crosscorCutoff,
       {"W", "-cutoff", "lots", "16", "cube.m", "cube.m", "out.m"},
       "argument 2 (cutoff) 'lots' is not a number"},
      {crosscorCutoff,
       {"W", "-cutoff", "8", "sixteen", "cube.m", "cube.m", "out.m"},
       "argument 3 (bw) 'sixteen' is not a number"},
      {{"-test_patch_select", "-N_patch_match"},
       {"W", "1e3", "t.raw", "s.raw", "list.txt", "match.txt"},
       "argument 1 (bw) '1e3' is not a whole number as written: write 1000"},
      // skull curves
      {{"-skull_curve_match2"},
       {"W", "cube.m", "curve.ucf", "1/2", "out.ucf"},
       "argument 3 (volume ratio) '1/2' is not a number"},
      // curve registration
      {{"-curve_reg"},
       {"W", "ten", "0.5", "0.1", "a.raw", "b.raw", "c.raw", "d.raw"},
       "argument 1 (steps) 'ten' is not a number"},
      {{"-curve_reg"},
       {"W", "10", "half", "0.1", "a.raw", "b.raw", "c.raw", "d.raw"},
       "argument 2 (step size) 'half' is not a number"},
      {{"-curve_reg_list"},
       {"W", "10", "0.5", "heavy", "list.txt", "o1.raw", "o2.raw"},
       "argument 3 (elastic weight) 'heavy' is not a number"},
  });
}

TEST(CurveAndRegistrationWordNumbers, ColouringAndSamplingRefuseANumberThatDoesNotParseWhole) {
  const gyrant_test::MessageSweep sweep;
  const std::vector<std::string> cutoffs = {"-color_attribute", "-color_attribute2", "-color_hot2",
                                            "-color_hot"};
  const std::vector<std::string> sampling = {"-regularsampling", "-regularsampling_no_attributes",
                                             "-cylindersampling"};
  expectRefused({
      // colouring
      {{"-color_solid"},
       {"W", "cube.m", "1", "red", "0", "out.m"},
       "argument 3 (green) 'red' is not a number"},
      {cutoffs,
       {"W", "cube.m", "d.raw", "out.m", "0", "max"},
       "argument 5 (upper cutoff) 'max' is not a number"},
      {{"-color_hot_cold"},
       {"W", "cube.m", "d.raw", "out.m", "-backgrnd_rgb", "0.5", "grey", "0.5"},
       "argument 6 (green) 'grey' is not a number"},
      {{"-color_hot_cold"},
       {"W", "cube.m", "d.raw", "out.m", "0", "1", "-mask_rgb", "1", "0.1", "x"},
       "argument 9 (blue) 'x' is not a number"},
      {{"-color_pvals"},
       {"W", "cube.m", "p.txt", "out.m", "0.05x"},
       "argument 4 (largest p-value) '0.05x' is not a number"},
      // regular sampling
      {{"-regularsphere"}, {"W", "8k", "out.m"}, "argument 1 (bw) '8k' is not a number"},
      {{"-subsample_regular"},
       {"W", "8", "4.0", "cube.m", "out.m"},
       "argument 2 (bw2) '4.0' is not a whole number as written: write 4"},
      {{"-regularsample"},
       {"W", "", "cube.m", "cube.m", "out.m", "-set_fill"},
       "argument 1 (bw) '' is not a number"},
      {{"-regularsample2"},
       {"W", "bw", "cube.m", "cube.m", "out.m"},
       "argument 1 (bw) 'bw' is not a number"},
      {sampling,
       {"W", "0x8", "cube.m", "out.m"},
       "argument 1 (bw) '0x8' is not a whole number as written: write 8"},
  });
}

TEST(CurveAndRegistrationWordNumbers, AveragesAndDemonsRefuseANumberThatDoesNotParseWhole) {
  const gyrant_test::MessageSweep sweep;
  const std::vector<std::string> nmi = {"-average_NMIweight", "-average_NMIweight2"};
  const std::vector<std::string> reparam = {"-curve_reparam", "-curve_reparam_no_smth"};
  const std::vector<std::string> demons = {"-Demons_VSH", "-Demons_spatial", "-Demons_VSH_verb",
                                           "-Demons_spatial_verb"};
  // The smoothing passes are the spatial words' option, the step limit the
  // harmonic ones'.
  const std::vector<std::string> spatialDemons = {"-Demons_spatial", "-Demons_spatial_verb"};
  const std::vector<std::string> harmonicDemons = {"-Demons_VSH", "-Demons_VSH_verb"};
  const std::vector<std::string> nmiLine = {"W",   "a.img", "b.img", "c.img", "d.img",
                                            "e.m", "f.m",   "g.m",   "h.m",   "out.m"};
  const std::vector<std::string> demonsLine = {"W",    "8",   "0.1",  "t.raw", "s.raw",
                                               "0.01", "100", "1e-6", "w.m",   "f.m"};
  expectRefused({
      // weighted averages: the options' values
      {{"-average_NMI_sp", "-average_NMI_sp2"},
       lineWith(nmiLine, 0, "", {"sph.m", "-sigma", "wide"}),
       "argument 12 (sigma) 'wide' is not a number"},
      {nmi, lineWith(nmiLine, 0, "", {"-steps", "1e3"}),
       "argument 11 (steps) '1e3' is not a whole number as written: write 1000"},
      {nmi, lineWith(nmiLine, 0, "", {"-threshold_from_best", "far"}),
       "argument 11 (threshold) 'far' is not a number"},
      // decussation
      {reparam,
       {"W", "64k", "cube.m", "curve.ucf", "out.m", "thk.raw"},
       "argument 1 (bandwidth) '64k' is not a number"},
      {reparam,
       {"W", "8", "cube.m", "curve.ucf", "out.m", "thk.raw", "-smoothing_steps", "many"},
       "argument 7 (number of scalar smoothing passes) 'many' is not a number"},
      {reparam,
       {"W", "8", "cube.m", "curve.ucf", "out.m", "thk.raw", "-cross_area",
        "-optimize_phi_iterations", "1e3"},
       "argument 8 (iteration count) '1e3' is not a whole number as written: write 1000"},
      // single-map demons
      {demons, lineWith(demonsLine, 2, "8.0"),
       "argument 1 (bw) '8.0' is not a whole number as written: write 8"},
      {demons, lineWith(demonsLine, 3, "s"), "argument 2 (sigma) 's' is not a number"},
      {demons, lineWith(demonsLine, 7, "1e2"),
       "argument 6 (iters) '1e2' is not a whole number as written: write 100"},
      {demons, lineWith(demonsLine, 8, "tiny"), "argument 7 (toler) 'tiny' is not a number"},
      {spatialDemons, lineWith(demonsLine, 0, "", {"-demon_iters", "two"}),
       "argument 11 (demon smoothing passes) 'two' is not a number"},
      {harmonicDemons, lineWith(demonsLine, 0, "", {"-symm", "-max_dp", "big"}),
       "argument 12 (max_dp) 'big' is not a number"},
      {demons, lineWith(demonsLine, 0, "", {"-metric_cost", "a.m", "b.m", "c.m", "d.m", "heavy"}),
       "argument 15 (scalar mismatch weight) 'heavy' is not a number"},
  });
}

TEST(CurveAndRegistrationWordNumbers, WarpsRefuseANumberThatDoesNotParseWhole) {
  const gyrant_test::MessageSweep sweep;
  const std::vector<std::string> landmark = {"-landmark_sphere_warp", "-landmark_sphere_warp2",
                                             "-landmark_sphere_warp3", "-landmark_sphere_warp4"};
  const std::vector<std::string> landmarkLine = {"W",      "16",     "cube.m", "cube.m",
                                                 "s1.ucf", "t1.ucf", "out.m"};
  expectRefused({
      // shape warps
      {{"-signed_distance_flow"},
       {"W", "cube.m", "cube.m", "r", "10", "0.1", "0.1", "0.1", "out.m"},
       "argument 3 (grid ratio) 'r' is not a number"},
      {{"-signed_distance_flow"},
       {"W", "cube.m", "cube.m", "1", "10x", "0.1", "0.1", "0.1", "out.m"},
       "argument 4 (iters) '10x' is not a number"},
      {{"-random_shape_warp"},
       {"W", "cube.m", "1", "2", "3", "four", "out.m"},
       "argument 5 (surface sigma) 'four' is not a number"},
      // landmark warps
      {landmark,
       {"W", "16.5", "cube.m", "cube.m", "s1.ucf", "t1.ucf", "out.m"},
       "argument 1 (bw) '16.5' is not a whole number"},
      // (-sigma on the words that apply the field, -res_ratio on those that
      // resample)
      {{"-landmark_sphere_warp3", "-landmark_sphere_warp4"},
       lineWith(landmarkLine, 0, "", {"-sigma", "wide"}),
       "argument 8 (sigma) 'wide' is not a number"},
      {{"-landmark_sphere_warp3"},
       lineWith(landmarkLine, 0, "", {"-sigma", "0.1", "-res_ratio", "0.3x"}),
       "argument 10 (resampling ratio) '0.3x' is not a number"},
      {{"-landmark_sphere_warp"},
       lineWith(landmarkLine, 0, "", {"-res_ratio", "0.3x"}),
       "argument 8 (resampling ratio) '0.3x' is not a number"},
  });
}

// A missing argument of a word without a usage text is named before any
// progress line, where the body used to print one first.
TEST(CurveAndRegistrationWordNumbers, AMissingArgumentEndsTheRunBeforeAnyProgressLine) {
  // The usage line on standard output, what the line lacks on standard
  // error.
  struct Case {
    std::vector<std::string> args;
    const char* usage;
    const char* lacking;
  };
  const std::vector<Case> cases = {
      {{"-color_medial_weight", "cube.m", "curve.ucf", "1", "out.m"},
       "usage: gyrant -color_medial_weight mesh_file curve_file curve_point_index "
       "output_mesh_file arrow_width\n",
       "gyrant -color_medial_weight: argument 5 (arrow width) is missing\n"},
      {{"-regularsphere", "8"},
       "usage: gyrant -regularsphere bw output_mesh\n",
       "gyrant -regularsphere: argument 2 (output mesh) is missing\n"},
      {{"-crosscor", "-cutoff", "8", "16", "cube.m", "cube.m"},
       "usage: gyrant -crosscor [-cutoff cutoff] bw first_mesh second_mesh output_mesh "
       "(euler_angle_output_file)\n",
       "gyrant -crosscor: argument 6 (output mesh) is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeCube(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.usage);
    EXPECT_EQ(r.err, c.lacking);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"cube.m"});
  }
}

// The colouring words read their cutoffs only as pairs, and -color_hot_cold
// takes its options where its optional cutoffs may stand: an option there is
// no number and no fault. A lone cutoff is refused (WordLineTruthsTest).
TEST(CurveAndRegistrationWordNumbers, WordsWhereABodyReadsNoNumberAreLeftToIt) {
  const std::vector<std::vector<std::string>> runs = {
      {"-color_hot_cold", "cube.m", "d.raw", "out.m", "-full_range", "-blend_mask"},
      {"-color_hot_cold", "cube.m", "d.raw", "out.m", "-backgrnd_rgb", "0.2", "0.3", "0.4"},
      {"-color_hot_cold", "cube.m", "d.raw", "out.m", "-2", "2", "-full_range"},
  };
  for (const std::vector<std::string>& line : runs) {
    SCOPED_TRACE(join(line));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeFloats(dir, "d.raw", {-1, 0, 1, 2, -2, 0.5f, 1.5f, -0.5f});
    const RunResult r = gyrant(dir, line);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(vertexStrings(dir, "out.m").size(), 8u);
  }

  // With both cutoffs the lower one is read, and the body refuses it by
  // its declared name.
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeFloats(dir, "d.raw", {-1, 0, 1, 2, -2, 0.5f, 1.5f, -0.5f});
  const RunResult r = gyrant(dir, {"-color_attribute", "cube.m", "d.raw", "out.m", "low", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -color_attribute: argument 4 (lower cutoff) 'low' is not a number\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

}  // namespace

}  // namespace curveAndRegistrationWordNumbersTest
