#ifndef GYRANT_CLI_ATTRIBUTECOMMANDS_H
#define GYRANT_CLI_ATTRIBUTECOMMANDS_H

// Bodies of the commands that move per-vertex data between trait strings and
// files, and edit raw array files.
namespace gyrant {

struct CommandContext;

int runAttributeMask(CommandContext& context);
int runSetFillIfNoAttribute(CommandContext& context);
int runGetVectorAttribute(CommandContext& context);
// -get_scalar_attribute, -get_scalar_attribute2
int runGetScalarAttribute(CommandContext& context);
// -set_scalar_attribute, -set_scalar_attribute2, -set_pvals
int runSetScalarAttribute(CommandContext& context);
int runCombineRaw(CommandContext& context);
int runTrimAttribute(CommandContext& context);
int runResetPolesList(CommandContext& context);

}  // namespace gyrant

#endif
