// Each word's declaration is the one account of what it reads; its usage
// text and its README line are held against it here, word by word, so that
// neither can drift from what the scan checks and the body reads.
//
// A usage text is read in-process (the bytes the program prints for the
// word run alone): every line that shows a form begins with "usage:", the
// program as typed and a word, so that copied it runs; the text ends its
// last line; the positional arguments of each form agree with the named
// word's declaration in count, order and optionality; and the option words
// the text names are exactly those the word declares.
//
// How a usage text's form is read (the texts keep their own wording):
// "[name]" and bare words are required, "(name)" optional, "X ... Y" a list,
// "[A OR B]" a choice of forms, "(options)" where options go, "[-opt ...]" an
// option. A group of several words, "[input mesh]" or "[red] [green]" apart,
// stands for one argument or for one argument per word; an optional group
// of several words is one optional argument or a pair given together.
//
// A README line, "- `-word names`: what it does.", writes one name per
// argument: bare names required, "(a b)" optional ones given together,
// "a_1 ... a_n" a list, "(A | B C)" a choice of forms, "[-opt values]" an
// option with its values.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/RunProgram.h"

namespace declaredWordLinesTest {

namespace {

using gyrant::CommandSpec;
using gyrant::OptionDecl;
using gyrant::Param;

// Words whose forms a declaration does not yet give; none today.
const std::set<std::string> kFormsDeclaredElsewhere = {};

// ---------------------------------------------------------------------------
// Forms as sequences of units.

struct Unit {
  enum class Kind { Required, Optional, List };
  Kind kind;
  int words = 1;  // words in the group: one argument, or one per word
};
using Form = std::vector<Unit>;

bool operator==(const Unit& a, const Unit& b) { return a.kind == b.kind && a.words == b.words; }

std::ostream& operator<<(std::ostream& out, const Unit& u) {
  const char* k = u.kind == Unit::Kind::Required ? "R" : u.kind == Unit::Kind::Optional ? "O" : "L";
  return out << k << u.words;
}

std::string formText(const Form& form) {
  std::ostringstream out;
  for (const Unit& u : form) out << u << ' ';
  return out.str();
}

// A declared form: required arguments one by one, each optional group
// (an optional argument with those read together with it) as one unit of
// its size, each list as one unit.
Form declaredForm(const std::vector<Param>& params) {
  Form form;
  for (const Param& p : params) {
    switch (p.count) {
      case Param::Count::One: form.push_back({Unit::Kind::Required, 1}); break;
      case Param::Count::List: form.push_back({Unit::Kind::List, 1}); break;
      case Param::Count::Optional:
        if (p.withPrevious && !form.empty() && form.back().kind == Unit::Kind::Optional)
          ++form.back().words;
        else
          form.push_back({Unit::Kind::Optional, 1});
        break;
    }
  }
  return form;
}

std::vector<Form> declaredForms(const CommandSpec& command) {
  std::vector<Form> forms = {declaredForm(command.signature.positional)};
  for (const auto& other : command.signature.countForms)
    forms.push_back(declaredForm(other.second));
  return forms;
}

std::set<std::string> declaredOptions(const CommandSpec& command) {
  std::set<std::string> names;
  for (const OptionDecl& o : command.signature.leading) names.insert(o.word);
  for (const OptionDecl& o : command.signature.options) names.insert(o.word);
  return names;
}

// Whether `shown` reads as `declared`. A usage group of several words may
// name one argument; a README line (`strict`) writes one name per argument.
bool formsAgree(const Form& shown, std::size_t i, const Form& declared, std::size_t j,
                bool strict) {
  if (i == shown.size()) return j == declared.size();
  if (j == declared.size()) return false;
  const Unit& u = shown[i];
  const Unit& d = declared[j];
  switch (u.kind) {
    case Unit::Kind::List:
      return d.kind == Unit::Kind::List && formsAgree(shown, i + 1, declared, j + 1, strict);
    case Unit::Kind::Optional:
      if (d.kind != Unit::Kind::Optional) return false;
      if ((d.words == u.words || (!strict && d.words == 1)) &&
          formsAgree(shown, i + 1, declared, j + 1, strict))
        return true;
      // A quoted usage text may show the halves of a pair apart.
      if (!strict && u.words == 1 && d.words > 1 && i + d.words <= shown.size()) {
        for (int k = 0; k < d.words; ++k) {
          if (!(shown[i + k] == Unit{Unit::Kind::Optional, 1})) return false;
        }
        return formsAgree(shown, i + d.words, declared, j + 1, strict);
      }
      return false;
    case Unit::Kind::Required:
      if (d.kind != Unit::Kind::Required) return false;
      if ((!strict || u.words == 1) && formsAgree(shown, i + 1, declared, j + 1, strict))
        return true;
      if (u.words > 1 && j + u.words <= declared.size()) {
        for (int k = 0; k < u.words; ++k) {
          if (!(declared[j + k] == Unit{Unit::Kind::Required, 1})) return false;
        }
        return formsAgree(shown, i + 1, declared, j + u.words, strict);
      }
      return false;
  }
  return false;
}

// Every form shown is a declared form and every declared form is shown.
std::string formsFault(const std::vector<Form>& shown, const std::vector<Form>& declared,
                       bool strict) {
  std::string fault;
  for (const Form& s : shown) {
    bool found = false;
    for (const Form& d : declared) found = found || formsAgree(s, 0, d, 0, strict);
    if (!found) fault += "shows a form not declared: " + formText(s) + "; ";
  }
  for (const Form& d : declared) {
    bool found = false;
    for (const Form& s : shown) found = found || formsAgree(s, 0, d, 0, strict);
    if (!found) fault += "does not show the declared form " + formText(d) + "; ";
  }
  return fault;
}

// ---------------------------------------------------------------------------
// Reading groups.

// Splits at blanks outside brackets, parentheses and (where `quotes`) a
// quoted name at the start of a token.
std::vector<std::string> splitTopLevel(const std::string& text, bool quotes) {
  std::vector<std::string> tokens;
  std::string token;
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (quoted) {
      token += c;
      if (c == '\'') quoted = false;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
      continue;
    }
    if (quotes && c == '\'' && token.empty()) quoted = true;
    if (c == '[' || c == '(') ++depth;
    if ((c == ']' || c == ')') && depth > 0) --depth;
    token += c;
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// The text inside the group that opens `token` ("[input mesh].m" ->
// "input mesh").
std::string groupInside(const std::string& token) {
  int depth = 0;
  for (std::size_t k = 0; k < token.size(); ++k) {
    if (token[k] == '[' || token[k] == '(') ++depth;
    if (token[k] == ']' || token[k] == ')') {
      if (--depth == 0) return token.substr(1, k - 1);
    }
  }
  return token.substr(1);
}

int wordCount(const std::string& text) {
  std::istringstream in(text);
  int n = 0;
  for (std::string w; in >> w;) ++n;
  return n;
}

bool isOptionWord(const std::string& text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '-' &&
         std::isalpha(static_cast<unsigned char>(text[at + 1]));
}

std::string optionWordAt(const std::string& text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  return text.substr(at, end - at);
}

// Option words in free text: a '-' and a letter at the start of a word.
std::set<std::string> optionWordsIn(const std::string& text) {
  std::set<std::string> words;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const bool start = k == 0 || std::isspace(static_cast<unsigned char>(text[k - 1])) ||
                       text[k - 1] == '(' || text[k - 1] == '[';
    if (start && isOptionWord(text, k)) words.insert(optionWordAt(text, k));
  }
  return words;
}

struct ShownLine {
  std::vector<Form> forms;           // a choice gives several
  std::vector<std::string> options;  // "[-opt ...]" groups, in order, with the place
  std::vector<int> optionValues;     // values each names
  std::vector<bool> optionBeforeArgs;
  bool optionsMarker = false;  // "(options)"
  std::string fault;
};

// Reads the names after the word. `strict` for README lines.
ShownLine readNames(const std::string& names, bool strict) {
  ShownLine shown;
  std::vector<Form> forms = {Form{}};
  const std::vector<std::string> tokens = splitTopLevel(names, !strict);
  bool listPending = false;
  for (const std::string& token : tokens) {
    if (token == "...") {
      if (forms[0].empty()) {
        shown.fault += "a list without its first name; ";
        continue;
      }
      listPending = true;
      continue;
    }
    const char open = token[0];
    const std::string inside = open == '[' || open == '(' ? groupInside(token) : token;
    if ((open == '[' || open == '(') && isOptionWord(inside, 0)) {
      const std::vector<std::string> parts = splitTopLevel(inside, false);
      int values = 0;
      for (std::size_t k = 1; k < parts.size(); ++k) values += parts[k] != "...";
      // "a_1 ... a_n" is one value: its two ends are counted above once each.
      for (std::size_t k = 1; k < parts.size(); ++k) values -= parts[k] == "...";
      shown.options.push_back(optionWordAt(inside, 0));
      shown.optionValues.push_back(values);
      bool anyArgument = false;
      for (const Form& f : forms) anyArgument = anyArgument || !f.empty();
      shown.optionBeforeArgs.push_back(!anyArgument);
      continue;
    }
    if (open == '(' && (inside == "options" || inside == "other options")) {
      shown.optionsMarker = true;
      continue;
    }
    // A choice of forms: "[A OR B]" in a usage, "(A | B)" in a README line.
    const std::string bar = strict ? " | " : " OR ";
    if ((open == '[' || open == '(') && inside.find(bar) != std::string::npos &&
        token.size() == inside.size() + 2) {
      std::vector<Form> choices;
      std::size_t from = 0;
      for (;;) {
        const std::size_t at = inside.find(bar, from);
        const std::string alternative = inside.substr(from, at - from);
        const ShownLine part = readNames(alternative, strict);
        shown.fault += part.fault;
        for (const Form& pf : part.forms) {
          Form chosen = pf;
          for (Unit& u : chosen) {
            if (u.kind == Unit::Kind::Optional) u.kind = Unit::Kind::Required;
          }
          for (const Form& f : forms) {
            Form joined = f;
            joined.insert(joined.end(), chosen.begin(), chosen.end());
            choices.push_back(joined);
          }
        }
        if (at == std::string::npos) break;
        from = at + bar.size();
      }
      forms = choices;
      continue;
    }
    Unit unit{Unit::Kind::Required, 1};
    if (open == '(') unit.kind = Unit::Kind::Optional;
    if (open == '[' || open == '(') unit.words = wordCount(inside);
    // "[s_ucf_1 ...s_ucf_n].ucf": a list in one group.
    if (open == '[' && !strict && inside.find("...") != std::string::npos)
      unit = Unit{Unit::Kind::List, 1};
    if (strict && open == '[') shown.fault += "a bracket that is no option: " + token + "; ";
    if (unit.words == 0) shown.fault += "an empty group: " + token + "; ";
    for (Form& f : forms) {
      if (listPending) {
        // "X ... Y": the group before the dots and this one are one list.
        if (f.back().kind == Unit::Kind::Optional) shown.fault += "an optional list; ";
        f.back() = Unit{Unit::Kind::List, 1};
      } else {
        f.push_back(unit);
      }
    }
    listPending = false;
  }
  if (listPending) shown.fault += "a list without its last name; ";
  shown.forms = forms;
  return shown;
}

// ---------------------------------------------------------------------------
// Usage texts.

const char* const kProgram = "/opt/bin/gyrant-2";

bool isWord(const std::string& text) { return gyrant::findCommand(text.c_str()) != nullptr; }

struct UsageForm {
  std::string word;   // the word the form line names
  std::string names;  // the rest of the form, its continuation lines joined
};

struct UsageReading {
  std::vector<UsageForm> forms;
  std::string fault;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string stripLeft(const std::string& s) {
  std::size_t k = 0;
  while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
  return s.substr(k);
}

// A line that goes on with the form above it: it opens with a group, or it
// is a single name on its own.
bool continuesForm(const std::string& line) {
  const std::string s = stripLeft(line);
  if (s.empty()) return false;
  if (s[0] == '[' || s[0] == '(') return true;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// `options`: the option words of the word whose text it is, which may
// open a line of their own without that line showing a form.
UsageReading readUsage(const std::string& text, const std::set<std::string>& options = {}) {
  UsageReading reading;
  if (text.empty() || text.back() != '\n') reading.fault += "does not end its last line; ";
  const std::vector<std::string> lines = linesOf(text);
  const std::string head = std::string("usage: ") + kProgram + " ";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const std::vector<std::string> tokens = splitTopLevel(line, true);
    if (tokens.empty()) continue;
    std::string rest;
    if (line.compare(0, 6, "usage:") == 0) {
      if (line.compare(0, head.size(), head) != 0) {
        reading.fault += "a usage line without \"usage: PROGRAM WORD\": " + line + "; ";
        continue;
      }
      rest = line.substr(head.size());
    } else {
      // A line that shows a form without "usage:" before it.
      std::size_t first = 0;
      if (tokens[0] == kProgram || tokens[0] == "gyrant") first = 1;
      const bool form = tokens.size() > first && isWord(tokens[first]) &&
                        !(first == 0 && options.count(tokens[0])) &&
                        (tokens.size() == first + 1 || tokens[first + 1][0] == '[' ||
                         tokens[first + 1][0] == '(' || tokens[first + 1][0] == '\'' ||
                         std::islower(static_cast<unsigned char>(tokens[first + 1][0])));
      if (form || first == 1) reading.fault += "a form without \"usage:\": " + line + "; ";
      continue;
    }
    const std::vector<std::string> parts = splitTopLevel(rest, true);
    if (parts.empty() || !isWord(parts[0])) {
      reading.fault += "a usage line that names no word: " + line + "; ";
      continue;
    }
    UsageForm form{parts[0], rest.substr(rest.find(parts[0]) + parts[0].size())};
    while (k + 1 < lines.size() && continuesForm(lines[k + 1])) form.names += " " + lines[++k];
    reading.forms.push_back(form);
  }
  return reading;
}

// What is wrong with `command`'s usage text `usage` (empty when nothing).
std::string usageFault(const CommandSpec& command, const gyrant::UsageText& usage) {
  const char* argv[] = {kProgram, command.word, nullptr};
  const std::string text = gyrant::formatUsage(usage, 2, argv);
  UsageReading reading = readUsage(text, declaredOptions(command));
  std::string fault = reading.fault;
  bool own = false;
  for (const UsageForm& form : reading.forms) {
    const CommandSpec& named = *gyrant::findCommand(form.word.c_str());
    // A form of a word of the same body may be shown beside the word's own.
    if (std::string(named.family) != command.family) {
      fault += "shows a form of " + form.word + ", of another body; ";
      continue;
    }
    own = own || form.word == command.word;
    const ShownLine shown = readNames(form.names, false);
    fault += shown.fault;
    if (shown.optionsMarker && declaredOptions(named).empty())
      fault += form.word + " shows options it does not read; ";
    if (!kFormsDeclaredElsewhere.count(form.word)) {
      const std::string f = formsFault(shown.forms, declaredForms(named), false);
      if (!f.empty()) fault += form.word + ": " + f;
    }
  }
  if (!own) fault += "no form line of the word itself; ";
  // Option words named anywhere in the text; words of the table are names
  // of words, unless the word has an option of that name. A text the words
  // of one body share may name an option one of them reads and another
  // refuses (the smoothing passes of the spatial forms only).
  const std::set<std::string> declared = declaredOptions(command);
  std::set<std::string> ofTheBody = declared;
  for (const CommandSpec& other : gyrant::commandTable()) {
    if (std::string(other.family) != command.family) continue;
    for (const std::string& w : declaredOptions(other)) ofTheBody.insert(w);
  }
  std::set<std::string> named;
  for (const std::string& w : optionWordsIn(text)) {
    if (!isWord(w) || ofTheBody.count(w)) named.insert(w);
  }
  for (const std::string& w : named) {
    if (!ofTheBody.count(w)) fault += "names " + w + ", not an option of the word; ";
  }
  for (const std::string& w : declared) {
    if (!named.count(w)) fault += "does not name its option " + w + "; ";
  }
  return fault;
}

// ---------------------------------------------------------------------------
// README lines.

std::string readmeText() {
  const std::string path = std::string(TEST_DATA_DIR) + "/../../README.md";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// word -> the names after it, from "- `-word names`: ..." lines.
std::vector<std::pair<std::string, std::string>> readmeWordLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  bool inside = false;
  for (const std::string& line : linesOf(text)) {
    if (line.compare(0, 3, "## ") == 0) inside = line == "## Every word";
    if (!inside || line.compare(0, 4, "- `-") != 0) continue;
    const std::size_t close = line.find('`', 3);
    if (close == std::string::npos) continue;
    const std::string shown = line.substr(3, close - 3);
    const std::size_t blank = shown.find(' ');
    lines.emplace_back(shown.substr(0, blank),
                       blank == std::string::npos ? "" : shown.substr(blank + 1));
  }
  return lines;
}

int declaredValues(const OptionDecl& o) { return static_cast<int>(o.values.size()); }

// Whether the word declares the option `word` as one it refuses.
bool refusedHere(const CommandSpec& command, const std::string& word) {
  for (const std::vector<OptionDecl>* set :
       {&command.signature.leading, &command.signature.options})
    for (const OptionDecl& o : *set)
      if (word == o.word) return o.notHere != nullptr;
  return false;
}

std::string readmeFault(const CommandSpec& command, const std::string& names) {
  const ShownLine shown = readNames(names, true);
  std::string fault = shown.fault;
  if (shown.optionsMarker) fault += "\"(options)\" instead of the options' names; ";
  if (!kFormsDeclaredElsewhere.count(command.word))
    fault += formsFault(shown.forms, declaredForms(command), true);
  std::set<std::string> seen;
  for (std::size_t k = 0; k < shown.options.size(); ++k) {
    const std::string& o = shown.options[k];
    seen.insert(o);
    const OptionDecl* decl = nullptr;
    bool leading = false;
    for (const OptionDecl& d : command.signature.leading) {
      if (o == d.word) decl = &d, leading = true;
    }
    for (const OptionDecl& d : command.signature.options) {
      if (o == d.word) decl = &d;
    }
    if (decl == nullptr) {
      fault += "names " + o + ", not an option of the word; ";
      continue;
    }
    // An option its family's usage names but this word refuses is not its.
    if (decl->notHere != nullptr) {
      fault += "names " + o + ", which the word refuses; ";
      continue;
    }
    if (declaredValues(*decl) != shown.optionValues[k])
      fault += o + " with " + std::to_string(shown.optionValues[k]) + " values, declared " +
               std::to_string(declaredValues(*decl)) + "; ";
    if (leading != shown.optionBeforeArgs[k])
      fault += o + (leading ? " opens the line" : " follows the arguments") + "; ";
  }
  for (const std::string& o : declaredOptions(command)) {
    if (!seen.count(o) && !refusedHere(command, o)) fault += "does not name its option " + o + "; ";
  }
  return fault;
}

// ---------------------------------------------------------------------------

TEST(DeclaredWordLines, TheReaderOfFormsTellsArgumentsApart) {
  using K = Unit::Kind;
  struct Case {
    const char* names;
    bool strict;
    std::vector<Form> forms;
    bool marker;
    const char* options;  // the options seen, blank-separated
  };
  const std::vector<Case> cases = {
      {"[mesh].(m,ply,off) [input mesh].m (default val)",
       false,
       {{{K::Required, 1}, {K::Required, 2}, {K::Optional, 2}}},
       false,
       ""},
      {"['key'(string)] 'attriubute key' [out].raw",
       false,
       {{{K::Required, 1}, {K::Required, 1}, {K::Required, 1}}},
       false,
       ""},
      {"[input1].m ... [input_n].m [output].m (options)",
       false,
       {{{K::List, 1}, {K::Required, 1}}},
       true,
       ""},
      {"[mesh].m [(angles).txt OR (alpha beta gamma)] [output].m",
       false,
       {{{K::Required, 1}, {K::Required, 1}, {K::Required, 1}},
        {{K::Required, 1}, {K::Required, 3}, {K::Required, 1}}},
       false,
       ""},
      {"bw [s_ucf_1 ...s_ucf_n].ucf \n[t_ucf_1 ...t_ucf_n].ucf [warped sphere].m",
       false,
       {{{K::Required, 1}, {K::List, 1}, {K::List, 1}, {K::Required, 2}}},
       false,
       ""},
      {"(min_cutoff max_cutoff)   (min_epsilon  max_epsilon) (other options)",
       false,
       {{{K::Optional, 2}, {K::Optional, 2}}},
       true,
       ""},
      {"[-cutoff cutoff] bw first_mesh (euler_file) [-inv]",
       true,
       {{{K::Required, 1}, {K::Required, 1}, {K::Optional, 1}}},
       false,
       "-cutoff -inv"},
      {"shape_1 ... shape_n id_1 ... id_n out [-w w_1 ... w_n]",
       true,
       {{{K::List, 1}, {K::List, 1}, {K::Required, 1}}},
       false,
       "-w"},
      {"mesh (angles_file | alpha beta gamma) output_mesh",
       true,
       {{{K::Required, 1}, {K::Required, 1}, {K::Required, 1}},
        {{K::Required, 1}, {K::Required, 1}, {K::Required, 1}, {K::Required, 1}, {K::Required, 1}}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    const ShownLine shown = readNames(c.names, c.strict);
    EXPECT_EQ(shown.fault, "");
    ASSERT_EQ(shown.forms.size(), c.forms.size());
    for (std::size_t k = 0; k < c.forms.size(); ++k)
      EXPECT_EQ(formText(shown.forms[k]), formText(c.forms[k]));
    EXPECT_EQ(shown.optionsMarker, c.marker);
    std::string options;
    for (const std::string& o : shown.options) options += (options.empty() ? "" : " ") + o;
    EXPECT_EQ(options, c.options);
  }
}

TEST(DeclaredWordLines, FormsAgreeOnlyInCountOrderAndOptionality) {
  using K = Unit::Kind;
  const Form two = {{K::Required, 1}, {K::Required, 1}};
  const Form pair = {{K::Required, 1}, {K::Optional, 2}};
  const Form twoOptional = {{K::Required, 1}, {K::Optional, 1}, {K::Optional, 1}};
  struct Case {
    Form shown;
    Form declared;
    bool strict;
    bool agree;
  };
  const std::vector<Case> cases = {
      {two, two, true, true},
      {{{K::Required, 2}}, two, false, true},                 // "[red green]"
      {{{K::Required, 2}}, {{K::Required, 1}}, false, true},  // "[input mesh]"
      {{{K::Required, 2}}, {{K::Required, 1}}, true, false},
      {{{K::Required, 3}}, two, false, false},
      {pair, pair, true, true},
      {pair, twoOptional, false, false},  // a pair shown, two apart declared
      {twoOptional, pair, true, false},
      {twoOptional, pair, false, true},  // a quoted text shows a pair's halves apart
      {{{K::Required, 1}, {K::Optional, 2}}, {{K::Required, 1}, {K::Optional, 1}}, false, true},
      {{{K::Required, 1}}, {{K::Optional, 1}}, false, false},
      {{{K::List, 1}, {K::Required, 1}}, {{K::Required, 1}, {K::Required, 1}}, false, false},
      {two, {{K::Required, 1}, {K::Required, 1}, {K::Optional, 1}}, false, false},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(formsAgree(c.shown, 0, c.declared, 0, c.strict), c.agree)
        << "case " << k << ": " << formText(c.shown) << "vs " << formText(c.declared);
  }
}

TEST(DeclaredWordLines, TheReaderOfUsageTextsFindsTheFormsAndTheirFaults) {
  struct Case {
    std::string text;
    std::vector<std::string> words;  // the forms found
    bool fault;
    std::set<std::string> options = {};
  };
  const std::string p = kProgram;
  const std::vector<Case> cases = {
      {"usage: " + p + " -average [input1].m ... [input_n].m [average].m\n", {"-average"}, false},
      {"usage: " + p +
           " -medial_curve [mesh input] [orient flag] [initial point num] \n"
           "['curve output'.ucf]\n",
       {"-medial_curve"},
       false},
      {"usage: " + p + " -make_circle_C\nbw\nrad_circle\n[circle].raw\noptions:\n-x\n",
       {"-make_circle_C"},
       false},
      {"-store_att_rad [input mesh].m [distance to mass center].raw\n", {}, true},
      {p + " -color_solid [reference mesh].m [red] [green] [blue] [output mesh].m\n", {}, true},
      {"usage:" + p + " -trim_attribute [input].raw [min] [max] [output].raw\n", {}, true},
      {"usage: " + p + " -regularsampling [bandwidth] [input].m [output].m",
       {"-regularsampling"},
       true},
      {"usage: " + p + " -mask2/-signed_dist2 [input mesh].m\n", {}, true},
      {"usage: " + p +
           " -smooth_ucf [curve].ucf [step size] [steps] [output curve].ucf\n"
           "-smooth_ucf = ends fixed, -smooth_ucf2 = ends allowed to move\n"
           "-average_edge_weight -- smooth voting\n",
       {"-smooth_ucf"},
       false},
      // An option that is also a word opens a line of the options.
      {"usage: " + p + " -color_hot_cold [mesh].m\n-mask [mask file].raw - mask file\n",
       {"-color_hot_cold"},
       false,
       {"-mask"}},
      {"usage: " + p + " -color_hot_cold [mesh].m\n-mask [mask file].raw - mask file\n",
       {"-color_hot_cold"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UsageReading reading = readUsage(c.text, c.options);
    std::vector<std::string> words;
    for (const UsageForm& f : reading.forms) words.push_back(f.word);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(!reading.fault.empty(), c.fault) << reading.fault;
  }
}

TEST(DeclaredWordLines, EveryUsageTextAgreesWithTheDeclaration) {
  int texts = 0;
  for (const CommandSpec& command : gyrant::commandTable()) {
    SCOPED_TRACE(command.word);
    EXPECT_TRUE(command.signature.declared) << "no declaration";
    for (const gyrant::CountCheck& check : command.checks) {
      ++texts;
      EXPECT_EQ(usageFault(command, check.usage), "")
          << "usage text of argc <= " << check.threshold;
    }
  }
  EXPECT_GT(texts, 150);
}

TEST(DeclaredWordLines, EveryReadmeLineAgreesWithTheDeclaration) {
  const auto lines = readmeWordLines(readmeText());
  ASSERT_EQ(lines.size(), gyrant::commandTable().size());
  for (const auto& line : lines) {
    SCOPED_TRACE(line.first + " " + line.second);
    const CommandSpec* command = gyrant::findCommand(line.first.c_str());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(readmeFault(*command, line.second), "");
  }
}

// The program prints the text read above, and the form it shows, copied,
// is read by the word: one word of a shared text, run alone and then as
// its own usage line says with placeholder names (refused at the first
// file, not at the line's shape).
TEST(DeclaredWordLines, AFormCopiedFromTheUsageRunsAsPrinted) {
  gyrant_test::TempDir work;
  const gyrant_test::RunResult alone =
      gyrant_test::runProgram(GYRANT_BIN, {kProgram, "-store_att_curv3"}, work.path());
  EXPECT_EQ(alone.status, 1);
  const UsageReading reading = readUsage(alone.out);
  EXPECT_EQ(reading.fault, "");
  std::vector<std::string> argv = {kProgram};
  for (const std::string& line : linesOf(alone.out)) {
    const std::string head = std::string("usage: ") + kProgram + " -store_att_curv3 ";
    if (line.compare(0, head.size(), head) != 0) continue;
    argv.push_back("-store_att_curv3");
    for (const std::string& name : splitTopLevel(line.substr(head.size()), true))
      argv.push_back(name);
  }
  ASSERT_EQ(argv.size(), 5u) << alone.out;
  const gyrant_test::RunResult copied = gyrant_test::runProgram(GYRANT_BIN, argv, work.path());
  EXPECT_EQ(copied.status, 1);
  EXPECT_NE(copied.err.find(argv[2]), std::string::npos) << copied.err;
  EXPECT_EQ(copied.out.find("usage:"), std::string::npos) << copied.out;
}

}  // namespace

}  // namespace declaredWordLinesTest
