// The failure paths of the mesh editing, regular-sphere, anchor, projection
// and marking commands: an unreadable mesh, a missing or short input, an
// index the input lacks, an argument out of range and an output that cannot
// be created each end the run with status 1 after one message, and all but
// the last write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace editAndSphereFailuresTest {

namespace {

using namespace clitest;

void writeInputs(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "tetra.m", kTetra);
  writeSphere(dir, "sphere2.m", 2);
  writeSphere(dir, "closed2.m", 2, true);
  writeFloats(dir, "data.raw", {1, 2, 3, 4, 5, 6, 7, 8});
  writeFloats(dir, "short.raw", {1, 2, 3});
  writeText(dir, "list.txt", "1 0\n");
  writeText(dir, "badid.txt", "1 0\n9 0\n");
  writeText(dir, "badline.txt", "2 0.5\n3 x\n");
  writeText(dir, "notbyu.byu", "hello\n");
  writeText(dir, "zero.m",
            "Vertex 0 0 0 0\nVertex 1 1 0 0\nVertex 2 0 1 0\nVertex 3 0 0 1\n"
            "Face 1 0 2 1\nFace 2 0 1 3\nFace 3 0 3 2\nFace 4 1 2 3\n");
}

TEST(EditAndSphereCommands, AnUnreadableMeshIsReportedAndNothingIsWritten) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  const std::vector<std::vector<std::string>> cases = {
      {"-reset_orig_from_subdivision", "missing.m", "cube.m", "out.m"},
      {"-reset_orig_from_subdivision", "cube.m", "missing.m", "out.m"},
      {"-add_texture", "missing.m", "tex.bmp", "out.m"},
      {"-keep_biggest_piece", "missing.m", "out.m"},
      {"-enforce_manifold_topology", "missing.m", "out.m"},
      {"-erase_attributes", "missing.m", "out.m"},
      {"-set_filler_verts", "missing.m", "data.raw", "0.5", "out.m"},
      {"-mesh2byu", "missing.m", "out.byu"},
      {"-combine_meshes", "missing.m", "cube.m", "out.m"},
      {"-combine_meshes", "cube.m", "tetra.m", "missing.m", "out.m"},
      {"-close_spherical_shape", "2", "missing.m", "out.m"},
      {"-close_boundaries", "missing.m", "out.m"},
      {"-close_boundaries_fill", "missing.m", "out.m"},
      {"-sculpt_out_filler", "missing.m", "data.raw", "0.5", "out.m"},
      {"-sculpt_out_filler2", "missing.m", "data.raw", "0.5", "out.m"},
      {"-flipvertexorder", "missing.m", "out.m"},
      {"-reset_ids", "missing.m", "out.m"},
      {"-fix_normals", "missing.m", "out.m"},
      {"-subsample_regular", "2", "2", "missing.m", "out.m"},
      {"-add_spherical_anchors", "2", "missing.m", "out.m"},
      {"-remove_spherical_anchors", "2", "missing.m", "out.m"},
      {"-project_to_regular_sphere", "2", "missing.m", "sphere2.m", "out.m"},
      {"-project_to_regular_sphere", "2", "sphere2.m", "missing.m", "out.m"},
      {"-regular_disp_arrows", "2", "missing.m", "sphere2.m", "1", "1", "1", "a.m"},
      {"-regular_disp_arrows", "2", "sphere2.m", "missing.m", "1", "1", "1", "a.m"},
      {"-mark_verts", "missing.m", "list.txt", "out.m"},
      {"-print_spherical_field", "2", "1", "1", "1", "missing.m", "a.m"},
  };
  for (const auto& args : cases) expectUnreadableMeshRefused(writeInputs, args);
}

struct InputCase {
  std::vector<std::string> args;
  std::string message;  // the last line printed on standard output
};

TEST(EditAndSphereCommands, AMissingShortOrUnusableInputIsNamedAndNothingIsWritten) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  const std::vector<InputCase> cases = {
      {{"-set_filler_verts", "cube.m", "short.raw", "0.5", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-set_filler_verts", "cube.m", "data.raw", "none.raw", "0.5", "out.m"},
       "can't open file none.raw: No such file or directory"},
      {{"-sculpt_out_filler", "cube.m", "short.raw", "0.5", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-sculpt_out_filler2", "cube.m", "none.raw", "0.5", "out.m"},
       "can't open file none.raw: No such file or directory"},
      {{"-byu2mesh", "none.byu", "out.m"}, "can't open file none.byu: No such file or directory"},
      {{"-reset_orig_from_subdivision", "cube.m", "tetra.m", "out.m"}, "tetra.m has no vertex 5"},
      {{"-mark_verts", "cube.m", "none.txt", "out.m"},
       "can\'t open file none.txt: No such file or directory"},
      {{"-mark_verts", "cube.m", "badid.txt", "out.m"}, "cube.m has no vertex 9"},
      {{"-mark_verts", "cube.m", "badline.txt", "out.m"}, "badline.txt:2: 'x' is not a number"},
      {{"-subsample_regular", "4", "2", "sphere2.m", "out.m"},
       "sphere2.m has 16 vertices: -subsample_regular works on the regular sphere of bandwidth 4, "
       "which has 64 (66 closed)"},
      {{"-remove_spherical_anchors", "4", "sphere2.m", "out.m"},
       "sphere2.m has no vertex 17: it is not resampled on the regular sphere of bandwidth 4"},
      {{"-print_spherical_field", "4", "1", "1", "1", "sphere2.m", "a.m"},
       "sphere2.m has 16 vertices: -print_spherical_field works on the regular sphere of "
       "bandwidth 4, which has 64 (66 closed)"},
      {{"-add_spherical_anchors", "2", "zero.m", "out.m"},
       "zero.m: vertex id 0 is neither a grid id nor an anchor"},
      {{"-project_to_regular_sphere", "2", "sphere2.m", "sphere2.m", "out.m", "-gof_in",
        "short.raw"},
       "array file short.raw holds 3 values, 16 needed"},
      {{"-project_to_regular_sphere", "2", "sphere2.m", "sphere2.m", "out.m", "-gof_in",
        "none.raw"},
       "can't open file none.raw: No such file or directory"},
      // A sphere of another bandwidth, or a bandwidth the routine cannot
      // build; the mesh is not written unclosed.
      {{"-close_spherical_shape", "3", "sphere2.m", "out.m"},
       "sphere2.m has 16 vertices: -close_spherical_shape works on the open regular sphere of "
       "bandwidth 3, which has 36"},
      {{"-close_spherical_shape", "1", "sphere2.m", "out.m"},
       "argument 1 (bandwidth) '1' must be between 2 and 16383"},
      // Numbers out of range.
      {{"-regularsphere", "1", "s.m"}, "argument 1 (bw) '1' must be between 2 and 16383"},
      {{"-regularsphere", "20000", "s.m"}, "argument 1 (bw) '20000' must be between 2 and 16383"},
      {{"-subsample_regular", "0", "2", "sphere2.m", "out.m"},
       "argument 1 (bw1) '0' must be between 2 and 16383"},
      {{"-subsample_regular", "2", "4", "sphere2.m", "out.m"},
       "argument 2 (bw2) '4' must be at most bw1, 2"},
      {{"-add_spherical_anchors", "1", "closed2.m", "out.m"},
       "argument 1 (bw) '1' must be between 2 and 16383"},
      {{"-remove_spherical_anchors", "-2", "closed2.m", "out.m"},
       "argument 1 (bw) '-2' must be between 2 and 16383"},
      {{"-project_to_regular_sphere", "0", "sphere2.m", "sphere2.m", "out.m"},
       "argument 1 (bw) '0' must be between 2 and 16383"},
      {{"-regular_disp_arrows", "1", "sphere2.m", "sphere2.m", "1", "1", "1", "a.m"},
       "argument 1 (bw) '1' must be between 2 and 16383"},
      {{"-regular_disp_arrows", "2", "sphere2.m", "sphere2.m", "1", "1", "0", "a.m"},
       "argument 6 (spacing) '0' must be at least 1"},
      {{"-regular_disp_arrows", "2", "sphere2.m", "sphere2.m", "1", "0", "1", "a.m"},
       "argument 5 (scale) '0' must be above 0 and at most 3.40282e+38"},
      {{"-print_spherical_field", "1", "1", "1", "1", "sphere2.m", "a.m"},
       "argument 1 (bw) '1' must be between 2 and 16383"},
  };
  for (const InputCase& c : cases) expectRefusedWithLastLine(writeInputs, c.args, c.message);
  // The texture image: the system's reason, or what the file is not.
  expectRefusedWithLastErrorLine(writeInputs, {"-add_texture", "cube.m", "none.bmp", "out.m"},
                                 "can't open file none.bmp: No such file or directory");
  expectRefusedWithLastErrorLine(writeInputs, {"-add_texture", "cube.m", "cube.m", "out.m"},
                                 "can't open file cube.m: not a BMP image");
}

TEST(EditAndSphereCommands, AFileThatIsNotBYUIsReportedByTheReader) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, {"-byu2mesh", "notbyu.byu", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "gyrant -byu2mesh: notbyu.byu: not a BYU file: the first line must give the vertex and face counts\n");
  EXPECT_EQ(entries(dir), before);
}

TEST(EditAndSphereCommands, AGofOptionWithoutItsFileGetsTheUsageText) {
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(
      dir, {"-project_to_regular_sphere", "2", "sphere2.m", "sphere2.m", "out.m", "-gof_in"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -project_to_regular_sphere [bandwidth] [original].m "
            "[regular resliced].m [output sphere].m (options)\n"
            "options:\n\n -gof_in [GOF].raw - input file to set theta-coord\n "
            "-reproject_resliced - project regular file first\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(EditAndSphereCommands, AnOutputThatCannotBeCreatedIsNamed) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  const std::vector<std::vector<std::string>> cases = {
      {"-reset_orig_from_subdivision", "tetra.m", "cube.m", "no/out.m"},
      {"-keep_biggest_piece", "cube.m", "no/out.m"},
      {"-enforce_manifold_topology", "cube.m", "no/out.m"},
      {"-erase_attributes", "cube.m", "no/out.m"},
      {"-set_filler_verts", "cube.m", "data.raw", "0.5", "no/out.m"},
      {"-byu2mesh", "cube.byu", "no/out.m"},
      {"-mesh2byu", "cube.m", "no/out.byu"},
      {"-combine_meshes", "cube.m", "tetra.m", "no/out.m"},
      {"-close_spherical_shape", "2", "sphere2.m", "no/out.m"},
      {"-close_boundaries", "cube.m", "no/out.m"},
      {"-close_boundaries_fill", "cube.m", "no/out.m"},
      {"-sculpt_out_filler", "cube.m", "data.raw", "0.5", "no/out.m"},
      {"-sculpt_out_filler2", "cube.m", "data.raw", "0.5", "no/out.m"},
      {"-flipvertexorder", "cube.m", "no/out.m"},
      {"-reset_ids", "cube.m", "no/out.m"},
      {"-fix_normals", "cube.m", "no/out.m"},
      {"-regularsphere", "2", "no/out.m"},
      {"-subsample_regular", "2", "2", "sphere2.m", "no/out.m"},
      {"-add_spherical_anchors", "2", "closed2.m", "no/out.m"},
      {"-remove_spherical_anchors", "2", "closed2.m", "no/out.m"},
      {"-project_to_regular_sphere", "2", "sphere2.m", "sphere2.m", "no/out.m"},
      {"-regular_disp_arrows", "2", "sphere2.m", "sphere2.m", "1", "1", "1", "no/a.m"},
      {"-mark_verts", "cube.m", "list.txt", "no/out.m"},
      {"-print_spherical_field", "2", "1", "1", "1", "sphere2.m", "no/a.m"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(join(args));
    TempDir dir;
    writeInputs(dir);
    ASSERT_EQ(gyrant(dir, {"-mesh2byu", "cube.m", "cube.byu"}).status, 0);
    const RunResult r = gyrant(dir, args);
    const std::string& output = *std::find_if(
        args.begin(), args.end(), [](const std::string& a) { return a.rfind("no/", 0) == 0; });
    expectOutputRefusedAtOnce(r, output);
  }
}

// The inputs, with arrays of the wrong lengths: 1,000 values, none, and
// 8 or 16 values written as numpy's a.astype('<f8').tofile() writes them.
void writeArrayVariants(const TempDir& dir) {
  writeInputs(dir);
  writeFloats(dir, "long.raw", std::vector<float>(1000, 1.0f));
  writeText(dir, "empty.raw", "");
  for (int n : {8, 16}) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      const double v = 1.5 + i;
      char b[8];
      std::memcpy(b, &v, 8);
      bytes.append(b, 8);
    }
    writeText(dir, "f64_" + std::to_string(n) + ".raw", bytes);
  }
}

// A per-vertex array (or one of a count given before reading) holds one
// value per vertex, no more and no fewer: the first values of a longer file
// are no data of this mesh. Each reader is given a file of 1,000 values, the
// needed values as 64-bit floats (numpy's default) and an empty file; each
// is refused naming the file and both counts, and nothing is written.
TEST(EditAndSphereCommands, PerVertexArraysOfAnyOtherLengthAreRefusedNamingBothCounts) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;  // "X" is the array under test
    long needed;
  };
  const std::vector<Case> cases = {
      {{"-set_scalar_attribute", "cube.m", "X", "k", "out.m"}, 8},
      {{"-color_attribute", "cube.m", "X", "out.m"}, 8},
      {{"-color_attribute2", "cube.m", "X", "out.m"}, 8},
      {{"-color_hot2", "cube.m", "X", "out.m"}, 8},
      {{"-color_hot", "cube.m", "X", "out.m", "0", "1"}, 8},
      {{"-color_hot_cold", "cube.m", "X", "out.m"}, 8},
      {{"-color_hot_cold", "cube.m", "data.raw", "out.m", "-mask", "X"}, 8},
      {{"-color_labels_random", "cube.m", "X", "out.m"}, 8},
      {{"-set_filler_verts", "cube.m", "X", "0.5", "out.m"}, 8},
      {{"-set_filler_verts", "cube.m", "data.raw", "X", "0.5", "out.m"}, 8},
      {{"-sculpt_out_filler", "cube.m", "X", "0.5", "out.m"}, 8},
      {{"-sculpt_out_filler2", "cube.m", "X", "0.5", "out.m"}, 8},
      {{"-laplacian_smooth_attribute", "cube.m", "X", "out.raw"}, 8},
      {{"-project_to_regular_sphere", "2", "sphere2.m", "sphere2.m", "out.m", "-gof_in", "X"}, 16},
  };
  for (const Case& c : cases) {
    const std::string needed = std::to_string(c.needed) + " needed";
    const std::string f64 = "f64_" + std::to_string(c.needed) + ".raw";
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"long.raw", "array file long.raw holds 1,000 values, " + needed},
        {f64, "array file " + f64 + " holds " + std::to_string(2 * c.needed) + " values, " +
                  needed +
                  ": a file of 64-bit floats holds twice the values needed (raw files hold "
                  "32-bit floats)"},
        {"empty.raw", "empty.raw is empty"},
    };
    for (const auto& [file, message] : variants) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a == "X") a = file;
      expectRefusedWithLastLine(writeArrayVariants, args, message);
    }
  }
}

// A text mesh given where its data belong is refused, named as what it is.
TEST(EditAndSphereCommands, AMeshGivenInAnArraysPlaceIsRefused) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, {"-color_attribute", "cube.m", "cube.m", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cube.m is a mesh in .m text, not a raw array"), std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(entries(dir), before);
}

}  // namespace

}  // namespace editAndSphereFailuresTest
