// The failure paths shared by the pose and measure, attribute, per-vertex
// measure and colouring commands: an unreadable mesh, a missing or short
// input file and an output that cannot be created each end the run with
// status 1 after one message naming the file, and the first two write
// nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace commandFailuresTest {

namespace {

using namespace clitest;

// Inputs every case may name; all fit the cube's eight vertices.
void writeInputs(const TempDir& dir) {
  // Each input is sound except where a case needs it not to be: data.raw holds one float for each
  // of the cube's eight vertices, short.raw stops after three and empty.raw has no byte at all.
  // missing.m, none.raw, none.txt and the folder "no" are deliberately never made here, as the
  // cases rely on their absence.
  writeText(dir, "cube.m", cubeText());
  writeFloats(dir, "data.raw", {1, 2, 3, 4, 5, 6, 7, 8});
  writeFloats(dir, "short.raw", {1, 2, 3});
  writeText(dir, "empty.raw", "");
  // Sixteen values are what -reset_poles_list asks of an array when its first argument is 2, so
  // this one passes where short.raw is refused.
  writeFloats(dir, "grid.raw", std::vector<float>(16, 1.0f));
  writeText(dir, "p.txt", "header\n0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n");
  writeText(dir, "angles.txt", "0.1 0.2 0.3\n");
  writeText(dir, "list.txt", "grid.raw\n");
  // The good array comes first, so the refusal of short.raw shows that entries after the first are
  // checked too.
  writeText(dir, "shortlist.txt", "grid.raw\nshort.raw\n");
}

// Each row goes through expectUnreadableMeshRefused, which demands the reader's message as the
// whole of standard error, led by "gyrant" and the command word, with standard output empty and
// the folder's listing unchanged.
TEST(UnreadableMesh, IsReportedByTheReaderAndNothingIsWritten) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  // In each row missing.m is the only input that does not exist, so no other file can be the cause
  // of the refusal. Commands that take two meshes name it in the first or the second place, and
  // -displacement_table has a row for each, since every mesh read needs its own failure path. A
  // new row must name missing.m exactly, because the expected message has that name fixed.
  const std::vector<std::vector<std::string>> cases = {
      {"-mass_center_translation", "missing.m", "m.txt"},
      {"-mass_center_inv_trans", "missing.m", "m.txt"},
      {"-printvolume", "missing.m"},
      {"-printarea", "missing.m"},
      {"-store_volume", "missing.m", "v.txt"},
      {"-store_area", "missing.m", "a.txt"},
      {"-store_vol_diff", "cube.m", "missing.m", "d.txt"},
      {"-equalizearea", "cube.m", "missing.m", "out.m", "s.txt"},
      {"-equalizearea_num", "5", "missing.m", "out.m"},
      {"-equalizevolume", "missing.m", "cube.m", "out.m"},
      {"-rotate", "missing.m", "angles.txt", "out.m"},
      {"-inverserotate", "missing.m", "1", "2", "3", "out.m"},
      {"-shapedistance", "cube.m", "missing.m", "d.txt"},
      {"-align_principal", "missing.m", "out.m"},
      {"-meshstats", "missing.m"},
      {"-attribute_mask", "missing.m", "rgb", "mask.raw"},
      {"-set_fill_if_no_attribute", "missing.m", "k", "out.m"},
      {"-get_vector_attribute", "missing.m", "k", "x.raw", "y.raw", "z.raw"},
      {"-get_scalar_attribute", "missing.m", "k", "s.raw"},
      {"-get_scalar_attribute2", "missing.m", "k", "s.txt"},
      {"-set_scalar_attribute", "missing.m", "data.raw", "k", "out.m"},
      {"-set_scalar_attribute2", "missing.m", "p.txt", "k", "out.m"},
      {"-set_pvals", "missing.m", "p.txt", "k", "out.m"},
      {"-store_att_rad", "missing.m", "r.raw"},
      {"-store_att_disp_xyz", "missing.m", "cube.m", "x.raw", "y.raw", "z.raw"},
      {"-store_att_disp", "cube.m", "missing.m", "d.raw"},
      {"-store_att_disp2", "missing.m", "cube.m", "d.raw"},
      {"-store_att_disp3", "cube.m", "missing.m", "d.raw"},
      {"-displacement_table", "missing.m", "t.csv", "cube.m"},
      {"-displacement_table", "cube.m", "t.csv", "missing.m", "cube.m"},
      {"-color_solid", "missing.m", "1", "0", "0", "out.m"},
      {"-color_attribute", "missing.m", "data.raw", "out.m"},
      {"-color_attribute2", "missing.m", "data.raw", "out.m"},
      {"-color_hot2", "missing.m", "data.raw", "out.m"},
      {"-color_hot_cold", "missing.m", "data.raw", "out.m"},
      {"-color_hot", "missing.m", "data.raw", "out.m", "0", "1"},
      {"-color_labels_random", "missing.m", "data.raw", "out.m"},
      {"-color_pvals", "missing.m", "p.txt", "out.m"},
      {"-color_displacement", "cube.m", "missing.m", "out.m"},
  };
  // Each row runs in a fresh folder filled by writeInputs, so an output left by one command cannot
  // hide or cause a failure in the next.
  for (const auto& args : cases) expectUnreadableMeshRefused(writeInputs, args);
}

// One command line and the way its error output must end.
struct InputCase {
  std::vector<std::string> args;
  // Given without the newline, which expectRefusedWithLastLine adds before comparing it with the
  // tail of standard error; the lead "gyrant -word: " can therefore be left out. An empty text
  // matches anything, which leaves only the status, the signal and the unchanged folder to be
  // checked, as in the -rotate row.
  std::string message;  // the last line printed
};

// Unlike the unreadable mesh cases, standard output is not compared here, so a command may print
// something before it meets the bad file. It still has to end with status 1 and leave the folder
// as it was.
TEST(MissingOrShortInput, NamesTheFileAndWritesNothing) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  // The count after "needed" depends on the command. Those that work on cube.m need 8, one value
  // per vertex; -combine_raw takes the count from its first argument, so 5 gives "holds 3 values,
  // 5 needed"; -reset_poles_list with 2 needs 16. Changing the cube or the size of short.raw
  // changes these texts. Rows with -combine_raw put the bad file first or second, so both reads
  // are covered.
  const std::vector<InputCase> cases = {
      {{"-set_scalar_attribute", "cube.m", "short.raw", "k", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-set_scalar_attribute", "cube.m", "none.raw", "k", "out.m"},
       "can't open file none.raw: No such file or directory"},
      {{"-set_scalar_attribute2", "cube.m", "none.txt", "k", "out.m"},
       "can\'t open file none.txt: No such file or directory"},
      {{"-set_pvals", "cube.m", "none.txt", "k", "out.m"},
       "can\'t open file none.txt: No such file or directory"},
      {{"-color_attribute", "cube.m", "short.raw", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_attribute2", "cube.m", "none.raw", "out.m"},
       "can't open file none.raw: No such file or directory"},
      {{"-color_hot2", "cube.m", "short.raw", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_hot", "cube.m", "short.raw", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_hot_cold", "cube.m", "short.raw", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_hot_cold", "cube.m", "data.raw", "out.m", "-mask", "short.raw"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_labels_random", "cube.m", "short.raw", "out.m"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-color_pvals", "cube.m", "none.txt", "out.m"},
       "can\'t open file none.txt: No such file or directory"},
      {{"-combine_raw", "5", "short.raw", "data.raw", "d.raw"},
       "array file short.raw holds 3 values, 5 needed"},
      {{"-combine_raw", "8", "data.raw", "short.raw", "d.raw"},
       "array file short.raw holds 3 values, 8 needed"},
      {{"-combine_raw", "2", "none.raw", "data.raw", "d.raw"},
       "can\'t open file none.raw: No such file or directory"},
      // An empty array is the usual product of a failed earlier step.
      {{"-combine_raw", "8", "data.raw", "empty.raw", "d.raw"}, "empty.raw is empty"},
      {{"-trim_attribute", "empty.raw", "0", "1", "t.raw"}, "empty.raw is empty"},
      {{"-trim_attribute", "none.raw", "0", "1", "t.raw"},
       "can\'t open file none.raw: No such file or directory"},
      {{"-reset_poles_list", "2", "shortlist.txt", "out.txt"},
       "array file short.raw holds 3 values, 16 needed"},
      {{"-reset_poles_list", "2", "none.txt", "out.txt"},
       "can't open none.txt: No such file or directory"},
      {{"-rotate", "cube.m", "none.txt", "out.m"}, ""},
  };
  // The helper first asserts that standard error is at least as long as the expected ending, since
  // the substr that follows would otherwise start from a wrapped, out-of-range position.
  for (const InputCase& c : cases) expectRefusedWithLastLine(writeInputs, c.args, c.message);
}

// The outputs lie in a folder "no" that does not exist, so creating them fails whatever the rights
// on the test folder are.
TEST(UncreatableOutput, NamesTheFile) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  // Every row must hold an argument that starts with "no/", because the loop below dereferences
  // the search result without comparing it with end(). Commands with several outputs place the bad
  // one differently: the first for -store_att_disp_xyz, the last for -get_vector_attribute, and
  // either one for -equalizearea.
  const std::vector<std::vector<std::string>> cases = {
      {"-mass_center_translation", "cube.m", "no/m.txt"},
      {"-store_volume", "cube.m", "no/v.txt"},
      {"-store_area", "cube.m", "no/a.txt"},
      {"-store_vol_diff", "cube.m", "cube.m", "no/d.txt"},
      {"-equalizearea", "cube.m", "cube.m", "no/out.m"},
      {"-equalizearea", "cube.m", "cube.m", "out.m", "no/s.txt"},
      {"-equalizearea_num", "5", "cube.m", "no/out.m"},
      {"-equalizevolume", "cube.m", "cube.m", "no/out.m"},
      {"-rotate", "cube.m", "angles.txt", "no/out.m"},
      {"-shapedistance", "cube.m", "cube.m", "no/d.txt"},
      {"-align_principal", "cube.m", "no/out.m"},
      {"-attribute_mask", "cube.m", "rgb", "no/mask.raw"},
      {"-set_fill_if_no_attribute", "cube.m", "k", "no/out.m"},
      {"-get_vector_attribute", "cube.m", "k", "x.raw", "y.raw", "no/z.raw"},
      {"-get_scalar_attribute", "cube.m", "k", "no/s.raw"},
      {"-get_scalar_attribute2", "cube.m", "k", "no/s.txt"},
      {"-set_scalar_attribute", "cube.m", "data.raw", "k", "no/out.m"},
      {"-set_pvals", "cube.m", "p.txt", "k", "no/out.m"},
      {"-combine_raw", "2", "data.raw", "data.raw", "no/d.raw"},
      {"-trim_attribute", "data.raw", "0", "1", "no/t.raw"},
      {"-reset_poles_list", "2", "list.txt", "no/out.txt"},
      {"-store_att_rad", "cube.m", "no/r.raw"},
      {"-store_att_disp_xyz", "cube.m", "cube.m", "no/x.raw", "y.raw", "z.raw"},
      {"-store_att_disp2", "cube.m", "cube.m", "no/d.raw"},
      {"-displacement_table", "cube.m", "no/t.csv", "cube.m"},
      {"-color_solid", "cube.m", "1", "0", "0", "no/out.m"},
      {"-color_attribute", "cube.m", "data.raw", "no/out.m"},
      {"-color_hot2", "cube.m", "data.raw", "no/out.m"},
      {"-color_hot_cold", "cube.m", "data.raw", "no/out.m"},
      {"-color_hot", "cube.m", "data.raw", "no/out.m"},
      {"-color_labels_random", "cube.m", "data.raw", "no/out.m"},
      {"-color_pvals", "cube.m", "p.txt", "no/out.m"},
      {"-color_displacement", "cube.m", "cube.m", "no/out.m"},
  };
  // This loop sets up and runs the command itself, because the expected name differs from row to
  // row and has to be taken from the arguments.
  for (const auto& args : cases) {
    SCOPED_TRACE(join(args));
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, args);
    // rfind with position 0 is a prefix test: "no/out.m" matches, while "out.m" and the command
    // word do not. The reference stays valid because it points into args, which outlives the
    // check.
    const std::string& output = *std::find_if(
        args.begin(), args.end(), [](const std::string& a) { return a.rfind("no/", 0) == 0; });
    // Checks for status 1, nothing on standard output and, for example, "'no/out.m' cannot be
    // written: " somewhere in standard error. The reason after the colon is left open.
    expectOutputRefusedAtOnce(r, output);
  }
}

}  // namespace

}  // namespace commandFailuresTest
