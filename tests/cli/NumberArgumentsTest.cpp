// A number argument must be the whole of its argument: a word, an empty
// string, a number with a suffix or a real where an integer is read end the
// run before anything is written, naming the command, the position and the text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace {

using namespace clitest;

TEST(NumberArguments, AnArgumentThatIsNotWhollyANumberIsRefusedAndNothingIsWritten) {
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
       "gyrant -simplify: argument 2 (target face count) '1e3' is not a number"},
      {{"-simplify", "cube.m", "", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '' is not a number"},
      {{"-simplify", "cube.m", "99999999999", "out.m"},
       "gyrant -simplify: argument 2 (target face count) '99999999999' is not a number"},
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
