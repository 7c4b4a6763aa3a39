/*
 * Checks the declared arguments and options of a command word for contradictions, and turns the
 * same declarations into text for usage lines and messages. validateSignature is the entry to the
 * checks: it looks at options first, then at each positional form, then at the rules that refer to
 * arguments or options by name. The first contradiction throws std::logic_error with the command
 * word in front. usageNames and rangeText check nothing themselves and rely on those rules, such
 * as names that are not null.
 */
#include "cli/ArgumentDecl.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace gyrant {

namespace {

[[noreturn]] void refuse(const char* word, const std::string& why) {
  throw std::logic_error(std::string(word) + ": " + why);
}

void checkValue(const char* word, const Param& p) {
  if (p.name == nullptr || *p.name == '\0') refuse(word, "an argument without a name");
  const bool number = p.kind == ArgKind::Integer || p.kind == ArgKind::Real ||
                      p.kind == ArgKind::IntegerOrWord || p.kind == ArgKind::RealOrWord;
  if (!p.words.empty() && p.kind != ArgKind::IntegerOrWord && p.kind != ArgKind::RealOrWord) {
    refuse(word, std::string("words listed for '") + p.name + "', which is not a number");
  }
  if (p.ranged() && !number)
    refuse(word, std::string("a range for '") + p.name + "', not a number");
  // Equal bounds leave one permitted value, so low 5 and high 5 pass. With aboveLow the 5 itself
  // is excluded and nothing remains, which is refused.
  if (p.ranged() && !(p.low < p.high || (p.low == p.high && !p.aboveLow))) {
    refuse(word, std::string("an empty range for '") + p.name + "'");
  }
  // rangeText prints both ends of a power-of-two range without looking whether they are set, so a
  // missing high bound has to be caught here.
  if (p.powerOfTwo && !(p.kind == ArgKind::Integer && p.low >= 1 && p.high < DBL_MAX))
    refuse(word, std::string("powers of two for '") + p.name + "', not a bounded integer");
  const bool file = p.kind == ArgKind::InputFile || p.kind == ArgKind::OutputFile;
  // Works both ways: a file argument must say what kind of file it is, and an argument that is no
  // file must not.
  if (file != (p.file != FileKind::None)) {
    refuse(word, std::string(file ? "a file without its kind: '" : "a kind of file for '") +
                     p.name + "'");
  }
}

void checkOptions(const char* word, const std::vector<OptionDecl>& options) {
  for (const OptionDecl& o : options) {
    if (o.word == nullptr || o.word[0] != '-') refuse(word, "an option without its word");
    for (std::size_t k = 0; k < o.values.size(); ++k) {
      const Param& v = o.values[k];
      checkValue(word, v);
      // A list has no fixed length, so only the last value of an option may be one. One value
      // followed by a list passes; a list followed by one value is refused, and an optional value
      // is refused in any place.
      const bool lastList = v.count == Param::Count::List && k + 1 == o.values.size();
      if (v.count != Param::Count::One && !lastList) {
        refuse(word, std::string("option ") + o.word +
                         " with a value that is optional, or a list before its last value");
      }
    }
  }
}

// Keeps a name of several words together as one item of a space-separated usage line: "default
// value" becomes "default_value".
std::string underscored(const char* name) {
  std::string s(name);
  for (char& c : s) {
    if (c == ' ') c = '_';
  }
  return s;
}

void appendOptions(std::string& out, const std::vector<OptionDecl>& options) {
  for (const OptionDecl& o : options) {
    // An option with notHere set is left out of the usage text, though checkOptions still holds it
    // to the same rules as the others.
    if (o.notHere != nullptr) continue;
    if (!out.empty()) out += ' ';
    out += '[';
    out += o.word;
    for (const Param& v : o.values) {
      const std::string name = underscored(v.name);
      out += ' ' + (v.count == Param::Count::List ? name + "_1 ... " + name + "_n" : name);
    }
    out += ']';
  }
}

}  // namespace

namespace {

// An output that is what the line's mesh or curve set is needs that input.
void checkEitherKind(const char* word, const std::vector<Param>& positional) {
  bool input = false, output = false;
  for (const Param& p : positional) {
    if (p.file != FileKind::MeshOrCurveSet) continue;
    (p.kind == ArgKind::InputFile ? input : output) = true;
  }
  // The reverse is allowed: a line may read a mesh or curve set and write none.
  if (output && !input) refuse(word, "a mesh or curve set written without one read");
}

// Walks one form from left to right, remembering what has been seen, and refuses orders in which a
// count of typed words could not be divided among the parameters. Lists may stand next to each
// other, but not with a plain argument between them, and a form never mixes lists with optional
// arguments.
void validatePositional(const char* word, const Signature& s,
                        const std::vector<Param>& positional) {
  checkEitherKind(word, positional);
  bool list = false, optional = false, plainAfterOptional = false;
  for (std::size_t k = 0; k < positional.size(); ++k) {
    const Param& p = positional[k];
    const bool previousList = k > 0 && positional[k - 1].count == Param::Count::List;
    checkValue(word, p);
    switch (p.count) {
      case Param::Count::List:
        if (list && !previousList) refuse(word, "two lists apart");
        if (optional) refuse(word, "a list and an optional argument");
        list = true;
        break;
      case Param::Count::Optional:
        // The flag only says that some optional argument came earlier. Since a plain argument in
        // between is refused just below, and a list cannot follow an optional one, the partner is
        // in fact the parameter directly before.
        if (p.withPrevious && !optional) refuse(word, "a pair without its first optional argument");
        if (list) refuse(word, "a list and an optional argument");
        if (plainAfterOptional)
          refuse(word, "an optional argument among those counted from the end");
        optional = true;
        break;
      case Param::Count::One:
        // From here on plain arguments are found by counting back from the end of the line, so
        // neither another optional argument nor options may follow.
        if (optional) plainAfterOptional = true;
        break;
    }
  }
  // Arguments counted from the end would collide with options after them.
  if (!s.options.empty() && plainAfterOptional) {
    refuse(word, "options after arguments counted from the end");
  }
}

}  // namespace

namespace {

// Compares words without a null check, which holds because validateSignature runs checkOptions on
// both sets before anything calls this.
const OptionDecl* findOption(const Signature& s, const char* option) {
  for (const std::vector<OptionDecl>* set : {&s.leading, &s.options}) {
    for (const OptionDecl& o : *set)
      if (std::strcmp(o.word, option) == 0) return &o;
  }
  return nullptr;
}

bool takesAList(const OptionDecl& o) {
  return !o.values.empty() && o.values.back().count == Param::Count::List;
}

void validateNeeds(const char* word, const Signature& s) {
  for (const OptionNeed& need : s.optionNeeds) {
    // A missing name and a name that is not declared both end as a null pointer and are refused
    // together. Equal pointers mean an option that needs itself.
    const OptionDecl* a = need.option != nullptr ? findOption(s, need.option) : nullptr;
    const OptionDecl* b = need.needs != nullptr ? findOption(s, need.needs) : nullptr;
    if (a == nullptr || b == nullptr || a == b)
      refuse(word, "an option need without two options it declares");
    if (need.sameCount && !(takesAList(*a) && takesAList(*b)))
      refuse(word,
             std::string("counts paired for ") + a->word + " and " + b->word + ", not both lists");
  }
}

int listCount(const std::vector<Param>& form) {
  int lists = 0;
  for (const Param& p : form) lists += p.count == Param::Count::List ? 1 : 0;
  return lists;
}

// Whether any parameter the signature declares, positional, of a count form
// or an option's value, is named `name` and passes `fits`.
template <class Fits>
bool declaresParam(const Signature& s, const char* name, Fits fits) {
  const auto among = [&](const std::vector<Param>& params) {
    for (const Param& p : params)
      if (p.name != nullptr && std::strcmp(p.name, name) == 0 && fits(p)) return true;
    return false;
  };
  if (among(s.positional)) return true;
  for (const auto& form : s.countForms)
    if (among(form.second)) return true;
  for (const std::vector<OptionDecl>* set : {&s.leading, &s.options})
    for (const OptionDecl& o : *set)
      if (among(o.values)) return true;
  return false;
}

// Kinds that take a number or a word count as numbers here, so an order may name them.
bool declaresNumber(const Signature& s, const char* name) {
  return declaresParam(s, name, [](const Param& p) {
    return p.kind != ArgKind::InputFile && p.kind != ArgKind::OutputFile && p.kind != ArgKind::Word;
  });
}

void validateOrders(const char* word, const Signature& s) {
  for (const NumberOrder& order : s.orders) {
    if (order.low == nullptr || order.high == nullptr || !declaresNumber(s, order.low) ||
        !declaresNumber(s, order.high))
      refuse(word, "an order of numbers it does not declare");
  }
}

void validateListPairing(const char* word, const Signature& s) {
  if ((s.listedFiles == nullptr) != (s.listsPairBecause == nullptr))
    refuse(word, "lists paired without both what they hold and why");
  if (s.listedFiles == nullptr) return;
  bool several = listCount(s.positional) > 1;
  // Each form is counted on its own, because only one form applies to a line: one list in the
  // positional form and one in a count form do not make several.
  for (const auto& form : s.countForms) several = several || listCount(form.second) > 1;
  if (!several) refuse(word, "lists paired without several lists");
}

// A warp field is read as a mesh (its vertices the field's vectors, its
// faces the grid's), and pairs by id as one.
bool declaresMeshInput(const Signature& s, const char* name) {
  return declaresParam(s, name, [](const Param& p) {
    return p.kind == ArgKind::InputFile &&
           (p.file == FileKind::Mesh || p.file == FileKind::WarpField);
  });
}

void validatePairings(const char* word, const Signature& s) {
  for (const MeshPairing& pair : s.meshPairings) {
    if (pair.first == nullptr || pair.second == nullptr || !declaresMeshInput(s, pair.first) ||
        !declaresMeshInput(s, pair.second))
      refuse(word, "a mesh pairing of names that are not mesh inputs it declares");
  }
}

}  // namespace

// Call this before a signature is used. The option checks must stay first, since validateNeeds
// compares option words and depends on their not being null.
void validateSignature(const char* word, const Signature& s) {
  checkOptions(word, s.leading);
  checkOptions(word, s.options);
  if (!s.options.empty() && s.optionsFrom < 2) refuse(word, "options without their first place");
  validatePositional(word, s, s.positional);
  for (const auto& form : s.countForms) validatePositional(word, s, form.second);
  validateNeeds(word, s);
  validateListPairing(word, s);
  validateOrders(word, s);
  validatePairings(word, s);
}

std::string usageNames(const Signature& s) {
  std::string out;
  appendOptions(out, s.leading);
  for (const Param& p : s.positional) {
    if (!out.empty()) out += ' ';
    const std::string name = underscored(p.name);
    switch (p.count) {
      case Param::Count::One: out += name; break;
      case Param::Count::Optional:
        // The separator has just been added, so a preceding optional argument leaves the text
        // ending in a bracket and a space. Both are cut off and the bracket is closed again after
        // the new name: "(a) " followed by b becomes "(a b)".
        if (p.withPrevious && out.size() >= 2 && out[out.size() - 2] == ')') {
          out.resize(out.size() - 2);
          out += ' ' + name + ')';
        } else {
          out += '(' + name + ')';
        }
        break;
      case Param::Count::List: out += name + "_1 ... " + name + "_n"; break;
    }
  }
  appendOptions(out, s.options);
  return out;
}

const char* kindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::InputFile: return "an input file";
    case ArgKind::OutputFile: return "an output file";
    case ArgKind::Word: return "a word";
    case ArgKind::Integer: return "an integer";
    case ArgKind::Real: return "a real";
    case ArgKind::IntegerOrWord: return "an integer or a word";
    case ArgKind::RealOrWord: return "a real or a word";
  }
  // Reached only by a value outside the enumerators above. With no default in the switch,
  // compilers can warn when a new kind is not handled.
  return "?";
}

namespace {

// Whole bounds are written out in full (2147483647, not 2.14748e+09): a
// rounded bound would not be the one the check applies.
std::string numberText(double v) {
  // Below 2^53 a whole value has at most 16 digits, so with sign and terminator it fits the
  // buffer. Larger or fractional values take the short %g form, such as 0.5.
  char text[32];
  if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
    std::snprintf(text, sizeof text, "%.0f", v);
  else
    std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

// Expects a parameter with at least one bound. With neither set, the last return would print the
// lowest double as though it were a limit.
std::string rangeText(const Param& p) {
  const std::string what = p.rangeWhat != nullptr ? std::string(", ") + p.rangeWhat : "";
  if (p.powerOfTwo)
    return "a power of two from " + numberText(p.low) + " to " + numberText(p.high) + what;
  const bool low = p.low > -DBL_MAX || p.aboveLow;
  const bool high = p.high < DBL_MAX;
  // Low 1 and high 23170 give "between 1 and 23170". With aboveLow the low end is excluded, so the
  // wording changes to "above 1 and at most 23170".
  if (low && high && !p.aboveLow)
    return "between " + numberText(p.low) + " and " + numberText(p.high) + what;
  if (low && high) {
    return "above " + numberText(p.low) + " and at most " + numberText(p.high) + what;
  }
  if (high) return "at most " + numberText(p.high) + what;
  return (p.aboveLow ? "above " : "at least ") + numberText(p.low) + what;
}

}  // namespace gyrant
