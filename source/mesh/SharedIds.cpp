#include "mesh/SharedIds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/Contract.h"
#include "core/MessageText.h"
#include "mesh/Solid.h"

namespace Tessary {

MeshIds meshIds(const Solid& mesh) {
  MeshIds ids;
  ids.vertices.reserve(static_cast<std::size_t>(mesh.numVertices()));
  ids.vertexFaces.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    ids.vertices.push_back(v->id);
    const HalfEdge* h = v->halfedge();
    ids.vertexFaces.push_back(h != nullptr && h->face() != nullptr ? h->face()->id : 0);
  }
  ids.faces.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    MeshIds::FaceCorners corners{f->id, {0, 0, 0}};
    // The corners in the order createFace takes them.
    if (const HalfEdge* h = f->halfedge()) {
      for (int i = 0; i < 3; ++i, h = h->next()) corners.corner[i] = h->target()->id;
    }
    ids.faces.push_back(corners);
  }
  return ids;
}

namespace {

using Triangle = std::array<int, 3>;

// A face's corners from the one that makes the smallest triple: the same
// for every corner a face may start at, another for the face turned over.
Triangle triangleOf(int a, int b, int c) {
  Triangle best = {a, b, c};
  best = std::min(best, Triangle{b, c, a});
  return std::min(best, Triangle{c, a, b});
}

Triangle triangleOf(const MeshIds::FaceCorners& f) {
  return triangleOf(f.corner[0], f.corner[1], f.corner[2]);
}

Triangle turnedOver(const MeshIds::FaceCorners& f) {
  return triangleOf(f.corner[0], f.corner[2], f.corner[1]);
}

struct KeyedFace {
  Triangle triangle;
  std::size_t index;  // into the faces by id
  bool operator<(const KeyedFace& o) const {
    return triangle != o.triangle ? triangle < o.triangle : index < o.index;
  }
};

std::vector<KeyedFace> byTriangle(const std::vector<MeshIds::FaceCorners>& faces, bool over) {
  std::vector<KeyedFace> keyed(faces.size());
  for (std::size_t k = 0; k < faces.size(); ++k)
    keyed[k] = {over ? turnedOver(faces[k]) : triangleOf(faces[k]), k};
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

// Each face of `a` (by index) with the face of `b` on the same triangle
// (`over`: on it turned over), the faces of one triangle taken in id order
// on both sides; `b.size()` where `b` has none left.
std::vector<std::size_t> matchedFaces(const std::vector<MeshIds::FaceCorners>& a,
                                      const std::vector<MeshIds::FaceCorners>& b, bool over) {
  const std::vector<KeyedFace> ka = byTriangle(a, false), kb = byTriangle(b, over);
  std::vector<std::size_t> partner(a.size(), b.size());
  std::size_t j = 0;
  for (const KeyedFace& f : ka) {
    while (j < kb.size() && kb[j].triangle < f.triangle) ++j;
    if (j < kb.size() && kb[j].triangle == f.triangle) partner[f.index] = kb[j++].index;
  }
  return partner;
}

std::size_t unmatched(const std::vector<std::size_t>& partner, std::size_t none) {
  return static_cast<std::size_t>(std::count(partner.begin(), partner.end(), none));
}

// Face lines alike: the same ids on the same corners from the same first
// one (`over`: each turned over from its first corner, as -flipvertexorder
// and other tools turn a mesh round).
bool sameLines(const std::vector<MeshIds::FaceCorners>& a,
               const std::vector<MeshIds::FaceCorners>& b, bool over = false) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const int* c = a[k].corner;
    const int turned[3] = {c[0], c[2], c[1]};
    if (a[k].id != b[k].id || !std::equal(b[k].corner, b[k].corner + 3, over ? turned : c))
      return false;
  }
  return true;
}

// How the faces of `b` are those of `a`: each on the same triangle in the
// same turning order, or each turned over (the whole surface facing the
// other way, which the words that need a side tell as such), or neither.
enum class Turn { Same, Over, Neither };

Turn facesTurn(const std::vector<MeshIds::FaceCorners>& a,
               const std::vector<MeshIds::FaceCorners>& b) {
  if (a.size() != b.size()) return Turn::Neither;
  if (sameLines(a, b)) return Turn::Same;
  if (sameLines(a, b, true)) return Turn::Over;
  if (unmatched(matchedFaces(a, b, false), b.size()) == 0) return Turn::Same;
  if (unmatched(matchedFaces(a, b, true), b.size()) == 0) return Turn::Over;
  return Turn::Neither;
}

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
    if (std::max({f.corner[0], f.corner[1], f.corner[2]}) <= lastGridVertex) kept.push_back(f);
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

// Where the faces of `a` and `b` (as many of each) differ as triangles: the
// first face of `a` by id that `b` has on no face, taking `b` as turned the
// way most of its faces are; "" where none differs.
std::string firstFaceMissing(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName) {
  const std::size_t none = b.faces.size();
  const std::vector<std::size_t> same = matchedFaces(a.faces, b.faces, false);
  const std::vector<std::size_t> turned = matchedFaces(a.faces, b.faces, true);
  const bool over = unmatched(turned, none) < unmatched(same, none);
  const std::vector<std::size_t>& partner = over ? turned : same;
  const auto first = std::find(partner.begin(), partner.end(), none);
  if (first == partner.end()) return std::string();
  const MeshIds::FaceCorners& f = a.faces[static_cast<std::size_t>(first - partner.begin())];
  const std::string each = " (each has " + count(a.faces.size()) + " faces)";
  // The face on the same corners turned the other way from most of `b`.
  const Triangle otherWay = over ? triangleOf(f) : turnedOver(f);
  for (const MeshIds::FaceCorners& g : b.faces) {
    if (triangleOf(g) != otherWay) continue;
    const std::string on = bName + " has the corners " + cornersText(f) + " of face " +
                           std::to_string(f.id) + " of " + aName;
    const std::string its = "on its face " + std::to_string(g.id) + " (" + cornersText(g) + ")";
    return over ? on + " in the same turning order, " + its +
                      ", where its other faces are turned the other way" + each
                : on + " turned the other way, " + its + each;
  }
  return bName + " has no face on the corners " + cornersText(f) + ", face " +
         std::to_string(f.id) + " of " + aName + each;
}

// Two grids beside each other, compared off the poles: the faces there by
// their ids, each on the same corners in its turning order.
std::string gridFacesProblem(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName, int lastGridVertex) {
  const std::vector<MeshIds::FaceCorners> fa = comparedFaces(a, lastGridVertex);
  const std::vector<MeshIds::FaceCorners> fb = comparedFaces(b, lastGridVertex);
  const char* which = " faces off the poles";
  if (fa.size() != fb.size())
    return aName + " has " + count(fa.size()) + which + " and " + bName + " " + count(fb.size());
  const auto faceId = [](const MeshIds::FaceCorners& f) { return f.id; };
  const auto missing = firstMissing(fa, fb, faceId);
  if (missing != fa.end())
    return bName + " has no face " + std::to_string(missing->id) + " of " + aName + " (each has " +
           count(fa.size()) + which + ")";
  for (std::size_t k = 0; k < fa.size(); ++k)
    if (triangleOf(fa[k]) != triangleOf(fb[k]))
      return "face " + std::to_string(fa[k].id) + " has the corners " + cornersText(fa[k]) +
             " in " + aName + " and " + cornersText(fb[k]) + " in " + bName;
  return std::string();
}

}  // namespace

bool sameFaces(const MeshIds& a, const MeshIds& b) {
  return a.vertices == b.vertices && facesTurn(a.faces, b.faces) != Turn::Neither;
}

bool sameNumbering(const MeshIds& a, const MeshIds& b) {
  return a.vertices == b.vertices &&
         (sameLines(a.faces, b.faces) || sameLines(a.faces, b.faces, true));
}

std::string sharedIdsProblem(const MeshIds& a, const std::string& aName, const MeshIds& b,
                             const std::string& bName, OpenGrid open) {
  if (a.vertices == b.vertices && sameLines(a.faces, b.faces)) return std::string();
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
  if (aOpen || bOpen) return gridFacesProblem(a, aName, b, bName, 4 * bw * bw);
  // Two closed grids pair on their faces off the poles, by id; where they do
  // not, the first face that differs as a triangle is told.
  if (bothClosed && !sameFaces(a, b) && gridFacesProblem(a, aName, b, bName, 4 * bw * bw).empty())
    return std::string();
  if (a.vertices.size() != b.vertices.size())
    return aName + " has " + count(a.vertices.size()) + " vertices and " + bName + " " +
           count(b.vertices.size());
  const auto id = [](int v) { return v; };
  const auto missing = firstMissing(a.vertices, b.vertices, id);
  if (missing != a.vertices.end())
    return bName + " has no vertex " + std::to_string(*missing) + " of " + aName + " (each has " +
           count(a.vertices.size()) + " vertices)";
  if (a.faces.size() != b.faces.size())
    return aName + " has " + count(a.faces.size()) + " faces and " + bName + " " +
           count(b.faces.size());
  return firstFaceMissing(a, aName, b, bName);
}

namespace {

// takeNumbering, given the mesh's own ids.
void renumberFaces(Solid& mesh, const MeshIds& ownIds, const MeshIds& model) {
  std::vector<Face*> own;
  own.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) own.push_back(it.value());
  const Turn turn = facesTurn(model.faces, ownIds.faces);
  GYRANT_CHECK(turn != Turn::Neither && own.size() == model.faces.size());
  const bool over = turn == Turn::Over;
  const std::vector<std::size_t> partner = matchedFaces(model.faces, ownIds.faces, over);

  // The corner strings, by the corner they stand at, leave with the
  // halfedges; the face strings move to the faces made anew.
  struct CornerStrings {
    std::array<int, 3> corner;
    std::array<ElementString, 3> string;
  };
  std::vector<CornerStrings> corners(own.size());
  for (std::size_t k = 0; k < own.size(); ++k) {
    Face* f = own[k];
    GYRANT_CHECK(f->trait() == nullptr);
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3 && h != nullptr; ++i) {
      HalfEdge* next = h->next();
      GYRANT_CHECK(h->trait() == nullptr);
      corners[k].corner[static_cast<std::size_t>(i)] = h->target()->id;
      corners[k].string[static_cast<std::size_t>(i)] = std::move(h->string);
      delete h;
      h = next;
    }
    f->halfedge() = nullptr;
  }
  mesh.faces.clear();
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    it.value()->halfedge(0) = nullptr;
    it.value()->halfedge(1) = nullptr;
  }
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->halfedge() = nullptr;

  std::vector<Face*> made(model.faces.size());
  for (std::size_t k = 0; k < model.faces.size(); ++k) {
    const MeshIds::FaceCorners& m = model.faces[k];
    const std::size_t from = partner[k];
    Face* g;
    if (m.corner[0] == 0 && m.corner[1] == 0 && m.corner[2] == 0) {
      g = mesh.createFace(m.id);
    } else {
      // A mesh facing the other way keeps its side, from the model's first
      // corner.
      int corner[3] = {m.corner[0], m.corner[over ? 2 : 1], m.corner[over ? 1 : 2]};
      g = mesh.createFace(corner, m.id);
      HalfEdge* h = g->halfedge();
      for (int i = 0; i < 3; ++i, h = h->next()) {
        const CornerStrings& kept = corners[from];
        const auto at = std::find(kept.corner.begin(), kept.corner.end(), h->target()->id);
        ElementString& s = corners[from].string[static_cast<std::size_t>(at - kept.corner.begin())];
        if (!s.empty()) h->string = std::move(s);
      }
    }
    if (!own[from]->string.empty()) g->string = std::move(own[from]->string);
    made[k] = g;
  }
  for (Face* f : own) delete f;

  // Each vertex keeps the halfedge that ends at it in the model's face.
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++k) {
    const int faceId = k < model.vertexFaces.size() ? model.vertexFaces[k] : 0;
    if (faceId == 0) continue;
    const auto at =
        std::lower_bound(model.faces.begin(), model.faces.end(), faceId,
                         [](const MeshIds::FaceCorners& f, int id) { return f.id < id; });
    if (at == model.faces.end() || at->id != faceId) continue;
    if (HalfEdge* h =
            mesh.corner(it.value(), made[static_cast<std::size_t>(at - model.faces.begin())]))
      it.value()->halfedge() = h;
  }
}

}  // namespace

void takeNumbering(Solid& mesh, const MeshIds& model) { renumberFaces(mesh, meshIds(mesh), model); }

bool numberLike(Solid& mesh, const MeshIds& model) {
  const MeshIds own = meshIds(mesh);
  if (sameNumbering(own, model) || !sameFaces(own, model)) return false;
  renumberFaces(mesh, own, model);
  return true;
}

}  // namespace Tessary
