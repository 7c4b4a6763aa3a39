#ifndef GYRANT_CLI_MESHEDITCOMMANDS_H
#define GYRANT_CLI_MESHEDITCOMMANDS_H

// Bodies of the commands that convert a mesh between file formats, repair or
// edit it, and write it again.
namespace gyrant {

struct CommandContext;

int runResetOrigFromSubdivision(CommandContext& context);
int runAddTexture(CommandContext& context);
int runKeepBiggestPiece(CommandContext& context);
int runEnforceManifoldTopology(CommandContext& context);
int runEraseAttributes(CommandContext& context);
int runSetFillerVerts(CommandContext& context);
int runByu2Mesh(CommandContext& context);
int runMesh2Byu(CommandContext& context);
int runCombineMeshes(CommandContext& context);
int runCloseSphericalShape(CommandContext& context);
// -close_boundaries, -close_boundaries_fill
int runCloseBoundaries(CommandContext& context);
int runSculptOutFiller(CommandContext& context);
int runSculptOutFiller2(CommandContext& context);
int runFlipVertexOrder(CommandContext& context);
int runResetIds(CommandContext& context);
int runFixNormals(CommandContext& context);

}  // namespace gyrant

#endif
