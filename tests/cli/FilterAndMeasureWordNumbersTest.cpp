// Every number the sphere-filter, measure, connectivity, curve, mask and
// field words read is checked before their bodies run: a text that is not
// wholly a number ends the run with status 1 and one line naming the word,
// the argument and its name, before any progress line and before any file
// is read or written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace filterAndMeasureWordNumbersTest {

namespace {

using namespace clitest;

struct Refusal {
  std::vector<std::string> args;
  int position;      // after the command word
  const char* name;  // as the word declares it
};

// The lines a refusal prints name the argument the case puts the bad text at.
std::string refusalLine(const Refusal& c) {
  return "gyrant " + c.args[0] + ": argument " + std::to_string(c.position) + " (" + c.name + ") " +
         notANumberText(c.args[static_cast<std::size_t>(c.position)]) + "\n";
}

TEST(FilterAndMeasureWordNumbers, ANumberThatDoesNotParseIsRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;
  // The 13 files -CC_match reads and writes before its options.
  const std::vector<std::string> match = {"-CC_match", "r.m",    "l.m",    "r1.txt", "l1.txt",
                                          "r2.txt",    "l2.txt", "a.raw",  "b.raw",  "o1.txt",
                                          "o2.txt",    "o3.txt", "o4.txt", "w.raw"};
  auto matchWith = [&match](std::vector<std::string> options) {
    std::vector<std::string> args = match;
    args.insert(args.end(), options.begin(), options.end());
    return args;
  };

  const std::vector<Refusal> cases = {
      // spherical-harmonic filters
      {{"-rotate_attribute", "abc", "in.raw", "angles.txt", "out.raw"}, 1, "bw"},
      {{"-gausssmooth_attribute", "5k", "cube.m", "in.raw", "1", "out.raw"}, 1, "bw"},
      {{"-gausssmooth_attribute", "8", "cube.m", "in.raw", "wide", "out.raw"}, 4, "sigma"},
      {{"-gausssmooth_attribute3", "1e3", "cube.m", "in.raw", "1", "out.raw"}, 1, "bw"},
      {{"-gausssmooth_attribute3", "8", "cube.m", "in.raw", "1,5", "out.raw"}, 4, "sigma"},
      {{"-gausssmooth_attribute2", "8.0", "in.raw", "1", "out.raw"}, 1, "bw"},
      {{"-gausssmooth_attribute2", "8", "in.raw", "", "out.raw"}, 3, "sigma"},
      {{"-gausssmooth_attribute_list", "x8", "in.txt", "1", "out.txt"}, 1, "bw"},
      {{"-gausssmooth_attribute_list", "8", "in.txt", "out.txt", "1"}, 3, "sigma"},
      {{"-gausssmooth_shape", "abc", "cube.m", "1", "out.m"}, 1, "bw"},
      {{"-gausssmooth_shape", "8", "cube.m", "nan", "out.m"}, 3, "sigma"},
      {{"-radialsmoothing", "abc", "cube.m", "out.m"}, 1, "bw"},
      {{"-radialsmoothing_no_attributes", "5k", "cube.m", "out.m"}, 1, "bw"},
      {{"-radial_gausssmoothing", "1e3", "cube.m", "out.m", "1"}, 1, "bw"},
      {{"-radial_gausssmoothing", "8", "cube.m", "out.m", "abc"}, 4, "sigma"},
      {{"-radial_gaussssmoothing_no_attributes", "abc", "cube.m", "out.m", "1"}, 1, "bw"},
      {{"-radial_gaussssmoothing_no_attributes", "8", "cube.m", "out.m", "inf"}, 4, "sigma"},
      {{"-radial_mask", "abc", "cube.m", "out.raw"}, 1, "bw"},
      {{"-radial_mask", "8", "cube.m", "out.raw", "2x"}, 4, "gaussian sigma"},
      {{"-radial_mask2", "5k", "cube.m", "out.raw"}, 1, "bw"},
      {{"-radial_mask2", "8", "cube.m", "out.raw", "abc"}, 4, "gaussian sigma"},
      {{"-FST", "abc", "cube.m", "out.m"}, 1, "bw"},
      {{"-FST", "8", "cube.m", "out.m", "4.5"}, 4, "frequency cutoff"},
      {{"-FSTInv", "1e3", "cube.m", "out.txt"}, 1, "bw"},
      // connectivity: the values of the matching options
      {matchWith({"-max_L2_diff", "abc"}), 15, "largest L2 difference"},
      {matchWith({"-lambda1_match", "l.raw", "-min_lambda_ratio", "0.7x"}), 17,
       "smallest eigenvalue ratio"},
      // curve functions
      {{"-curve_function_reg_av", "abc", "tube.m", "c.ucf", "g.raw", "t.raw", "p.raw"}, 1, "bw"},
      {{"-curve_av_thick", "5k", "cube.m", "c.ucf", "p.raw"}, 1, "bw"},
      {{"-curve_av_thick", "8", "cube.m", "c.ucf", "p.raw", "abc"}, 5, "smoothing sigma"},
      {{"-curve_av_thick2", "1e3", "cube.m", "c.ucf", "g.raw", "p.raw"}, 1, "bw"},
      // the sigma follows the output
      {{"-curve_av_thick2", "8", "cube.m", "c.ucf", "g.raw", "p.raw", "s"}, 6, "smoothing sigma"},
      {{"-curve_cross_area", "abc", "cube.m", "c.ucf", "p.raw"}, 1, "bw"},
      {{"-curve_cross_area", "8", "cube.m", "c.ucf", "p.raw", "1e"}, 5, "smoothing sigma"},
      {{"-curve_cross_area2", "abc", "cube.m", "c.ucf", "g.raw", "p.raw"}, 1, "bw"},
      {{"-curve_cross_area2", "8", "cube.m", "c.ucf", "g.raw", "p.raw", "abc"},
       6,
       "smoothing sigma"},
      {{"-stretch_compress", "cube.m", "c.ucf", "out.m", "big"}, 4, "magnitude"},
      // curves on meshes
      {{"-project_curve", "cube.m", "c.ucf", "out.m", "abc"}, 4, "resample ratio"},
      {{"-project_curve2", "cube.m", "c.ucf", "out.m", "0.5.1"}, 4, "resample ratio"},
      {{"-anchors2curve", "abc", "cube.m", "out.ucf"}, 1, "bw"},
      {{"-seed_random_landmarks", "cube.m", "out.ucf", "1e3"}, 3, "landmark count"},
      {{"-segment_by_curve", "5k", "cube.m", "c.ucf", "out.raw"}, 1, "bw"},
      {{"-segment_by_curve2", "abc", "cube.m", "c.ucf", "out.raw"}, 1, "bw"},
      // sphere interpolation
      {{"-attribute_interp", "abc", "in.raw", "cube.m", "out.raw"}, 1, "bw"},
      {{"-rotation_interp", "5k", "field.m", "cube.m", "out.m"}, 1, "bw"},
      {{"-add_spherical_anchors", "1e3", "cube.m", "out.m"}, 1, "bw"},
      {{"-remove_spherical_anchors", "abc", "cube.m", "out.m"}, 1, "bw"},
      {{"-project_to_regular_sphere", "abc", "cube.m", "copy.m", "out.m"}, 1, "bw"},
      // masks
      {{"-mask", "cube.m", "abc", "out.img"}, 2, "edge ratio"},
      {{"-mask", "cube.m", "2", "out.img", "abc"}, 4, "gaussian sigma"},
      {{"-mask", "cube.m", "2", "out.img", "1", "abc"}, 5, "level set"},
      {{"-signed_dist", "cube.m", "1/2", "out.img"}, 2, "edge ratio"},
      {{"-signed_dist", "cube.m", "2", "out.img", "", "0"}, 4, "gaussian sigma"},
      {{"-mask2", "cube.m", "grid.hdr", "out.img", "abc"}, 4, "gaussian sigma"},
      {{"-mask2", "cube.m", "grid.hdr", "out.img", "1", "half"}, 5, "level set"},
      {{"-signed_dist2", "cube.m", "grid.hdr", "out.img", "nan"}, 4, "gaussian sigma"},
      {{"-keep_biggest_piece_mask", "in.img", "one", "out.img"}, 2, "label id"},
  };
  for (const Refusal& c : cases) expectRefusedBeforeAnyWork(writeCube, c.args, refusalLine(c));
}

TEST(FilterAndMeasureWordNumbers, TextsTheBodiesNeverReadAsNumbersAreLeftAlone) {
  // -mask2 reads a header where -mask reads the edge ratio; -FSTInv never
  // reads a cutoff; -curve_av_thick reads nothing between its output and its
  // last argument. Each then fails on its missing inputs, not on the text.
  struct Case {
    std::vector<std::string> args;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{"-mask2", "cube.m", "abc", "out.img"}, "abc"},
      {{"-FSTInv", "8", "missing.m", "out.txt", "abc"}, "abc"},
      {{"-curve_av_thick", "8", "cube.m", "missing.ucf", "p.raw", "abc", "0"}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.err.find("'" + std::string(c.text) + "' is not a number"), std::string::npos)
        << r.err;
  }
}

}  // namespace

}  // namespace filterAndMeasureWordNumbersTest
