// Every range and every pair a word declares is kept by the scan of its
// command line, read from the word tables alone: for each number with a
// range (an argument or an option's value), a value just outside it is
// refused naming the argument and the range, and the value at its edge
// inside is not; for each option that needs another, the option alone is
// refused naming both, and list options that pair are refused when their
// counts differ; an option a word declares it cannot act on is refused with
// its reason; lists that pair are refused when their count does not share;
// an optional pair given half is refused. The scan runs in process (its end
// of the run caught), so the sweep costs no program start; a few of the
// lines then run as programs, refused before any work.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/ScanFixture.h"
#include "core/RunEnd.h"

namespace declaredRangesAndPairsTest {

namespace {

using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::OptionDecl;
using gyrant::Param;

using Told = clitest::ScanTold;

Told scanOf(const CommandSpec& c, const std::vector<std::string>& words) {
  return clitest::scanLine(c, words);
}

bool isInteger(const Param& p) {
  return p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord;
}

bool isNumber(const Param& p) {
  return isInteger(p) || p.kind == ArgKind::Real || p.kind == ArgKind::RealOrWord;
}

std::string text(double v) {
  char buffer[40];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

bool hasLow(const Param& p) { return p.low > -DBL_MAX || p.aboveLow; }
bool hasHigh(const Param& p) { return p.high < DBL_MAX; }

// A small step past a bound: one for an integer, a millionth of the bound
// (at least a millionth) for a real.
double step(const Param& p, double bound) {
  return isInteger(p) ? 1.0 : std::max(std::fabs(bound) * 1e-6, 1e-6);
}

// A value the range admits, near 1 (4 for a bandwidth, a power of two).
std::string inside(const Param& p) {
  double v = 1.0;
  const std::string name = p.name;
  if (name == "bw" || name == "bandwidth" || name.find("bw") == 0) v = 4.0;
  if (hasLow(p) && !(p.aboveLow ? v > p.low : v >= p.low))
    v = p.aboveLow ? p.low + step(p, p.low) : p.low;
  if (hasHigh(p) && v > p.high) v = p.high;
  if (isInteger(p)) v = std::ceil(v);
  return text(v);
}

// A name for a file argument that does not look like an option.
std::string fileName(const Param& p, int at) {
  return std::string(p.kind == ArgKind::InputFile ? "i" : "o") + std::to_string(at) +
         (p.file == gyrant::FileKind::Image ? ".hdr" : ".f");
}

std::string valueFor(const Param& p, int at) {
  if (p.kind == ArgKind::InputFile || p.kind == ArgKind::OutputFile) return fileName(p, at);
  if (p.kind == ArgKind::Word) return "key";
  return inside(p);
}

// The arguments of a form with lists of `copies` members and every
// optional argument given, and for each argument the declaration behind it.
struct Line {
  std::vector<std::string> words;
  std::vector<const Param*> params;
};

void add(Line& line, const Param& p) {
  line.words.push_back(valueFor(p, static_cast<int>(line.words.size()) + 1));
  line.params.push_back(&p);
}

Line formLine(const std::vector<Param>& form, int copies) {
  Line line;
  for (const Param& p : form) {
    const int n = p.count == Param::Count::List ? copies : 1;
    for (int k = 0; k < n; ++k) add(line, p);
  }
  return line;
}

void addOption(Line& line, const OptionDecl& o, int listValues = 1) {
  line.words.push_back(o.word);
  line.params.push_back(nullptr);
  for (const Param& v : o.values) {
    const int n = v.count == Param::Count::List ? listValues : 1;
    for (int k = 0; k < n; ++k) add(line, v);
  }
}

bool passesCountChecks(const CommandSpec& c, int argc) {
  for (const gyrant::CountCheck& check : c.checks)
    if (argc <= check.threshold || (check.oddCountOnly && argc % 2 == 0)) return false;
  return true;
}

const std::vector<Param>* formPicked(const CommandSpec& c, int argc) {
  const std::vector<Param>* picked = &c.signature.positional;
  int above = -1;
  for (const auto& f : c.signature.countForms) {
    if (argc > f.first && f.first > above) {
      picked = &f.second;
      above = f.first;
    }
  }
  return picked;
}

bool admits(const Param& p, double v) {
  return (p.aboveLow ? v > p.low : v >= p.low) && v <= p.high;
}

// Two values both numbers of an order admit, the smaller first.
std::vector<double> orderValues(const Param& low, const Param& high) {
  std::vector<double> both;
  for (double v : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0})
    if (admits(low, v) && admits(high, v) && (!isInteger(low) || v == std::floor(v)))
      both.push_back(v);
  return both;
}

// The line with the numbers the word orders given in their order.
Line inOrder(const CommandSpec& c, Line line) {
  for (const gyrant::NumberOrder& order : c.signature.orders) {
    int low = -1, high = -1;
    for (std::size_t k = 0; k < line.params.size(); ++k) {
      const Param* p = line.params[k];
      if (p == nullptr) continue;
      if (std::string(p->name) == order.low) low = static_cast<int>(k);
      if (std::string(p->name) == order.high) high = static_cast<int>(k);
    }
    if (low < 0 || high < 0) continue;
    const std::vector<double> both = orderValues(*line.params[static_cast<std::size_t>(low)],
                                                 *line.params[static_cast<std::size_t>(high)]);
    if (both.size() < 2) continue;
    line.words[static_cast<std::size_t>(low)] = text(both[0]);
    line.words[static_cast<std::size_t>(high)] = text(both[1]);
  }
  return line;
}

// For each form of the word, the shortest line that passes its count checks
// and picks that form, its options' place reached.
std::vector<Line> linesOf(const CommandSpec& c) {
  std::vector<const std::vector<Param>*> forms = {&c.signature.positional};
  for (const auto& f : c.signature.countForms) forms.push_back(&f.second);
  std::vector<Line> lines;
  for (const std::vector<Param>* form : forms) {
    int copies = 1;
    for (const Param& p : *form)
      if (p.count == Param::Count::List) copies = std::max(copies, p.minimum);
    for (; copies <= 8; ++copies) {
      const Line line = formLine(*form, copies);
      const int argc = static_cast<int>(line.words.size()) + 2;
      if (!passesCountChecks(c, argc) || formPicked(c, argc) != form) continue;
      if (c.signature.optionsFrom > argc) continue;
      lines.push_back(inOrder(c, line));
      break;
    }
  }
  return lines;
}

const OptionDecl* optionNamed(const CommandSpec& c, const char* word) {
  for (const std::vector<OptionDecl>* set : {&c.signature.leading, &c.signature.options})
    for (const OptionDecl& o : *set)
      if (std::string(o.word) == word) return &o;
  return nullptr;
}

// The options an option needs on the line, and theirs, `without` left out.
void addNeeded(const CommandSpec& c, Line& line, const char* option, const char* without,
               std::vector<std::string>& added) {
  for (const gyrant::OptionNeed& need : c.signature.optionNeeds) {
    if (std::string(need.option) != option || std::string(need.needs) == without) continue;
    if (std::find(added.begin(), added.end(), need.needs) != added.end()) continue;
    added.push_back(need.needs);
    addOption(line, *optionNamed(c, need.needs));
    addNeeded(c, line, need.needs, without, added);
  }
}

// The line with option `o` (and what it needs) given at its place: leading
// options open the line, the others follow the positional arguments.
Line withOption(const CommandSpec& c, const Line& base, const OptionDecl& o,
                const char* without = "") {
  Line options;
  std::vector<std::string> added = {o.word};
  addOption(options, o);
  addNeeded(c, options, o.word, without, added);
  const bool leading = std::any_of(c.signature.leading.begin(), c.signature.leading.end(),
                                   [&o](const OptionDecl& l) { return &l == &o; });
  Line line = leading ? options : base;
  const Line& tail = leading ? base : options;
  line.words.insert(line.words.end(), tail.words.begin(), tail.words.end());
  line.params.insert(line.params.end(), tail.params.begin(), tail.params.end());
  return line;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += " " + w;
  return out;
}

struct Counts {
  int outside = 0, insideKept = 0, needs = 0, counts = 0, notHere = 0, lists = 0, halves = 0,
      orders = 0;
};

// Whether `err` refuses a number for the order the word declares it keeps
// with another.
bool isOrderRefusal(const CommandSpec& c, const std::string& err) {
  for (const gyrant::NumberOrder& order : c.signature.orders)
    for (const char* other : {order.low, order.high})
      for (const char* bound : {"at least ", "above ", "at most ", "below "})
        if (err.find(std::string("' must be ") + bound + other + ", ") != std::string::npos)
          return true;
  return false;
}

// Each ranged number of the line: just outside its range refused, naming
// it; at the edge inside, let through.
void sweepRanges(const CommandSpec& c, const Line& line, Counts& counts) {
  for (std::size_t k = 0; k < line.params.size(); ++k) {
    const Param* p = line.params[k];
    if (p == nullptr || !isNumber(*p) || !p->ranged()) continue;
    const int argument = static_cast<int>(k) + 1;
    std::vector<std::pair<double, bool>> tries;  // value, inside
    if (hasLow(*p)) {
      tries.push_back({p->aboveLow ? p->low : p->low - step(*p, p->low), false});
      tries.push_back({p->aboveLow ? p->low + step(*p, p->low) : p->low, true});
    }
    if (hasHigh(*p)) {
      tries.push_back({p->high + step(*p, p->high), false});
      tries.push_back({p->high, true});
    }
    // Between two powers of two.
    if (p->powerOfTwo) tries.push_back({p->low + 2, false});
    for (const auto& [value, in] : tries) {
      // Past the range of int an integer is told that range instead.
      if (isInteger(*p) && (value < INT_MIN || value > INT_MAX)) continue;
      if (!in && !hasLow(*p) && value <= -FLT_MAX * 2.0) continue;
      std::vector<std::string> words = line.words;
      words[k] = text(value);
      const Told told = scanOf(c, words);
      const std::string named = "gyrant " + std::string(c.word) + ": argument " +
                                std::to_string(argument) + " (" + p->name + ") '" + words[k] +
                                "' must be " + gyrant::rangeText(*p) + "\n";
      if (in) {
        // Not refused, or refused only for the order it keeps with another.
        EXPECT_TRUE(!told.refused || isOrderRefusal(c, told.err))
            << c.word << joined(words) << ": " << told.err;
        ++counts.insideKept;
      } else {
        EXPECT_TRUE(told.refused) << c.word << joined(words);
        EXPECT_EQ(told.err, named) << c.word << joined(words);
        ++counts.outside;
      }
    }
  }
}

void sweepNeeds(const CommandSpec& c, const Line& base, Counts& counts) {
  for (const gyrant::OptionNeed& need : c.signature.optionNeeds) {
    const OptionDecl& o = *optionNamed(c, need.option);
    const Line alone = withOption(c, base, o, need.needs);
    const Told lone = scanOf(c, alone.words);
    EXPECT_TRUE(lone.refused) << c.word << joined(alone.words);
    const std::string told = std::string(need.option) + " needs " + need.needs +
                             (need.because != nullptr ? std::string(": ") + need.because : "") +
                             "\n";
    EXPECT_TRUE(lone.err.size() > told.size() &&
                lone.err.compare(lone.err.size() - told.size(), told.size(), told) == 0)
        << c.word << joined(alone.words) << ": " << lone.err;
    const Line both = withOption(c, base, o);
    const Told whole = scanOf(c, both.words);
    EXPECT_FALSE(whole.refused) << c.word << joined(both.words) << ": " << whole.err;
    ++counts.needs;
    if (!need.sameCount) continue;
    // Two values of the one, one of the other.
    Line uneven = base;
    addOption(uneven, o, 2);
    addOption(uneven, *optionNamed(c, need.needs), 1);
    const Told differ = scanOf(c, uneven.words);
    EXPECT_TRUE(differ.refused) << c.word << joined(uneven.words);
    // Told by whichever of the two the word declares first, with both counts.
    for (const std::string& part : {std::string(need.option), std::string(need.needs),
                                    std::string(" 2 "), std::string(": they pair one to one\n")})
      EXPECT_NE(differ.err.find(part), std::string::npos) << differ.err;
    const std::string first = "gyrant " + std::string(c.word) + ": " + need.option + " gives ";
    const std::string reverse = "gyrant " + std::string(c.word) + ": " + need.needs + " gives ";
    EXPECT_TRUE(differ.err.rfind(first, 0) == 0 || differ.err.rfind(reverse, 0) == 0) << differ.err;
    ++counts.counts;
  }
}

void sweepOptionsNotHere(const CommandSpec& c, const Line& base, Counts& counts) {
  for (const std::vector<OptionDecl>* set : {&c.signature.leading, &c.signature.options}) {
    for (const OptionDecl& o : *set) {
      const Line line = withOption(c, base, o);
      const Told told = scanOf(c, line.words);
      if (o.notHere == nullptr) {
        // Every other option, with what it needs, is let through.
        EXPECT_FALSE(told.refused) << c.word << joined(line.words) << ": " << told.err;
        continue;
      }
      EXPECT_EQ(told.err, "gyrant " + std::string(c.word) + ": " + o.word + " " + o.notHere + "\n");
      ++counts.notHere;
    }
  }
}

// Lists that pair, given one argument more than they share.
void sweepListPairs(const CommandSpec& c, Counts& counts) {
  const gyrant::Signature& s = c.signature;
  if (s.listedFiles == nullptr) return;
  for (const Line& line : linesOf(c)) {
    int lists = 0;
    std::size_t last = 0;
    for (std::size_t k = 0; k < line.params.size(); ++k) {
      if (line.params[k]->count != Param::Count::List) continue;
      last = k;
      ++lists;
    }
    if (lists < 2) continue;
    std::vector<std::string> words = line.words;
    words.insert(words.begin() + static_cast<long>(last) + 1, words[last]);
    const Told told = scanOf(c, words);
    EXPECT_EQ(told.err, "gyrant " + std::string(c.word) + ": " + std::to_string(lists + 1) + " " +
                            s.listedFiles + " given: " + s.listsPairBecause + "\n")
        << joined(words);
    ++counts.lists;
  }
}

// Numbers declared in order: given out of order, the later one is refused
// naming the other; in order (and equal, unless strictly ordered) they are
// let through.
void sweepOrders(const CommandSpec& c, const Line& line, Counts& counts) {
  for (const gyrant::NumberOrder& order : c.signature.orders) {
    int low = -1, high = -1;
    for (std::size_t k = 0; k < line.params.size(); ++k) {
      const Param* p = line.params[k];
      if (p == nullptr) continue;
      if (std::string(p->name) == order.low) low = static_cast<int>(k);
      if (std::string(p->name) == order.high) high = static_cast<int>(k);
    }
    if (low < 0 || high < 0) continue;
    const Param& lp = *line.params[static_cast<std::size_t>(low)];
    const Param& hp = *line.params[static_cast<std::size_t>(high)];
    const std::vector<double> both = orderValues(lp, hp);
    ASSERT_GE(both.size(), 2u) << c.word;
    const auto scan = [&](double a, double b) {
      std::vector<std::string> words = line.words;
      words[static_cast<std::size_t>(low)] = text(a);
      words[static_cast<std::size_t>(high)] = text(b);
      return std::make_pair(words, scanOf(c, words));
    };
    const double small = both[0], large = both[1];
    EXPECT_FALSE(scan(small, large).second.refused) << c.word;
    const auto [equalWords, equal] = scan(small, small);
    EXPECT_EQ(equal.refused, order.strict) << c.word << joined(equalWords) << ": " << equal.err;
    const auto [words, told] = scan(large, small);
    const int later = std::max(low, high), other = std::min(low, high);
    const bool highLater = later == high;
    const char* bound =
        highLater ? (order.strict ? "above" : "at least") : (order.strict ? "below" : "at most");
    EXPECT_EQ(told.err, "gyrant " + std::string(c.word) + ": argument " +
                            std::to_string(later + 1) + " (" +
                            line.params[static_cast<std::size_t>(later)]->name + ") '" +
                            words[static_cast<std::size_t>(later)] + "' must be " + bound + " " +
                            line.params[static_cast<std::size_t>(other)]->name + ", " +
                            words[static_cast<std::size_t>(other)] + "\n")
        << joined(words);
    ++counts.orders;
  }
}

// An optional pair given without its second.
void sweepOptionalPairs(const CommandSpec& c, const Line& line, Counts& counts) {
  for (std::size_t k = 1; k < line.params.size(); ++k) {
    const Param* p = line.params[k];
    if (p == nullptr || !p->withPrevious) continue;
    std::vector<std::string> words(line.words.begin(), line.words.begin() + static_cast<long>(k));
    const Told told = scanOf(c, words);
    EXPECT_TRUE(told.refused) << c.word << joined(words);
    EXPECT_NE(told.err.find(std::string("(") + p->name + ") is missing: give both "),
              std::string::npos)
        << c.word << joined(words) << ": " << told.err;
    ++counts.halves;
  }
}

TEST(DeclaredRangesAndPairs, EveryDeclaredRangeAndPairIsKept) {
  Counts counts;
  for (const CommandSpec& c : gyrant::commandTable()) {
    if (!c.signature.declared) continue;
    const std::vector<Line> lines = linesOf(c);
    ASSERT_FALSE(lines.empty()) << c.word << ": no line fits its declaration";
    for (const Line& line : lines) {
      const Told plain = scanOf(c, line.words);
      ASSERT_FALSE(plain.refused) << c.word << joined(line.words) << ": " << plain.err;
      sweepRanges(c, line, counts);
      sweepOptionalPairs(c, line, counts);
      sweepOrders(c, line, counts);
    }
    const Line& base = lines.front();
    for (const std::vector<OptionDecl>* set : {&c.signature.leading, &c.signature.options}) {
      for (const OptionDecl& o : *set)
        if (o.notHere == nullptr) sweepRanges(c, withOption(c, base, o), counts);
    }
    sweepNeeds(c, base, counts);
    sweepOptionsNotHere(c, base, counts);
    sweepListPairs(c, counts);
  }
  // Each kind of declaration was met.
  EXPECT_GT(counts.outside, 100);
  EXPECT_GT(counts.insideKept, 100);
  EXPECT_GT(counts.needs, 10);
  EXPECT_GT(counts.counts, 3);
  EXPECT_GT(counts.lists, 3);
  EXPECT_GT(counts.notHere, 5);
  EXPECT_GT(counts.orders, 5);
  EXPECT_GT(counts.halves, 0);
}

// A misspelt option where an optional output stands, or where a leading
// option may stand, is told as an option the word does not know; no file is
// made under its name.
TEST(DeclaredRangesAndPairs, AnOptionTypedWhereAnOutputOrALeadingOptionStandsIsToldAsOne) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases;
  for (const char* word : {"-crosscor", "-shrec", "-foe", "-crosscorloc", "-foeloc"}) {
    const std::string w = word;
    // -foe and -foeloc take no option: -cutoff cannot act there.
    const bool firstOrder = w == "-foe" || w == "-foeloc";
    const std::string known =
        " is not an option of " + w +
        (firstOrder ? ", which takes none\n" : " (its options: -cutoff, which comes before bw)\n");
    cases.push_back({{w, "8", "a.m", "b.m", "o.m", "-cutofff"},
                     "gyrant " + w + ": argument 5 '-cutofff'" + known});
    cases.push_back({{w, "-cutofff", "3", "8", "a.m", "b.m", "o.m"},
                     "gyrant " + w + ": argument 1 '-cutofff'" + known});
  }
  cases.push_back({{"-equalizearea", "a.m", "b.m", "o.m", "-inv"},
                   "gyrant -equalizearea: argument 4 '-inv' is not an option of -equalizearea, "
                   "which takes none\n"});
  cases.push_back({{"-random_sphere_warp", "4", "s.m", "0.1", "1", "o.m", "-field"},
                   "gyrant -random_sphere_warp: argument 6 '-field' is not an option of "
                   "-random_sphere_warp, which takes none\n"});
  cases.push_back({{"-store_disp_ucf", "c.ucf", "d.ucf", "o.raw", "-v"},
                   "gyrant -store_disp_ucf: argument 4 '-v' is not an option of -store_disp_ucf, "
                   "which takes none\n"});
  // An output an option names, given another option in its place.
  cases.push_back(
      {{"-CC_match", "r.m", "l.m", "a.txt", "b.txt", "c.txt", "d.txt", "e.raw", "f.raw", "g.txt",
        "h.txt", "i.txt", "j.txt", "w.raw", "-lambda1_match", "-max_L2_diff", "2"},
       "gyrant -CC_match: option -lambda1_match (argument 14) is missing its first "
       "matched eigenvalue file\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(clitest::join(c.args));
    clitest::TempDir dir;
    const clitest::RunResult r = clitest::gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(clitest::entries(dir).empty());
  }
}

// The lines users wrote whose halves do not pair: refused before any file
// is read (none of these exists), naming what does not pair.
TEST(DeclaredRangesAndPairs, HalvesThatDoNotPairAreRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<std::string> demons = {"8",  "0.1",  "t.raw", "m.raw", "0.5",
                                           "10", "0.01", "w.m",   "f.m"};
  const auto with = [](std::string word, std::vector<std::string> args,
                       const std::vector<std::string>& tail) {
    args.insert(args.begin(), word);
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  const std::vector<std::string> sampling = {"map.m", "map.m", "s.m", "o.m"};
  std::vector<Case> cases = {
      {{"-landmark_sphere_warp", "8", "rs8.m", "rs8.m", "l4.ucf", "l10.ucf", "l12.ucf", "A.m"},
       "gyrant -landmark_sphere_warp: 3 curve files given: source and target sets pair\n"},
      {{"-landmark_sphere_warp4", "8", "rs8.m", "rs8.m", "a.ucf", "b.ucf", "c.ucf", "d.ucf",
        "e.ucf", "A.m", "-sigma", "0.1"},
       "gyrant -landmark_sphere_warp4: 5 curve files given: source and target sets pair\n"},
      {with("-Demons_VSH2", demons, {"-tar_atts", "dr.raw"}),
       "gyrant -Demons_VSH2: -tar_atts needs -tmp_atts\n"},
      {with("-Demons_spatial2", demons, {"-tmp_atts", "dr.raw"}),
       "gyrant -Demons_spatial2: -tmp_atts needs -tar_atts\n"},
      {with("-Demons_VSH2", demons, {"-tar_atts", "a.raw", "b.raw", "-tmp_atts", "c.raw"}),
       "gyrant -Demons_VSH2: -tar_atts gives 2 target maps and -tmp_atts 1 template map: they "
       "pair one to one\n"},
      {with("-Demons_VSH2", demons, {"-tar_atts_list", "t.txt"}),
       "gyrant -Demons_VSH2: -tar_atts_list needs -tmp_atts_list\n"},
      {with("-Demons_VSH", demons, {"-metric_normalize"}),
       "gyrant -Demons_VSH: -metric_normalize needs -metric_cost: it normalises the force of that cost\n"},
      {with("-Demons_spatial", demons, {"-in_eul"}),
       "gyrant -Demons_spatial: -in_eul needs -prev_warp: it says the previous warp is Eulerian\n"},
      {with("-fastsampling", sampling, {"-tar_atts", "ta.raw"}),
       "gyrant -fastsampling: -tar_atts needs -tmp_atts\n"},
      {with("-fastsampling", sampling, {"-tar_atts", "a.raw", "-tmp_atts", "b.raw", "c.raw"}),
       "gyrant -fastsampling: -tar_atts gives 1 output attribute file and -tmp_atts 2 input "
       "attribute files: they pair one to one\n"},
      {with("-fastsampling", sampling, {"-tmp_atts_list", "l.txt"}),
       "gyrant -fastsampling: -tmp_atts_list needs -tar_atts_list\n"},
  };
  for (const char* word : {"-CC_approximate_kernel", "-CC_approximate_kernel_bin"}) {
    cases.push_back(
        {{word, "k.txt", "nR.txt", "nL.txt", "lam.raw", "ak.txt", "ae.txt", "nosuch.ucf"},
         "gyrant " + std::string(word) +
             ": argument 8 (fibre file 2) is missing: give both fibre file 1 and "
             "fibre file 2, or neither\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(clitest::join(c.args));
    clitest::TempDir dir;
    const clitest::RunResult r = clitest::gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(clitest::entries(dir).empty());
  }
}

}  // namespace

}  // namespace declaredRangesAndPairsTest
