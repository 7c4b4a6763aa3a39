// The frame of the gyrant driver: help text, unknown words, the program path
// and command word as typed.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/RunProgram.h"

namespace driverTest {

namespace {

using gyrant_test::runProgram;
using gyrant_test::RunResult;
using gyrant_test::TempDir;

const char* const kHelp =
    "Spherical conformal mapping : %s -conformal input_mesh output_mesh energy_threshold "
    "tuette_step_length harmonic_step_length\n"
    "Anchor Location in Ventricular Surface: %s -anchors input_mesh output_mesh\n"
    "Conjugate gradient spherical conformal mapping: %s -cgconformal input_mesh output_mesh\n"
    "Mesh Simplification: %s -simplify input_mesh target_face_count output_mesh\n"
    "Mesh subdivision process: %s -subdivision input_mesh output_mesh (smoothing_iterations)\n"
    "Spherical Conformal Coordinate: %s -ctopos input_mesh output_mesh\n"
    "%s knows 260 words; the README's \"Every word\" lists them all\n";

std::string withProgram(const char* text, const std::string& program) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += program;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

RunResult run(const std::vector<std::string>& argv, const TempDir& work) {
  return runProgram(GYRANT_BIN, argv, work.path());
}

TEST(Help, WithoutArgumentsGoesToStandardErrorWithStatusZero) {
  TempDir work;
  for (const std::string& program :
       std::vector<std::string>{GYRANT_BIN, "gyrant", "./some dir/gyrant"}) {
    const RunResult r = run({program}, work);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, withProgram(kHelp, program));
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST(Help, EveryWordItNamesIsKnownAndTakesTheArgumentsItNames) {
  TempDir work;
  std::istringstream lines(withProgram(kHelp, "gyrant"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("gyrant knows ", 0) == 0) continue;  // the closing count
    const std::size_t at = line.find(": gyrant -");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string call = line.substr(at + 9);  // "-word names..."
    const std::string word = call.substr(0, call.find(' '));
    SCOPED_TRACE(word);
    const RunResult r = run({"gyrant", word}, work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
    // A word without a usage text of its own prints the names it reads,
    // then its options: the help names the same arguments.
    if (gyrant::findCommand(word.c_str())->checks.empty()) {
      EXPECT_EQ(r.out.rfind("usage: gyrant " + call, 0), 0u) << r.out;
    }
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST(Help, CountsEveryWordAndPointsToTheReadmeListOfThem) {
  TempDir work;
  const RunResult r = run({"gyrant"}, work);
  const std::string count = std::to_string(gyrant::commandTable().size());
  EXPECT_NE(r.err.find("\ngyrant knows " + count +
                       " words; the README's \"Every word\" lists them all\n"),
            std::string::npos)
      << r.err;
  // The section it points to is there (ReadmeWordListTest holds its lines
  // against the words).
  std::ifstream readme(std::string(TEST_DATA_DIR) + "/../../README.md");
  std::stringstream text;
  text << readme.rdbuf();
  const std::string all = text.str();
  const std::size_t section = all.find("\n## Every word\n");
  EXPECT_NE(section, std::string::npos);
}

TEST(UnknownWord, IsReportedInOneLineThatSaysWhereTheWordsAreWithStatusOne) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  TempDir work;
  // Words are matched exactly: no other case, prefix or extension. The
  // usual ways of asking for help are no words either.
  const std::vector<std::string> words = {
      "-Simplify",  "-simplif", "-simplifyx", "simplify", "",     "-",     "--simplify",
      "-simplify ", "-CC_BIN",  "--help",     "-h",       "help", "-help", "--version"};
  for (const std::string& program : std::vector<std::string>{"gyrant", "./bin/gyrant"}) {
    for (const std::string& word : words) {
      SCOPED_TRACE(program + " word '" + word + "'");
      for (const std::vector<std::string>& argv :
           {std::vector<std::string>{program, word},
            std::vector<std::string>{program, word, "in.m", "10", "out.m"}}) {
        const RunResult r = run(argv, work);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, program + ": unknown command " + word + "; run " + program +
                             " with no argument for its help; the README lists every word\n");
      }
    }
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST(Usage, NamesTheProgramPathAsInvokedAndTheWordAsTyped) {
  TempDir work;
  const RunResult single = run({"../bin/gyrant", "-simplify", "a.m", "10"}, work);
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.out.substr(0, single.out.find('\n')),
            "usage: ../bin/gyrant -simplify [input mesh].m [output number of faces] "
            "[output mesh].m (options)");

  for (const std::string& word :
       std::vector<std::string>{"-regularsampling_no_attributes", "-cylindersampling"}) {
    const RunResult r = run({"/x/y/gyrant", word, "8"}, work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "usage: /x/y/gyrant " + word + " [bandwidth] [input].m [output].m\n");
    EXPECT_EQ(r.err, "gyrant " + word + ": argument 2 (input surface) is missing\n");
  }
}

TEST(Usage, ExtraArgumentsDoNotTripTheCountCheck) {
  // -reflect_y passes its check from two arguments on, however many follow.
  TempDir work;
  const RunResult r =
      run({"gyrant", "-reflect_y", "in.m", "out.m", "x.hdr", "extra", "-junk"}, work);
  EXPECT_EQ(r.out.find("usage"), std::string::npos);
  EXPECT_EQ(r.signal, 0);
}

}  // namespace

}  // namespace driverTest
