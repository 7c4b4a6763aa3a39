#ifndef GYRANT_CLI_MARKINGCOMMANDS_H
#define GYRANT_CLI_MARKINGCOMMANDS_H

// Bodies of the commands that build meshes for looking at things: marks on
// listed vertices and arrows for displacements and tangent fields.
namespace gyrant {

struct CommandContext;

int runRegularDispArrows(CommandContext& context);
int runMarkVerts(CommandContext& context);
int runPrintSphericalField(CommandContext& context);

}  // namespace gyrant

#endif
