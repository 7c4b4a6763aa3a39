// Words that write files of their own names into the working directory
// (poly2.ucf, initial.ucf, curve.ucf, ...) refuse, before any work, a line
// on which one of those files is also an input: the run would replace the
// user's input with its side file. Files are compared as files, so another
// spelling of the path or a link to it is refused too; a side file that is
// not an input is simply written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/UcfTextFixtures.h"

namespace fixedNameSideFilesTest {

namespace {

using namespace clitest;

const char kPrecious[] = "the user's own file, which must stay as it is\n";

struct Case {
  std::vector<std::string> line;
  std::string side;   // the side file that is also an input
  std::string typed;  // how the line names it
};

TEST(FixedNameSideFiles, AnInputThatIsASideFileIsRefusedBeforeAnyWork) {
  const std::vector<Case> cases = {
      {{"-poly_curve", "poly2.ucf", "3"}, "poly2.ucf", "poly2.ucf"},
      {{"-poly_curve", "./poly2.ucf", "3"}, "poly2.ucf", "./poly2.ucf"},
      {{"-poly_curve", "link.ucf", "3"}, "poly2.ucf", "link.ucf"},
      {{"-skull_curve_match", "m.m", "initial.ucf", "o.ucf"}, "initial.ucf", "initial.ucf"},
      {{"-color_medial_weight", "m.m", "curve.ucf", "1", "o.m", "1"}, "curve.ucf", "curve.ucf"},
      {{"-color_medial_weight", "sm_der.m", "c.ucf", "1", "o.m", "1"}, "sm_der.m", "sm_der.m"},
      {{"-curve_reg", "2", "0.1", "1", "a.raw", "mapped.txt", "o1.raw", "o2.raw"},
       "mapped.txt",
       "mapped.txt"},
      // One side file per input mesh, numbered from 2: the second input's.
      {{"-average_edge_weight", "t.img", "m.m", "Edge_wt3.raw", "o.m"},
       "Edge_wt3.raw",
       "Edge_wt3.raw"},
      {{"-CC", "m.m", "m.m", "test_auto.raw", "k.txt"}, "test_auto.raw", "test_auto.raw"},
      {{"-Demons_VSH_verb", "16", "0.001", "vsh_test.txt", "t.raw", "0.001", "20", "0.0001", "w.m",
        "f.m"},
       "vsh_test.txt",
       "vsh_test.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.line));
    TempDir dir;
    writeText(dir, c.side, kPrecious);
    if (c.typed == "link.ucf") {
      ASSERT_EQ(symlink("poly2.ucf", pathIn(dir, "link.ucf").c_str()), 0);
    }
    writeCube(dir);
    writeText(dir, "m.m", cubeText());
    writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.line);
    EXPECT_EQ(r.status, 1);
    const std::string said = "gyrant " + c.line[0] + ": it writes " + c.side +
                             ", which is its input" + (c.typed == c.side ? "" : " " + c.typed) +
                             "\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readText(dir, c.side), kPrecious);
    EXPECT_EQ(entries(dir), before);
  }
}

// Where the side file is not among the inputs, or the line does not make
// the word write it, the run goes on.
TEST(FixedNameSideFiles, ASideFileThatIsNoInputIsWritten) {
  TempDir dir;
  writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0.5, 0}, {2, 2, 0}, {3, 4.5, 0}, {4, 8, 0}});
  // An earlier run's side file, which the run replaces.
  writeCurve(dir, "poly2.ucf", {{0, 0, 0}, {1, 1, 1}});
  const std::string earlier = readText(dir, "poly2.ucf");
  const RunResult r = gyrant(dir, {"-poly_curve", "c.ucf", "3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(readText(dir, "poly2.ucf"), earlier);

  // The third input mesh has no Edge_wt4.raw side file when there are two.
  TempDir other;
  writeText(other, "Edge_wt4.raw", kPrecious);
  const RunResult two =
      gyrant(other, {"-average_edge_weight", "t.img", "m.m", "Edge_wt4.raw", "o.m"});
  EXPECT_EQ(two.err.find("which is its input"), std::string::npos) << two.err;

  // Only the words that print into vsh_test.txt write it.
  writeText(other, "vsh_test.txt", kPrecious);
  const RunResult quiet = gyrant(other, {"-Demons_VSH", "16", "0.001", "vsh_test.txt", "t.raw",
                                         "0.001", "20", "0.0001", "w.m", "f.m"});
  EXPECT_EQ(quiet.err.find("which is its input"), std::string::npos) << quiet.err;
  EXPECT_EQ(readText(other, "vsh_test.txt"), kPrecious);
}

}  // namespace

}  // namespace fixedNameSideFilesTest
