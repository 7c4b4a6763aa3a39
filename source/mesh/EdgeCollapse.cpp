#include <algorithm>
#include <utility>
#include <vector>

#include "core/Contract.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

bool contains(const std::vector<Vertex*>& list, Vertex* v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

bool Solid::collapsable(HalfEdge* he) {
  Vertex* t = he->target();
  Vertex* s = he->source();
  HalfEdge* twin = he->twin();
  Face* f1 = he->face();
  Face* f2 = twin ? twin->face() : nullptr;
  Vertex* o1 = he->next()->target();
  Vertex* o2 = twin ? twin->next()->target() : nullptr;

  // Whether some halfedge entering one of the vertices lies in a face other
  // than f1 and f2, i.e. the vertex keeps a face after the collapse.
  auto keepsFace = [&](Vertex* v) {
    for (VertexInHalfedgeIterator it(this, v); !it.end(); ++it) {
      Face* f = it.value()->face();
      if (f != f1 && f != f2) return true;
    }
    return false;
  };

  if (!keepsFace(t) && !keepsFace(s)) return false;
  if (!keepsFace(o1)) return false;
  if (o2 && !keepsFace(o2)) return false;
  if (s->boundary && t->boundary && !he->edge()->boundary()) return false;

  std::vector<Vertex*> around;
  for (VertexVertexIterator it(s); !it.end(); ++it) {
    Vertex* w = it.value();
    if (w != o1 && w != o2) around.push_back(w);
  }
  for (VertexVertexIterator it(t); !it.end(); ++it) {
    if (contains(around, it.value())) return false;
  }
  return true;
}

void Solid::collapseEdge(Edge* e) {
  GYRANT_CHECK(e->halfedge(0) != nullptr);
  collapseEdgeVertex(e, e->halfedge(0)->source());
}

void Solid::collapseEdgeVertex(Edge* e, Vertex* keep) {
  Vertex* gone = e->other_vertex(keep);
  GYRANT_CHECK(gone != nullptr);

  HalfEdge* sides[2] = {e->halfedge(0), e->halfedge(1)};
  std::vector<Face*> faceList;
  for (HalfEdge* h : sides) {
    if (h) faceList.push_back(h->face());
  }
  auto inFaceList = [&faceList](Face* f) {
    return std::find(faceList.begin(), faceList.end(), f) != faceList.end();
  };

  // Edges at `gone` that survive and must be moved over to `keep`.
  std::vector<Edge*> rekey;
  for (VertexEdgeIterator it(gone); !it.end(); ++it) {
    Edge* x = it.value();
    bool onFaceOfE = false;
    for (Face* f : faceList) onFaceOfE = onFaceOfE || f->include_edge(x);
    if (!onFaceOfE) rekey.push_back(x);
  }
  // A surviving edge (gone, w) whose twin (keep, w) already exists would
  // become a second edge on one vertex pair: refuse before changing anything.
  for (Edge* x : rekey) {
    const int w = x->vertex(0) == gone->id ? x->vertex(1) : x->vertex(0);
    if (idEdge(keep->id, w))
      throw TopologyException("collapse would give two edges the same pair of vertices");
  }

  // Per face of e: A across the side keep-o, B across the side gone-o.
  std::vector<HalfEdge*> across[2];
  for (HalfEdge* h : sides) {
    if (!h) continue;
    if (h->target() == keep) {
      across[0].push_back(h->next()->twin());
      across[1].push_back(h->prev()->twin());
    } else {
      across[0].push_back(h->prev()->twin());
      across[1].push_back(h->next()->twin());
    }
  }

  // Re-point the vertices whose stored halfedge is about to go.
  std::vector<Vertex*> orphans;
  for (Face* f : faceList) {
    HalfEdge* x = f->halfedge();
    for (int i = 0; i < 3; ++i, x = x->next()) {
      Vertex* w = x->target();
      if (w->halfedge() != x) continue;
      HalfEdge* found = nullptr;
      for (VertexInHalfedgeIterator it(this, w); !it.end() && !found; ++it) {
        if (!inFaceList(it.value()->face())) found = it.value();
      }
      w->halfedge() = found;
      if (!found) orphans.push_back(w);
    }
  }

  for (Face* f : faceList) destroyFace(f);

  auto moveOver = [keep, gone](HalfEdge* y) {
    if (y->target() == gone)
      y->target() = keep;
    else if (y->source() == gone)
      y->prev()->target() = keep;
    if (y->target() == keep && keep->halfedge() == nullptr) keep->halfedge() = y;
  };

  std::vector<Edge*> touched;
  for (size_t i = 0; i < across[0].size(); ++i) {
    HalfEdge* a = across[0][i];
    HalfEdge* b = across[1][i];
    if (a && b) {
      Edge* ea = a->edge();
      Edge* eb = b->edge();
      GYRANT_CHECK(ea->halfedge(0) == a && ea->halfedge(1) == nullptr);
      ea->halfedge(1) = b;
      b->edge() = ea;
      moveOver(b);
      eb->halfedge(0) = nullptr;
      eb->halfedge(1) = nullptr;
      destroyEdge(eb);
      touched.push_back(ea);
    } else if (b) {
      rekey.push_back(b->edge());
    }
  }

  for (Edge* x : rekey) {
    edges.removeElement(x);
    int ends[2] = {x->vertex(0), x->vertex(1)};
    for (int& id : ends) {
      if (id == gone->id) id = keep->id;
    }
    x->vertex(0) = std::min(ends[0], ends[1]);
    x->vertex(1) = std::max(ends[0], ends[1]);
    GYRANT_CHECK(idEdge(x->vertex(0), x->vertex(1)) == nullptr);
    edges.insert(x);
    for (int slot = 0; slot < 2; ++slot) {
      if (HalfEdge* y = x->halfedge(slot)) moveOver(y);
    }
    touched.push_back(x);
  }
  for (Edge* x : touched) x->orderSlots();

  // keep takes over gone's boundary edges.
  if (gone->boundary) keep->boundary = true;

  if (!contains(orphans, gone)) {
    gone->halfedge() = nullptr;
    destroyVertex(gone);
  }
  for (Vertex* w : orphans) {
    if (w != keep) destroyVertex(w);
  }
}

}  // namespace Tessary
