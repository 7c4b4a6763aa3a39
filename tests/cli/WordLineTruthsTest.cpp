// Lines of the real words where what the scan accepts and what the body
// reads used to disagree: a count that fits no form, a sphere after the
// options, options after optional numbers, list values that begin with "-",
// a lone cutoff, an option where a file goes, two outputs under one name.
// Checked in process against the word table: where each argument falls, or
// the refusal before any work.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandTable.h"
#include "cli/Dispatch.h"

namespace wordLineTruthsTest {

namespace {

using namespace gyrant;

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

// The names the scan gives the words after the command word ("-" for an
// option word), then "#" and the index where the positional arguments end.
std::string layout(const std::vector<std::string>& line) {
  std::vector<std::string> words = line;
  words.insert(words.begin(), "/bin/gyrant");
  Argv a(words);
  Args args(a.argc(), a.argv());
  args.setCommand(*findCommand(line.front().c_str()));
  args.scan();
  std::string out;
  for (int i = 2; i < a.argc(); ++i) {
    const Param* p = args.declared(i);
    out += std::string(i > 2 ? "|" : "") + (p != nullptr ? p->name : "-");
  }
  return out + "#" + std::to_string(args.positionalEnd());
}

TEST(WordLineTruths, DocumentedLinesAreReadAsTheUsageShows) {
  struct Case {
    std::vector<std::string> line;
    std::string names;
  };
  const std::vector<std::string> nmiFiles = {"t1.img", "t2.img", "p1.img", "p2.img",
                                             "a.m",    "b.m",    "c.m",    "d.m"};
  auto nmi = [&nmiFiles](const char* word, std::vector<std::string> tail) {
    std::vector<std::string> line = {word};
    line.insert(line.end(), nmiFiles.begin(), nmiFiles.end());
    line.insert(line.end(), tail.begin(), tail.end());
    return line;
  };
  const std::string nmiNames =
      "def target image|def target image|template|template|input|input|deformed input|"
      "deformed input|weighted average";
  const std::vector<std::string> demons = {"-Demons_VSH2", "8", "0.1",  "t.m", "p.m",
                                           "0.5",          "3", "0.01", "w.m", "f.m"};
  auto demonsWith = [&demons](std::vector<std::string> tail) {
    std::vector<std::string> line = demons;
    line.insert(line.end(), tail.begin(), tail.end());
    return line;
  };
  const std::string demonsNames =
      "bw|sigma u|target map|template map|step size|iterations|tolerance|warped sphere|warp field";
  const std::vector<Case> cases = {
      // The two forms of -rotate.
      {{"-rotate", "a.m", "turn.txt", "out.m"}, "mesh|Euler angles file|output mesh#5"},
      {{"-inverserotate", "a.m", "10", "-20", "30", "out.m"},
       "mesh|alpha|beta|gamma|output mesh#7"},
      // The sphere follows the output; the options follow the sphere.
      {nmi("-average_NMI_sp", {"o.m", "sph.m", "-sigma", "0.1"}),
       nmiNames + "|sphere mesh|-|sigma#12"},
      {nmi("-average_NMI_sp2",
           {"o.m", "sph.m", "-sigma", "2", "-threshold_from_best", "1", "-use_single_best"}),
       nmiNames + "|sphere mesh|-|sigma|-|threshold|-#12"},
      {nmi("-average_NMI_sp", {"o.m", "sph.m"}), nmiNames + "|sphere mesh#12"},
      {nmi("-average_NMIweight2", {"o.m", "-threshold_from_best", "2"}),
       nmiNames + "|-|threshold#11"},
      // Optional numbers left out before options; given, they are read.
      {{"-spheremaptest", "in.m", "o.m", "-smart_init"}, "input mesh|output sphere|-#4"},
      {{"-spheremaptest", "in.m", "o.m", "-max_iters", "5"},
       "input mesh|output sphere|-|iteration limit#4"},
      {{"-spheremaptest", "in.m", "o.m", "-second_round", "5", "0.03"},
       "input mesh|output sphere|-|second Dirichlet weight|second step ratio#4"},
      {{"-spheremaptest", "in.m", "o.m", "4", "-smart_init"},
       "input mesh|output sphere|Dirichlet weight|-#5"},
      {{"-spheremaptest", "in.m", "o.m", "4", "0.5", "-init", "s.m"},
       "input mesh|output sphere|Dirichlet weight|step ratio|-|sphere mesh#6"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "-full_range"}, "mesh|data raw|output mesh|-#5"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "-1", "2", "-blend_mask"},
       "mesh|data raw|output mesh|lower cutoff|upper cutoff|-#7"},
      {{"-color_attribute", "m.m", "d.raw", "o.m", "-1.5", "30"},
       "mesh|data raw|output mesh|lower cutoff|upper cutoff#7"},
      // List values that begin with "-" run to the next option of the word.
      {{"-fastsampling", "s.m", "q.m", "a.m", "o.m", "-tmp_atts", "-1.raw", "-tar_atts", "o.raw"},
       "spherical map|query mesh|surface|output mesh|-|input attribute file|-|output attribute "
       "file#6"},
      {demonsWith({"-tar_atts", "a.raw", "-tmp_atts", "b.raw", "-att_wts", "1", "-0.5"}),
       demonsNames + "|-|target map|-|template map|-|channel weight|channel weight#11"},
      {demonsWith({"-tar_atts", "-a.raw", "b.raw", "-diffeo", "-tmp_atts", "c.raw", "-d.raw"}),
       demonsNames + "|-|target map|target map|-|-|template map|template map#11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.line));
    EXPECT_EQ(layout(c.line), c.names);
  }
}

TEST(WordLineTruths, ListValuesAreFoundWhereTheScanPutThem) {
  Argv a({"/bin/gyrant", "-Demons_VSH2", "8",   "0.1",       "t.m",      "p.m",       "0.5",
          "3",           "0.01",         "w.m", "f.m",       "-att_wts", "1",         "-0.5",
          "-diffeo",     "-att_wts",     "2",   "-tar_atts", "a.raw",    "-tmp_atts", "b.raw"});
  Args args(a.argc(), a.argv());
  args.setCommand(*findCommand("-Demons_VSH2"));
  args.scan();
  EXPECT_EQ(args.valuePlaces(11), (std::vector<int>{12, 13}));
  EXPECT_EQ(args.valuePlaces(15), (std::vector<int>{16}));
  EXPECT_DOUBLE_EQ(args.real(13), -0.5);
  EXPECT_TRUE(args.valuePlaces(14).empty());
}

TEST(WordLineTruthsDeathTest, LinesThatFitNoTruthAreRefusedBeforeAnyWork) {
  struct Case {
    std::vector<std::string> line;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      // A count that fits neither form of -rotate: the input typed again
      // would have been written over.
      {{"-rotate", "a.m", "turn.txt", "out.m", "a.m"},
       "gyrant -rotate: 4 arguments fit no form of -rotate, which reads 3 \\(mesh "
       "Euler_angles_file output_mesh\\) or 5 \\(mesh alpha beta gamma output_mesh\\)"},
      {{"-inverserotate", "a.m", "1", "2", "3", "out.m", "b.m"},
       "gyrant -inverserotate: 6 arguments fit no form"},
      // The sphere words refuse what does not make four equal lists as the
      // scan gives them: an argument after the options is more than they read.
      {{"-average_NMI_sp", "t.img", "p.img", "a.m", "d.m", "o.m", "-sigma", "0.1", "sph.m"},
       "argument 8 'sph.m' is more than -average_NMI_sp reads"},
      // A number where the usage shows one is still checked; a misspelt
      // option after the arguments is named with the word's options.
      {{"-spheremaptest", "in.m", "o.m", "five"},
       "argument 3 \\(Dirichlet weight\\) 'five' is not a number"},
      {{"-spheremaptest", "in.m", "o.m", "-smart_int"},
       "argument 3 '-smart_int' is not an option of -spheremaptest \\(its options: -init, "
       "-smart_init, -max_iters, -second_round\\)"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "-full_rnage"},
       "argument 4 '-full_rnage' is not an option of -color_hot_cold"},
      // A cutoff is a number; cutoffs, thresholds and fibre files come in pairs.
      {{"-color_attribute", "m.m", "d.raw", "o.m", "abc", "2"},
       "argument 4 \\(lower cutoff\\) 'abc' is not a number"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "abc"},
       "argument 4 \\(lower cutoff\\) 'abc' is not a number"},
      {{"-color_attribute", "m.m", "d.raw", "o.m", "30.5"},
       "gyrant -color_attribute: argument 5 \\(upper cutoff\\) is missing: give both lower "
       "cutoff and upper cutoff, or neither"},
      {{"-color_attribute2", "m.m", "d.raw", "o.m", "30.5"}, "give both lower cutoff"},
      {{"-color_hot", "m.m", "d.raw", "o.m", "30.5"}, "give both lower cutoff"},
      {{"-color_hot2", "m.m", "d.raw", "o.m", "30.5"}, "give both lower cutoff"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "1", "-full_range"}, "give both lower cutoff"},
      {{"-color_hot_cold", "m.m", "d.raw", "o.m", "1", "2", "0.5"},
       "argument 7 \\(positive threshold\\) is missing: give both negative threshold"},
      {{"-CC_clustering_coeff", "k.raw", "o1.raw", "o2.raw", "o3.raw", "o4.raw", "f.ucf"},
       "argument 7 \\(fibre file 2\\) is missing: give both fibre file 1"},
      // An option of the word where a file or number goes.
      {{"-crosscor", "8", "a.m", "b.m", "o.m", "-cutoff"},
       "gyrant -crosscor: argument 5 \\(euler angle output file\\) '-cutoff' is an option of "
       "-crosscor: -cutoff comes before bw"},
      {{"-regularsample", "-set_fill", "8", "s.m", "a.m", "o.m"},
       "gyrant -regularsample: argument 1 \\(bw\\) '-set_fill' is an option of -regularsample: "
       "-set_fill comes after output mesh"},
      {{"-simplify", "a.m", "-inv", "o.m"}, "'-inv' is an option of -simplify: -inv comes after"},
      // Two outputs of one run under one name, however the folder is written.
      {{"-store_att_curv", "m.m", "same.raw", "same.raw"},
       "gyrant -store_att_curv: argument 2 \\(first raw\\) 'same.raw' and argument 3 \\(second "
       "raw\\) 'same.raw' name the same file"},
      {{"-get_vector_attribute", "m.m", "key", "s.raw", "s.raw", "s.raw"},
       "argument 3 \\(x output raw\\) 's.raw' and argument 4 \\(y output raw\\) 's.raw'"},
      {{"-get_vector_attribute", "m.m", "key", "x.raw", "y.raw", "./x.raw"},
       "argument 3 \\(x output raw\\) 'x.raw' and argument 5 \\(z output raw\\) './x.raw'"},
      {{"-fastsampling", "s.m", "q.m", "a.m", "o.m", "-tar_atts", "x.raw", "o.m", "-tmp_atts",
        "i.raw", "j.raw"},
       "argument 4 \\(output mesh\\) 'o.m' and argument 7 \\(output attribute file\\) 'o.m'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.line;
    words.insert(words.begin(), "/bin/gyrant");
    Argv a(words);
    Args args(a.argc(), a.argv());
    args.setCommand(*findCommand(c.line.front().c_str()));
    SCOPED_TRACE(joined(c.line));
    EXPECT_EXIT(args.scan(), ::testing::ExitedWithCode(1), c.refusal);
  }
}

}  // namespace

}  // namespace wordLineTruthsTest
