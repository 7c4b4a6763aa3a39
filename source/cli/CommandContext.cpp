#include "cli/CommandContext.h"

#include "core/RunEnd.h"

namespace gyrant {

Tessary::Solid& CommandContext::readMesh(int k, int i, bool renumber, int vertexOffset,
                                         int faceOffset) {
  Tessary::Solid& solid = mesh(k);
  if (!solid.read(args.str(i), renumber, vertexOffset, faceOffset)) Tessary::endRun(1);
  meshPaths.at(static_cast<std::size_t>(k - 1)) = args.str(i);
  return solid;
}

Tessary::Solid& CommandContext::readMeshInto(Tessary::Solid& mesh, int i) {
  if (!mesh.read(args.str(i), false, 0, 0)) Tessary::endRun(1);
  return mesh;
}

const char* CommandContext::meshPath(const Tessary::Solid* mesh) const {
  for (std::size_t k = 0; k < workingMeshes.size(); ++k)
    if (&workingMeshes[k] == mesh && !meshPaths[k].empty()) return meshPaths[k].c_str();
  return nullptr;
}

}  // namespace gyrant
