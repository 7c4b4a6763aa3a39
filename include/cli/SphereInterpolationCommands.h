#ifndef GYRANT_CLI_SPHEREINTERPOLATIONCOMMANDS_H
#define GYRANT_CLI_SPHEREINTERPOLATIONCOMMANDS_H

// Bodies of the commands that carry data from the regular sphere back to
// irregular meshes and manage anchor vertices on regular-sphere meshes.
namespace gyrant {

struct CommandContext;

int runAddSphericalAnchors(CommandContext& context);
int runRemoveSphericalAnchors(CommandContext& context);
int runProjectToRegularSphere(CommandContext& context);

}  // namespace gyrant

#endif
