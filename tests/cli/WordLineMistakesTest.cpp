// The usual mistakes on a command line, tried on every word: the word
// alone, a line one argument short, one argument too many, a misspelt
// option. Each is told before any work, in a line that names the word typed
// and the argument concerned, and no file is made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/RunProgram.h"

namespace wordLineMistakesTest {

namespace {

using gyrant_test::runProgram;
using gyrant_test::RunResult;
using gyrant_test::TempDir;

const std::string kProgram = "gyrant";

RunResult run(const std::vector<std::string>& words, const TempDir& work) {
  std::vector<std::string> argv = {kProgram};
  argv.insert(argv.end(), words.begin(), words.end());
  return runProgram(GYRANT_BIN, argv, work.path());
}

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

bool namesAWord(const std::vector<std::string>& t) {
  return std::any_of(t.begin(), t.end(), [](const std::string& s) {
    return s.size() > 1 && s[0] == '-' && std::isalpha(static_cast<unsigned char>(s[1]));
  });
}

// What is wrong with the usage `text` printed for `word` alone, or "": a
// line must name the word typed where a copy of it runs that word (first,
// or after the program), and every line before it must belong to a usage
// (name a word, continue the arguments, or be empty).
std::string usageFault(const std::string& word, const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> t = tokens(line);
    for (std::size_t k = 0; k < t.size(); ++k) {
      const std::string& before = k > 0 ? t[k - 1] : std::string();
      const bool placed = k == 0 || (before.size() >= kProgram.size() &&
                                     before.compare(before.size() - kProgram.size(),
                                                    kProgram.size(), kProgram) == 0);
      const bool description = k + 1 < t.size() && t[k + 1] == "--";
      if (t[k] == word && placed && !description) return "";
    }
    const bool continues = !t.empty() && (t[0][0] == '[' || t[0][0] == '(');
    if (!t.empty() && !continues && !namesAWord(t)) return "a line before the usage: " + line;
  }
  return "no line names " + word;
}

TEST(WordLineMistakes, UsageFaultFindsWhatItLooksFor) {
  struct Case {
    const char* word;
    const char* text;
    bool good;
  };
  const std::vector<Case> cases = {
      {"-a2", "usage: gyrant -a2 [x].m\n", true},
      {"-a2", "usage:gyrant -a2 [x].m\n", true},
      {"-a2", "-a2 [x].m\n", true},
      {"-a2", "usage: gyrant -a [x].m\n", false},
      {"-a2", "usage: gyrant -a/-a2 [x].m\n", false},
      {"-a2", "usage: gyrant [x].m\n", false},
      {"-a2", "no angles put in\nusage: gyrant -a2 [x].m\n", false},
      {"-a2", "argc = 2\nusage: gyrant -a2 [x].m\n", false},
      {"-a2", "usage: gyrant -a [x].m\n[y].m\nusage: gyrant -a2 [x].m\n", true},
      {"-a2", "usage: gyrant -a(2) [x].m\n-a2 -- the second\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usageFault(c.word, c.text).empty(), c.good) << c.text;
  }
}

std::vector<const gyrant::CommandSpec*> allWords() {
  std::vector<const gyrant::CommandSpec*> words;
  for (const gyrant::CommandSpec& c : gyrant::commandTable()) words.push_back(&c);
  return words;
}

// Every word alone prints a usage whose line, copied, runs the word typed,
// with no line before it that says nothing of the call.
TEST(WordLineMistakes, EveryWordAloneNamesItselfInItsUsage) {
  const gyrant_test::MessageSweep sweep;
  TempDir work;
  for (const gyrant::CommandSpec* command : allWords()) {
    const RunResult r = run({command->word}, work);
    EXPECT_EQ(r.status, 1) << command->word;
    EXPECT_EQ(usageFault(command->word, r.out + r.err), "") << command->word;
  }
  EXPECT_TRUE(work.entries().empty());
}

bool hasList(const std::vector<gyrant::Param>& params) {
  return std::any_of(params.begin(), params.end(),
                     [](const gyrant::Param& p) { return p.count == gyrant::Param::Count::List; });
}

// The most positional arguments a word's declaration reads, or -1 for a
// word that reads any number of them.
int mostRead(const gyrant::Signature& s) {
  if (s.readsAnyMore || hasList(s.positional)) return -1;
  int most = static_cast<int>(s.positional.size());
  for (const auto& form : s.countForms) {
    if (hasList(form.second)) return -1;
    most = std::max(most, static_cast<int>(form.second.size()));
  }
  return most;
}

std::vector<std::string> placeholders(const std::string& word, int n) {
  std::vector<std::string> words = {word};
  for (int i = 1; i <= n; ++i) words.push_back("arg" + std::to_string(i));
  return words;
}

// One argument more than the most a word reads is refused before any work,
// naming an argument and the word; words that read lists are exempt.
TEST(WordLineMistakes, EveryWordRefusesAnArgumentMoreThanItReads) {
  const gyrant_test::MessageSweep sweep;
  TempDir work;
  int tried = 0;
  for (const gyrant::CommandSpec* command : allWords()) {
    const int most = mostRead(command->signature);
    if (most < 0) continue;
    int count = most + 1;
    for (const gyrant::CountCheck& check : command->checks)
      count = std::max(count, check.threshold);
    const RunResult r = run(placeholders(command->word, count), work);
    const std::string told = "' is more than " + std::string(command->word) + " reads\n";
    // A word of several fixed forms says the count fits none of them.
    const std::string formless = " fit no form of " + std::string(command->word) + ", which reads ";
    EXPECT_EQ(r.status, 1) << command->word;
    EXPECT_EQ(r.out, "") << command->word;
    EXPECT_TRUE(
        r.err.find(told) != std::string::npos ||
        (!command->signature.countForms.empty() && r.err.find(formless) != std::string::npos))
        << command->word << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << command->word << ": " << r.err;
    ++tried;
  }
  EXPECT_GT(tried, 150);
  EXPECT_TRUE(work.entries().empty());
}

// A word that reads options refuses one it does not know, placed where its
// options go; a value missing after a known option names that option.
TEST(WordLineMistakes, EveryWordWithOptionsRefusesAnUnknownOne) {
  const gyrant_test::MessageSweep sweep;
  TempDir work;
  int tried = 0;
  for (const gyrant::CommandSpec* command : allWords()) {
    const gyrant::Signature& s = command->signature;
    if (s.options.empty()) continue;
    // Optional arguments that take any word stand where the options go
    // (-color_hot_cold's cutoffs): an unknown option there is read as one.
    const bool optionalAnyWord =
        std::any_of(s.positional.begin(), s.positional.end(), [](const gyrant::Param& p) {
          return p.count == gyrant::Param::Count::Optional && p.words.empty() &&
                 (p.kind == gyrant::ArgKind::RealOrWord || p.kind == gyrant::ArgKind::Word ||
                  p.kind == gyrant::ArgKind::IntegerOrWord);
        });
    if (optionalAnyWord) continue;
    // Enough arguments to reach the options' place and pass the count
    // checks, as many as the word may read before them.
    int count = s.optionsFrom - 2;
    int required = 0;
    for (const gyrant::Param& p : s.positional)
      required += p.count == gyrant::Param::Count::One ? 1 : p.minimum;
    count = std::max(count, required);
    // The fewest that pass the count checks (argc above the threshold):
    // more would stand in optional numbers' places.
    for (const gyrant::CountCheck& check : command->checks) {
      count = std::max(count, check.threshold - 1);
      if (check.oddCountOnly && (count + 2) % 2 == 0) ++count;
    }
    std::vector<std::string> words = placeholders(command->word, count);
    if (mostRead(s) >= 0 && count > mostRead(s)) continue;
    words.push_back("-no_such_option");
    const RunResult r = run(words, work);
    EXPECT_EQ(r.status, 1) << command->word;
    EXPECT_EQ(r.out, "") << command->word;
    const std::string told =
        "'-no_such_option' is not an option of " + std::string(command->word) + " (its options: ";
    EXPECT_NE(r.err.find(told), std::string::npos) << command->word << ": " << r.err;

    const gyrant::OptionDecl* valued = nullptr;
    for (const gyrant::OptionDecl& o : s.options) {
      if (!o.values.empty() && o.values.front().count == gyrant::Param::Count::One) valued = &o;
    }
    if (valued != nullptr) {
      words.back() = valued->word;
      const RunResult m = run(words, work);
      EXPECT_EQ(m.status, 1) << command->word;
      const std::string missing = "option " + std::string(valued->word) + " (argument " +
                                  std::to_string(count + 1) + ") is missing its " +
                                  valued->values.front().name + "\n";
      EXPECT_NE(m.err.find(missing), std::string::npos) << command->word << ": " << m.err;
    }
    ++tried;
  }
  EXPECT_GE(tried, 10);
  EXPECT_TRUE(work.entries().empty());
}

// A line begun but one argument short names the argument it lacks, besides
// the usage; a line of a word with one list, short of one of the list's
// fewest members only, says how many the list needs (the arguments after
// the list are counted from the end, and are there).
TEST(WordLineMistakes, EveryWordOneArgumentShortNamesWhatIsMissing) {
  const gyrant_test::MessageSweep sweep;
  TempDir work;
  int tried = 0, listsShort = 0;
  for (const gyrant::CommandSpec* command : allWords()) {
    const gyrant::Signature& s = command->signature;
    if (!s.leading.empty() || !s.countForms.empty() || s.fewest >= 0) continue;
    std::vector<const gyrant::Param*> required;
    int lists = 0, others = 0;
    const gyrant::Param* list = nullptr;
    for (const gyrant::Param& p : s.positional) {
      if (p.count == gyrant::Param::Count::One) required.push_back(&p);
      for (int k = 0; p.count == gyrant::Param::Count::List && k < p.minimum; ++k)
        required.push_back(&p);
      if (p.count == gyrant::Param::Count::List) {
        ++lists;
        list = &p;
      } else if (p.count != gyrant::Param::Count::One) {
        ++others;
      }
    }
    if (required.size() < 2) continue;
    const int given = static_cast<int>(required.size()) - 1;
    const RunResult r = run(placeholders(command->word, given), work);
    EXPECT_EQ(r.status, 1) << command->word;
    std::string told = "gyrant " + std::string(command->word) + ": argument " +
                       std::to_string(given + 1) + " (" + required.back()->name + ") is missing\n";
    if (lists == 1 && others == 0 && list->minimum >= 2) {
      told = "gyrant " + std::string(command->word) + ": at least ";
      EXPECT_NE(r.err.find(" are needed, " + std::to_string(list->minimum - 1) + " given\n"),
                std::string::npos)
          << command->word << ": " << r.err;
      ++listsShort;
    }
    EXPECT_NE(r.err.find(told), std::string::npos) << command->word << ": " << r.err;
    ++tried;
  }
  EXPECT_GT(tried, 150);
  EXPECT_GE(listsShort, 5);
  EXPECT_TRUE(work.entries().empty());
}

// The lines users wrote, with what each is told.
TEST(WordLineMistakes, TheReportedLinesAreToldWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string err;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {{"-curve_cross_area", "8", "tube.m", "med.ucf", "gof.raw", "thick.raw", "2.0"},
       "gyrant -curve_cross_area: argument 6 '2.0' is more than -curve_cross_area reads\n"},
      {{"-simplify", "in.m", "100", "s.m", "-thta", "0.5"},
       "gyrant -simplify: argument 4 '-thta' is not an option of -simplify (its options: "
       "-theta, -angle_wt, -inv)\n"},
      {{"-simplify", "in.m", "100", "s.m", "-theta"},
       "gyrant -simplify: option -theta (argument 4) is missing its max angle\n"},
      // A negative number is a value, never an option.
      {{"-simplify", "in.m", "100", "s.m", "-2"},
       "gyrant -simplify: argument 4 '-2' is more than -simplify reads\n"},
      {{"-transform", "in.m", "m.txt", "t.m", "-invv"},
       "gyrant -transform: argument 4 '-invv' is not an option of -transform (its options: "
       "-inv)\n"},
      {{"-radial_gausssmoothing", "8", "s.m", "o.m"},
       "gyrant -radial_gausssmoothing: argument 4 (sigma) is missing\n"},
  };
  TempDir work;
  for (const Case& c : cases) {
    const RunResult r = run(c.words, work);
    EXPECT_EQ(r.status, 1) << c.words.front();
    EXPECT_EQ(r.err, c.err) << c.words.front();
  }
  EXPECT_TRUE(work.entries().empty());
}

}  // namespace

}  // namespace wordLineMistakesTest
