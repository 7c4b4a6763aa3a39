// The argument accessor and the usage formatter, in process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandContext.h"
#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/Usage.h"

namespace argsTest {

namespace {

using gyrant::Args;
using gyrant::CommandSpec;
using gyrant::fmt;
using gyrant::line;
using gyrant::UsageText;

// Formatted pieces take the program path, the command word and the argument count, here 3, and
// turn %% into one percent sign. Plain lines are copied as they stand, so their %s survives, and
// each gets a line end, which makes line("") a blank line.
TEST(FormatUsage, FillsProgramPathWordAndCountAndAddsLineEnds) {
  Argv a({"/bin/g", "-w", "x"});
  const UsageText usage = {fmt("usage: %s %s [a] "), fmt("(%i) 100%%\n"), line("plain %s line"),
                           line("")};
  EXPECT_EQ(gyrant::formatUsage(usage, a.argc(), a.argv()),
            "usage: /bin/g -w [a] (3) 100%\nplain %s line\n\n");
}

// A string that the command line lacks prints as nothing. The second call passes a null argv with
// count 0, so the count has to be looked at before argv is.
TEST(FormatUsage, NeverReadsArgumentsThatAreNotThere) {
  Argv a({"/bin/g"});
  EXPECT_EQ(gyrant::formatUsage({fmt("%s|%s|%s\n")}, a.argc(), a.argv()), "/bin/g||\n");
  EXPECT_EQ(gyrant::formatUsage({fmt("%s|%s\n")}, 0, nullptr), "|\n");
}

// Walks the usage texts of the real table, so a new command with a conversion the formatter is not
// meant to see fails here, not when a user meets its usage text.
TEST(FormatUsage, EveryTableTextUsesOnlyItsTwoStringsAndTheCount) {
  for (const CommandSpec& command : gyrant::commandTable()) {
    for (const gyrant::CountCheck& check : command.checks) {
      ASSERT_FALSE(check.usage.empty()) << command.word;
      for (const gyrant::UsagePiece& piece : check.usage) {
        if (piece.form != gyrant::UsagePiece::Form::Formatted) continue;
        const std::string text = piece.text;
        int strings = 0;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
          if (text[i] != '%') continue;
          const char next = text[i + 1];
          EXPECT_TRUE(next == 's' || next == 'w' || next == 'i' || next == '%')
              << command.word << ": " << text;
          strings += next == 's';
          // Steps over the character just judged, so that in "%%s" the second percent sign is not
          // taken for the start of a %s.
          ++i;
        }
        EXPECT_LE(strings, 2) << command.word;
      }
    }
  }
}

// An entry that is not its family's leader must follow an entry of the same family. Going back
// from any member therefore ends at the leader, so each family is one unbroken run with its leader
// first.
TEST(CommandTable, FamiliesAreNeighboursAndShareOneBody) {
  const auto& table = gyrant::commandTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandSpec& c = table[i];
    ASSERT_EQ(c.word[0], '-');
    const CommandSpec* leader = gyrant::findCommand(c.family);
    ASSERT_NE(leader, nullptr) << c.word;
    EXPECT_EQ(leader->handler, c.handler) << c.word;
    EXPECT_EQ(leader->group, c.group) << c.word;
    if (leader != &c) {
      ASSERT_GT(i, 0u);
      EXPECT_STREQ(table[i - 1].family, c.family) << c.word << " is apart from its family";
    }
    // Compares addresses, not words: a second entry with the same word would make one of the two
    // fail.
    EXPECT_EQ(gyrant::findCommand(c.word), &c);
  }
  // A word must match in full; a mere beginning of -simplify finds nothing.
  EXPECT_EQ(gyrant::findCommand("-simplif"), nullptr);
}

class ArgsDeathTest : public ::testing::Test {
 protected:
  // Indices count from the program path, so "in.m" is 2. The last two arguments begin like
  // numbers, which catches a reader that stops at the first bad character and accepts what came
  // before.
  Argv line_{{"/bin/g", "-simplify", "in.m", "42abc", "2.5e1x"}};
};

TEST_F(ArgsDeathTest, ReadsStringsAndRefusesNumbersThatAreNotWhole) {
  Args args(line_.argc(), line_.argv());
  args.setCommand(*gyrant::findCommand("-simplify"));
  EXPECT_EQ(args.count(), 5);
  EXPECT_TRUE(args.has(4));
  EXPECT_FALSE(args.has(5));
  EXPECT_FALSE(args.has(-1));
  EXPECT_STREQ(args.str(2), "in.m");
  // Messages number the arguments after the command word, so index 3 is told as argument 2.
  // EXPECT_EXIT runs the call in a child process, as a refusal ends the program.
  EXPECT_EXIT(args.integer(3), ::testing::ExitedWithCode(1),
              "^gyrant -simplify: argument 2 '42abc' is not a number\n$");
  EXPECT_EXIT(args.real(4), ::testing::ExitedWithCode(1),
              "^gyrant -simplify: argument 3 '2\\.5e1x' is not a number\n$");
  EXPECT_EXIT(args.integer(2), ::testing::ExitedWithCode(1), "argument 1 'in\\.m' is not a number");
}

TEST_F(ArgsDeathTest, NumbersMustFillTheirWholeArgument) {
  struct Case {
    const char* text;
    bool integerRead;  // accepted where an integer is read, with value
    int integer;
    bool realRead;  // accepted where a real is read, with value
    double real;
  };
  // Each text is tried by both readers. The entries around 2147483647 test the ends of int, which
  // a real passes without trouble; 1e999 is beyond a double, and nan and inf are refused although
  // the C library's parser would read them.
  const std::vector<Case> cases = {
      {"42", true, 42, true, 42.0},
      {"-7", true, -7, true, -7.0},
      {"+3", true, 3, true, 3.0},
      {"0", true, 0, true, 0.0},
      {"2.5", false, 0, true, 2.5},
      {"1e3", false, 0, true, 1000.0},
      {"-.5e-2", false, 0, true, -0.005},
      {"2147483647", true, 2147483647, true, 2147483647.0},
      {"2147483648", false, 0, true, 2147483648.0},
      {"-2147483649", false, 0, true, -2147483649.0},
      {"", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"5k", false, 0, false, 0},
      {"0.001x", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"inf", false, 0, false, 0},
      {"-infinity", false, 0, false, 0},
      {"1e999", false, 0, false, 0},
      {"-angle_wt", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    Argv line({"/bin/g", "-simplify", "in.m", c.text});
    Args args(line.argc(), line.argv());
    args.setCommand(*gyrant::findCommand("-simplify"));
    const std::string refusal = "^gyrant -simplify: argument 2 '.*' is not a number\n$";
    // A whole integer past int is told the bound it passed; a real where an
    // integer is read is no whole number, or one to write in digits.
    const std::string text = c.text;
    // The order matters: the first three texts are also readable as reals and would otherwise get
    // the general "not a whole number" message, as 2.5 does. Texts that are no number at all, such
    // as 5k, get the same refusal from both readers.
    const std::string intRefusal =
        text == "2147483648"    ? "^gyrant -simplify: argument 2 '2147483648' must be at most "
                                  "2147483647\n$"
        : text == "-2147483649" ? "^gyrant -simplify: argument 2 '-2147483649' must be at least "
                                  "-2147483648\n$"
        : text == "1e3" ? "^gyrant -simplify: argument 2 '1e3' is not a whole number as written: "
                          "write 1000\n$"
        : c.realRead    ? "^gyrant -simplify: argument 2 '.*' is not a whole number\n$"
                        : refusal;
    if (c.integerRead) {
      EXPECT_EQ(args.integer(3), c.integer);
    } else {
      EXPECT_EXIT(args.integer(3), ::testing::ExitedWithCode(1), intRefusal);
    }
    if (c.realRead) {
      EXPECT_DOUBLE_EQ(args.real(3), c.real);
    } else {
      EXPECT_EXIT(args.real(3), ::testing::ExitedWithCode(1), refusal);
    }
  }
}

// Index 5 is one past the end of the five-entry line, and require(7) asks for more than it holds.
// Both must end alike; the 3 arguments reported leave out the program path and the command word.
// The pattern fixes the first line and the last option, with .* standing for the options between.
TEST_F(ArgsDeathTest, MissingArgumentPrintsTheUsageTextAndEndsWithOne) {
  Args args(line_.argc(), line_.argv());
  args.setCommand(*gyrant::findCommand("-simplify"));
  // The usage text goes to standard output; the child sends that to standard
  // error, where the death test can see it.
  const char* const usage =
      "^usage: /bin/g -simplify \\[input mesh\\]\\.m \\[output number of faces\\] "
      "\\[output mesh\\]\\.m \\(options\\)\n\noptions: \n-angle_wt .*"
      "-inv - \\[flag, no args\\] hard inversion check \\(default = off\\)\n"
      "gyrant -simplify: 3 arguments given, more needed\n$";
  EXPECT_EXIT(
      {
        dup2(2, 1);
        args.str(5);
      },
      ::testing::ExitedWithCode(1), usage);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        args.require(7);
      },
      ::testing::ExitedWithCode(1), usage);
}

TEST_F(ArgsDeathTest, MissingArgumentOfACommandWithoutUsageIsTheLineOfWhatItReads) {
  // The program path is not repeated: the line names "gyrant" whatever argv[0] is.
  Argv a({"/bin/g", "-crosscor", "-cutoff"});
  Args args(a.argc(), a.argv());
  args.setCommand(*gyrant::findCommand("-crosscor"));
  // The line on standard output, which the child sends to standard error,
  // then what the line lacks.
  const char* const line =
      "^usage: gyrant -crosscor \\[-cutoff cutoff\\] bw first_mesh second_mesh output_mesh "
      "\\(euler_angle_output_file\\)\ngyrant -crosscor: 1 argument given, more needed\n$";
  // Just past the end, far past it and negative: all are treated as missing, with the same text.
  for (const int i : {3, 7, -1}) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          args.str(i);
        },
        ::testing::ExitedWithCode(1), line);
  }
  // A missing number is reported as missing, not as text that fails to be a number.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        args.integer(3);
      },
      ::testing::ExitedWithCode(1), line);
  // The argument that is there can still be read, so only the index asked for decides.
  EXPECT_STREQ(args.str(2), "-cutoff");
}

TEST_F(ArgsDeathTest, MissingArgumentOfACommandWithNeitherIsOneLineNamingIt) {
  // An entry made for this test, with no checks to take a usage text from and no body; the body is
  // not needed, since nothing here runs the command.
  CommandSpec bare{"-bare", gyrant::CommandGroup::Mask, "-bare", {}, nullptr};
  Argv a({"/bin/g", "-bare"});
  Args args(a.argc(), a.argv());
  args.setCommand(bare);
  EXPECT_EXIT(args.str(2), ::testing::ExitedWithCode(1), "^gyrant -bare: too few arguments\n$");
  // Without setCommand the name in the message can only come from the line itself, its word at
  // index 1.
  Args noCommand(a.argc(), a.argv());
  EXPECT_EXIT(noCommand.str(2), ::testing::ExitedWithCode(1),
              "^gyrant -bare: too few arguments\n$");
}

TEST(RunCommand, ChecksTheCountBeforeTheBodyAndReportsAnUnbuiltBody) {
  // One argument short: the input is given and the output is not, hence "argument 2" below.
  Argv shortLine({"/bin/g", "-reset_ids", "in.m"});
  gyrant::CommandContext shortContext(shortLine.argc(), shortLine.argv());
  // Capturing has to start before the call. runCommand returns its status, so unlike the accessors
  // above it can be tested without a child process.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(gyrant::runCommand(*gyrant::findCommand("-reset_ids"), shortContext), 1);
  // A line begun is told which argument it lacks.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gyrant -reset_ids: argument 2 (output mesh) is missing\n");
  // The usage goes to standard output and the complaint to standard error; comparing each stream
  // in full also shows that nothing else was printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "usage: /bin/g -reset_ids [input].m [output].m\n");
}

}  // namespace

}  // namespace argsTest
