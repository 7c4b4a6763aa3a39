#include "meshproc/Configure.h"

#include <algorithm>

#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

[[noreturn]] void fail() { throw TopologyException("PM"); }

// Whether the faces around v, walked from its corner in f, come back to f
// within three faces.
bool fanClosesWithinThree(Face* f, const Vertex* v) {
  HalfEdge* start = f->halfedge();
  for (int i = 0; i < 2 && start->target() != v; ++i) start = start->next();
  if (start->target() != v) return false;
  HalfEdge* h = start;
  for (int step = 0; step < 3; ++step) {
    h = h->ccw_rotate_about_target();
    if (!h) return false;
    if (h == start) return true;
  }
  return false;
}

}  // namespace

Configure::Configure(Solid* mesh, HalfEdge* h) : m_solid(mesh) {
  HalfEdge* twin = h->twin();
  m_face = h->face();
  m_twin_face = twin ? twin->face() : nullptr;
  m_keep = h->target();
  m_remove = h->source();
  m_left = h->next()->target();
  m_right = twin ? twin->next()->target() : nullptr;
  collectFan(m_keep, m_fan);
  collectFan(m_remove, m_fan);
  collectFan(m_left, m_left_fan);
  if (m_right) collectFan(m_right, m_right_fan);
  m_edge = h->edge();
  m_next_edge = h->next()->edge();
  m_prev_edge = h->prev()->edge();
  m_twin_prev_edge = twin ? twin->prev()->edge() : nullptr;
  m_twin_next_edge = twin ? twin->next()->edge() : nullptr;
}

void Configure::collectFan(Vertex* v, std::vector<HalfEdge*>& fan) const {
  for (VertexInHalfedgeIterator it(m_solid, v); !it.end(); ++it) {
    HalfEdge* in = it.value();
    if (in->face() != m_face && in->face() != m_twin_face) fan.push_back(in);
  }
}

bool Configure::collaspable() {
  if (m_left_fan.empty()) return false;
  if (m_right && m_right_fan.empty()) return false;
  if (m_fan.empty()) return false;
  if (m_remove->boundary && m_keep->boundary && m_edge->halfedge(0) && m_edge->halfedge(1))
    return false;

  // Link condition: R and K may share no neighbour but the two opposite vertices.
  std::vector<Vertex*> keptNeighbours;
  for (VertexVertexIterator it(m_keep); !it.end(); ++it) keptNeighbours.push_back(it.value());
  for (VertexVertexIterator it(m_remove); !it.end(); ++it) {
    Vertex* n = it.value();
    if (n == m_left || n == m_right) continue;
    if (std::find(keptNeighbours.begin(), keptNeighbours.end(), n) != keptNeighbours.end())
      return false;
  }

  // An opposite vertex whose fan through the edge's face closes after three
  // faces (the edge lies on a tetrahedron) would be left with two faces back
  // to back: the closed surface would lose its inside.
  if (fanClosesWithinThree(m_face, m_left)) return false;
  if (m_right && fanClosesWithinThree(m_twin_face, m_right)) return false;
  return true;
}

void Configure::removeHalfedge(HalfEdge* g) {
  if (g->target()->halfedge() == g) g->target()->halfedge() = nullptr;
  if (!g->edge()->detach(g)) fail();
  if (g->face() && g->face()->halfedge() == g) g->face()->halfedge() = nullptr;
  Trait::clear(g->trait());
  delete g;
}

void Configure::removeFace(Face* f) {
  if (!f) return;
  HalfEdge* g0 = f->halfedge();
  HalfEdge* g1 = g0->next();
  HalfEdge* g2 = g1->next();
  removeHalfedge(g0);
  removeHalfedge(g1);
  removeHalfedge(g2);
  m_solid->faces.removeElement(f);
  Trait::clear(f->trait());
  delete f;
}

void Configure::dangleEdge(Edge*& e) {
  if (!e || e->halfedge(0) || e->halfedge(1)) return;
  Trait::clear(e->trait());
  m_solid->edges.removeElement(e);
  delete e;
  e = nullptr;
}

void Configure::mergeEdge(Edge*& a, Edge*& b) {
  if (!a || !b) return;
  HalfEdge* g = b->halfedge(0);
  if (!g) {
    // b lost its only halfedge with the collapsed face (a boundary side of
    // that face): nothing moves over, and b simply goes; so does a when it
    // was a boundary side too (their shared corner lay in no other face).
    dangleEdge(b);
    dangleEdge(a);
    return;
  }
  // Into the first free slot, so that an edge left with no halfedge of its
  // own still keeps its one halfedge in slot 0.
  if (!a->halfedge(0))
    a->halfedge(0) = g;
  else
    a->halfedge(1) = g;
  g->edge() = a;
  b->halfedge(0) = b->halfedge(1) = nullptr;
  m_solid->edges.removeElement(b);
  Trait::clear(b->trait());
  delete b;
  b = nullptr;
}

void Configure::orderVertexEdge(Vertex* v) {
  std::vector<Edge*> around;
  for (VertexEdgeIterator it(v); !it.end(); ++it) around.push_back(it.value());
  for (Edge* e : around) {
    HalfEdge* h0 = e->halfedge(0);
    if (h0 && e->halfedge(1) && h0->source()->id > h0->target()->id)
      std::swap(e->halfedge(0), e->halfedge(1));
    HalfEdge* h = e->halfedge(0) ? e->halfedge(0) : e->halfedge(1);
    if (!h) continue;
    const int a = std::min(h->source()->id, h->target()->id);
    const int b = std::max(h->source()->id, h->target()->id);
    // An edge whose ends kept their ids keeps its place in the tree.
    if (e->vertex(0) == a && e->vertex(1) == b) continue;
    m_solid->edges.removeElement(e);
    e->vertex(0) = a;
    e->vertex(1) = b;
    m_solid->edges.insert(e);
  }
}

HalfEdge* Configure::assign_vertex_boundary(Vertex* v) {
  HalfEdge* const start = v->halfedge();
  if (!start) {
    v->boundary = false;
    return nullptr;
  }
  HalfEdge* h = start;
  for (;;) {
    HalfEdge* n = h->ccw_rotate_about_target();
    if (!n) {
      v->boundary = true;
      return nullptr;
    }
    if (n == start) {
      v->boundary = false;
      return n;
    }
    h = n;
  }
}

void Configure::deleteVertex(Vertex*& v) {
  m_solid->vertices.removeElement(v);
  Trait::clear(v->trait());
  delete v;
  v = nullptr;
}

void Configure::edgeCollapse(HalfEdge*) {
  removeFace(m_face);
  m_face = nullptr;
  removeFace(m_twin_face);
  m_twin_face = nullptr;
  dangleEdge(m_edge);
  for (HalfEdge* h : m_fan) h->target() = m_keep;
  if (!m_next_edge && !m_prev_edge) fail();
  mergeEdge(m_next_edge, m_prev_edge);
  mergeEdge(m_twin_prev_edge, m_twin_next_edge);
  if (m_left_fan.empty()) deleteVertex(m_left);
  if (m_right && m_right_fan.empty()) deleteVertex(m_right);
  deleteVertex(m_remove);
  if (m_left) m_left->halfedge() = m_left_fan.empty() ? nullptr : m_left_fan.front();
  if (m_right) m_right->halfedge() = m_right_fan.empty() ? nullptr : m_right_fan.front();
  m_keep->halfedge() = m_fan.empty() ? nullptr : m_fan.front();
  assign_vertex_boundary(m_keep);
  orderVertexEdge(m_keep);
}

void Configure::convert(EdgeCollapseRecord* r) const {
  r->removed_id = static_cast<std::uint32_t>(m_remove->id);
  r->removed_point = m_remove->point;
  r->kept_id = static_cast<std::uint32_t>(m_keep->id);
  r->kept_point = m_keep->point;
  r->new_point = m_position;
  r->left_id = static_cast<std::uint32_t>(m_left->id);
  r->right_id = m_right ? static_cast<std::uint32_t>(m_right->id) : 0u;
  r->face_id = static_cast<std::uint32_t>(m_face->id);
  r->twin_face_id = m_twin_face ? static_cast<std::uint32_t>(m_twin_face->id) : 0u;
}

bool Configure::boundaryVertexSplit(EdgeCollapseRecord* r) {
  Vertex* K = m_solid->idVertex(static_cast<int>(r->kept_id));
  Vertex* L = m_solid->idVertex(static_cast<int>(r->left_id));
  if (!K || !L) fail();
  Edge* e = m_solid->vertexEdge(L, K);
  if (!e) fail();
  K->point = r->kept_point;
  Vertex* R = m_solid->createVertex(static_cast<int>(r->removed_id));
  R->point = r->removed_point;

  HalfEdge* f;
  HalfEdge* s;
  if (e->halfedge(0) && e->halfedge(0)->target() == K) {
    f = e->halfedge(0);
    s = e->halfedge(1);
  } else {
    f = e->halfedge(1);
    s = e->halfedge(0);
  }
  if (!f && !s) fail();

  // R's former fan runs from s's face clockwise to the boundary.
  if (s) {
    HalfEdge* const start = s->prev();
    for (HalfEdge* x = start; x;) {
      x->target() = R;
      x = x->ccw_rotate_about_target();
      if (x == start) break;
    }
  }

  Edge* lr = m_solid->createEdge(L->id, R->id);
  lr->halfedge(0) = s;
  lr->halfedge(1) = nullptr;
  if (s) s->edge() = lr;
  e->halfedge(0) = f;
  e->halfedge(1) = nullptr;

  m_solid->createFace(L, R, K, static_cast<int>(r->face_id));
  assign_vertex_boundary(R);
  assign_vertex_boundary(K);
  orderVertexEdge(R);
  orderVertexEdge(K);
  return true;
}

bool Configure::interiaVertexSplit(EdgeCollapseRecord* r) {
  Vertex* K = m_solid->idVertex(static_cast<int>(r->kept_id));
  Vertex* L = m_solid->idVertex(static_cast<int>(r->left_id));
  Vertex* P = m_solid->idVertex(static_cast<int>(r->right_id));
  if (!K || !L || !P) fail();
  Edge* eL = m_solid->vertexEdge(L, K);
  Edge* eP = m_solid->vertexEdge(P, K);
  if (!eL || !eP) fail();
  K->point = r->kept_point;
  Vertex* R = m_solid->createVertex(static_cast<int>(r->removed_id));
  R->point = r->removed_point;

  auto entering = [K](Edge* e, HalfEdge*& in, HalfEdge*& other) {
    if (e->halfedge(0) && e->halfedge(0)->target() == K) {
      in = e->halfedge(0);
      other = e->halfedge(1);
    } else {
      in = e->halfedge(1);
      other = e->halfedge(0);
    }
  };
  HalfEdge *hL, *lL, *mP, *tP;
  entering(eL, hL, lL);
  entering(eP, mP, tP);

  // R's former fan: from mP clockwise up to hL, or, where the fan is open,
  // the rest of it from lL's side counter-clockwise up to mP.
  bool open = (mP == nullptr);
  if (mP && mP != hL) {
    for (HalfEdge* x = mP;;) {
      x->target() = R;
      HalfEdge* n = x->clw_rotate_about_target();
      if (!n) {
        open = true;
        break;
      }
      if (n == hL || n == mP) break;
      x = n;
    }
  }
  if (open && lL) {
    HalfEdge* const start = lL->prev();
    for (HalfEdge* x = start; x && x != mP;) {
      x->target() = R;
      x = x->ccw_rotate_about_target();
      if (x == start) break;
    }
  }

  Edge* lr = m_solid->createEdge(L->id, R->id);
  lr->halfedge(0) = lL;
  lr->halfedge(1) = nullptr;
  if (lL) lL->edge() = lr;
  eL->halfedge(0) = hL;
  eL->halfedge(1) = nullptr;
  Edge* pr = m_solid->createEdge(P->id, R->id);
  pr->halfedge(0) = mP;
  pr->halfedge(1) = nullptr;
  if (mP) mP->edge() = pr;
  eP->halfedge(0) = tP;
  eP->halfedge(1) = nullptr;

  m_solid->createFace(L, R, K, static_cast<int>(r->face_id));
  m_solid->createFace(P, K, R, static_cast<int>(r->twin_face_id));
  assign_vertex_boundary(R);
  assign_vertex_boundary(K);
  orderVertexEdge(R);
  orderVertexEdge(K);
  return true;
}

bool Configure::vertexSplit(EdgeCollapseRecord* r) {
  return r->right_id != 0 ? interiaVertexSplit(r) : boundaryVertexSplit(r);
}

}  // namespace Tessary
