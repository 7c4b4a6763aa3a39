#ifndef GYRANT_CLI_VERTEXMEASURECOMMANDS_H
#define GYRANT_CLI_VERTEXMEASURECOMMANDS_H

// Bodies of the commands that store a measure per vertex, mostly a
// displacement against a standard mesh with the same vertex ids.
namespace gyrant {

struct CommandContext;

int runStoreAttRad(CommandContext& context);
int runStoreAttDispXyz(CommandContext& context);
// -store_att_disp, -store_att_disp2, -store_att_disp3
int runStoreAttDisp(CommandContext& context);
int runDisplacementTable(CommandContext& context);

}  // namespace gyrant

#endif
