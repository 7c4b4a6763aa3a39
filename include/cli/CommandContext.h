#ifndef GYRANT_CLI_COMMANDCONTEXT_H
#define GYRANT_CLI_COMMANDCONTEXT_H

#include "cli/Args.h"

namespace gyrant {

// What every command body works on; it lives for the whole run.
struct CommandContext {
  CommandContext(int argc, char** argv) : args(argc, argv) {}

  Args args;
};

}  // namespace gyrant

#endif
