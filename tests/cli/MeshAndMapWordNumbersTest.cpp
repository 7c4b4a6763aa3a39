// The measuring, curve-file, sphere-warp, attribute, averaging, spherical
// parameterisation and marking words declare which of their arguments are
// numbers: a number that does not parse whole is refused before any file is
// read or written, and the message names the argument as its word declares it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace meshAndMapWordNumbersTest {

namespace {

using namespace clitest;

struct Case {
  std::vector<std::string> args;
  const char* message;
};

// One case per kind of number each word reads: integers, reals, optional
// trailing numbers and the values of options.
const std::vector<Case>& refusedNumbers() {
  static const std::vector<Case> cases = {
      // measuring and moving meshes
      {{"-testVertexMap", "1", "2x", "3"}, "argument 2 (y) '2x'"},
      {{"-equalizearea_num", "abc", "cube.m", "out.m"}, "argument 1 (desired area) 'abc'"},
      {{"-volume", "cube.m", "", "out.txt"}, "argument 2 (edge ratio) ''"},
      // curve files
      {{"-ucf_set_attribute", "c.ucf", "a.raw", "out.ucf", "8.5"}, "argument 4 (bandwidth) '8.5'"},
      {{"-regular2ucf", "5k", "cube.m", "out.ucf"}, "argument 1 (bandwidth) '5k'"},
      {{"-general2ucf2", "cube.m", "out.ucf", "1", "1e3"}, "argument 4 (last vertex) '1e3'"},
      {{"-select_individual_curve", "c.ucf", "0", "one", "out.ucf"},
       "argument 3 (contour index) 'one'"},
      {{"-resample_ucf", "c.ucf", "ten", "out.ucf"}, "argument 2 (desired number of points) 'ten'"},
      {{"-smooth_ucf", "c.ucf", "0.5x", "3", "out.ucf"}, "argument 2 (step size) '0.5x'"},
      {{"-smooth_ucf2", "c.ucf", "0.5", "3.0", "out.ucf"}, "argument 3 (number of steps) '3.0'"},
      {{"-ucf_interp_levels", "c.ucf", "2", "", "out.ucf"}, "argument 3 (smoothing steps) ''"},
      // warps of the sphere
      {{"-testMetricMismatch", "abc", "cube.m", "cube.m", "cube.m", "cube.m"},
       "argument 1 (bw) 'abc'"},
      {{"-sample_metric_tensors", "8k", "cube.m", "cube.m", "out.raw"}, "argument 1 (bw) '8k'"},
      {{"-surf_recon", "1e3", "cube.m", "m.raw", "c.raw", "out.m"}, "argument 1 (bw) '1e3'"},
      {{"-random_sphere_warp", "x8", "cube.m", "0.1", "1", "out.m"}, "argument 1 (bw) 'x8'"},
      {{"-random_sphere_warp", "8", "cube.m", "wide", "1", "out.m"}, "argument 3 (sigma) 'wide'"},
      {{"-random_sphere_warp", "8", "cube.m", "0.1", "nan", "out.m", "field.m"},
       "argument 4 (scale) 'nan'"},
      {{"-compare_sphere_warps", "-", "cube.m", "cube.m", "out.txt"}, "argument 1 (bw) '-'"},
      {{"-invert_sphere_warp_arcsin", "8.0", "cube.m", "out.m"}, "argument 1 (bw) '8.0'"},
      {{"-test_resampling_matrix", "bw", "cube.m", "in.raw", "out.raw"}, "argument 1 (bw) 'bw'"},
      {{"-apply_sphere_warp_arcsin2", "0x8", "cube.m", "cube.m", "out.m"}, "argument 1 (bw) '0x8'"},
      {{"-apply_sphere_warp_arcsin4", "8 ", "cube.m", "cube.m", "out.m"}, "argument 1 (bw) '8 '"},
      // attributes
      {{"-combine_raw", "three", "a.raw", "b.raw", "out.raw"}, "argument 1 (count) 'three'"},
      {{"-get_scalar_attribute", "cube.m", "key", "out.raw", "none"},
       "argument 4 (default value) 'none'"},
      {{"-get_scalar_attribute2", "cube.m", "key", "out.txt", "1,5"},
       "argument 4 (default value) '1,5'"},
      {{"-trim_attribute", "in.raw", "0", "max", "out.raw"}, "argument 3 (maximum) 'max'"},
      {{"-reset_poles_list", "99.5", "list.txt", "out.txt"}, "argument 1 (bandwidth) '99.5'"},
      {{"-laplacian_smooth_attribute", "cube.m", "in.raw", "out.raw", "10.5"},
       "argument 4 (steps) '10.5'"},
      {{"-laplacian_smooth_attribute_anchors", "cube.m", "in.raw", "c.ucf", "out.raw", "many"},
       "argument 5 (steps) 'many'"},
      // spherical parameterisation
      {{"-conformal", "cube.m", "out.m", "1e-6", "0.1", "fast"},
       "argument 5 (harmonic step length) 'fast'"},
      {{"-spheremaptest", "cube.m", "out.m", "5", "0.03x"}, "argument 4 (step ratio) '0.03x'"},
      {{"-spheremaptest", "cube.m", "out.m", "5", "0.03", "-smart_init", "-max_iters", "1e3"},
       "argument 7 (iteration limit) '1e3'"},
      {{"-spheremaptest", "cube.m", "out.m", "5", "0.03", "-second_round", "5", "-init"},
       "argument 7 (second step ratio) '-init'"},
      // marking
      {{"-mark_curve_points", "c.ucf", "big", "out.m"}, "argument 2 (radius) 'big'"},
      {{"-regular_disp_arrows", "8", "cube.m", "cube.m", "10x", "1", "2", "out.m"},
       "argument 4 (magnification) '10x'"},
      {{"-regular_disp_arrows", "8", "cube.m", "cube.m", "10", "1", "every", "out.m"},
       "argument 6 (spacing) 'every'"},
      {{"-show_spherical_patch", "8", "in.raw", "7.5", "0.1", "out.m"},
       "argument 3 (centre vertex id) '7.5'"},
      {{"-show_spherical_patch", "8", "in.raw", "7", "tenth", "out.m"},
       "argument 4 (radius in units of pi) 'tenth'"},
      {{"-show_spherical_patch", "8", "in.raw", "7", "0.1", "out.m", "inf"},
       "argument 6 (largest absolute value) 'inf'"},
      {{"-make_circle_C", "sixteen", "0.1", "0.2", "0.3", "0.4", "0", "0", "0", "c.raw", "C.raw"},
       "argument 1 (bw) 'sixteen'"},
      {{"-make_circle_C", "16", "0.1", "0.2", "0.3", "0.4", "0", "0", "pi", "c.raw", "C.raw"},
       "argument 8 (gamma) 'pi'"},
      {{"-VSH_illustrate", "8.", "1", "0.01", "1", "a.m", "b.m", "c.m"}, "argument 1 (bw) '8.'"},
      {{"-VSH_illustrate", "8", "1", "0.01", "long", "a.m", "b.m", "c.m"},
       "argument 4 (arrow length factor) 'long'"},
      {{"-print_spherical_field", "bw", "1", "0", "0", "cube.m", "out.m"}, "argument 1 (bw) 'bw'"},
      {{"-print_spherical_field", "8", "1", "0", "zero", "cube.m", "out.m"},
       "argument 4 (blue) 'zero'"},
  };
  return cases;
}

TEST(MeshAndMapWordNumbers, ANumberThatDoesNotParseWholeIsRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;
  for (const Case& c : refusedNumbers()) {
    // The message names the argument, then how its text is refused.
    const std::string named = c.message;
    const std::size_t quote = named.find(" '");
    const std::string text = named.substr(quote + 2, named.size() - quote - 3);
    expectRefusedBeforeAnyWork(writeCube, c.args,
                               "gyrant " + c.args.front() + ": " + named.substr(0, quote) + " " +
                                   notANumberText(text) + "\n");
  }
}

// -rotate reads its second argument as a file of angles or, when the line
// holds three angles, as the first of them: the angles are read as numbers
// only then, and a refused one is named before any work.
TEST(MeshAndMapWordNumbers, RotateNamesARefusedAngleAndStillReadsAnAngleFile) {
  expectRefusedBeforeAnyWork(writeCube, {"-rotate", "cube.m", "0.1", "half", "0.3", "out.m"},
                             "gyrant -rotate: argument 3 (beta) 'half' is not a number\n");
  {
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeText(dir, "angles.txt", "0 0 0\n");
    const RunResult r = gyrant(dir, {"-inverserotate", "cube.m", "angles.txt", "out.m"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<int, Tessary::Point> got = vertexPoints(dir, "out.m");
    const std::map<int, Tessary::Point> want = vertexPoints(dir, "cube.m");
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [id, p] : want) expectNear(got.at(id), p);
  }
}

}  // namespace

}  // namespace meshAndMapWordNumbersTest
