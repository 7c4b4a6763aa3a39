/*
 * Builds the table of command words for one group through chained calls. unchecked or checked
 * appends an entry, and the calls after it refine that newest entry through last(), so a word must
 * be declared before anything describes it. The setters return the builder itself to keep the
 * chain going. Misuse of the chain throws std::logic_error, which marks a mistake in the
 * declarations and not in a user's input.
 */
#include "cli/GroupWords.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace gyrant {

GroupWords& GroupWords::unchecked(int position, const char* word, CommandHandler handler) {
  entries_.push_back({position, CommandSpec{word, group_, word, {}, handler}});
  return *this;
}

GroupWords& GroupWords::checked(int position, const char* word, int threshold, UsageText usage,
                                CommandHandler handler) {
  // The entry must exist before the check is added, because thenChecked works on the newest one.
  unchecked(position, word, handler);
  return thenChecked(threshold, std::move(usage));
}

GroupWords& GroupWords::family(const char* leader) {
  last().family = leader;
  return *this;
}

// Appends, so one word can carry several checks; oddCountOnly then changes the latest of them.
GroupWords& GroupWords::thenChecked(int threshold, UsageText usage) {
  last().checks.push_back(CountCheck{threshold, std::move(usage), false});
  return *this;
}

GroupWords& GroupWords::oddCountOnly() {
  CommandSpec& entry = last();
  // Calling back() on an empty list would be undefined, so a missing check is reported by word
  // instead.
  if (entry.checks.empty()) throw std::logic_error(std::string(entry.word) + ": no count check");
  entry.checks.back().oddCountOnly = true;
  return *this;
}

GroupWords& GroupWords::args(std::vector<Param> positional) {
  CommandSpec& entry = last();
  // Set even for an empty list, which keeps "takes no arguments" distinct from "arguments not
  // described".
  entry.signature.declared = true;
  entry.signature.positional = std::move(positional);
  return *this;
}

GroupWords& GroupWords::argsWhenCountAbove(int count, std::vector<Param> positional) {
  CommandSpec& entry = last();
  entry.signature.declared = true;
  // Repeated calls add further forms, whereas args replaces its list.
  entry.signature.countForms.emplace_back(count, std::move(positional));
  return *this;
}

GroupWords& GroupWords::leadingOptions(std::vector<OptionDecl> options) {
  CommandSpec& entry = last();
  entry.signature.declared = true;
  entry.signature.leading = std::move(options);
  return *this;
}

GroupWords& GroupWords::options(int from, std::vector<OptionDecl> options) {
  CommandSpec& entry = last();
  entry.signature.declared = true;
  entry.signature.optionsFrom = from;
  entry.signature.options = std::move(options);
  return *this;
}

// The rule runs one way, from option to needed; use together when each requires the other.
GroupWords& GroupWords::needs(const char* option, const char* needed, const char* because) {
  last().signature.optionNeeds.push_back({option, needed, false, because});
  return *this;
}

GroupWords& GroupWords::ordered(const char* low, const char* high, bool strict) {
  last().signature.orders.push_back({low, high, strict});
  return *this;
}

GroupWords& GroupWords::mapOf(const char* map, const char* surface, Tessary::OpenGrid open) {
  last().signature.meshPairings.push_back({map, surface, Pairing::SurfaceAndMap, open});
  return *this;
}

GroupWords& GroupWords::comparedByVertex(const char* a, const char* b, Tessary::OpenGrid open) {
  last().signature.meshPairings.push_back({a, b, Pairing::VertexByVertex, open});
  return *this;
}

GroupWords& GroupWords::together(const char* a, const char* b) {
  needs(a, b);
  return needs(b, a);
}

// The true flag sets these entries apart from those of needs; both directions are stored.
GroupWords& GroupWords::pairedLists(const char* a, const char* b) {
  last().signature.optionNeeds.push_back({a, b, true});
  last().signature.optionNeeds.push_back({b, a, true});
  return *this;
}

GroupWords& GroupWords::listsPair(const char* files, const char* because) {
  last().signature.listedFiles = files;
  last().signature.listsPairBecause = because;
  return *this;
}

GroupWords& GroupWords::readsAnyMore() {
  CommandSpec& entry = last();
  entry.signature.declared = true;
  entry.signature.readsAnyMore = true;
  return *this;
}

// The lambda captures the list by value because it is kept in the signature and called after this
// parameter is gone.
GroupWords& GroupWords::sideFiles(std::vector<SideFile> files) {
  return sideFiles([files](const Args&) { return files; });
}

GroupWords& GroupWords::sideFiles(SideFileNames names) {
  last().signature.sideFiles = std::move(names);
  return *this;
}

GroupWords& GroupWords::fewest(int count) {
  last().signature.fewest = count;
  return *this;
}

GroupWords& GroupWords::reads(const char* names) {
  CommandSpec& entry = last();
  // A usage text already says what the word reads; two answers would differ.
  if (!entry.checks.empty()) throw std::logic_error(std::string(entry.word) + ": has a usage text");
  // Null is tested first, so that the first character is read only from a real string.
  if (names == nullptr || *names == '\0') {
    throw std::logic_error(std::string(entry.word) + ": reads no names");
  }
  entry.reads = names;
  return *this;
}

// Refers to an element inside entries_, so use it at once: adding another word may move the
// entries.
CommandSpec& GroupWords::last() {
  if (entries_.empty()) throw std::logic_error("no word declared yet");
  return entries_.back().command;
}

}  // namespace gyrant
