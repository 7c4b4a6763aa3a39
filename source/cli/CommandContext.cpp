#include "cli/CommandContext.h"

#include "core/RunEnd.h"

namespace gyrant {

Tessary::Solid& CommandContext::readMesh(int k, int i, bool renumber, int vertexOffset,
                                         int faceOffset) {
  Tessary::Solid& solid = mesh(k);
  if (!solid.read(args.str(i), renumber, vertexOffset, faceOffset)) Tessary::endRun(1);
  return solid;
}

Tessary::Solid& CommandContext::readMeshInto(Tessary::Solid& mesh, int i) {
  if (!mesh.read(args.str(i), false, 0, 0)) Tessary::endRun(1);
  return mesh;
}

}  // namespace gyrant
