#ifndef GYRANT_CLI_MESHPROCESSCOMMANDS_H
#define GYRANT_CLI_MESHPROCESSCOMMANDS_H

// Bodies of the commands that simplify, subdivide and convert meshes through
// the mesh-processing library.
namespace gyrant {

struct CommandContext;

int runSimplify(CommandContext& context);
int runSubdivision(CommandContext& context);
// -mesh2obj, -obj2mesh
int runMesh2Obj(CommandContext& context);

}  // namespace gyrant

#endif
