#ifndef GYRANT_CLI_POSEMEASURECOMMANDS_H
#define GYRANT_CLI_POSEMEASURECOMMANDS_H

// Bodies of the commands that move, turn and rescale meshes and measure them.
namespace gyrant {

struct CommandContext;

// -mass_center_translation, -mass_center_inv_trans
int runMassCenterTranslation(CommandContext& context);
int runPrintVolume(CommandContext& context);
int runPrintArea(CommandContext& context);
int runStoreVolume(CommandContext& context);
int runStoreArea(CommandContext& context);
int runStoreVolDiff(CommandContext& context);
int runEqualizeArea(CommandContext& context);
int runEqualizeAreaNum(CommandContext& context);
int runEqualizeVolume(CommandContext& context);
// -rotate, -inverserotate
int runRotate(CommandContext& context);
int runShapeDistance(CommandContext& context);
int runAlignPrincipal(CommandContext& context);
int runMeshStats(CommandContext& context);

}  // namespace gyrant

#endif
