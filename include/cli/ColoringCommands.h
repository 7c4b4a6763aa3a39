#ifndef GYRANT_CLI_COLORINGCOMMANDS_H
#define GYRANT_CLI_COLORINGCOMMANDS_H

// Bodies of the commands that turn per-vertex data into vertex colours.
namespace gyrant {

struct CommandContext;

int runColorSolid(CommandContext& context);
// -color_attribute, -color_attribute2
int runColorAttribute(CommandContext& context);
int runColorHot2(CommandContext& context);
int runColorHotCold(CommandContext& context);
int runColorHot(CommandContext& context);
int runColorLabelsRandom(CommandContext& context);
int runColorPvals(CommandContext& context);
int runColorDisplacement(CommandContext& context);

}  // namespace gyrant

#endif
