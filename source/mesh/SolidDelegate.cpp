#include "mesh/SolidDelegate.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include "mesh/EditVertexTrait.h"

namespace Tessary {

namespace {

int slotOf(const HalfEdge* h) { return h->edge()->halfedge(0) == h ? 0 : 1; }

// Halfedges entering v are ranked as a walk over all edges in key order
// meets them, slot 0 before slot 1.
bool metBefore(const HalfEdge* a, const HalfEdge* b) {
  const auto ka = a->edge()->key(), kb = b->edge()->key();
  if (ka != kb) return ka < kb;
  return slotOf(a) < slotOf(b);
}

// The first halfedge other than `h` that enters v = h's target, in edge key
// order; null when there is none. The faces round v that can be reached from
// h's face across edges at v are searched first. Only when they offer nothing
// does the search go over every edge, since v may still have faces elsewhere
// (a pinch) that must keep it alive.
HalfEdge* otherIncoming(const Solid* s, HalfEdge* h) {
  Vertex* const v = h->target();
  HalfEdge* best = nullptr;
  std::vector<Face*> seen{h->face()};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    HalfEdge* const first = seen[i]->halfedge();
    HalfEdge* x = first;
    for (int k = 0; k < 3 && x; ++k, x = x->next()) {
      const bool in = x->target() == v;
      if (!in && x->source() != v) continue;
      if (in && x != h && x->face() != h->face() && (!best || metBefore(x, best))) best = x;
      for (int slot = 0; slot < 2; ++slot) {
        HalfEdge* y = x->edge() ? x->edge()->halfedge(slot) : nullptr;
        if (!y || y == x || !y->face()) continue;
        bool known = false;
        for (Face* f : seen) known = known || f == y->face();
        if (!known) seen.push_back(y->face());
      }
    }
  }
  if (best) return best;
  for (AVL::TreeIterator<Edge> it(s->edges); !it.end(); ++it) {
    for (int slot = 0; slot < 2; ++slot) {
      HalfEdge* y = it.value()->halfedge(slot);
      if (y && y != h && y->face() != h->face() && y->target() == v) return y;
    }
  }
  return nullptr;
}

// The halfedge left alone on an edge now lies on the boundary.
void flagEnds(HalfEdge* remaining) {
  remaining->target()->boundary = true;
  remaining->source()->boundary = true;
}

EditVertexTrait* findEditTrait(Vertex* v) {
  for (Trait* t = v->trait(); t; t = t->next)
    if (auto* found = dynamic_cast<EditVertexTrait*>(t)) return found;
  return nullptr;
}

}  // namespace

void SolidDelegate::removeVertex(Solid* s, Vertex* v) { s->vertices.removeElement(v); }

void SolidDelegate::removeEdge(Solid* s, Edge* e) {
  for (int i = 0; i < 2; ++i) {
    Vertex* v = s->idVertex(e->vertex(i));
    if (v && !v->halfedge()) {
      s->vertices.removeElement(v);
      delete v;
    }
  }
  s->edges.removeElement(e);
}

void SolidDelegate::removeHalfedge(Solid* s, HalfEdge* h) {
  Edge* e = h->edge();
  if (!e || !e->detach(h)) throw TopologyException("SolidDelegate");
  if (h->face() && h->face()->halfedge() == h) h->face()->halfedge() = nullptr;
  if (!e->halfedge(0)) {
    s->edges.removeElement(e);
    delete e;
  } else {
    flagEnds(e->halfedge(0));
  }
  delete h;
}

void SolidDelegate::removeFace(Solid* s, Face* f) {
  HalfEdge* const start = f->halfedge();
  if (start) {
    HalfEdge* ring[3] = {start, start->next(), start->next()->next()};
    for (HalfEdge* h : {ring[1], ring[2], ring[0]}) {
      Vertex* t = h->target();
      if (t->halfedge() == h) t->halfedge() = otherIncoming(s, h);
    }
    for (HalfEdge* h : ring) {
      Edge* e = h->edge();
      if (e && e->halfedge(0) && e->halfedge(1)) {
        if (e->halfedge(0) == h) e->halfedge(0) = e->halfedge(1);
        e->halfedge(1) = nullptr;
        flagEnds(e->halfedge(0));
      } else if (e) {
        removeEdge(s, e);
        delete e;
      }
      delete h;
    }
  }
  f->halfedge() = nullptr;
  s->faces.removeElement(f);
}

void SolidDelegate::removeFace2(Solid* s, Face* f) {
  if (!f) return;
  if (!f->halfedge()) {
    s->faces.removeElement(f);
    delete f;
    return;
  }
  HalfEdge* ring[3] = {f->halfedge(), nullptr, nullptr};
  for (int i = 1; i < 3; ++i) ring[i] = ring[i - 1]->next();

  // Everything that could fail is checked before anything changes.
  EditVertexTrait* lists[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    Edge* e = ring[i]->edge();
    if (!e || (e->halfedge(0) != ring[i] && e->halfedge(1) != ring[i]))
      throw TopologyException("SolidDelegate");
    Vertex* t = ring[i]->target();
    lists[i] = findEditTrait(t);
    if (!lists[i] && t->halfedge() == ring[i]) throw std::bad_cast();
  }
  for (int i = 0; i < 3; ++i) {
    Vertex* t = ring[i]->target();
    if (t->halfedge() != ring[i]) continue;
    HalfEdge* replacement = nullptr;
    for (HalfEdge* x : lists[i]->incoming) {
      if (x != ring[0] && x != ring[1] && x != ring[2]) {
        replacement = x;
        break;
      }
    }
    t->halfedge() = replacement;
  }
  for (int i = 0; i < 3; ++i) {
    // The freed halfedge must not be offered again by a later removal.
    if (lists[i]) {
      auto& in = lists[i]->incoming;
      for (std::size_t k = 0; k < in.size(); ++k)
        if (in[k] == ring[i]) in.erase(in.begin() + static_cast<std::ptrdiff_t>(k--));
    }
    removeHalfedge(s, ring[i]);
  }
  s->faces.removeElement(f);
  delete f;
}

}  // namespace Tessary
