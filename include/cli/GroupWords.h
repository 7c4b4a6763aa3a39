#ifndef GYRANT_CLI_GROUPWORDS_H
#define GYRANT_CLI_GROUPWORDS_H

#include <vector>

#include "cli/CommandTable.h"

// The words of one command group, declared in its file beside their bodies.
// Each word carries its place in the dispatch chain (1 to 258), so a group
// lists only its own words while the table keeps the chain's order.
//
//   GroupWords w(CommandGroup::CurveFile);
//   w.checked(230, "-smooth_ucf", 5, smoothUcfUsage, runSmoothUcf);
//   w.checked(231, "-smooth_ucf2", 5, smoothUcfUsage, runSmoothUcf).family("-smooth_ucf");
//   w.unchecked(47, "-conformal", runConformal)
//       .args({input("input mesh"), output("output mesh"), real("energy threshold"), ...});
namespace gyrant {

class GroupWords {
 public:
  struct Entry {
    int position;
    CommandSpec command;
  };

  explicit GroupWords(CommandGroup group) : group_(group) {}

  // A word that checks no argument count.
  GroupWords& unchecked(int position, const char* word, CommandHandler handler);

  // A word whose body runs only when argc exceeds `threshold`; otherwise
  // `usage` goes to standard output and the run ends with 1.
  GroupWords& checked(int position, const char* word, int threshold, UsageText usage,
                      CommandHandler handler);

  // The word just declared shares the body of the family led by `leader`
  // (by default a word is its own family).
  GroupWords& family(const char* leader);

  // The word just declared checks one more count after the ones before.
  GroupWords& thenChecked(int threshold, UsageText usage);

  // The last count check of the word just declared also refuses an even argc.
  GroupWords& oddCountOnly();

  // The positional arguments of the word just declared (ArgumentDecl.h).
  GroupWords& args(std::vector<Param> positional);

  // The positional arguments it reads instead when argc is above `count`.
  GroupWords& argsWhenCountAbove(int count, std::vector<Param> positional);

  // Options that may open its command line, before the positional ones.
  GroupWords& leadingOptions(std::vector<OptionDecl> options);

  // Options looked for from argv[from] on.
  GroupWords& options(int from, std::vector<OptionDecl> options);

  // The option `option` of the word just declared needs `needed` on the
  // line (Signature::optionNeeds), told with `because` where given.
  GroupWords& needs(const char* option, const char* needed, const char* because = nullptr);

  // Options of the word just declared that come together or not at all.
  GroupWords& together(const char* a, const char* b);

  // List options of the word just declared whose values pair one to one:
  // together or not at all, as many values each.
  GroupWords& pairedLists(const char* a, const char* b);

  // The positional lists of the word just declared share their arguments
  // evenly: a count that does not share is refused, telling what they hold
  // and why they pair (Signature::listedFiles).
  GroupWords& listsPair(const char* files, const char* because);

  // The numbers named `low` and `high` of the word just declared are in
  // that order (`strict`: different) wherever both are given.
  GroupWords& ordered(const char* low, const char* high, bool strict = false);

  // The mesh argument named `map` of the word just declared is the spherical
  // map of the one named `surface`; they must share their vertex and face
  // ids (Signature::meshPairings), but where `open` allows, one may be the
  // open regular grid of the other's closed grid (by default the map, whose
  // ids the sampling looks up in the surface).
  GroupWords& mapOf(const char* map, const char* surface,
                    Tessary::OpenGrid open = Tessary::OpenGrid::First);

  // The mesh arguments named `a` and `b` of the word just declared are
  // compared vertex by vertex, and must share their vertex and face ids (the
  // same name twice: every mesh of a list with the first), but where `open`
  // allows, one may be the open regular grid of the other's closed grid.
  GroupWords& comparedByVertex(const char* a, const char* b,
                               Tessary::OpenGrid open = Tessary::OpenGrid::Neither);

  // The word just declared runs with as few as `count` positional
  // arguments, fewer than its declaration names (Signature::fewest).
  GroupWords& fewest(int count);

  // The word just declared reads arguments past its declaration by a count
  // the declaration cannot express (Signature::readsAnyMore).
  GroupWords& readsAnyMore();

  // The fixed-name side files the word just declared writes
  // (Signature::sideFiles): always these, or as the line says.
  GroupWords& sideFiles(std::vector<SideFile> files);
  GroupWords& sideFiles(SideFileNames names);

  // The word just declared, which has no usage text, reads the arguments
  // named in `names` (see CommandSpec::reads). With a declaration of its
  // positional arguments, the names must be those it makes.
  GroupWords& reads(const char* names);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  CommandSpec& last();

  CommandGroup group_;
  std::vector<Entry> entries_;
};

// The groups' words in dispatch order. Throws std::logic_error when a
// position is declared twice or left without a word, a word has no body, or
// its declaration cannot be read one way only, so that a slip in a group file stops every run at
// once instead of shifting the chain.
std::vector<CommandSpec> assembleCommandTable(const std::vector<GroupWords>& groups);

}  // namespace gyrant

#endif
