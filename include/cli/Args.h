#ifndef GYRANT_CLI_ARGS_H
#define GYRANT_CLI_ARGS_H

#include <cstddef>
#include <string>
#include <vector>

// Read access to the command line that never goes past its end: asking for
// an argument that is not there ends the run with status 1, after the
// command's usage text or, for a command without one, the line "usage:
// gyrant <word> <the names it reads>" on standard output, and one line on
// standard error saying what the line lacks. A number must be
// the whole argument (a decimal integer in the range of int, or a finite
// real); anything else ends the run with status 1 and a message naming the
// command, the argument's position after the command word, its name when
// the word declares one, and its text. So does a declared number outside
// its declared range ("... must be at least 1"), and a whole integer past
// the range of int ("... must be at most 2147483647").
// A line that stops short of a required argument is also told which one
// ("gyrant WORD: argument N (name) is missing", standard error, after the
// usage); an argument the declaration gives no place, or an option the word
// does not know, is refused naming it.
namespace gyrant {

struct CommandSpec;
struct OptionDecl;
struct Param;
struct Signature;
enum class ArgKind;
enum class FileKind;

// "gyrant WORD: argument N (name) is missing\n" for a command line that
// stops short of a required argument, or "" for the word alone (which asks
// for its usage) or where the declaration does not say which one it lacks.
std::string missingArgumentLine(const CommandSpec& command, int argc, char const* const* argv);

// The line standard error gets, after the usage on standard output, where
// missingArgumentLine has none: for the word alone "gyrant WORD: no
// arguments given; the usage on standard output lists them\n", else "gyrant
// WORD: N arguments given, more needed\n".
std::string shortLineText(const char* word, int argc);

class Args {
 public:
  Args(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // The command whose usage text or usage line a missing argument prints.
  void setCommand(const CommandSpec& command) { command_ = &command; }
  // That command, or null before it is set.
  const CommandSpec* command() const { return command_; }

  // Checks the command line against the command's declaration before its
  // body runs (see ArgumentDecl.h): a missing argument ends the run as
  // above, and so does a number that does not parse whole, a line whose
  // outputs would cost a file (fileSlip), an output that cannot be written,
  // an existing output that does not read as what is written there
  // (contentSlip), a side file that is one of the inputs and one that holds
  // a file of another kind (sideFileSlip). Afterwards each declared
  // position knows its name and kind.
  void scan();
  // The part of scan() that places the arguments and checks the numbers.
  void place();
  // The line (with its newline) that refuses a placed command line whose
  // outputs would cost a file, or "" when they would not: an output that is
  // the same file as an input of another kind (same path, another spelling
  // of it or a link; an image name standing for both files of its pair);
  // two outputs naming one file, or an output and a side file of the word
  // ("gyrant -curve_reg: argument 6 (output offset map 1) 'mapped.txt' and
  // its side file mapped.txt name the same file; one result would be
  // lost"); an output whose name carries the extension of a kind or format
  // other than the one written there (FileKinds.h).
  std::string fileSlip() const;
  // The line that refuses a placed command line one of whose outputs (or,
  // for an image, one of the files of its pair) exists and does not read as
  // what the word writes there (writtenOver, FileKinds.h), naming both, or
  // "": "gyrant -spheremap: argument 2 (output mesh) 't.txt' holds a 4×4
  // matrix; -spheremap would write a mesh there".
  std::string contentSlip() const;
  // The line that refuses a placed command line one of whose side files of
  // fixed name exists and does not read as what the word writes there
  // (writtenOver), or "".
  std::string sideFileSlip() const;
  // The line (with its newline) that refuses a line one of whose outputs is
  // the file `path`, which the word reads though no argument names it (an
  // AIR record's standard image), when that output is of another kind than
  // `kind`; `what` names the file ("the standard image s.air names"). ""
  // when no output is that file.
  std::string outputOverNamedInput(const std::string& path, FileKind kind,
                                   const std::string& what) const;

  // The declaration behind argument i, or null where none is.
  const Param* declared(int i) const;
  // The kind of file argument i holds (FileKind::None for no file): a
  // mesh-or-curve argument's as its name makes it, an output of that kind
  // being what the line's input of it is.
  FileKind fileKindAt(int i) const;

  // Where the scan found the declared option `word`, in command-line order
  // (its values follow it); empty when it is not given.
  std::vector<int> optionPlaces(const char* word) const;
  // The last of them, or -1.
  int lastOption(const char* word) const;
  bool given(const char* word) const { return lastOption(word) >= 0; }
  // Where the scan found the values of the option at argv[at] (a list value
  // runs to the next option of the word, so it may hold "-1" or "-a.raw").
  std::vector<int> valuePlaces(int at) const;

  // The index after the last positional argument: the place where a word's
  // options begin, or count() on a line without them. Optional positional
  // arguments are present when they lie before it.
  int positionalEnd() const { return positionalEnd_; }

  int count() const { return argc_; }
  bool has(int i) const { return i >= 0 && i < argc_; }

  void require(int i) const;
  // Ends a line that stops short: the usage as for a missing argument, and
  // `lacking` (one line, with its newline) on standard error.
  [[noreturn]] void refuseShortLine(const std::string& lacking) const { missing(lacking); }
  const char* str(int i) const;
  int integer(int i) const;
  double real(int i) const;

  char** argv() const { return argv_; }

  // Refuses argument i, a value the scan admitted that the word cannot take
  // (a bandwidth the transform does not have): "gyrant -FST: argument 1
  // (bandwidth) '6' must be a power of two from 4 to 1024", status 1.
  [[noreturn]] void refuseValue(int i, const std::string& need) const;

 private:
  struct Layout;
  struct Cursor;
  // The steps of place(), in their order.
  void resetPlaces();
  // Takes the leading options; returns how many arguments they took.
  int takeLeadingOptions(const Signature& s);
  // Marks the values of the option `o` at argv[at], refusing one the word
  // declares not to take; returns the index after them.
  int takeOption(const Signature& s, const OptionDecl& o, int at);
  // Ends the run at argv[at], where a leading option may stand, when it
  // looks like an option the word does not know.
  void refuseUnknownLeadingOption(const Signature& s, int at) const;
  // The line's form and how its positional arguments lie on the line.
  Layout layoutOf(const Signature& s, int shift) const;
  // The index where the positional arguments stop: the end of the line, or
  // the first argument that begins with "-" after a list where options follow.
  int positionalStop(const Signature& s, const Layout& layout) const;
  // Ends the run when the line lacks an argument, or its count fits no form.
  void refuseShortLine(const Signature& s, const Layout& layout) const;
  // Ends the run when lists that pair cannot share their arguments evenly.
  void refuseUnevenLists(const Signature& s, const Layout& layout) const;
  // Gives each positional argument its declaration; returns where an
  // argument standing for an optional one begins the options, or -1.
  int placePositional(const Signature& s, const Layout& layout);
  void placeList(const Param& p, const Layout& layout, Cursor& cursor);
  void placeOptional(const Signature& s, const Layout& layout, std::size_t k, Cursor& cursor);
  void placePlain(const Param& p, const Layout& layout, Cursor& cursor);
  // Takes the options found from argv[from] on.
  void takeTrailingOptions(const Signature& s, int from);
  // Ends the run at an output (not in a list) named like an option.
  void refuseOutputsNamedLikeOptions(const Signature& s) const;
  // Ends the run at a number out of the order its word declares with another.
  void refuseDisorderedNumbers(const Signature& s) const;
  // Ends the run at an option given without one it needs, or list options
  // whose values do not pair one to one.
  void refuseUnpairedOptions(const Signature& s) const;
  // Ends the run telling argv[at] that it is none of the word's options,
  // and which they are.
  [[noreturn]] void refuseAsUnknownOption(const Signature& s, int at) const;

  [[noreturn]] void missing() const;
  // The usage, then `lacking` (a line naming what the command line lacks,
  // or "") on standard error.
  [[noreturn]] void missing(const std::string& lacking) const;
  [[noreturn]] void notANumber(int i) const;
  // Argument i, read as an int, is not one: not a number, a number that is
  // not whole ("'2.5' is not a whole number"; "1e3" is told to be written
  // 1000), or a whole integer past the range of int, which is told that
  // range.
  [[noreturn]] void notAnInt(int i) const;
  [[noreturn]] void outOfRange(int i, const Param& param) const;
  void checkNumber(int i, const Param& param) const;
  // Whether the scan gave argument i a place: a declared argument, an
  // option word, or part of lists left to the body.
  bool claimed(int i) const;
  // Ends the run at the first argument the scan gave no place: an unknown
  // option where the word reads options (from argv[optionsAt] on), or one
  // more than it reads; on a line with more than the word reads, a word
  // that looks like an option standing in a positional place (another
  // word's option, "--") is the slip told.
  void refuseUnread(const Signature& s, int optionsAt) const;
  // Whether `text` is one of the option words the word declares (its
  // trailing ones only, unless `leadingToo`).
  bool isOptionWord(const Signature& s, const char* text, bool leadingToo = true) const;
  // Ends the run at a positional place holding one of the word's own
  // options, saying where that option goes.
  void refuseOptionInPlace(const Signature& s, int shift, const std::vector<Param>& form) const;
  // Ends the run when a line's count of positional arguments fits none of
  // the word's fixed forms.
  void refuseFormlessCount(const Signature& s, int positionals) const;
  // The parts of fileSlip(), each "" when the line is clear of it: two
  // outputs that name one file; an output that is the same file as an
  // input of another kind; an output that is the same file as one of the
  // word's side files of fixed name; an output named as another kind or
  // format.
  std::string sharedOutput() const;
  std::string inputReplacedByOutput() const;
  std::string outputOverSideFile() const;
  std::string outputNamedAsOtherKind() const;
  // "gyrant WORD: argument A (name) 'a' and argument B (name) 'b' name the
  // same file", for arguments a < b.
  std::string sameFileLine(int a, int b) const;
  // The declaration of argument i when it is a file of `kind` (an input or
  // an output) whose place the line does not give again later.
  const Param* fileAt(int i, ArgKind kind) const;
  // The files argument i stands for: both files of an image, else its path.
  std::vector<std::string> filesOf(int i) const;
  // Whether arguments a and b stand for a file in common.
  bool shareAFile(int a, int b) const;
  // Whether an array of one kind read and one of the other written are one
  // kind on this line: a per-vertex array of a map and a regular-sphere
  // array, where the line's map is the regular sphere of its bandwidth
  // (isRegularSphereMap), so that an update in place runs as the run to
  // another name would.
  bool gridArraysAreOne(FileKind read, FileKind written) const;
  // Argument i is the value of an option given again later on the line,
  // whose last place sets it.
  bool overridden(int i) const;
  // Ends the run when an argument other than a declared output is the same
  // file as one of the word's side files.
  void refuseInputsReplacedBySideFiles(const Signature& s) const;
  // Under GYRANT_CHECK_DECLARATIONS, a body reading an argument its word
  // does not declare ends the run loudly: the surplus check above would
  // refuse that argument on a valid line.
  void checkClaimed(int i) const;
  // Under GYRANT_CHECK_DECLARATIONS (the sanitizer builds the tests run), a
  // body reading a number where its word declares none ends the run loudly,
  // so a declaration that misses a number cannot pass the suite.
  void checkReadAs(int i, bool integer) const;

  int argc_;
  char** argv_;
  const CommandSpec* command_ = nullptr;
  std::vector<const Param*> declared_;
  std::vector<bool> leftToBody_;
  std::vector<int> optionsFound_;
  // For each argument that is an option's value, the place of that option;
  // -1 elsewhere.
  std::vector<int> optionOf_;
  int positionalEnd_ = 0;
  bool scanned_ = false;
};

}  // namespace gyrant

#endif
