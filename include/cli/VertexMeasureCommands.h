#ifndef GYRANT_CLI_VERTEXMEASURECOMMANDS_H
#define GYRANT_CLI_VERTEXMEASURECOMMANDS_H

// Bodies of the commands that store a measure per vertex: a displacement
// against a standard mesh with the same vertex ids, a vertex area or a
// curvature.
namespace gyrant {

struct CommandContext;

int runStoreAttRad(CommandContext& context);
int runStoreAttDispXyz(CommandContext& context);
// -store_att_disp, -store_att_disp2, -store_att_disp3
int runStoreAttDisp(CommandContext& context);
int runDisplacementTable(CommandContext& context);
int runStoreAttArea(CommandContext& context);
// -store_att_curv, -store_att_curv2, -store_att_curv3, -store_att_curv4
int runStoreAttCurv(CommandContext& context);

}  // namespace gyrant

#endif
