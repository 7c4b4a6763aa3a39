#include "cli/Args.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "cli/ArgumentDecl.h"
#include "cli/CommandTable.h"
#include "cli/FileKinds.h"
#include "cli/SphereGridSupport.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "volume/AnalyzeHeader.h"

namespace gyrant {

namespace {

// An option the word declares but cannot act on is told why, wherever it
// was typed.
void refuseIfNotHere(const char* word, const Signature& s, const char* text) {
  for (const auto* set : {&s.leading, &s.options})
    for (const OptionDecl& o : *set)
      if (o.notHere != nullptr && std::strcmp(o.word, text) == 0)
        Tessary::failRun(1, "gyrant %s: %s %s\n", word, o.word, o.notHere);
}

// How a text reads as an int: a whole decimal integer within int, one past
// either end of int (the sign tells which), or no integer at all.
enum class IntegerText { Fits, Below, Above, NotANumber };

IntegerText readInteger(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') return IntegerText::NotANumber;
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
    return parsed < 0 ? IntegerText::Below : IntegerText::Above;
  *value = static_cast<int>(parsed);
  return IntegerText::Fits;
}

bool parseInteger(const char* text, int* value) {
  return readInteger(text, value) == IntegerText::Fits;
}

bool parseReal(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text, &end);
  // Underflow to a tiny or zero value is still the number written.
  if (end == text || *end != '\0' || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool isNumberKind(ArgKind kind) {
  return kind == ArgKind::Integer || kind == ArgKind::Real || kind == ArgKind::IntegerOrWord ||
         kind == ArgKind::RealOrWord;
}

// A word that begins with "-" and is not a number: a negative number is a
// value, never an option.
bool looksLikeOption(const char* text) {
  double number = 0;
  return text[0] == '-' && text[1] != '\0' && !parseReal(text, &number);
}

// Whether two names are one file: the same text, the same file reached
// (through links, or the folder written another way), or, for a file not
// there yet, the same name in the same folder however it is written. Two
// names of one file with several names are two files here: an output
// replaces only the name it is given.
bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* realA = ::realpath(a.c_str(), nullptr);
  char* realB = realA != nullptr ? ::realpath(b.c_str(), nullptr) : nullptr;
  if (realA != nullptr && realB != nullptr) {
    const bool same = std::strcmp(realA, realB) == 0;
    std::free(realA);
    std::free(realB);
    return same;
  }
  std::free(realA);
  std::free(realB);
  const auto split = [](const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::make_pair(std::string("."), path);
    return std::make_pair(slash == 0 ? std::string("/") : path.substr(0, slash),
                          path.substr(slash + 1));
  };
  const auto [folderA, nameA] = split(a);
  const auto [folderB, nameB] = split(b);
  if (nameA != nameB || nameA.empty()) return false;
  char* folderRealA = ::realpath(folderA.c_str(), nullptr);
  char* folderRealB = ::realpath(folderB.c_str(), nullptr);
  const bool same = folderRealA != nullptr && folderRealB != nullptr &&
                    std::strcmp(folderRealA, folderRealB) == 0;
  std::free(folderRealA);
  std::free(folderRealB);
  return same;
}

// `path` with the letters after its last dot in lower case.
std::string lowerCaseExtension(std::string path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  for (std::size_t k = dot; k < path.size(); ++k)
    path[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[k])));
  return path;
}

// "the mesh" for "a mesh", "the AIR record" for "an AIR record".
std::string theOne(const char* kindName) {
  const char* space = std::strchr(kindName, ' ');
  return std::string("the") + (space != nullptr ? space : kindName);
}

// The option `word` as the word declares it, or null.
const OptionDecl* declaredOption(const Signature& s, const char* word) {
  for (const std::vector<OptionDecl>* set : {&s.leading, &s.options}) {
    for (const OptionDecl& o : *set)
      if (std::strcmp(o.word, word) == 0) return &o;
  }
  return nullptr;
}

std::string pluralName(const std::string& name);

bool isOneOf(const char* text, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == text) return true;
  }
  return false;
}

}  // namespace

void Args::require(int i) const {
  if (!has(i)) {
    missing();
  }
}

const char* Args::str(int i) const {
  require(i);
  checkClaimed(i);
  return argv_[i];
}

int Args::integer(int i) const {
  const char* text = str(i);
  checkReadAs(i, true);
  int value = 0;
  if (!parseInteger(text, &value)) notAnInt(i);
  return value;
}

double Args::real(int i) const {
  const char* text = str(i);
  checkReadAs(i, false);
  double value = 0;
  if (!parseReal(text, &value)) notANumber(i);
  return value;
}

const Param* Args::declared(int i) const {
  return i >= 0 && static_cast<std::size_t>(i) < declared_.size() ? declared_[i] : nullptr;
}

void Args::scan() {
  place();
  if (!scanned_) return;
  const std::string slip = fileSlip();
  if (!slip.empty()) Tessary::failRun(1, "%s", slip.c_str());
  // Outputs last: a line with a mistyped number is told that first.
  for (int j = 2; j < argc_; ++j) {
    const Param* p = declared_[static_cast<std::size_t>(j)];
    if (p == nullptr || p->kind != ArgKind::OutputFile) continue;
    std::string why;
    if (p->file == FileKind::Image) {
      // Both files of the pair the name gives.
      Tessary::ImageFiles files;
      why = Tessary::imageOutputProblem(argv_[j], &files);
      if (why.empty()) why = Tessary::outputProblem(files.header);
      if (why.empty()) why = Tessary::outputProblem(files.image);
    } else {
      why = Tessary::outputProblem(argv_[j]);
    }
    if (!why.empty()) {
      Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' cannot be written: %s\n",
                       command_->word, j - 1, p->name, argv_[j], why.c_str());
    }
  }
  // What an output holds matters only where it could be replaced.
  const std::string held = contentSlip();
  if (!held.empty()) Tessary::failRun(1, "%s", held.c_str());
  refuseInputsReplacedBySideFiles(command_->signature);
  const std::string side = sideFileSlip();
  if (!side.empty()) Tessary::failRun(1, "%s", side.c_str());
}

// How the positional arguments of the line's form lie on it.
struct Args::Layout {
  const std::vector<Param>* form = nullptr;
  int shift = 0;        // the arguments the leading options took
  int before = 0;       // plain arguments standing from the front
  int after = 0;        // arguments counted from the end
  int lists = 0;        // lists in a row
  int listMinimum = 0;  // the fewest arguments the lists take together
  bool hasList = false;
  int tailStart = 0;  // where the arguments counted from the end begin
  int listed = 0;     // the arguments the lists share
  bool even = false;  // whether the lists share them evenly
};

// Where placing has come to, going through a form's parameters in order.
struct Args::Cursor {
  int at = 0;
  int placedEnd = 0;
  // Past a list or an optional argument: what follows is counted from the end.
  bool counting = false;
  // Optional arguments end where the word's options begin.
  bool optionalsOver = false;
  bool previousPlaced = false;
  int optionsStart = -1;
};

void Args::place() {
  resetPlaces();
  if (command_ == nullptr || !command_->signature.declared) return;
  scanned_ = true;
  const Signature& s = command_->signature;
  const int shift = takeLeadingOptions(s);
  refuseUnknownLeadingOption(s, 2 + shift);
  const Layout layout = layoutOf(s, shift);
  refuseShortLine(s, layout);
  refuseUnevenLists(s, layout);
  const int optionsStart = placePositional(s, layout);
  refuseOptionInPlace(s, shift, *layout.form);
  // Where the options begin: their declared place, or sooner where the
  // optional arguments before them are left out.
  const int from =
      optionsStart >= 0 ? std::min(optionsStart, s.optionsFrom + shift) : s.optionsFrom + shift;
  takeTrailingOptions(s, from);
  refuseOutputsNamedLikeOptions(s);
  refuseUnread(s, from);
  for (int j = 2; j < argc_; ++j) {
    const Param* p = declared_[static_cast<std::size_t>(j)];
    if (p != nullptr) checkNumber(j, *p);
  }
  refuseDisorderedNumbers(s);
  refuseUnpairedOptions(s);
}

void Args::resetPlaces() {
  declared_.assign(static_cast<std::size_t>(argc_ > 0 ? argc_ : 0), nullptr);
  leftToBody_.assign(declared_.size(), false);
  optionOf_.assign(declared_.size(), -1);
  optionsFound_.clear();
  positionalEnd_ = argc_;
}

// A value missing at the end of the line is refused naming the option,
// whether or not the body would have come to read it: the user meant it.
// A list value runs to the next option of the word, so that a negative
// number or a file whose name begins with "-" is a value; a list of numbers
// also ends at a word that looks like an option, which is then told it is
// none.
int Args::takeOption(const Signature& s, const OptionDecl& o, int at) {
  if (o.notHere != nullptr)
    Tessary::failRun(1, "gyrant %s: %s %s\n", command_->word, o.word, o.notHere);
  optionsFound_.push_back(at);
  int i = at;
  for (const Param& value : o.values) {
    if (value.count == Param::Count::List) {
      while (has(i + 1) && !isOptionWord(s, argv_[i + 1]) &&
             !(isNumberKind(value.kind) && looksLikeOption(argv_[i + 1]))) {
        declared_[static_cast<std::size_t>(++i)] = &value;
        optionOf_[static_cast<std::size_t>(i)] = at;
      }
      continue;
    }
    if (!has(++i)) {
      missing(std::string("gyrant ") + command_->word + ": option " + o.word + " (argument " +
              std::to_string(at - 1) + ") is missing its " + value.name + "\n");
    }
    declared_[static_cast<std::size_t>(i)] = &value;
    optionOf_[static_cast<std::size_t>(i)] = at;
  }
  return i + 1;
}

int Args::takeLeadingOptions(const Signature& s) {
  int i = 2;
  // One pass, as a body tests the opening of its line: each leading option
  // in turn, compared with the argument at hand.
  for (const OptionDecl& o : s.leading) {
    if (i >= argc_ || std::strcmp(argv_[i], o.word) != 0) continue;
    i = takeOption(s, o, i);
  }
  return i - 2;
}

void Args::refuseUnknownLeadingOption(const Signature& s, int at) const {
  if (s.leading.empty() || !has(at) || !looksLikeOption(argv_[at])) return;
  // One given twice is told where it stands, as an argument's place.
  if (isOptionWord(s, argv_[at])) return;
  refuseAsUnknownOption(s, at);
}

Args::Layout Args::layoutOf(const Signature& s, int shift) const {
  Layout layout;
  layout.shift = shift;
  layout.form = &s.positional;
  int formCount = -1;
  for (const auto& f : s.countForms) {
    if (argc_ > f.first && f.first > formCount) {
      layout.form = &f.second;
      formCount = f.first;
    }
  }
  const std::vector<Param>& positional = *layout.form;
  std::size_t listAt = positional.size();
  for (std::size_t k = 0; k < positional.size(); ++k) {
    const Param& p = positional[k];
    if (p.count == Param::Count::List) {
      if (layout.lists++ == 0) listAt = k;
      layout.listMinimum += p.minimum;
    } else if (listAt < k) {
      ++layout.after;
    } else if (p.count == Param::Count::One) {
      ++layout.before;
    }
  }
  layout.hasList = listAt < positional.size();
  // Arguments counted from the end: those after a list, or, without a list,
  // the plain ones that follow an optional one.
  if (!layout.hasList) {
    bool seenOptional = false;
    for (const Param& p : positional) {
      if (p.count == Param::Count::Optional) seenOptional = true;
      if (seenOptional && p.count == Param::Count::One) {
        ++layout.after;
        --layout.before;
      }
    }
  }
  layout.tailStart = positionalStop(s, layout) - layout.after;
  // Lists of one length share what lies between the arguments before and
  // after them.
  layout.listed = layout.tailStart - (2 + shift + layout.before);
  layout.even = layout.lists > 0 && layout.listed >= 0 && layout.listed % layout.lists == 0;
  return layout;
}

int Args::positionalStop(const Signature& s, const Layout& layout) const {
  // With options after a list, the positional arguments end at the first
  // argument from the options' place on that begins with "-" (as the bodies
  // of those words end them).
  if (!layout.hasList || s.optionsFrom == 0) return argc_;
  for (int j = std::max(s.optionsFrom + layout.shift, 2 + layout.shift + layout.before); j < argc_;
       ++j) {
    if (argv_[j][0] == '-') return j;
  }
  return argc_;
}

void Args::refuseShortLine(const Signature& s, const Layout& layout) const {
  const int needed = s.fewest >= 0 ? s.fewest : layout.before + layout.after + layout.listMinimum;
  if (argc_ < 2 + layout.shift + needed) missing();
  if (!s.countForms.empty() && s.optionsFrom == 0) refuseFormlessCount(s, argc_ - 2 - layout.shift);
}

void Args::refuseUnevenLists(const Signature& s, const Layout& layout) const {
  if (s.listedFiles == nullptr || layout.lists < 2 || layout.even || layout.listed < 0) return;
  Tessary::failRun(1, "gyrant %s: %d %s given: %s\n", command_->word, layout.listed, s.listedFiles,
                   s.listsPairBecause);
}

int Args::placePositional(const Signature& s, const Layout& layout) {
  Cursor cursor;
  cursor.at = 2 + layout.shift;
  cursor.placedEnd = cursor.at;
  const std::vector<Param>& positional = *layout.form;
  for (std::size_t k = 0; k < positional.size(); ++k) {
    switch (positional[k].count) {
      case Param::Count::List: placeList(positional[k], layout, cursor); break;
      case Param::Count::Optional: placeOptional(s, layout, k, cursor); break;
      case Param::Count::One: placePlain(positional[k], layout, cursor); break;
    }
  }
  positionalEnd_ = std::min(cursor.placedEnd, argc_);
  return cursor.optionsStart;
}

void Args::placeList(const Param& p, const Layout& layout, Cursor& cursor) {
  // Lists that cannot share their arguments evenly leave them to the body.
  const int each = layout.even ? layout.listed / layout.lists : 0;
  const bool shared = layout.lists == 1 || layout.even;
  const int stop = layout.lists == 1 || !layout.even ? layout.tailStart : cursor.at + each;
  for (; cursor.at < stop; ++cursor.at) {
    if (shared)
      declared_[static_cast<std::size_t>(cursor.at)] = &p;
    else
      leftToBody_[static_cast<std::size_t>(cursor.at)] = true;
    cursor.placedEnd = cursor.at + 1;
  }
  cursor.counting = true;
}

void Args::placeOptional(const Signature& s, const Layout& layout, std::size_t k, Cursor& cursor) {
  const std::vector<Param>& positional = *layout.form;
  const Param& p = positional[k];
  int& at = cursor.at;
  if (!layout.hasList) cursor.counting = true;
  // Optional arguments end where the word's options begin: an option word,
  // or, in a number's or a file's place, a word that looks like an option
  // (then told it is none).
  const bool numberOrFile =
      isNumberKind(p.kind) || p.kind == ArgKind::InputFile || p.kind == ArgKind::OutputFile;
  if (!cursor.optionalsOver && at < layout.tailStart && s.optionsFrom > 0 &&
      (isOptionWord(s, argv_[at], false) || (numberOrFile && looksLikeOption(argv_[at])))) {
    cursor.optionalsOver = true;
    cursor.optionsStart = at;
  }
  const bool place = !cursor.optionalsOver && at < layout.tailStart;
  // A pair of optional arguments is given whole or not at all.
  if (p.withPrevious && cursor.previousPlaced && !place) {
    // A first of the pair that is no number is told as such first.
    checkNumber(at - 1, positional[k - 1]);
    missing(std::string("gyrant ") + command_->word + ": argument " + std::to_string(at - 1) +
            " (" + p.name + ") is missing: give both " + positional[k - 1].name + " and " + p.name +
            ", or neither\n");
  }
  if (!place) cursor.optionalsOver = true;
  cursor.previousPlaced = place;
  if (place) {
    declared_[static_cast<std::size_t>(at++)] = &p;
    cursor.placedEnd = at;
  }
}

void Args::placePlain(const Param& p, const Layout& layout, Cursor& cursor) {
  if (cursor.counting && cursor.at < layout.tailStart) cursor.at = layout.tailStart;
  // With fewer arguments than declared (Signature::fewest), one argument
  // may stand for two: the first name given to it stays.
  const int here = cursor.counting ? std::max(cursor.at, 2 + layout.shift) : cursor.at;
  if (here < argc_ && declared_[static_cast<std::size_t>(here)] == nullptr) {
    declared_[static_cast<std::size_t>(here)] = &p;
    cursor.placedEnd = std::max(cursor.placedEnd, here + 1);
  }
  ++cursor.at;
}

void Args::takeTrailingOptions(const Signature& s, int from) {
  if (s.optionsFrom == 0) return;
  // As the bodies' loops go: each option in turn is compared with the
  // argument at hand, which after a taken value is that value.
  for (int j = from; j < argc_; ++j) {
    for (const OptionDecl& o : s.options) {
      if (j >= argc_ || std::strcmp(argv_[j], o.word) != 0) continue;
      j = takeOption(s, o, j) - 1;
    }
  }
}

void Args::refuseOutputsNamedLikeOptions(const Signature& s) const {
  for (int j = 2; j < argc_; ++j) {
    const Param* p = declared_[static_cast<std::size_t>(j)];
    // A list may hold a name that begins with "-": it runs to the next
    // option of the word.
    if (p == nullptr || p->kind != ArgKind::OutputFile || p->count == Param::Count::List) continue;
    if (!looksLikeOption(argv_[j])) continue;
    const int at = optionOf_[static_cast<std::size_t>(j)];
    // An option of the word taken as the value of the one before it.
    if (at >= 0 && isOptionWord(s, argv_[j])) {
      missing(std::string("gyrant ") + command_->word + ": option " + argv_[at] + " (argument " +
              std::to_string(at - 1) + ") is missing its " + p->name + "\n");
    }
    refuseAsUnknownOption(s, j);
  }
}

void Args::refuseDisorderedNumbers(const Signature& s) const {
  // The last place of a name sets its value, as for an option given again.
  const auto placeOf = [this](const char* name) {
    int at = -1;
    for (int j = 2; j < argc_; ++j) {
      const Param* p = declared_[static_cast<std::size_t>(j)];
      if (p != nullptr && std::strcmp(p->name, name) == 0) at = j;
    }
    return at;
  };
  for (const NumberOrder& order : s.orders) {
    const int low = placeOf(order.low), high = placeOf(order.high);
    if (low < 0 || high < 0) continue;
    double a = 0, b = 0;
    // A word in a number's place is not ordered.
    if (!parseReal(argv_[low], &a) || !parseReal(argv_[high], &b)) continue;
    if (order.strict ? a < b : a <= b) continue;
    const bool highLater = high > low;
    const int told = highLater ? high : low, other = highLater ? low : high;
    const char* bound =
        highLater ? (order.strict ? "above" : "at least") : (order.strict ? "below" : "at most");
    Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' must be %s %s, %s\n", command_->word,
                     told - 1, declared_[static_cast<std::size_t>(told)]->name, argv_[told], bound,
                     declared_[static_cast<std::size_t>(other)]->name, argv_[other]);
  }
}

void Args::refuseUnpairedOptions(const Signature& s) const {
  for (const OptionNeed& need : s.optionNeeds) {
    if (!given(need.option)) continue;
    if (!given(need.needs)) {
      if (need.because != nullptr)
        Tessary::failRun(1, "gyrant %s: %s needs %s: %s\n", command_->word, need.option, need.needs,
                         need.because);
      Tessary::failRun(1, "gyrant %s: %s needs %s\n", command_->word, need.option, need.needs);
    }
    if (!need.sameCount) continue;
    const auto values = [this](const char* option) {
      std::size_t n = 0;
      for (const int at : optionPlaces(option)) n += valuePlaces(at).size();
      return n;
    };
    const std::size_t a = values(need.option), b = values(need.needs);
    if (a == b) continue;
    const auto counted = [&s](const char* option, std::size_t n) {
      const std::string name = declaredOption(s, option)->values.back().name;
      return std::to_string(n) + " " + (n == 1 ? name : pluralName(name));
    };
    Tessary::failRun(1, "gyrant %s: %s gives %s and %s %s: they pair one to one\n", command_->word,
                     need.option, counted(need.option, a).c_str(), need.needs,
                     counted(need.needs, b).c_str());
  }
}

void Args::refuseAsUnknownOption(const Signature& s, int at) const {
  refuseIfNotHere(command_->word, s, argv_[at]);
  const auto words = [](const std::vector<OptionDecl>& set, int* count) {
    std::string text;
    for (const OptionDecl& o : set) {
      if (o.notHere != nullptr) continue;
      text += std::string(text.empty() ? "" : ", ") + o.word;
      ++*count;
    }
    return text;
  };
  int leading = 0, trailing = 0;
  std::string known = words(s.leading, &leading);
  // Leading options are told where they go: a misspelt one was typed there.
  if (leading > 0 && !s.positional.empty()) {
    known += std::string(leading == 1 ? ", which comes before " : ", which come before ") +
             s.positional.front().name;
  }
  const std::string after = words(s.options, &trailing);
  if (!after.empty()) known += (known.empty() ? "" : "; ") + after;
  if (known.empty()) {
    Tessary::failRun(1, "gyrant %s: argument %d '%s' is not an option of %s, which takes none\n",
                     command_->word, at - 1, argv_[at], command_->word);
  }
  Tessary::failRun(1, "gyrant %s: argument %d '%s' is not an option of %s (its options: %s)\n",
                   command_->word, at - 1, argv_[at], command_->word, known.c_str());
}

std::string Args::fileSlip() const {
  if (!scanned_) return "";
  std::string slip = inputReplacedByOutput();
  if (slip.empty()) slip = sharedOutput();
  if (slip.empty()) slip = outputOverSideFile();
  if (slip.empty()) slip = outputNamedAsOtherKind();
  return slip;
}

std::string Args::contentSlip() const {
  if (!scanned_) return "";
  for (int o = 2; o < argc_; ++o) {
    const Param* out = fileAt(o, ArgKind::OutputFile);
    if (out == nullptr) continue;
    const FileKind written = fileKindAt(o);
    const std::vector<std::string> files = filesOf(o);
    bool pairHeader = false;
    for (const std::string& file : files) {
      const Tessary::FileContent held = Tessary::existingContent(file);
      const bool voxels = written == FileKind::Image && file != files.front();
      // The voxels of a pair whose header is there are that image's, whatever
      // their bytes look like (small 16-bit values read as UTF-16 text).
      if (voxels && pairHeader) continue;
      pairHeader = held.kind == Tessary::ContentKind::ImageHeader;
      if (writtenOver(written, held, voxels)) continue;
      const std::string shown = file == argv_[o] ? "" : " (" + Tessary::printableText(file) + ")";
      return "gyrant " + std::string(command_->word) + ": argument " + std::to_string(o - 1) +
             " (" + out->name + ") '" + argv_[o] + "'" + shown + " holds " + held.what + "; " +
             command_->word + " would write " + writtenOverText(written, held) + " there\n";
    }
  }
  return "";
}

std::string Args::sideFileSlip() const {
  const Signature& s = command_->signature;
  if (!scanned_ || !s.sideFiles) return "";
  for (const SideFile& side : s.sideFiles(*this)) {
    const Tessary::FileContent held = Tessary::existingContent(side.name);
    if (writtenOver(side.kind, held)) continue;
    return "gyrant " + std::string(command_->word) + ": it writes " + side.name + ", which holds " +
           held.what + "; " + command_->word + " would write " + writtenOverText(side.kind, held) +
           " there\n";
  }
  return "";
}

std::string Args::outputOverNamedInput(const std::string& path, FileKind kind,
                                       const std::string& what) const {
  std::vector<std::string> named = {path};
  Tessary::ImageFiles pair;
  if (kind == FileKind::Image && Tessary::imageFilesNamed(path, &pair))
    named = {pair.header, pair.image};
  for (int o = 2; o < argc_; ++o) {
    const Param* out = fileAt(o, ArgKind::OutputFile);
    if (out == nullptr) continue;
    for (const std::string& file : filesOf(o)) {
      for (const std::string& in : named) {
        if (!sameFile(file, in)) continue;
        return "gyrant " + std::string(command_->word) + ": argument " + std::to_string(o - 1) +
               " (" + out->name + ") '" + argv_[o] + "' is " + what + "; " +
               fileKindName(fileKindAt(o)) + " written there would replace it\n";
      }
    }
  }
  return "";
}

void Args::refuseInputsReplacedBySideFiles(const Signature& s) const {
  if (!s.sideFiles) return;
  for (const SideFile& sideFile : s.sideFiles(*this)) {
    const std::string& side = sideFile.name;
    struct stat sideStat;
    // A side file not there yet replaces nothing.
    if (::stat(side.c_str(), &sideStat) != 0) continue;
    for (int j = 2; j < argc_; ++j) {
      const Param* p = declared(j);
      if (p != nullptr && p->kind == ArgKind::OutputFile) continue;
      struct stat argStat;
      if (::stat(argv_[j], &argStat) != 0) continue;
      if (argStat.st_dev != sideStat.st_dev || argStat.st_ino != sideStat.st_ino) continue;
      if (side == argv_[j])
        Tessary::failRun(1, "gyrant %s: it writes %s, which is its input\n", command_->word,
                         side.c_str());
      Tessary::failRun(1, "gyrant %s: it writes %s, which is its input %s\n", command_->word,
                       side.c_str(), argv_[j]);
    }
  }
}

bool Args::isOptionWord(const Signature& s, const char* text, bool leadingToo) const {
  for (const OptionDecl& o : s.options)
    if (std::strcmp(o.word, text) == 0) return true;
  if (leadingToo) {
    for (const OptionDecl& o : s.leading)
      if (std::strcmp(o.word, text) == 0) return true;
  }
  return false;
}

void Args::refuseFormlessCount(const Signature& s, int positionals) const {
  std::vector<const std::vector<Param>*> forms = {&s.positional};
  for (const auto& f : s.countForms) forms.push_back(&f.second);
  std::string counts;
  for (const std::vector<Param>* f : forms) {
    for (const Param& p : *f) {
      // A form with a list or an optional argument has no one count.
      if (p.count != Param::Count::One) return;
    }
    if (static_cast<int>(f->size()) == positionals) return;
    Signature one;
    one.positional = *f;
    counts += std::string(counts.empty() ? "" : " or ") + std::to_string(f->size()) + " (" +
              usageNames(one) + ")";
  }
  Tessary::failRun(1, "gyrant %s: %d arguments fit no form of %s, which reads %s\n", command_->word,
                   positionals, command_->word, counts.c_str());
}

void Args::refuseOptionInPlace(const Signature& s, int shift,
                               const std::vector<Param>& form) const {
  if (form.empty()) return;
  const Param* last = &form.back();
  for (const Param& p : form) {
    if (p.count == Param::Count::One) last = &p;
  }
  for (int j = 2 + shift; j < argc_; ++j) {
    const Param* p = declared_[static_cast<std::size_t>(j)];
    const char* text = argv_[j];
    if (p == nullptr || !isOptionWord(s, text)) continue;
    const bool leading = !isOptionWord(s, text, false);
    // A leading option given twice is told as the argument it stands for.
    if (leading && lastOption(text) >= 0) continue;
    refuseIfNotHere(command_->word, s, text);
    Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' is an option of %s: %s comes %s %s\n",
                     command_->word, j - 1, p->name, text, command_->word, text,
                     leading ? "before" : "after", leading ? form.front().name : last->name);
  }
}

const Param* Args::fileAt(int i, ArgKind kind) const {
  const Param* p = declared(i);
  return p != nullptr && p->kind == kind && !overridden(i) ? p : nullptr;
}

FileKind Args::fileKindAt(int i) const {
  const Param* p = declared(i);
  if (p == nullptr) return FileKind::None;
  if (p->file != FileKind::MeshOrCurveSet || p->kind == ArgKind::InputFile)
    return kindOfPath(p->file, argv_[i]);
  // An output is what the line's mesh or curve set is.
  for (int j = 2; j < argc_; ++j) {
    const Param* q = declared(j);
    if (q != nullptr && q->kind == ArgKind::InputFile && q->file == FileKind::MeshOrCurveSet)
      return kindOfPath(q->file, argv_[j]);
  }
  return FileKind::Mesh;
}

std::vector<std::string> Args::filesOf(int i) const {
  const Param* p = declared(i);
  if (p != nullptr && p->file == FileKind::Image) {
    Tessary::ImageFiles files;
    const bool named = p->kind == ArgKind::InputFile
                           ? Tessary::imageFilesNamed(argv_[i], &files)
                           : Tessary::imageOutputProblem(argv_[i], &files).empty();
    if (named) return {files.header, files.image};
  }
  return {argv_[i]};
}

bool Args::shareAFile(int a, int b) const {
  // Two image names that differ only in the case of their extensions are
  // one pair where the file system ignores case, and a slip where not.
  const bool images = declared(a)->file == FileKind::Image && declared(b)->file == FileKind::Image;
  for (const std::string& x : filesOf(a)) {
    for (const std::string& y : filesOf(b)) {
      if (sameFile(x, y)) return true;
      if (images && sameFile(lowerCaseExtension(x), lowerCaseExtension(y))) return true;
    }
  }
  return false;
}

bool Args::gridArraysAreOne(FileKind read, FileKind written) const {
  const bool pair = (read == FileKind::VertexArray && written == FileKind::GridArray) ||
                    (read == FileKind::GridArray && written == FileKind::VertexArray);
  if (!pair) return false;
  int bw = 0;
  const char* map = nullptr;
  for (int j = 2; j < argc_; ++j) {
    const Param* p = declared(j);
    if (p == nullptr) continue;
    if (p->kind == ArgKind::Integer && std::strcmp(p->name, "bw") == 0) parseInteger(argv_[j], &bw);
    if (p->kind == ArgKind::InputFile && p->file == FileKind::Mesh) {
      if (map != nullptr) return false;  // which mesh maps the array is not one
      map = argv_[j];
    }
  }
  return map != nullptr && isRegularSphereMap(map, bw);
}

std::string Args::inputReplacedByOutput() const {
  for (int o = 2; o < argc_; ++o) {
    const Param* out = fileAt(o, ArgKind::OutputFile);
    if (out == nullptr) continue;
    const FileKind written = fileKindAt(o);
    for (int i = 2; i < argc_; ++i) {
      const Param* in = fileAt(i, ArgKind::InputFile);
      if (in == nullptr || i == o) continue;
      const FileKind read = fileKindAt(i);
      if (sameFileKind(read, written) || !shareAFile(i, o) || gridArraysAreOne(read, written))
        continue;
      return sameFileLine(std::min(i, o), std::max(i, o)) + "; " + fileKindName(written) +
             " written there would replace " + theOne(fileKindName(read)) + " read\n";
    }
  }
  return "";
}

std::string Args::outputNamedAsOtherKind() const {
  for (int o = 2; o < argc_; ++o) {
    const Param* out = fileAt(o, ArgKind::OutputFile);
    // An image's names are imageOutputProblem's to check.
    if (out == nullptr || out->file == FileKind::Image) continue;
    const std::string extension = knownExtension(argv_[o]);
    const FileKind written = fileKindAt(o);
    if (extension.empty() || writtenUnder(written, extension)) continue;
    return "gyrant " + std::string(command_->word) + ": argument " + std::to_string(o - 1) + " (" +
           out->name + ") '" + argv_[o] + "' ends in ." + extension + ", which names " +
           extensionMeaning(extension) + ", but " + command_->word + " writes " +
           writtenAs(written) + " there\n";
  }
  return "";
}

std::string Args::sharedOutput() const {
  for (int a = 2; a < argc_; ++a) {
    if (fileAt(a, ArgKind::OutputFile) == nullptr) continue;
    for (int b = a + 1; b < argc_; ++b) {
      if (fileAt(b, ArgKind::OutputFile) == nullptr || !shareAFile(a, b)) continue;
      return sameFileLine(a, b) + "; one result would be lost\n";
    }
  }
  return "";
}

std::string Args::outputOverSideFile() const {
  const Signature& s = command_->signature;
  if (!s.sideFiles) return "";
  const std::vector<SideFile> sides = s.sideFiles(*this);
  for (int o = 2; o < argc_; ++o) {
    const Param* out = fileAt(o, ArgKind::OutputFile);
    if (out == nullptr) continue;
    for (const std::string& file : filesOf(o)) {
      for (const SideFile& side : sides) {
        if (!sameFile(file, side.name)) continue;
        return "gyrant " + std::string(command_->word) + ": argument " + std::to_string(o - 1) +
               " (" + out->name + ") '" + argv_[o] + "' and its side file " + side.name +
               " name the same file; one result would be lost\n";
      }
    }
  }
  return "";
}

std::string Args::sameFileLine(int a, int b) const {
  return "gyrant " + std::string(command_->word) + ": argument " + std::to_string(a - 1) + " (" +
         declared(a)->name + ") '" + argv_[a] + "' and argument " + std::to_string(b - 1) + " (" +
         declared(b)->name + ") '" + argv_[b] + "' name the same file";
}

bool Args::overridden(int i) const {
  const int at = optionOf_[static_cast<std::size_t>(i)];
  return at >= 0 && lastOption(argv_[at]) != at;
}

bool Args::claimed(int i) const {
  if (i < 2) return true;
  if (declared(i) != nullptr) return true;
  if (static_cast<std::size_t>(i) < leftToBody_.size() && leftToBody_[i]) return true;
  return std::find(optionsFound_.begin(), optionsFound_.end(), i) != optionsFound_.end();
}

void Args::refuseUnread(const Signature& s, int optionsAt) const {
  for (int j = 2; j < argc_; ++j) {
    if (claimed(j)) continue;
    const char* text = argv_[j];
    const bool optionLike = looksLikeOption(text);
    const bool inOptions = s.optionsFrom > 0 && j >= optionsAt;
    // A word that reads past its declaration is told only of unknown
    // options, where it reads options.
    if (s.readsAnyMore && !(optionLike && inOptions)) continue;
    if (optionLike && (inOptions || (s.options.empty() && s.leading.empty())))
      refuseAsUnknownOption(s, j);
    // An option typed where a positional argument stands pushed the others
    // along, so that the last seems one too many: the option is the slip.
    for (int k = 2; k < j; ++k) {
      const Param* p = declared(k);
      if (p == nullptr || optionOf_[static_cast<std::size_t>(k)] >= 0 ||
          !looksLikeOption(argv_[k]) || isOptionWord(s, argv_[k]))
        continue;
      refuseAsUnknownOption(s, k);
    }
    Tessary::failRun(1, "gyrant %s: argument %d '%s' is more than %s reads\n", command_->word,
                     j - 1, text, command_->word);
  }
}

std::vector<int> Args::valuePlaces(int at) const {
  std::vector<int> places;
  for (int j = at + 1; j < argc_ && static_cast<std::size_t>(j) < optionOf_.size() &&
                       optionOf_[static_cast<std::size_t>(j)] == at;
       ++j)
    places.push_back(j);
  return places;
}

std::vector<int> Args::optionPlaces(const char* word) const {
  std::vector<int> places;
  for (int at : optionsFound_) {
    if (std::strcmp(argv_[at], word) == 0) places.push_back(at);
  }
  return places;
}

int Args::lastOption(const char* word) const {
  const std::vector<int> places = optionPlaces(word);
  return places.empty() ? -1 : places.back();
}

void Args::checkNumber(int i, const Param& param) const {
  const char* text = argv_[i];
  int n = 0;
  double x = 0;
  switch (param.kind) {
    case ArgKind::Integer:
      if (!parseInteger(text, &n)) notAnInt(i);
      x = n;
      break;
    case ArgKind::Real:
      if (!parseReal(text, &x)) notANumber(i);
      break;
    case ArgKind::IntegerOrWord:
      if (isOneOf(text, param.words)) return;
      if (!parseInteger(text, &n)) {
        if (!param.words.empty() || readInteger(text, &n) != IntegerText::NotANumber) notAnInt(i);
        return;
      }
      x = n;
      break;
    case ArgKind::RealOrWord:
      if (isOneOf(text, param.words)) return;
      if (!parseReal(text, &x)) {
        if (!param.words.empty()) notANumber(i);
        return;
      }
      break;
    default: return;
  }
  const bool inRange = (param.aboveLow ? x > param.low : x >= param.low) && x <= param.high;
  // A whole x of the range is a power of two when it has one bit set.
  const auto power = static_cast<unsigned long long>(x);
  if (!inRange || (param.powerOfTwo && (power & (power - 1)) != 0)) outOfRange(i, param);
}

void Args::checkClaimed(int i) const {
#ifdef GYRANT_CHECK_DECLARATIONS
  if (!scanned_ || claimed(i) || command_->signature.readsAnyMore) return;
  Tessary::failRun(70, "gyrant %s: argument %d is read but its word does not declare it\n",
                   command_->word, i - 1);
#else
  (void)i;
#endif
}

void Args::checkReadAs(int i, bool integer) const {
#ifdef GYRANT_CHECK_DECLARATIONS
  if (!scanned_) return;
  const Param* p = declared(i);
  const bool fits =
      p != nullptr && (integer ? (p->kind == ArgKind::Integer || p->kind == ArgKind::IntegerOrWord)
                               : (p->kind == ArgKind::Real || p->kind == ArgKind::RealOrWord));
  if (!fits) {
    Tessary::failRun(70, "gyrant %s: argument %d is read as %s but declared as %s\n",
                     command_->word, i - 1, integer ? "an integer" : "a real",
                     p == nullptr ? "nothing" : kindName(p->kind));
  }
#else
  (void)i;
  (void)integer;
#endif
}

void Args::notANumber(int i) const {
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  const Param* p = declared(i);
  if (p != nullptr && p->name != nullptr) {
    Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' is not a number\n", word, i - 1, p->name,
                     argv_[i]);
  }
  Tessary::failRun(1, "gyrant %s: argument %d '%s' is not a number\n", word, i - 1, argv_[i]);
}

void Args::notAnInt(int i) const {
  int value = 0;
  IntegerText read = readInteger(argv_[i], &value);
  double real = 0;
  // A whole value written as a real past int ("1e20") is told the range.
  if (read == IntegerText::NotANumber && parseReal(argv_[i], &real) && real == std::floor(real) &&
      (real < INT_MIN || real > INT_MAX))
    read = real < 0 ? IntegerText::Below : IntegerText::Above;
  if (read == IntegerText::NotANumber && parseReal(argv_[i], &real)) {
    const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
    const Param* p = declared(i);
    const std::string place =
        std::string("argument ") + std::to_string(i - 1) +
        (p != nullptr && p->name != nullptr ? std::string(" (") + p->name + ")" : std::string());
    // A whole value written as a real ("1e3", "4.0") is told how to write it.
    if (real == std::floor(real))
      Tessary::failRun(1, "gyrant %s: %s '%s' is not a whole number as written: write %.0f\n", word,
                       place.c_str(), argv_[i], real);
    Tessary::failRun(1, "gyrant %s: %s '%s' is not a whole number\n", word, place.c_str(),
                     argv_[i]);
  }
  if (read == IntegerText::NotANumber || read == IntegerText::Fits) notANumber(i);
  // A whole integer past the range of int is told the bound it passed (the
  // declared one where that is nearer).
  const Param* p = declared(i);
  Param bound = p != nullptr ? *p : gyrant::integer(nullptr);
  if (!(bound.low > INT_MIN && bound.high < INT_MAX)) {
    const Param declaredBound = bound;
    bound = gyrant::integer(bound.name);
    if (read == IntegerText::Above)
      bound.high = std::min(declaredBound.high, static_cast<double>(INT_MAX));
    else
      bound.low = std::max(declaredBound.low, static_cast<double>(INT_MIN));
  }
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  if (bound.name != nullptr) {
    Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' must be %s\n", word, i - 1, bound.name,
                     argv_[i], rangeText(bound).c_str());
  }
  Tessary::failRun(1, "gyrant %s: argument %d '%s' must be %s\n", word, i - 1, argv_[i],
                   rangeText(bound).c_str());
}

void Args::refuseValue(int i, const std::string& need) const {
  const Param* p = declared(i);
  if (p != nullptr && p->name != nullptr) {
    Tessary::refuseInput("argument %d (%s) '%s' must be %s\n", i - 1, p->name, argv_[i],
                         need.c_str());
  }
  Tessary::refuseInput("argument %d '%s' must be %s\n", i - 1, argv_[i], need.c_str());
}

void Args::outOfRange(int i, const Param& param) const {
  Tessary::failRun(1, "gyrant %s: argument %d (%s) '%s' must be %s\n", command_->word, i - 1,
                   param.name, argv_[i], rangeText(param).c_str());
}

namespace {

// "two" for 2: the small counts a list needs, in words.
std::string countWord(int n) {
  static const char* const kWords[] = {"zero", "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
  return n >= 0 && n < 10 ? kWords[n] : std::to_string(n);
}

// An argument's name for several of them: "compared curve sets", "input meshes".
std::string pluralName(const std::string& name) {
  const auto endsWith = [&name](const char* tail) {
    const std::size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (endsWith("sh") || endsWith("ch") || endsWith("s") || endsWith("x")) return name + "es";
  return name + "s";
}

// Whether `text` can stand where `p` is declared: a number where a number
// is read, anything but a number where a file is.
bool fitsPlace(const char* text, const Param& p) {
  int n = 0;
  double x = 0;
  switch (p.kind) {
    case ArgKind::Integer: return parseInteger(text, &n);
    case ArgKind::Real: return parseReal(text, &x);
    case ArgKind::IntegerOrWord: return isOneOf(text, p.words) || parseInteger(text, &n);
    case ArgKind::RealOrWord: return isOneOf(text, p.words) || parseReal(text, &x);
    case ArgKind::InputFile:
    case ArgKind::OutputFile: return !parseReal(text, &x);
    default: return true;
  }
}

// The one place among the first k+1 of `required` that the k arguments
// given skip where they do not fit in order (each fits its place before
// the gap and the next one after it), where the slip is plain: one argument
// missing, and the one standing at the gap a file's name (with a folder or
// an extension) where a number belongs. -1 otherwise (the arguments fit in
// order and the last ones are missing, or the line says nothing sure).
int onlyGap(const std::vector<const Param*>& required, char const* const* given, int k) {
  if (static_cast<std::size_t>(k) + 1 != required.size()) return -1;
  const auto fitsFrom = [&](int from, int shift) {
    for (int m = from; m < k; ++m)
      if (!fitsPlace(given[m], *required[static_cast<std::size_t>(m + shift)])) return false;
    return true;
  };
  if (fitsFrom(0, 0)) return -1;
  int gap = -1;
  for (int j = 0; j < k; ++j) {
    const char* at = given[j];
    const bool fileForNumber = isNumberKind(required[static_cast<std::size_t>(j)]->kind) &&
                               !fitsPlace(at, *required[static_cast<std::size_t>(j)]) &&
                               std::strpbrk(at, "./") != nullptr;
    if (!fileForNumber || !fitsFrom(j, 1)) continue;
    bool before = true;
    for (int m = 0; m < j && before; ++m)
      before = fitsPlace(given[m], *required[static_cast<std::size_t>(m)]);
    if (!before) continue;
    if (gap >= 0) return -1;
    gap = j;
  }
  return gap;
}

}  // namespace

std::string missingArgumentLine(const CommandSpec& command, int argc, char const* const* argv) {
  const Signature& s = command.signature;
  if (!s.declared || argc <= 2) return "";
  int at = 2;
  for (const OptionDecl& o : s.leading) {
    if (at < argc && std::strcmp(argv[at], o.word) == 0)
      at += 1 + static_cast<int>(o.values.size());
  }
  const std::vector<Param>* form = &s.positional;
  int formCount = -1;
  for (const auto& f : s.countForms) {
    if (argc > f.first && f.first > formCount) {
      form = &f.second;
      formCount = f.first;
    }
  }
  // The arguments a line must have, in order: an optional one is not
  // missing, a list stands for its fewest.
  std::vector<const Param*> required;
  for (const Param& p : *form) {
    if (p.count == Param::Count::One) required.push_back(&p);
    if (p.count == Param::Count::List)
      required.insert(required.end(), static_cast<std::size_t>(p.minimum), &p);
  }
  const int k = argc - at;
  if (k < 0 || static_cast<std::size_t>(k) >= required.size()) return "";
  if (s.fewest >= 0 && k >= s.fewest) return "";
  // A line with every argument but the list's fewest lacks list members, not
  // what is counted from the end: one list, with at least one member given.
  const Param* list = nullptr;
  int single = 0;
  bool plain = true;
  for (const Param& p : *form) {
    if (p.count == Param::Count::List) {
      plain = plain && list == nullptr;
      list = &p;
    } else {
      plain = plain && p.count == Param::Count::One;
      ++single;
    }
  }
  if (plain && list != nullptr && k > single) {
    const int given = k - single;
    return std::string("gyrant ") + command.word + ": at least " + countWord(list->minimum) + " " +
           pluralName(list->name) + " are needed, " + std::to_string(given) + " given\n";
  }
  // Where the arguments given fit their places only with a gap at one
  // place (a number skipped, the output taken for it), that is the one
  // missing.
  const int gap = plain && list == nullptr ? onlyGap(required, argv + at, k) : -1;
  const int place = gap >= 0 ? at + gap : argc;
  return std::string("gyrant ") + command.word + ": argument " + std::to_string(place - 1) + " (" +
         required[static_cast<std::size_t>(gap >= 0 ? gap : k)]->name + ") is missing\n";
}

std::string shortLineText(const char* word, int argc) {
  if (argc <= 2)
    return std::string("gyrant ") + word +
           ": no arguments given; the usage on standard output lists them\n";
  const int given = argc - 2;
  return std::string("gyrant ") + word + ": " + std::to_string(given) +
         (given == 1 ? " argument" : " arguments") + " given, more needed\n";
}

void Args::missing() const {
  // The word alone is told it needs its arguments; a line begun names what
  // it lacks.
  missing(command_ != nullptr ? missingArgumentLine(*command_, argc_, argv_) : std::string());
}

void Args::missing(const std::string& lacking) const {
  const char* word = command_ != nullptr ? command_->word : (argc_ > 1 ? argv_[1] : "gyrant");
  const std::string said = lacking.empty() ? shortLineText(word, argc_) : lacking;
  if (command_ != nullptr && command_->usage() != nullptr) {
    const std::string text = formatUsage(*command_->usage(), argc_, argv_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::fputs(said.c_str(), stderr);
    Tessary::endRun(1);
  }
  if (command_ != nullptr && !command_->reads.empty()) {
    // The literal program name, not argv[0]: the line reads the same in
    // every pipeline's log.
    std::printf("usage: gyrant %s %s\n", command_->word, command_->reads.c_str());
    Tessary::failRun(1, "%s", said.c_str());
  }
  // No usage to point to.
  Tessary::failRun(1, "%s",
                   lacking.empty()
                       ? ("gyrant " + std::string(word) + ": too few arguments\n").c_str()
                       : lacking.c_str());
}

}  // namespace gyrant
