#include "cli/CommandContext.h"

#include "core/RunEnd.h"

namespace gyrant {

Tessary::Solid& CommandContext::readMesh(int k, int i, bool renumber, int vertexOffset,
                                         int faceOffset) {
  Tessary::Solid& solid = mesh(k);
  if (!solid.read(args.str(i), renumber, vertexOffset, faceOffset)) Tessary::endRun(1);
  return solid;
}

}  // namespace gyrant
