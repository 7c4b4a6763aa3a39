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

// An output named as one of the word's side files (as typed, another
// spelling of it, or a link to it) would lose one of the two results: the
// line is refused before any work, naming both, as two outputs naming one
// file are, and the last run's side file stays as it was.
TEST(FixedNameSideFiles, AnOutputNamedAsASideFileIsRefusedBeforeAnyWork) {
  struct Case {
    std::vector<std::string> line;
    std::string side;
    std::string named;  // "argument N (name) 'typed'"
  };
  const std::vector<Case> cases = {
      {{"-make_circle_C", "8", "0.5", "0.3", "0.6", "0.5", "0", "0", "0", "test.txt", "c2.raw"},
       "test.txt",
       "argument 9 (circle output raw) 'test.txt'"},
      {{"-make_circle_C", "8", "0.5", "0.3", "0.6", "0.5", "0", "0", "0", "c1.raw", "./test.txt"},
       "test.txt",
       "argument 10 (C output raw) './test.txt'"},
      {{"-make_circle_C", "8", "0.5", "0.3", "0.6", "0.5", "0", "0", "0", "link.txt", "c2.raw"},
       "test.txt",
       "argument 9 (circle output raw) 'link.txt'"},
      {{"-curve_reg", "3", "0.1", "0.1", "f1.raw", "f2.raw", "mapped.txt", "o2.raw"},
       "mapped.txt",
       "argument 6 (output offset map) 'mapped.txt'"},
      {{"-color_medial_weight", "m.m", "c.ucf", "1", "sm_der.m", "1"},
       "sm_der.m",
       "argument 4 (output mesh file) 'sm_der.m'"},
      {{"-skull_curve_match", "m.m", "c.ucf", "initial.ucf"},
       "initial.ucf",
       "argument 3 (output curve file) 'initial.ucf'"},
      {{"-CC_bin", "m.m", "m.m", "c.ucf", "test_auto.raw"},
       "test_auto.raw",
       "argument 4 (output kernel file) 'test_auto.raw'"},
      {{"-Demons_VSH_verb", "16", "0.001", "t.raw", "t.raw", "0.001", "20", "0.0001",
        "vsh_test.txt", "f.m"},
       "vsh_test.txt",
       "argument 8 (warped sphere) 'vsh_test.txt'"},
      {{"-Demons_VSH_verb", "16", "0.001", "t.raw", "t.raw", "0.001", "20", "0.0001", "w.m",
        "output_svf.m"},
       "output_svf.m",
       "argument 9 (warp field) 'output_svf.m'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.line));
    TempDir dir;
    writeText(dir, "m.m", cubeText());
    writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    writeFloats(dir, "f1.raw", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
    writeFloats(dir, "f2.raw", {0.0f, 0.5f, 0.75f, 0.875f, 1.0f});
    writeFloats(dir, "t.raw", std::vector<float>(4 * 16 * 16, 1.0f));
    // The last run's side file, and a link to it.
    writeText(dir, c.side, "");
    ASSERT_EQ(symlink(c.side.c_str(), pathIn(dir, "link.txt").c_str()), 0);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.line);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gyrant " + c.line[0] + ": " + c.named + " and its side file " + c.side +
                         " name the same file; one result would be lost\n");
    EXPECT_EQ(readText(dir, c.side), "");
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

}  // namespace fixedNameSideFilesTest
