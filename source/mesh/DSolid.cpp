/*
 * Builds triangles with their halfedges and edges, and flips the edge shared by two triangles.
 * Both operations check their conditions before they change the mesh, so a refusal leaves it as it
 * was. The flip deletes the two old faces, then makes two new ones through the same face builder,
 * which relinks edges and vertices.
 */
#include "mesh/DSolid.h"

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tessary {

namespace {

// The id above the largest face id, counting from -1 (so 0 without faces).
int faceIdAfter(const Solid& s) {
  const int next = s.numFaces() == 0 ? 0 : s.nextFaceId();
  return next < 0 ? 0 : next;
}

// The smaller id comes first, so both directions of a side give one key: 7 -> 3 and 3 -> 7 are (3,
// 7).
std::pair<int, int> sideKey(const Vertex* a, const Vertex* b) {
  return a->id < b->id ? std::make_pair(a->id, b->id) : std::make_pair(b->id, a->id);
}

bool isTriangle(const HalfEdge* h) {
  return h && h->face() && h->next() && h->next()->next() && h->next()->next()->next() == h;
}

}  // namespace

void DSolid::generate_face(Vertex** v) { generateFace(v, faceIdAfter(*this)); }

Face* DSolid::generateFace(Vertex* const* v, int id) {
  // Halfedge i runs v[i] -> v[i + 1]; sides are checked before anything changes.
  std::pair<int, int> side[3];
  for (int i = 0; i < 3; ++i) {
    side[i] = sideKey(v[i], v[(i + 1) % 3]);
    Edge* e = idEdge(side[i].first, side[i].second);
    int taken = e ? (e->halfedge(0) ? 1 : 0) + (e->halfedge(1) ? 1 : 0) : 0;
    // Sides repeated within this face count as well, since their halfedges are not attached yet.
    for (int j = 0; j < i; ++j) taken += side[j] == side[i] ? 1 : 0;
    if (taken >= 2)
      throw TopologyException("generate_face: edge " + std::to_string(side[i].first) + " " +
                              std::to_string(side[i].second) + " already has two halfedges");
  }

  Face* f = createFace(id);
  HalfEdge* h[3];
  for (int i = 0; i < 3; ++i) h[i] = new HalfEdge;
  for (int i = 0; i < 3; ++i) {
    h[i]->target() = v[(i + 1) % 3];
    h[i]->next() = h[(i + 1) % 3];
    h[i]->face() = f;
    v[(i + 1) % 3]->halfedge() = h[i];
  }
  // h[2] ends at v[0], so a walk from the face's halfedge meets the corners in the order given.
  f->halfedge() = h[2];
  for (int i = 0; i < 3; ++i) {
    Edge* e = createEdge(side[i].first, side[i].second);
    h[i]->edge() = e;
    e->attach(h[i]);
  }
  return f;
}

int DSolid::EdgeSwap(Edge* e) {
  HalfEdge* const h0 = e->halfedge(0);
  HalfEdge* const h1 = e->halfedge(1);
  if (!h0 || !h1) return 0;
  if (!isTriangle(h0) || !isTriangle(h1) || h0->face() == h1->face()) return 0;
  Vertex* const t = h0->target();
  Vertex* const s = h0->source();
  Vertex* const o0 = h0->next()->target();
  Vertex* const o1 = h1->next()->target();
  if (h1->target() != s || h1->source() != t) return 0;
  if (o0 == o1 || o0 == s || o0 == t || o1 == s || o1 == t) return 0;
  // The flipped edge would be a second one on the same vertex pair.
  if (idEdge(o0->id, o1->id)) return 0;

  // The new ids are taken while the old faces still count, so none is reused.
  const int firstId = faceIdAfter(*this);
  if (firstId == INT_MAX) throw std::overflow_error("no face id left above the largest in use");

  edges.removeElement(e);
  for (Face* f : {h0->face(), h1->face()}) {
    HalfEdge* ring[3] = {f->halfedge(), f->halfedge()->next(), f->halfedge()->prev()};
    faces.removeElement(f);
    delete f;
    // e is still needed here, because h0 and h1 detach from it; it is deleted only after both
    // rings are gone.
    for (HalfEdge* h : ring) {
      h->edge()->detach(h);
      delete h;
    }
  }
  delete e;

  // The outer sides t -> o0, o0 -> s, s -> o1 and o1 -> t keep their direction, so the orientation
  // holds. Together the two faces reset the stored halfedge of all four vertices, so none still
  // points at a deleted one.
  Vertex* const first[3] = {o1, t, o0};
  Vertex* const second[3] = {o0, s, o1};
  generateFace(first, firstId);
  generateFace(second, firstId + 1);
  return 1;
}

}  // namespace Tessary
