// Every command word, run with too few arguments, ends with status 1 after
// its usage text (exact bytes) or, for a command without one, the line
// "usage: gyrant <word> <what it reads>", on standard output, and one line on
// standard error saying what the line lacks (for the word alone, that it
// needs its arguments); it never crashes and never touches the working
// directory.
//
// The expected bytes are read back from the built program and kept in one
// reviewed file, tests/data/cli/usage_texts.golden, together with the help
// text and the unknown-word message. After a deliberate change of a usage
// text, rewrite that file and review its diff:
//   build/tests/test_cli --gtest_also_run_disabled_tests
//                        --gtest_filter='UsageGolden.DISABLED_Rewrite'

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/RunProgram.h"

namespace usageTextTest {

namespace {

using gyrant_test::runProgram;
using gyrant_test::RunResult;
using gyrant_test::TempDir;

const std::string kGoldenPath = std::string(TEST_DATA_DIR) + "/cli/usage_texts.golden";
// The usage line of each word without a usage text, one per line, as made
// from its declaration.
const std::string kUsageLinesPath = std::string(TEST_DATA_DIR) + "/cli/usage_lines.golden";

std::string goldenUsageLine(const std::string& word) {
  std::ifstream in(kUsageLinesPath);
  const std::string prefix = "usage: gyrant " + word + " ";
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, prefix.size(), prefix) == 0) return l + "\n";
  }
  return "(no line in the golden file)";
}

// The program path the program is told; deliberately not its real path.
const std::string kProgramPath = "gyrant";

// What one command line printed. `argcs` lists the argument counts that all
// gave these same bytes; a word without a usage text has no runs recorded.
struct Outcome {
  std::vector<int> argcs;
  int status = 0;
  std::string out;
  std::string err;
};

struct Record {
  std::string name;  // the word, or "(none)" for the run without arguments
  bool usage = true;
  std::vector<Outcome> outcomes;
};

// argv of `argc` entries: the program path, the word, then placeholders.
std::vector<std::string> commandLine(const std::string& word, int argc) {
  std::vector<std::string> argv = {kProgramPath};
  if (argc > 1) argv.push_back(word);
  for (int i = 2; i < argc; ++i) argv.push_back("arg" + std::to_string(i));
  return argv;
}

RunResult runWord(const std::string& word, int argc, const TempDir& work) {
  return runProgram(GYRANT_BIN, commandLine(word, argc), work.path());
}

bool countFails(const gyrant::CountCheck& check, int argc) {
  return argc <= check.threshold || (check.oddCountOnly && argc % 2 == 0);
}

// The counts that print a usage text: none at all after the word, each
// threshold itself, and just above a threshold where a later check or a
// parity rule still refuses the count.
std::vector<int> shortCounts(const gyrant::CommandSpec& command) {
  std::vector<int> candidates = {2};
  for (const gyrant::CountCheck& check : command.checks) {
    for (int above = 0; above <= 3; ++above) candidates.push_back(check.threshold + above);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<int> counts;
  for (int argc : candidates) {
    const bool fails =
        std::any_of(command.checks.begin(), command.checks.end(),
                    [argc](const gyrant::CountCheck& c) { return countFails(c, argc); });
    if (argc >= 2 && fails) counts.push_back(argc);
  }
  return counts;
}

void addRun(Record& record, int argc, const RunResult& r) {
  if (r.signal != 0) throw std::runtime_error(record.name + " ended by a signal");
  if (!record.outcomes.empty()) {
    Outcome& last = record.outcomes.back();
    if (last.status == r.status && last.out == r.out && last.err == r.err) {
      last.argcs.push_back(argc);
      return;
    }
  }
  record.outcomes.push_back({{argc}, r.status, r.out, r.err});
}

// Runs the program for one word the way the golden file records it.
Record observeWord(const gyrant::CommandSpec& command, const TempDir& work) {
  Record record{command.word, true, {}};
  if (command.checks.empty()) {
    record.usage = false;
    return record;
  }
  const RunResult first = runWord(command.word, 2, work);
  for (int argc : shortCounts(command)) {
    addRun(record, argc, argc == 2 ? first : runWord(command.word, argc, work));
  }
  return record;
}

std::vector<Record> observeFrame(const TempDir& work) {
  Record help{"(none)", true, {}};
  addRun(help, 1, runWord("", 1, work));
  Record unknown{"-no_such_word", true, {}};
  addRun(unknown, 2, runWord("-no_such_word", 2, work));
  return {help, unknown};
}

std::string render(const Record& record) {
  if (!record.usage) return "=== " + record.name + " | no usage text\n";
  std::string text;
  for (const Outcome& o : record.outcomes) {
    text += "=== " + record.name + " | argc";
    for (int argc : o.argcs) text += " " + std::to_string(argc);
    text += " | status " + std::to_string(o.status) + " | stdout " + std::to_string(o.out.size()) +
            " | stderr " + std::to_string(o.err.size()) + "\n";
    text += o.out + o.err + "\n";
  }
  return text;
}

std::vector<Record> parseGolden(const std::string& text) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (text.compare(at, 4, "=== ") != 0 || end == std::string::npos) {
      throw std::runtime_error("golden file: no record header at byte " + std::to_string(at));
    }
    const std::string header = text.substr(at + 4, end - at - 4);
    at = end + 1;
    const std::size_t bar = header.find(" | ");
    const std::string name = header.substr(0, bar);
    const std::string rest = header.substr(bar + 3);
    if (records.empty() || records.back().name != name) records.push_back({name, true, {}});
    Record& record = records.back();
    if (rest == "no usage text") {
      record.usage = false;
      continue;
    }
    std::istringstream fields(rest);
    std::string word;
    Outcome o;
    std::size_t outBytes = 0;
    std::size_t errBytes = 0;
    fields >> word;  // "argc"
    while (fields >> word && word != "|") o.argcs.push_back(std::stoi(word));
    fields >> word >> o.status >> word >> word >> outBytes >> word >> word >> errBytes;
    if (!fields || at + outBytes + errBytes + 1 > text.size()) {
      throw std::runtime_error("golden file: bad record " + header);
    }
    o.out = text.substr(at, outBytes);
    o.err = text.substr(at + outBytes, errBytes);
    at += outBytes + errBytes + 1;
    record.outcomes.push_back(o);
  }
  return records;
}

const std::vector<Record>& golden() {
  static const std::vector<Record> records = [] {
    std::ifstream in(kGoldenPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + kGoldenPath);
    std::ostringstream text;
    text << in.rdbuf();
    return parseGolden(text.str());
  }();
  return records;
}

const Record* goldenRecord(const std::string& name) {
  for (const Record& r : golden()) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

void expectSame(const Record& expected, const Record& actual) {
  EXPECT_EQ(render(actual), render(expected));
}

TEST(UsageGolden, DISABLED_Rewrite) {
  TempDir work;
  std::string text;
  for (const Record& r : observeFrame(work)) text += render(r);
  for (const gyrant::CommandSpec& command : gyrant::commandTable()) {
    text += render(observeWord(command, work));
  }
  std::ofstream(kGoldenPath, std::ios::binary) << text;
  EXPECT_TRUE(work.entries().empty());
}

TEST(UsageGolden, ListsTheTwoHundredSixtyWordsInDispatchOrder) {
  const std::vector<Record>& records = golden();
  ASSERT_EQ(records.size(), 262u);
  EXPECT_EQ(records[0].name, "(none)");
  EXPECT_EQ(records[1].name, "-no_such_word");
  const auto& table = gyrant::commandTable();
  ASSERT_EQ(table.size(), 260u);
  int withoutUsage = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(records[i + 2].name, table[i].word) << "dispatch position " << i + 1;
    withoutUsage += !records[i + 2].usage;
  }
  EXPECT_EQ(withoutUsage, 65);
}

TEST(UsageGolden, HelpTextAndUnknownWordAreUnchanged) {
  TempDir work;
  for (const Record& actual : observeFrame(work)) {
    const Record* expected = goldenRecord(actual.name);
    ASSERT_NE(expected, nullptr) << actual.name;
    expectSame(*expected, actual);
  }
}

// A usage line's names: bare words for required arguments, "(...)" around
// optional ones, "[-option values]" for option words, "name_1 ... name_n"
// for a list. Returns what is wrong, or "" when the line keeps that form.
std::string usageLineFault(const std::string& names) {
  if (names.empty()) return "no names";
  if (names.front() == ' ' || names.back() == ' ' || names.find("  ") != std::string::npos) {
    return "stray blanks";
  }
  std::istringstream tokens(names);
  std::string token;
  char open = 0;  // the group the token stands in: '(', '[' or none
  bool groupStart = false;
  while (tokens >> token) {
    if (open == 0 && (token.front() == '(' || token.front() == '[')) {
      open = token.front();
      token.erase(0, 1);
      groupStart = true;
    }
    const char close = open == '(' ? ')' : ']';
    const bool closes = open != 0 && !token.empty() && token.back() == close;
    if (closes) token.pop_back();
    if (token.empty()) return "an empty group";
    std::string name = token;
    if (open == '[' && groupStart) {
      if (name.size() < 2 || name[0] != '-') return "option group without its option: " + token;
      name.erase(0, 1);
    }
    const bool isName = std::islower(static_cast<unsigned char>(name[0])) &&
                        std::all_of(name.begin(), name.end(), [](char c) {
                          return std::islower(static_cast<unsigned char>(c)) ||
                                 std::isdigit(static_cast<unsigned char>(c)) || c == '_';
                        });
    if (!isName && !(name == "..." && !groupStart)) return "not a lower_case name: " + token;
    groupStart = false;
    if (closes) open = 0;
  }
  return open == 0 ? "" : "a group left open";
}

TEST(UsageLines, TheFormOfNamesIsCheckedByItsRules) {
  struct Case {
    const char* names;
    bool good;
  };
  const std::vector<Case> cases = {
      {"input_mesh output_mesh", true},
      {"[-cutoff cutoff] bw first_mesh (euler_file)", true},
      {"shape_1 ... shape_n [-use_single_best] (fibre_1 fibre_2)", true},
      {"", false},
      {"Input_mesh", false},
      {"input mesh ", false},
      {"input  mesh", false},
      {"[cutoff] bw", false},
      {"(matrix_file", false},
      {"mesh)", false},
      {"() mesh", false},
      {"[-] mesh", false},
      {"[mesh].m", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usageLineFault(c.names).empty(), c.good) << "'" << c.names << "'";
  }
}

TEST(UsageLines, EveryWordHasAUsageTextOrAWellFormedLineOfWhatItReads) {
  int lines = 0;
  for (const gyrant::CommandSpec& command : gyrant::commandTable()) {
    SCOPED_TRACE(command.word);
    if (!command.checks.empty()) {
      EXPECT_EQ(command.reads, "") << "a usage text and a usage line";
      continue;
    }
    ASSERT_NE(command.reads, "") << "neither a usage text nor a usage line";
    EXPECT_EQ(usageLineFault(command.reads), "") << command.reads;
    ++lines;
  }
  EXPECT_EQ(lines, 65);
}

std::vector<std::string> allWords() {
  std::vector<std::string> words;
  for (const gyrant::CommandSpec& command : gyrant::commandTable()) words.push_back(command.word);
  return words;
}

class WordTooFewArguments : public ::testing::TestWithParam<std::string> {
 protected:
  const gyrant::CommandSpec& command() const { return *gyrant::findCommand(GetParam().c_str()); }
};

TEST_P(WordTooFewArguments, PrintsTheGoldenUsageTextOrItsOneLineMessage) {
  const gyrant::CommandSpec& command = this->command();
  const Record* expected = goldenRecord(command.word);
  ASSERT_NE(expected, nullptr) << command.word << " is missing from " << kGoldenPath;
  TempDir work;
  const Record actual = observeWord(command, work);
  expectSame(*expected, actual);
  for (const Outcome& o : actual.outcomes) {
    EXPECT_EQ(o.status, 1);
    // The word alone asks for its usage; a line begun and cut short is also
    // told, on standard error, which argument it lacks, or, holding all but
    // a list's fewest members, how many the list needs, or, where the
    // declaration cannot say, how many arguments it needs.
    for (int argc : o.argcs) {
      const std::string lead = "gyrant " + std::string(command.word) + ": ";
      const std::string lacking = lead + "argument " + std::to_string(argc - 1) + " (";
      const std::string fewMembers = lead + "at least ";
      const std::string counted = lead + std::to_string(argc - 2) + " argument";
      const auto endsWith = [&o](const std::string& end) {
        return o.err.size() > end.size() &&
               o.err.compare(o.err.size() - end.size(), end.size(), end) == 0;
      };
      if (argc == 2) {
        EXPECT_EQ(o.err, lead + "no arguments given; the usage on standard output lists them\n");
      } else if (o.err.compare(0, fewMembers.size(), fewMembers) == 0) {
        EXPECT_NE(o.err.find(" are needed, "), std::string::npos) << o.err;
        EXPECT_TRUE(endsWith(" given\n")) << o.err;
      } else if (o.err.compare(0, lacking.size(), lacking) == 0) {
        EXPECT_TRUE(endsWith(") is missing\n")) << o.err;
      } else {
        EXPECT_EQ(o.err.compare(0, counted.size(), counted), 0) << "argc " << argc << ": " << o.err;
        EXPECT_NE(o.err.find(" needed\n"), std::string::npos) << o.err;
      }
    }
  }
  if (!actual.usage) {
    // No usage text: the one line of what the word reads, under the literal
    // program name, stands for it.
    ASSERT_NE(command.reads, "") << command.word << " declares no usage line";
    const std::string usageLine =
        "usage: gyrant " + std::string(command.word) + " " + command.reads + "\n";
    EXPECT_EQ(usageLine, goldenUsageLine(command.word)) << kUsageLinesPath;
    for (const std::string& program : {kProgramPath, std::string("/opt/bin/gyrant-2")}) {
      SCOPED_TRACE(program);
      const RunResult r = runProgram(GYRANT_BIN, {program, command.word}, work.path());
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, usageLine);
      EXPECT_EQ(r.err, "gyrant " + std::string(command.word) +
                           ": no arguments given; the usage on standard output lists them\n");
    }
  }
  EXPECT_TRUE(work.entries().empty());
}

std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::to_string(info.index + 1) + "_";
  for (char ch : info.param) {
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') name += ch;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllWords, WordTooFewArguments, ::testing::ValuesIn(allWords()), caseName);

}  // namespace

}  // namespace usageTextTest
