// A number argument must be the whole of its argument: a word, an empty
// string, a number with a suffix or a real where an integer is read end the
// run before anything is written, naming the command, the position and the text.
// So does a number outside the range its word gives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace numberArgumentsTest {

namespace {

using namespace clitest;

TEST(NumberArguments, AnArgumentThatIsNotWhollyANumberIsRefusedAndNothingIsWritten) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      // integers
      {{"-simplify", "cube.m", "abc", "out.m"},
       "gyrant -simplify: argument 2 (target face count) 'abc' is not a number"},
      {{"-simplify", "cube.m", "5k", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '5k' is not a number"},
      {{"-simplify", "cube.m", "1e3", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '1e3' is not a whole number as written: write 1000"},
      {{"-simplify", "cube.m", "", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '' is not a number"},
      // an option's value
      {{"-simplify", "cube.m", "6", "out.m", "-theta", "-angle_wt", "0.001"},
       "gyrant -simplify: argument 5 (max angle) '-angle_wt' is not a number"},
      // reals, among them an output named where the real belongs
      {{"-gausssmooth_shape", "8", "cube.m", "out.m", "0.001"},
       "gyrant -gausssmooth_shape: argument 3 (sigma) 'out.m' is not a number"},
      {{"-mask", "cube.m", "2x", "out.img"},
       "gyrant -mask: argument 2 (edge ratio) '2x' is not a number"},
      {{"-mask", "cube.m", "nan", "out.img"},
       "gyrant -mask: argument 2 (edge ratio) 'nan' is not a number"},
      {{"-mask", "cube.m", "inf", "out.img"},
       "gyrant -mask: argument 2 (edge ratio) 'inf' is not a number"},
  };
  for (const Case& c : cases) {
    expectRefusedBeforeAnyWork(writeCube, c.args, std::string(c.message) + "\n");
  }
}

TEST(NumberArguments, ANumberOutsideItsRangeIsRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string floatRange = "between -3.40282e+38 and 3.40282e+38";
  // The inputs other than cube.m need not exist: the line is refused first.
  const std::vector<Case> cases = {
      // counts, face targets and steps
      {{"-simplify", "cube.m", "-10", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '-10' must be at least 0"},
      {{"-simplify", "cube.m", "6", "out.m", "-angle_wt", "-1"},
       "gyrant -simplify: argument 5 (angle weight) '-1' must be at least 0"},
      {{"-subdivision", "cube.m", "out.m", "-1"},
       "gyrant -subdivision: argument 3 (smoothing iterations) '-1' must be at least 0"},
      {{"-resample_ucf", "c.ucf", "0", "out.ucf"},
       "gyrant -resample_ucf: argument 2 (desired number of points) '0' must be at least 2"},
      {{"-ucf_interp_levels", "c.ucf", "0", "3", "out.ucf"},
       "gyrant -ucf_interp_levels: argument 2 (interpolation ratio) '0' must be at least 1"},
      {{"-select_individual_curve", "c.ucf", "-1", "0", "out.ucf"},
       "gyrant -select_individual_curve: argument 2 (level index) '-1' must be at least 0"},
      {{"-medial_curve2", "cube.m", "0", "20", "-4", "out.ucf"},
       "gyrant -medial_curve2: argument 4 (face count of the simplified mesh) '-4' must be at "
       "least 0"},
      {{"-poly_curve", "c.ucf", "1"},
       "gyrant -poly_curve: argument 2 (number of polynomial terms) '1' must be at least 2"},
      // whole integers past the range of int are told that range, not that
      // they are no number
      {{"-simplify", "cube.m", "99999999999", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '99999999999' must be at most "
       "2147483647"},
      // (the declared range, where the word gives one)
      {{"-regularsphere", "2147483648", "out.m"},
       "gyrant -regularsphere: argument 1 (bw) '2147483648' must be between 2 and 16383"},
      {{"-regularsphere", "-2147483649", "out.m"},
       "gyrant -regularsphere: argument 1 (bw) '-2147483649' must be between 2 and 16383"},
      {{"-regularsphere", "-99999999999999999999999", "out.m"},
       "gyrant -regularsphere: argument 1 (bw) '-99999999999999999999999' must be between 2 and "
       "16383"},
      {{"-select_individual_curve", "c.ucf", "0", "4294967296", "out.ucf"},
       "gyrant -select_individual_curve: argument 3 (contour index) '4294967296' must be at "
       "most 2147483647"},
      // sigmas, steps and ratios
      {{"-random_sphere_warp", "4", "s.m", "-1", "0.5", "out.m"},
       "gyrant -random_sphere_warp: argument 3 (sigma) '-1' must be at least 0"},
      {{"-smooth_ucf", "c.ucf", "0", "3", "out.ucf"},
       "gyrant -smooth_ucf: argument 2 (step size) '0' must be above 0 and at most 1"},
      {{"-curve_reg", "10", "-0.1", "0.5", "a.raw", "b.raw", "o1.raw", "o2.raw"},
       "gyrant -curve_reg: argument 2 (step size) '-0.1' must be above 0 and at most 1"},
      {{"-Demons_VSH2", "8", "0.1", "t.raw", "m.raw", "0", "10", "0.01", "w.m", "f.m"},
       "gyrant -Demons_VSH2: argument 5 (step size) '0' must be above 0"},
      {{"-Demons_VSH", "8", "0.1", "t.raw", "m.raw", "-0.5", "10", "0.01", "w.m", "f.m"},
       "gyrant -Demons_VSH: argument 5 (stepsize) '-0.5' must be above 0"},
      {{"-spheremaptest", "cube.m", "out.m", "5", "0"},
       "gyrant -spheremaptest: argument 4 (step ratio) '0' must be above 0"},
      {{"-conformal", "cube.m", "out.m", "0.1", "0", "0.1"},
       "gyrant -conformal: argument 4 (tuette step length) '0' must be above 0"},
      {{"-color_pvals", "cube.m", "p.txt", "out.m", "0"},
       "gyrant -color_pvals: argument 4 (largest p-value) '0' must be above 0 and at most 1"},
      // radii and angles in units of pi
      {{"-make_circle_C", "8", "1e308", "0.1", "0.2", "0.5", "0", "0", "0", "c.raw", "C.raw"},
       "gyrant -make_circle_C: argument 2 (circle radius) '1e308' must be between 0 and 1"},
      {{"-make_circle_C", "8", "0.2", "0.1", "0.2", "3", "0", "0", "0", "c.raw", "C.raw"},
       "gyrant -make_circle_C: argument 5 (mouth angle) '3' must be between 0 and 2"},
      // values stored as floats
      {{"-get_scalar_attribute", "cube.m", "k", "out.raw", "1e308"},
       "gyrant -get_scalar_attribute: argument 4 (default value) '1e308' must be " + floatRange},
      {{"-trim_attribute", "in.raw", "-1e39", "1", "out.raw"},
       "gyrant -trim_attribute: argument 2 (minimum) '-1e39' must be " + floatRange},
      {{"-color_solid", "cube.m", "1e39", "0", "0", "out.m"},
       "gyrant -color_solid: argument 2 (red) '1e39' must be between 0 and 1"},
      {{"-random_sphere_warp", "4", "s.m", "0.1", "1e308", "out.m"},
       "gyrant -random_sphere_warp: argument 4 (scale) '1e308' must be " + floatRange},
  };
  for (const Case& c : cases) {
    expectRefusedBeforeAnyWork(writeCube, c.args, c.message + "\n");
  }
}

TEST(NumberArguments, WholeNumbersInEveryFormAreRead) {
  // Signs, a leading point and exponents are numbers where a real is read.
  for (const char* target : {"6", "+6", "06"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    const RunResult r = gyrant(dir, {"-simplify", "cube.m", target, "out.m", "-theta", "1.5e0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(loadMesh(dir, "out.m")->numFaces(), 6);
  }
}

}  // namespace

}  // namespace numberArgumentsTest
