#ifndef GYRANT_CLI_DISPATCH_H
#define GYRANT_CLI_DISPATCH_H

namespace gyrant {

struct CommandContext;
struct CommandSpec;

// The help text, on standard error, with the program path: six words with
// their arguments, then how many words there are and where all are listed.
void print_help(const char* program);

// The table entry whose word equals `word` exactly, or null.
const CommandSpec* findCommand(const char* word);

// Runs a matched command: its argument-count checks (usage text on standard
// output and status 1 when one fails), then its body. Returns the exit status.
int runCommand(const CommandSpec& command, CommandContext& context);

}  // namespace gyrant

#endif
