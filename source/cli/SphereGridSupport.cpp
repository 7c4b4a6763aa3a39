#include "cli/SphereGridSupport.h"

#include <string>

#include "cli/Args.h"
#include "core/MemoryBudget.h"
#include "core/MessageText.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"

namespace gyrant {

int bandwidthArgument(const Args& args, int i) {
  const int bw = args.integer(i);
  if (bw < 2 || bw > kLargestBandwidth)
    args.refuseValue(i, "between 2 and " + std::to_string(kLargestBandwidth));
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
    args.refuseValue(i,
                     "a power of two from 4 to 1024, a bandwidth of the spherical-harmonic "
                     "transform");
  return bw;
}

void requireRegularSphereMesh(const Tessary::Solid& mesh, const char* path, int bw,
                              RegularSphereForm form, const std::string& user) {
  // In 64 bits unsigned: 4 bw^2 + 2 of any int bandwidth fits.
  const unsigned long long square =
      static_cast<unsigned long long>(static_cast<long long>(bw) * bw);
  const unsigned long long openVertices = 4 * square, closedVertices = openVertices + 2;
  const unsigned long long vertices = static_cast<unsigned long long>(mesh.numVertices());
  const unsigned long long faces = static_cast<unsigned long long>(mesh.numFaces());
  const bool openTaken = form != RegularSphereForm::Closed;
  const bool closedTaken = form != RegularSphereForm::Open;
  const bool vertexCountFits =
      (closedTaken && vertices == closedVertices) || (openTaken && vertices == openVertices);
  // Where the vertices fit, 4 bw^2 is an int count and 8 bw^2 fits too.
  const unsigned long long closedFaces = vertexCountFits ? 2 * openVertices : 0;
  const unsigned long long openFaces =
      vertexCountFits ? closedFaces - 4 * static_cast<unsigned long long>(bw) : 0;
  if (closedTaken && vertices == closedVertices && faces == closedFaces) return;
  if (openTaken && vertices == openVertices && faces == openFaces) return;

  const char* sphere =
      form == RegularSphereForm::Open ? "the open regular sphere" : "the regular sphere";
  // The vertex count is told first; the faces only where the vertices fit.
  const char* what = vertexCountFits ? "faces" : "vertices";
  const unsigned long long has = vertexCountFits ? faces : vertices;
  const unsigned long long open = vertexCountFits ? openFaces : openVertices;
  const unsigned long long closed = vertexCountFits ? closedFaces : closedVertices;
  std::string expected;
  if (form == RegularSphereForm::Either)
    expected = Tessary::groupedDigits(open) + " (" + Tessary::groupedDigits(closed) + " closed)";
  else
    expected = Tessary::groupedDigits(form == RegularSphereForm::Open ? open : closed);
  Tessary::refuseInput("%s has %s %s: %s on %s of bandwidth %d, which has %s\n", path,
                       Tessary::groupedDigits(has).c_str(), what, user.c_str(), sphere, bw,
                       expected.c_str());
}

std::string wordWorks(const Args& args) { return std::string(args.str(1)) + " works"; }

Tessary::Vertex* vertexWithId(const Tessary::Solid& mesh, int id, const char* path, int bw) {
  Tessary::Vertex* v = mesh.idVertex(id);
  if (v == nullptr && bw > 0) {
    Tessary::refuseInput(
        "%s has no vertex %d: it is not resampled on the regular sphere of "
        "bandwidth %d\n",
        path, id, bw);
  }
  if (v == nullptr) Tessary::refuseInput("%s has no vertex %d\n", path, id);
  return v;
}

}  // namespace gyrant
