#include "cli/SphereGridSupport.h"

#include <string>

#include "cli/Args.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"

namespace gyrant {

int bandwidthArgument(const Args& args, int i) {
  const int bw = args.integer(i);
  if (bw < 2 || bw > kLargestBandwidth)
    Tessary::failRun(1, stdout, "bandwidth %d is out of range\n", bw);
  // Every bandwidth command builds the regular sphere of 4 bw^2 vertices.
  requireBandwidthMemory(bw);
  return bw;
}

void requireBandwidthMemory(int bw) {
  Tessary::requireMemory(4.0 * bw * bw * Tessary::kMeshBytesPerVertex,
                         "bandwidth " + std::to_string(bw));
}

int transformBandwidthArgument(const Args& args, int i) {
  const int bw = args.integer(i);
  if (!Tessary::supportedBandwidth(bw))
    Tessary::failRun(1, stdout, "FST: bandwidth %d is not supported (4, 8, 16, ..., 1024)\n", bw);
  return bw;
}

Tessary::Vertex* vertexWithId(const Tessary::Solid& mesh, int id, const char* path, int bw) {
  Tessary::Vertex* v = mesh.idVertex(id);
  if (v == nullptr && bw > 0) {
    Tessary::failRun(1, stdout,
                     "%s has no vertex %d: it is not resampled on the regular sphere of "
                     "bandwidth %d\n",
                     path, id, bw);
  }
  if (v == nullptr) Tessary::failRun(1, stdout, "%s has no vertex %d\n", path, id);
  return v;
}

}  // namespace gyrant
