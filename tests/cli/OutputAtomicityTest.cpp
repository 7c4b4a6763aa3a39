// Outputs are all or nothing: a command that fails, whether on an output it
// cannot create or on a write that does not reach the disk, leaves every file
// that existed before as it was and no partial or temporary file behind.
// A full disk is imitated with a file-size limit, which makes writes fail as
// ENOSPC does.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "core/MemoryBudget.h"

namespace outputAtomicityTest {

namespace {

using namespace clitest;

// gyrant run in `dir` with files limited to `blocks` blocks of 512 bytes.
RunResult gyrantOnFullDisk(const TempDir& dir, const std::vector<std::string>& args,
                           int blocks = 1) {
  std::vector<std::string> argv = {
      "/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + "; trap '' XFSZ; exec \"$0\" \"$@\"",
      GYRANT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return gyrant_test::runProgram("/bin/sh", argv, dir.path());
}

// A sphere of bandwidth 16: its .m text is far larger than one block.
void writeSphere(const TempDir& dir, const std::string& name) {
  const RunResult made = gyrant(dir, {"-regularsphere", "16", name});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
}

TEST(AllOrNothing, LaterOutputThatCannotBeCreatedKeepsEarlierOnes) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "small.m", cubeText(0.5));
  // Earlier runs' outputs of the kinds written there, which a run may
  // replace.
  writeFloats(dir, "keep.raw", {1.0f, 2.0f, 3.0f});
  writeFloats(dir, "keep2.raw", {4.0f, 5.0f});
  writeText(dir, "keep.m", kTetra);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kept;  // files that existed and must stay
  };
  const std::vector<Case> cases = {
      // /dev/full passes the check of the line (it is no regular file) and
      // fails only when written.
      {{"-store_att_curv", "cube.m", "keep.raw", "/dev/full"}, {"keep.raw"}},
      {{"-store_att_curv2", "cube.m", "keep.raw", "/dev/full"}, {"keep.raw"}},
      {{"-store_att_disp_xyz", "cube.m", "small.m", "keep.raw", "keep2.raw", "/dev/full"},
       {"keep.raw", "keep2.raw"}},
      {{"-get_vector_attribute", "cube.m", "k", "keep.raw", "keep2.raw", "/dev/full"},
       {"keep.raw", "keep2.raw"}},
      {{"-equalizearea", "cube.m", "small.m", "keep.m", "/dev/full"}, {"keep.m"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> kept;
    for (const std::string& name : c.kept) kept.push_back(readText(dir, name));
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    // Failed for no other cause than the full device.
    EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
    for (std::size_t k = 0; k < kept.size(); ++k)
      EXPECT_EQ(readText(dir, c.kept[k]), kept[k]) << c.args[0];
    EXPECT_EQ(entries(dir), before) << c.args[0];
  }

  // The same command with every output creatable writes them all.
  const RunResult ok = gyrant(dir, {"-equalizearea", "cube.m", "small.m", "out.m", "t.txt"});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_TRUE(exists(dir, "out.m"));
  EXPECT_TRUE(exists(dir, "t.txt"));
}

TEST(AllOrNothing, FullDiskLeavesThePreviousOutputWhole) {
  TempDir dir;
  writeSphere(dir, "sphere.m");
  ASSERT_EQ(gyrant(dir, {"-mesh2byu", "sphere.m", "sphere.byu"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-mesh2obj", "sphere.m", "sphere.obj"}).status, 0);
  // An earlier run's surface, which each of these runs may replace.
  const std::string previous = kTetra;
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the writer's own line on standard output, if any
  };
  const std::vector<Case> cases = {
      {{"-mesh2byu", "sphere.m", "out"}, ""},
      {{"-byu2mesh", "sphere.byu", "out"}, ""},
      {{"-reset_ids", "sphere.m", "out"}, ""},
      {{"-mesh2obj", "sphere.m", "out"}, "ERROR: Can't write file out\n"},
      {{"-obj2mesh", "sphere.obj", "out"}, "ERROR: Can't write file out\n"},
      {{"-regularsphere", "16", "out"}, ""},
  };
  for (const Case& c : cases) {
    writeText(dir, "out", previous);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrantOnFullDisk(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << r.out;
    // The reason is the system's, on standard error (the file-size limit
    // stands for a full disk here).
    EXPECT_NE(r.err.find("gyrant " + c.args[0] + ": can't write out: File too large\n"),
              std::string::npos)
        << c.args[0] << r.err;
    EXPECT_EQ(r.out.find("Can't open"), std::string::npos) << c.args[0] << r.out;
    EXPECT_EQ(readText(dir, "out"), previous) << c.args[0];
    EXPECT_EQ(entries(dir), before) << c.args[0];
  }
}

// The curve writers fail as the mesh writers do: the system's reason on
// standard error, the earlier file kept whole.
TEST(AllOrNothing, AFailedCurveWriteGivesItsReason) {
  TempDir dir;
  std::vector<Tessary::Point> points;
  for (int i = 0; i < 200; ++i) points.emplace_back(i, 0.5 * i, -0.25 * i);
  writeCurve(dir, "c.ucf", points);
  writeText(dir, "m.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeSphere(dir, "sphere.m");
  // An earlier run's curve set, which each of these runs may replace.
  writeCurve(dir, "earlier.ucf", {{0, 0, 0}, {1, 0, 0}});
  const std::string previous = readText(dir, "earlier.ucf");
  const std::vector<std::vector<std::string>> lines = {
      {"-reverse_ucf", "c.ucf", "big.ucf"},
      {"-smooth_ucf", "c.ucf", "0.1", "2", "big.ucf"},
      {"-smooth_ucf2", "c.ucf", "0.1", "2", "big.ucf"},
      {"-transform_ucf", "c.ucf", "m.txt", "big.ucf"},
      {"-regular2ucf", "16", "sphere.m", "big.ucf"},
      {"-reflect_x", "c.ucf", "big.ucf"},
      {"-average_ucf", "c.ucf", "c.ucf", "big.ucf"},
  };
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(args[0]);
    writeText(dir, "big.ucf", previous);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrantOnFullDisk(dir, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("gyrant " + args[0] + ": can't write big.ucf: File too large\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readText(dir, "big.ucf"), previous);
    EXPECT_EQ(entries(dir), before);
  }
}

// A device that is full says so: the system's words on standard error, led
// by the program and the word, as every failure is.
TEST(AllOrNothing, AFullDeviceIsNamedWithItsReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "m.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0.5}});
  ASSERT_EQ(gyrant(dir, {"-mask", "cube.m", "4", "img.img"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-xfm2air", "m.txt", "img.img", "img.img", "a.air"}).status, 0);
  const std::vector<std::string> inputs = entries(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-regularsphere", "4", "/dev/full"},
        std::vector<std::string>{"-store_att_curv", "cube.m", "k.raw", "/dev/full"},
        std::vector<std::string>{"-store_volume", "cube.m", "/dev/full"},
        std::vector<std::string>{"-store_att_rad", "cube.m", "/dev/full"},
        std::vector<std::string>{"-reset_ids", "cube.m", "/dev/full"},
        std::vector<std::string>{"-transform_ucf", "c.ucf", "m.txt", "/dev/full"},
        std::vector<std::string>{"-xfm2air", "m.txt", "img.img", "img.img", "/dev/full"},
        std::vector<std::string>{"-air2matrix", "a.air", "/dev/full"}}) {
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(
        r.err.find("gyrant " + args[0] + ": can't write /dev/full: No space left on device\n"),
        std::string::npos)
        << args[0] << r.out << r.err;
    EXPECT_EQ(entries(dir), inputs) << args[0];
  }
}

// A link to a file yet to be made is an output like any new file: the file
// appears only when the whole run has succeeded.
TEST(AllOrNothing, LinkToAFileYetToBeMadeGetsItOnlyOnSuccess) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  ASSERT_EQ(symlink("made.raw", pathIn(dir, "dang.raw").c_str()), 0);
  ASSERT_EQ(symlink("made2.raw", pathIn(dir, "dang2.raw").c_str()), 0);
  const RunResult failed = gyrant(dir, {"-store_att_curv", "cube.m", "dang.raw", "/dev/full"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "dang.raw", "dang2.raw"}));
  const RunResult full = gyrantOnFullDisk(dir, {"-regularsphere", "16", "dang2.raw"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "dang.raw", "dang2.raw"}));
  const RunResult ok = gyrant(dir, {"-store_att_curv", "cube.m", "dang.raw", "k2.raw"});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(readText(dir, "dang.raw"), readText(dir, "made.raw"));
  EXPECT_EQ(readText(dir, "made.raw").size(), 8u * 4u);
  struct stat link;
  ASSERT_EQ(lstat(pathIn(dir, "dang.raw").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A word whose result is what it prints fails when standard output cannot
// take it, and says why; its files stay as they were.
TEST(AllOrNothing, StandardOutputThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-printarea", "cube.m"},
                                               {"-printvolume", "cube.m"},
                                               {"-meshstats", "cube.m"},
                                               {"-regularsphere", "4", "out.m"}}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", GYRANT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = gyrant_test::runProgram("/bin/sh", argv, dir.path());
    EXPECT_EQ(r.status, 1) << args[0] << r.err;
    EXPECT_NE(r.err.find("gyrant " + args[0] +
                         ": standard output cannot be written: No space left on device\n"),
              std::string::npos)
        << args[0] << r.err;
    EXPECT_EQ(entries(dir), std::vector<std::string>{"cube.m"}) << args[0];
  }
}

TEST(AllOrNothing, OutputOntoItsInputReplacesItWhole) {
  TempDir dir;
  writeSphere(dir, "sphere.m");
  const std::string original = readText(dir, "sphere.m");
  const RunResult failed = gyrantOnFullDisk(dir, {"-reset_ids", "sphere.m", "sphere.m"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(readText(dir, "sphere.m"), original);
  const RunResult r = gyrant(dir, {"-reset_ids", "sphere.m", "sphere.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(loadMesh(dir, "sphere.m")->numVertices(), 4 * 16 * 16);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"sphere.m"});
}

// A writable file in a folder where no new file may be made is refused, not
// rewritten in place: a failed or killed run would leave it cut short. Run
// as an ordinary user, since root may write anywhere.
TEST(AllOrNothing, FileInAFolderThatTakesNoNewFilesIsNotRewrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(pathIn(dir, "ro").c_str(), 0755), 0);
  const std::string previous = "a previous result that must survive\n";
  writeText(dir, "ro/out.m", previous);
  ASSERT_EQ(chmod(pathIn(dir, "ro/out.m").c_str(), 0666), 0);
  ASSERT_EQ(chmod(pathIn(dir, "ro").c_str(), 0555), 0);
  std::vector<std::string> argv = {GYRANT_BIN, "-regularsphere", "8", "ro/out.m"};
  std::string program = GYRANT_BIN;
  if (geteuid() == 0) {
    program = "/usr/bin/setpriv";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
    argv.insert(argv.begin(), {program, "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  const RunResult r = gyrant_test::runProgram(program, argv, dir.path());
  ASSERT_NE(r.status, 126) << r.err;  // the ordinary user could not run the program
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("ro/out.m"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(readText(dir, "ro/out.m"), previous);
  chmod(pathIn(dir, "ro").c_str(), 0755);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"ro"}));
}

// The verbose demons words send their progress lines to "vsh_test.txt", an
// output like the others: a run that fails afterwards (here "output_svf.m"
// cannot be written) leaves a user's file of that name as it was, and the
// lines it printed reach standard output (the failure, with its reason,
// standard error).
TEST(AllOrNothing, RedirectedProgressOfAFailedRunIsPrinted) {
  const int bw = 8;
  std::vector<float> target, templ;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Tessary::Point p = gridPoint(i, bw);
    target.push_back(static_cast<float>(p.x + 0.5 * p.z));
    templ.push_back(static_cast<float>(0.9 * p.x + 0.5 * p.z + 0.1 * p.y));
  }
  for (std::vector<float>* map : {&target, &templ}) map->insert(map->end(), {-0.5f, 0.5f});
  for (const char* word : {"-Demons_VSH_verb", "-Demons_spatial_verb"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeFloats(dir, "tar.raw", target);
    writeFloats(dir, "tmp.raw", templ);
    const std::string previous = "a user's own vsh_test.txt\n";
    writeText(dir, "vsh_test.txt", previous);
    ASSERT_EQ(mkdir(pathIn(dir, "output_svf.m").c_str(), 0755), 0);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, {word, std::to_string(bw), "0.01", "tar.raw", "tmp.raw", "0.02",
                                     "2", "-1", "w.m", "f.m"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("in loop"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("can't write output_svf.m: "), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir, "vsh_test.txt"), previous);
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(MemoryBudget, CountsBeyondTheMachineAreRefusedAtOnce) {
  // A one-point contour followed by a long one: a bandwidth scales every
  // contour by 2 bw over the first one's points.
  const std::string wide =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n<levels>\n1\n<level number=>\n0\n<point_num=>\n1\n<contour_data=>\n0 0 0\n"
      "<point_num=>\n1000\n<contour_data=>\n" +
      [] {
        std::string points;
        for (int i = 0; i < 1000; ++i) points += std::to_string(i) + " 0 0\n";
        return points;
      }() +
      "<end of level>\n<end>\n";
  const auto writeInputs = [&wide](const TempDir& dir) {
    writeText(dir, "cube.m", cubeText());
    std::vector<Tessary::Point> circle, other;
    for (int i = 0; i < 64; ++i) {
      const double t = 2 * M_PI * i / 64;
      circle.push_back({std::cos(t), std::sin(t), 0});
      other.push_back({std::cos(t), std::sin(t), 1});
    }
    writeCurve(dir, "c.ucf", circle);
    writeText(dir, "wide.ucf", wide);
    // Two levels of 64 points.
    std::string two = ucfText(circle);
    const std::string upper = ucfText(other);
    const std::size_t levelAt = upper.find("<level number=>");
    two = two.substr(0, two.find("<end>")) + upper.substr(levelAt);
    two.replace(two.find("<levels>\n1"), 10, "<levels>\n2");
    two.replace(two.rfind("<level number=>\n0"), 17, "<level number=>\n1");
    writeText(dir, "two.ucf", two);
    writeFloats(dir, "a.raw", std::vector<float>(1001, 1.0f));
  };
  struct Case {
    std::vector<std::string> args;
    std::string what;  // as the refusal names it
    double bytes;      // the least the run would need
  };
  const double intMax = 2147483647.0;
  const std::vector<Case> cases = {
      {{"-regularsphere", "16383", "out.m"}, "bandwidth 16383", 4.0 * 16383 * 16383 * 900},
      // The largest grid the declarations take.
      {{"-surf_recon", "16383", "cube.m", "m.raw", "k.raw", "out.m"}, "bandwidth 16383", 9e11},
      {{"-sample_metric_tensors", "16383", "cube.m", "cube.m", "out.raw"}, "bandwidth 16383", 9e11},
      {{"-landmark_sphere_warp3", "16383", "cube.m", "cube.m", "c.ucf", "c.ucf", "out.m"},
       "bandwidth 16383",
       9e11},
      {{"-ucf_set_attribute", "wide.ucf", "a.raw", "out.ucf", "999999999"},
       "bandwidth 999999999 on wide.ucf",
       3e13},
      {{"-ucf_interp_levels", "two.ucf", "2147483647", "3", "out.ucf"},
       "interpolation ratio 2147483647",
       12.0 * intMax * 192},
      {{"-poly_curve", "c.ucf", "2000000000"},
       "number of polynomial terms 2000000000",
       8.0 * 64 * 2e9},
      // These fit a machine of more than 24 GiB, which then runs them.
      {{"-ucf_set_attribute", "c.ucf", "a.raw", "out.ucf", "999999999"},
       "bandwidth 999999999 on c.ucf",
       16.0 * 2e9},
      {{"-resample_ucf", "c.ucf", "2147483647", "out.ucf"},
       "desired number of points 2147483647",
       12.0 * intMax},
      {{"-seed_random_landmarks", "cube.m", "out.ucf", "2147483647"},
       "landmark count 2147483647",
       12.0 * intMax},
  };
  const double physical = static_cast<double>(Tessary::physicalMemory());
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    if (physical == 0 || c.bytes <= physical) continue;
    TempDir dir;
    writeInputs(dir);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.what + " would need about "), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(" of memory; this machine has "), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

}  // namespace outputAtomicityTest
