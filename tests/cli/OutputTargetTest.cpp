// Every output a line names is checked when the line is checked, before any
// work: a missing folder, a "folder" that is a file, a folder in the
// target's place or a folder that is not writable end the run at once with
// a message naming the argument, and nothing is written. Targets that are not
// regular files (/dev/null) are written straight through and pass.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace outputTargetTest {

namespace {

using namespace clitest;

struct Line {
  std::vector<std::string> args;  // "@" stands for the output
  const char* prefix;             // "gyrant WORD: argument N (NAME)"
};

std::vector<std::string> withOutput(const std::vector<std::string>& args,
                                    const std::string& output) {
  std::vector<std::string> out = args;
  for (std::string& a : out) {
    if (a == "@") a = output;
  }
  return out;
}

const std::vector<Line>& lines() {
  static const std::vector<Line> all = {
      // a long computation that used to fail only when it wrote
      {{"-spheremap", "cube.m", "@"}, "gyrant -spheremap: argument 2 (output mesh)"},
      {{"-simplify", "cube.m", "6", "@"}, "gyrant -simplify: argument 3 (output mesh)"},
      {{"-regularsphere", "8", "@"}, "gyrant -regularsphere: argument 2 (output mesh)"},
      {{"-get_scalar_attribute", "cube.m", "k", "@", "1"},
       "gyrant -get_scalar_attribute: argument 3 (output raw)"},
      // an optional output
      {{"-random_sphere_warp", "8", "cube.m", "0.1", "1", "out.m", "@"},
       "gyrant -random_sphere_warp: argument 6 (output field)"},
  };
  return all;
}

// A name longer than any folder holds.
const std::string longNameText(300, 'n');
const char* const kLongName = longNameText.c_str();

TEST(OutputTargets, AnOutputThatCannotBeWrittenIsRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Target {
    const char* path;
    std::string why;
  };
  const std::vector<Target> targets = {
      {"nodir/out.x", "the folder nodir does not exist"},
      {"nodir/deeper/out.x", "the folder nodir/deeper does not exist"},
      {"cube.m/out.x", "cube.m is not a folder"},
      {"sub", "sub is a folder"},
      // where the words alone do not say why, the system's reason follows
      {"loop.x", "loop.x cannot be reached: Too many levels of symbolic links"},
      {kLongName, std::string(kLongName) + " cannot be reached: File name too long"},
  };
  const auto writeInputs = [](const TempDir& dir) {
    writeText(dir, "cube.m", cubeText());
    ASSERT_EQ(::mkdir(pathIn(dir, "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop.x", pathIn(dir, "loop.x").c_str()), 0);
  };
  for (const Line& line : lines()) {
    for (const Target& t : targets) {
      expectRefusedBeforeAnyWork(
          writeInputs, withOutput(line.args, t.path),
          std::string(line.prefix) + " '" + t.path + "' cannot be written: " + t.why + "\n");
    }
  }
}

TEST(OutputTargets, AFolderThatIsNotWritableIsRefusedBeforeAnyWork) {
  // The superuser may write into any folder.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root";
  for (const Line& line : lines()) {
    expectRefusedBeforeAnyWork(
        [](const TempDir& dir) {
          writeText(dir, "cube.m", cubeText());
          ASSERT_EQ(::mkdir(pathIn(dir, "ro").c_str(), 0555), 0);
        },
        withOutput(line.args, "ro/out.x"),
        std::string(line.prefix) +
            " 'ro/out.x' cannot be written: the folder ro cannot be written\n");
  }
}

// In a sticky folder (as the system's temporary folder is) another user's
// file cannot be replaced, writable as it may be: the line is refused before
// any work. Run as a third user, since root may replace anything.
TEST(OutputTargets, AnotherUsersFileInAStickyFolderIsRefusedBeforeAnyWork) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs files of two other users";
  const std::string setpriv = "/usr/bin/setpriv";
  if (::access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "no setpriv";
  for (const Line& line : lines()) {
    SCOPED_TRACE(line.args[0]);
    TempDir dir;
    // The line's other outputs may be made.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    writeText(dir, "cube.m", cubeText());
    ASSERT_EQ(::mkdir(pathIn(dir, "shared").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(pathIn(dir, "shared").c_str(), 01777), 0);
    const std::string previous = "another user's file\n";
    writeText(dir, "shared/theirs.x", previous);
    ASSERT_EQ(::chown(pathIn(dir, "shared/theirs.x").c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(pathIn(dir, "shared/theirs.x").c_str(), 0666), 0);
    std::vector<std::string> argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                     "--",    GYRANT_BIN};
    for (const std::string& a : withOutput(line.args, "shared/theirs.x")) argv.push_back(a);
    const RunResult r = gyrant_test::runProgram(setpriv, argv, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(line.prefix) +
                         " 'shared/theirs.x' cannot be written: shared/theirs.x belongs to another "
                         "user, and in the folder shared only its owner may replace it\n");
    EXPECT_EQ(readText(dir, "shared/theirs.x"), previous);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "shared"}));
  }
}

TEST(OutputTargets, TargetsThatAreNoRegularFilesAreWrittenThrough) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  const RunResult r = gyrant(dir, {"-get_scalar_attribute", "cube.m", "k", "/dev/null", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const RunResult rs = gyrant(dir, {"-regularsphere", "4", "/dev/stdout"});
  EXPECT_EQ(rs.status, 0) << rs.err;
  EXPECT_NE(rs.out.find("Vertex 1 "), std::string::npos);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"cube.m"});
}

// With standard output sent to a file, /dev/stdout leads to that file: the
// output goes through the shell's stream, so the file holds the mesh and the
// line printed with it (a file put in its place would leave the stream on
// the old one, and the line would be lost).
TEST(OutputTargets, StandardOutputSentToAFileKeepsTheOutputAndWhatIsPrinted) {
  TempDir dir;
  const RunResult r = gyrant_test::runProgram("/bin/sh",
                                              {"sh", "-c", "exec \"$0\" \"$@\" > out.txt",
                                               GYRANT_BIN, "-regularsphere", "4", "/dev/stdout"},
                                              dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult alone = gyrant(dir, {"-regularsphere", "4", "alone.m"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string both = readText(dir, "out.txt");
  EXPECT_EQ(both, alone.out + readText(dir, "alone.m"));
}

}  // namespace

}  // namespace outputTargetTest
