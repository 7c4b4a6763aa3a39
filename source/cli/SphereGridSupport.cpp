/*
 * Checks bandwidths and meshes against the regular sphere, whose 4 bw^2 vertices are numbered from
 * 1 and may be followed by two poles. Commands first pass their bandwidth through a range and
 * memory check, then hold their meshes to the vertex and face counts it implies, or look up single
 * vertices by id. Most checks here refuse the input with a message, while isRegularSphereMap only
 * answers yes or no.
 */
#include "cli/SphereGridSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "cli/Args.h"
#include "core/MemoryBudget.h"
#include "core/MessageText.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"

namespace gyrant {

// The range is checked before the memory, so an absurd bandwidth is refused for its value and not
// for the size it would need.
int bandwidthArgument(const Args& args, int i) {
  const int bw = args.integer(i);
  if (bw < 2 || bw > kLargestBandwidth)
    args.refuseValue(i, "between 2 and " + std::to_string(kLargestBandwidth));
  // Every bandwidth command builds the regular sphere of 4 bw^2 vertices.
  requireBandwidthMemory(bw);
  return bw;
}

void requireBandwidthMemory(int bw) {
  // The product starts from a double, so a large bandwidth can't overflow an int on the way.
  // Bandwidth 128 asks for 65536 vertices' worth of bytes.
  Tessary::requireMemory(4.0 * bw * bw * Tessary::kMeshBytesPerVertex,
                         "bandwidth " + std::to_string(bw));
}

// Compares directions, not positions, so a sphere of any radius passes. A file that can't be read
// gives false like one that doesn't match.
bool isRegularSphereMap(const char* path, int bw) {
  struct stat info;
  if (bw < 2 || bw > kLargestBandwidth || ::stat(path, &info) != 0) return false;
  Tessary::Solid map;
  if (!map.read(path)) return false;
  const long long samples = 4LL * bw * bw;
  const long long n = map.numVertices();
  if (n != samples && n != samples + 2) return false;
  Tessary::Solid grid;
  grid.generate_regular_sphere(bw, 0, 0);
  AVL::TreeIterator<Tessary::Vertex> g(grid.vertices);
  long long id = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(map.vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    // Ids must run 1, 2, 3 without a gap, because the walk pairs the map's vertices with the
    // grid's by order alone.
    if (v->id != ++id) return false;
    const Tessary::Point p = v->point;
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Written as a negation so that a NaN radius fails too. It also keeps the division by r below
    // from being by zero.
    if (!(r > 0.0) || !std::isfinite(r)) return false;
    if (id > samples) {
      // A pole: on the axis, whatever its distance from the centre.
      if (std::hypot(p.x, p.y) > 1e-6 * r) return false;
      continue;
    }
    const Tessary::Point q = g.value()->point;
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const double cosine = (p.x * q.x + p.y * q.y + p.z * q.z) / (r * s);
    // The bound allows an angle of about 1.4e-5 radians, since the cosine of a small angle a is
    // close to 1 - a^2 / 2. A NaN fails here as well.
    if (!(cosine > 1.0 - 1e-10)) return false;
    ++g;
  }
  return true;
}

void requireRegularSphereMesh(const Tessary::Solid& mesh, const char* path, int bw,
                              RegularSphereForm form, const std::string& user) {
  // In 64 bits unsigned: 4 bw^2 + 2 of any int bandwidth fits.
  const unsigned long long square =
      static_cast<unsigned long long>(static_cast<long long>(bw) * bw);
  // At bandwidth 64 the open sphere has 16384 vertices and the closed one 16386. The closed one
  // has 32768 faces, and the open one 4 * 64 = 256 fewer, which is 32512.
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
  // Vertices and faces must fit the same form: the closed vertex count with the open face count is
  // refused.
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
  // Told unsigned: 4 bw^2 + 2 of the largest int passes the signed range.
  using Tessary::rawformat::groupedCount;
  if (form == RegularSphereForm::Either)
    expected = groupedCount(open) + " (" + groupedCount(closed) + " closed)";
  else
    expected = groupedCount(form == RegularSphereForm::Open ? open : closed);
  Tessary::refuseInput("%s has %s %s: %s on %s of bandwidth %d, which has %s\n", path,
                       groupedCount(has).c_str(), what, user.c_str(), sphere, bw, expected.c_str());
}

// Supplies the subject and verb for the refusal above, which continues with "on the regular sphere
// of bandwidth".
std::string wordWorks(const Args& args) { return std::string(args.str(1)) + " works"; }

// Callers use the result without a null test, so a missing id has to end in a refusal here. A
// positive bw only selects the message that names the bandwidth.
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
