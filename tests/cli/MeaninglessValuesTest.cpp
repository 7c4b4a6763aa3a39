// Values that have no meaning for their word are refused before any work,
// naming the argument or option and what it must be: a negative diffusion
// time, step count or iteration limit, a colour or p-value outside [0, 1], a
// minimum above its maximum, a count below the least the word makes; an
// option the word cannot act on, or one that acts only with another. What a
// value means for the files at hand is checked once they are read: a label
// no voxel holds, a share of points that leaves a contour without its ends,
// a GOF map outside [0, 1] or of one value.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace meaninglessValuesTest {

namespace {

using namespace clitest;

struct Case {
  std::vector<std::string> args;
  std::string err;  // after "gyrant <word>: "
};

std::vector<std::string> nmiLine(const char* word, std::vector<std::string> tail) {
  std::vector<std::string> line = {word,   "t1.img", "t2.img", "p1.img", "p2.img",
                                   "o1.m", "o2.m",   "d1.m",   "d2.m",   "avg.m"};
  line.insert(line.end(), tail.begin(), tail.end());
  return line;
}

// None of the files named exists: the line is refused first.
TEST(MeaninglessValues, AreRefusedBeforeAnyWorkNamingTheArgumentOrOption) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  const std::string sphereOnly = "-sigma applies to the sphere forms only";
  const std::vector<Case> cases = {
      // diffusion times, steps and iteration limits
      {{"-gausssmooth_attribute2", "8", "a.raw", "-8", "o.raw"},
       "argument 3 (sigma) '-8' must be at least 0"},
      {{"-radial_gausssmoothing", "16", "f.m", "o.m", "-0.01"},
       "argument 4 (sigma) '-0.01' must be at least 0"},
      {{"-radial_gaussssmoothing_no_attributes", "16", "f.m", "o.m", "-0.01"},
       "argument 4 (sigma) '-0.01' must be at least 0"},
      {{"-radial_mask", "8", "f.m", "o.raw", "-1"},
       "argument 4 (gaussian sigma) '-1' must be at least 0"},
      {{"-laplacian_smooth_attribute", "m.m", "a.raw", "o.raw", "-1"},
       "argument 4 (steps) '-1' must be at least 0"},
      {{"-spheremaptest", "in.m", "o.m", "-max_iters", "-1"},
       "argument 4 (iteration limit) '-1' must be at least 0"},
      {{"-conformal", "in.m", "o.m", "-1", "0.1", "0.1"},
       "argument 3 (energy threshold) '-1' must be at least 0"},
      // colours and p-values
      {{"-color_solid", "m.m", "2", "0", "0", "o.m"},
       "argument 2 (red) '2' must be between 0 and 1"},
      {{"-print_spherical_field", "8", "1", "0", "-0.5", "f.m", "o.m"},
       "argument 4 (blue) '-0.5' must be between 0 and 1"},
      {{"-color_pvals", "m.m", "p.txt", "o.m", "5"},
       "argument 4 (largest p-value) '5' must be above 0 and at most 1"},
      // a minimum above its maximum
      {{"-trim_attribute", "a.raw", "60", "10", "o.raw"},
       "argument 3 (maximum) '10' must be at least minimum, 60"},
      {{"-color_attribute", "m.m", "d.raw", "o.m", "5", "1"},
       "argument 5 (upper cutoff) '1' must be at least lower cutoff, 5"},
      {{"-make_circle_C", "8", "0.2", "0.5", "0.3", "0.5", "0", "0", "0", "c.raw", "C.raw"},
       "argument 4 (outer radius of the C) '0.3' must be at least inner radius of the C, 0.5"},
      // counts, ids and sizes
      {{"-seed_random_landmarks", "m.m", "o.ucf", "-1"},
       "argument 3 (landmark count) '-1' must be at least 8"},
      {{"-resample_ucf", "c.ucf", "1", "o.ucf"},
       "argument 2 (desired number of points) '1' must be at least 2"},
      {{"-general2ucf2", "s.m", "g.ucf", "-1", "20"},
       "argument 3 (first vertex) '-1' must be at least 1"},
      {{"-show_spherical_patch", "8", "in.raw", "0", "0.1", "o.m"},
       "argument 3 (centre vertex id) '0' must be at least 1"},
      {{"-regular_disp_arrows", "8", "s.m", "d.m", "1", "-1", "2", "o.m"},
       "argument 5 (scale) '-1' must be above 0 and at most 3.40282e+38"},
      {{"-regular_disp_arrows", "8", "s.m", "d.m", "1", "1", "0", "o.m"},
       "argument 6 (spacing) '0' must be at least 1"},
      {{"-keep_biggest_piece_mask", "m.img", "1e40", "k.img"},
       "argument 2 (label id) '1e40' must be between -3.40282e+38 and 3.40282e+38"},
      // the weighted averages' options
      {nmiLine("-average_NMIweight", {"-sigma", "0.01"}), sphereOnly},
      {nmiLine("-average_NMIweight2", {"-sigma", "0.01"}), sphereOnly},
      {nmiLine("-average_NMI_sp", {"sph.m", "-steps", "50"}),
       "-steps applies to the forms without a sphere only"},
      {nmiLine("-average_NMI_sp", {"sph.m", "-sigma", "-0.5"}),
       "argument 12 (sigma) '-0.5' must be at least 0"},
      {nmiLine("-average_NMIweight2", {"-threshold_from_best", "-1"}),
       "argument 11 (threshold) '-1' must be at least 0"},
      {nmiLine("-average_NMIweight", {"-threshold_from_best", "0.01"}),
       "-threshold_from_best needs -use_single_best: the vote keeps each vertex's best subject, "
       "which no threshold from its own point removes"},
      {nmiLine("-average_NMIweight2", {"-use_single_best"}),
       "-use_single_best needs -threshold_from_best: it chooses the points the threshold "
       "measures from"},
      // the landmark warps' options
      {{"-landmark_sphere_warp", "8", "a.m", "b.m", "s.ucf", "t.ucf", "w.m", "-sigma", "0.01"},
       "-sigma applies to -landmark_sphere_warp3 and -landmark_sphere_warp4 only"},
      {{"-landmark_sphere_warp2", "8", "a.m", "b.m", "s.ucf", "t.ucf", "w.m", "-sigma", "100"},
       "-sigma applies to -landmark_sphere_warp3 and -landmark_sphere_warp4 only"},
      {{"-landmark_sphere_warp3", "8", "a.m", "b.m", "s.ucf", "t.ucf", "w.m", "-sigma", "-5"},
       "argument 8 (sigma) '-5' must be at least 0"},
      {{"-landmark_sphere_warp4", "8", "a.m", "b.m", "s.ucf", "t.ucf", "w.m", "-res_ratio", "0.5"},
       "-res_ratio applies to -landmark_sphere_warp and -landmark_sphere_warp3 only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gyrant " + c.args.front() + ": " + c.err + "\n");
    EXPECT_TRUE(entries(dir).empty());
  }
}

// A label no voxel of the image holds has no piece to keep; one that is
// held is kept.
TEST(MeaninglessValues, AKeptLabelMustMarkAVoxel) {
  const auto writeLabels = [](const TempDir& dir) {
    writeImage(dir, "m.img", {4, 4, 4}, {1.0f, 1.0f, 1.0f},
               [](long i, long, long) { return i < 2 ? 1.0 : 3.0; });
  };
  expectRefusedWithLastErrorLine(writeLabels, {"-keep_biggest_piece_mask", "m.img", "2.5", "k.img"},
                                 "label 2.5 marks no voxel of m.img");
  TempDir dir;
  writeLabels(dir);
  EXPECT_EQ(gyrant(dir, {"-keep_biggest_piece_mask", "m.img", "3", "k.img"}).status, 0);
}

// Each contour keeps its share of the points asked for: a share below its
// two ends is refused, naming the contour.
// One level of two contours of four points each.
void writeTwoContours(const TempDir& dir) {
  std::string text =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 3\n<yrange=>\n0 1\n<zrange=>\n0 0\n"
      "<levels>\n1\n<level number=>\n0\n";
  for (const char* y : {"0", "1"}) {
    text += "<point_num=>\n4\n<contour_data=>\n";
    for (const char* x : {"0", "1", "2", "3"}) text += std::string(x) + " " + y + " 0\n";
  }
  writeText(dir, "c.ucf", text + "<end of level>\n<end>\n");
}

TEST(MeaninglessValues, AResampledContourKeepsItsTwoEnds) {
  expectRefusedWithLastErrorLine(
      writeTwoContours, {"-resample_ucf", "c.ucf", "3", "o.ucf"},
      "3 points for the 8 of c.ucf leave contour 0 of level 0 with 1, fewer than its two ends");
  TempDir dir;
  writeTwoContours(dir);
  ASSERT_EQ(gyrant(dir, {"-resample_ucf", "c.ucf", "4", "o.ucf"}).status, 0);
  EXPECT_EQ(curvePoints(dir, "o.ucf").size(), 4u);
}

// A GOF map gives each vertex its colatitude: a value that is no number or
// lies outside [0, 1], or one value at every vertex, places nothing.
TEST(MeaninglessValues, AGofMapLiesInZeroToOneAndVaries) {
  const int vertices = 4 * 2 * 2 + 2;  // the closed sphere of bandwidth 2
  std::vector<float> ramp(vertices);
  for (int i = 0; i < vertices; ++i) ramp[i] = static_cast<float>(i) / (vertices - 1);
  struct GofCase {
    std::vector<float> gof;
    std::string err;
  };
  std::vector<float> nan = ramp, high = ramp;
  nan[4] = std::numeric_limits<float>::quiet_NaN();
  high[6] = 1.5f;
  const std::vector<GofCase> cases = {
      {nan, "GOF file g.raw: the value of vertex 5 is not a number\n"},
      {high, "GOF file g.raw: the value of vertex 7, 1.5, lies outside [0, 1]\n"},
      {std::vector<float>(vertices, 0.5f),
       "GOF file g.raw holds 0.5 at every vertex: it places no vertex along the curve\n"},
  };
  const std::vector<std::string> line = {
      "-project_to_regular_sphere", "2", "s.m", "s.m", "o.m", "-gof_in", "g.raw"};
  for (const GofCase& c : cases) {
    TempDir dir;
    writeSphere(dir, "s.m", 2, true);
    writeFloats(dir, "g.raw", c.gof);
    const RunResult r = gyrant(dir, line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant -project_to_regular_sphere: " + c.err);
    EXPECT_FALSE(exists(dir, "o.m"));
  }
  TempDir dir;
  writeSphere(dir, "s.m", 2, true);
  writeFloats(dir, "g.raw", ramp);
  EXPECT_EQ(gyrant(dir, line).status, 0);
}

}  // namespace

}  // namespace meaninglessValuesTest
