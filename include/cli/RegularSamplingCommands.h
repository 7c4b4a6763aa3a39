#ifndef GYRANT_CLI_REGULARSAMPLINGCOMMANDS_H
#define GYRANT_CLI_REGULARSAMPLINGCOMMANDS_H

// Bodies of the commands that build the regular sphere and carry surfaces
// onto it.
namespace gyrant {

struct CommandContext;

int runRegularSphere(CommandContext& context);
int runSubsampleRegular(CommandContext& context);

}  // namespace gyrant

#endif
