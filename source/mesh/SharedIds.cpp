#include "mesh/SharedIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/MessageText.h"
#include "mesh/Solid.h"

namespace Tessary {

MeshIds meshIds(const Solid& mesh) {
  MeshIds ids;
  ids.vertices.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    ids.vertices.push_back(it.value()->id);
  ids.faces.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    MeshIds::FaceCorners corners{f->id, {0, 0, 0}};
    if (f->halfedge() != nullptr) {
      for (int i = 0; i < 3; ++i) corners.corner[i] = f->cornerVertex(i)->id;
      std::sort(corners.corner, corners.corner + 3);
    }
    ids.faces.push_back(corners);
  }
  return ids;
}

namespace {

// The bandwidth whose regular grid, open (4 bw^2 vertices) or closed (4 bw^2
// + 2), numbers its vertices as `ids` does (1 to the count); 0 for none.
int gridBandwidth(const std::vector<int>& ids) {
  const long long n = static_cast<long long>(ids.size());
  if (n == 0 || ids.front() != 1 || ids.back() != n) return 0;
  for (const long long ring : {n, n - 2}) {
    if (ring < 4 || ring % 4 != 0) continue;
    const long long bw = std::llround(std::sqrt(static_cast<double>(ring / 4)));
    if (4 * bw * bw == ring) return static_cast<int>(bw);
  }
  return 0;
}

std::string count(std::size_t n) { return groupedDigits(static_cast<long long>(n)); }

std::string cornersText(const MeshIds::FaceCorners& f) {
  return std::to_string(f.corner[0]) + " " + std::to_string(f.corner[1]) + " " +
         std::to_string(f.corner[2]);
}

// The faces compared: all of them, or for a grid those that do not touch a
// pole (an id past `lastGridVertex`).
std::vector<MeshIds::FaceCorners> comparedFaces(const MeshIds& ids, int lastGridVertex) {
  if (lastGridVertex == 0) return ids.faces;
  std::vector<MeshIds::FaceCorners> kept;
  kept.reserve(ids.faces.size());
  for (const MeshIds::FaceCorners& f : ids.faces)
    if (f.corner[2] <= lastGridVertex) kept.push_back(f);
  return kept;
}

// The first element of `a` that `b` lacks (both ascending), or end.
template <class T, class Key>
typename std::vector<T>::const_iterator firstMissing(const std::vector<T>& a,
                                                     const std::vector<T>& b, Key key) {
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i) {
    while (j != b.end() && key(*j) < key(*i)) ++j;
    if (j == b.end() || key(*j) != key(*i)) return i;
  }
  return a.end();
}

}  // namespace

std::string sharedIdsProblem(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName, OpenGrid open) {
  // An open grid beside its closed grid, where the open one may be: the
  // closed one's poles and the faces about them are left out.
  const int bw = gridBandwidth(a.vertices);
  const bool aOpen = bw > 0 && a.vertices.size() + 2 == b.vertices.size() &&
                     gridBandwidth(b.vertices) == bw &&
                     (open == OpenGrid::First || open == OpenGrid::Either);
  const bool bOpen = bw > 0 && b.vertices.size() + 2 == a.vertices.size() &&
                     gridBandwidth(b.vertices) == bw &&
                     (open == OpenGrid::Second || open == OpenGrid::Either);
  // Two closed grids of one bandwidth: their pole fans are drawn otherwise
  // by the words that close a grid and by the demons words, whose grids pair
  // vertex for vertex all the same; the faces off the poles are compared.
  const bool bothClosed = bw > 0 && a.vertices.size() == b.vertices.size() &&
                          a.vertices.size() == static_cast<std::size_t>(4 * bw * bw + 2) &&
                          gridBandwidth(b.vertices) == bw;
  const int lastGridVertex = aOpen || bOpen || bothClosed ? 4 * bw * bw : 0;
  if (lastGridVertex == 0) {
    if (a.vertices.size() != b.vertices.size())
      return aName + " has " + count(a.vertices.size()) + " vertices and " + bName + " " +
             count(b.vertices.size());
    const auto id = [](int v) { return v; };
    const auto missing = firstMissing(a.vertices, b.vertices, id);
    if (missing != a.vertices.end())
      return bName + " has no vertex " + std::to_string(*missing) + " of " + aName + " (each has " +
             count(a.vertices.size()) + " vertices)";
  }
  const std::vector<MeshIds::FaceCorners> fa = comparedFaces(a, lastGridVertex);
  const std::vector<MeshIds::FaceCorners> fb = comparedFaces(b, lastGridVertex);
  const char* which = lastGridVertex > 0 ? " faces off the poles" : " faces";
  if (fa.size() != fb.size())
    return aName + " has " + count(fa.size()) + which + " and " + bName + " " + count(fb.size());
  const auto faceId = [](const MeshIds::FaceCorners& f) { return f.id; };
  const auto missing = firstMissing(fa, fb, faceId);
  if (missing != fa.end())
    return bName + " has no face " + std::to_string(missing->id) + " of " + aName + " (each has " +
           count(fa.size()) + which + ")";
  for (std::size_t k = 0; k < fa.size(); ++k)
    if (!std::equal(fa[k].corner, fa[k].corner + 3, fb[k].corner))
      return "face " + std::to_string(fa[k].id) + " has the corners " + cornersText(fa[k]) +
             " in " + aName + " and " + cornersText(fb[k]) + " in " + bName;
  return std::string();
}

}  // namespace Tessary
