#ifndef GYRANT_CLI_ATTRIBUTESMOOTHINGCOMMANDS_H
#define GYRANT_CLI_ATTRIBUTESMOOTHINGCOMMANDS_H

// Bodies of the commands that smooth a per-vertex array along a mesh or
// export the mesh's cotangent edge weights.
namespace gyrant {

struct CommandContext;

int runLaplacianSmoothAttribute(CommandContext& context);
int runLaplacianMatrix(CommandContext& context);

}  // namespace gyrant

#endif
