/*
 * Builds, looks up and takes apart a triangle mesh whose vertices, edges and faces sit in three
 * ordered trees, while halfedges hang from the faces' rings and meet in pairs at edges. Lookups
 * make a throwaway key object and search a tree with it. Building ends in buildFace, which needs
 * its three vertices to exist and makes missing edges itself. Teardown runs the other way:
 * vertices are first pointed away from a face, then its halfedges go, and an edge goes with its
 * last halfedge. Copying and adding replay one mesh's vertices, then its faces, into another.
 */
#include "mesh/Solid.h"

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Contract.h"
#include "mesh/IdMap.h"
#include "mesh/MeshBuilder.h"

namespace Tessary {

// ---- Lookups ----

Vertex* Solid::idVertex(int id) const {
  Vertex probe(id);
  return vertices.find(&probe);
}

Face* Solid::idFace(int id) const {
  Face probe(id);
  return faces.find(&probe);
}

Edge* Solid::idEdge(int a, int b) const {
  Edge probe(a, b);
  return edges.find(&probe);
}

Edge* Solid::vertexEdge(Vertex* a, Vertex* b) const { return idEdge(a->id, b->id); }

// Null means there is no such edge. An edge that is found but has no halfedge running from a to b
// throws instead, as when a boundary edge's one halfedge runs from b to a.
HalfEdge* Solid::idHalfedge(int a, int b) const {
  Edge* e = idEdge(a, b);
  if (!e) return nullptr;
  for (int slot = 0; slot < 2; ++slot) {
    HalfEdge* h = e->halfedge(slot);
    if (h && h->source()->id == a && h->target()->id == b) return h;
  }
  throw TopologyException();
}

// The edge is found by id, but the ends are compared by address, so another vertex with the same
// id does not match.
HalfEdge* Solid::vertexHalfedge(Vertex* a, Vertex* b) const {
  Edge* e = vertexEdge(a, b);
  if (!e) return nullptr;
  for (int slot = 0; slot < 2; ++slot) {
    HalfEdge* h = e->halfedge(slot);
    if (h && h->source() == a && h->target() == b) return h;
  }
  throw TopologyException();
}

// Finds the halfedge of f that enters v. The walk ends at a null next as well as back at the
// start, so a cut ring is tolerated.
HalfEdge* Solid::corner(Vertex* v, Face* f) const {
  HalfEdge* const first = f->halfedge();
  HalfEdge* h = first;
  if (!h) return nullptr;
  do {
    if (h->target() == v) return h;
    h = h->next();
  } while (h && h != first);
  return nullptr;
}

// Direction comes from the halfedge in slot 0, not from the ids, so the two ends can swap when
// destroyHalfEdge moves a twin into that slot.
Vertex* Solid::edgeVertex1(Edge* e) const {
  HalfEdge* h = e->halfedge(0);
  if (!h) throw TopologyException();
  return h->source();
}

Vertex* Solid::edgeVertex2(Edge* e) const {
  HalfEdge* h = e->halfedge(0);
  if (!h) throw TopologyException();
  return h->target();
}

Face* Solid::edgeFace1(Edge* e) const {
  HalfEdge* h = e->halfedge(0);
  if (!h) throw TopologyException();
  return h->face();
}

// Throws on a boundary edge, whose slot 1 is empty.
Face* Solid::edgeFace2(Edge* e) const {
  HalfEdge* h = e->halfedge(1);
  if (!h) throw TopologyException();
  return h->face();
}

void Solid::reset_id2s() {
  int next = 1;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) it.value()->id2 = next++;
}

namespace {

template <class T>
T* rightmost(const AVL::Tree<T>& tree) {
  AVL::Node<T>* n = tree.root;
  if (!n) return nullptr;
  while (n->right) n = n->right;
  return n->element;
}

}  // namespace

// Gaps are not reused: ids 1, 2 and 7 give 8.
int Solid::nextVertexId() const {
  Vertex* last = rightmost(vertices);
  if (!last) return 1;
  if (last->id == INT_MAX) throw std::overflow_error("no vertex id left above the largest in use");
  return last->id + 1;
}

int Solid::nextFaceId() const {
  Face* last = rightmost(faces);
  if (!last) return 1;
  if (last->id == INT_MAX) throw std::overflow_error("no face id left above the largest in use");
  return last->id + 1;
}

HalfEdge* Solid::vertexNextCcwInHalfEdge(HalfEdge* he) {
  if (!he->twin()) throw TopologyException();
  return he->ccw_rotate_about_target();
}

HalfEdge* Solid::vertexNextClwOutHalfEdge(HalfEdge* he) {
  if (!he->twin()) throw TopologyException();
  return he->clw_rotate_about_source();
}

// ---- Building ----

Vertex* Solid::createVertex(int id) {
  Vertex* v = new Vertex(id);
  vertices.insert(v);
  return v;
}

// An existing edge is returned as it is, whereas createVertex and createFace make a new object on
// each call.
Edge* Solid::createEdge(int a, int b) {
  Edge* e = idEdge(a, b);
  if (e) return e;
  e = new Edge(a, b);
  edges.insert(e);
  return e;
}

Face* Solid::createFace(int id) {
  Face* f = new Face(id);
  faces.insert(f);
  return f;
}

Face* Solid::createFace(int* v, int id) {
  Vertex* a = idVertex(v[0]);
  Vertex* b = idVertex(v[1]);
  Vertex* c = idVertex(v[2]);
  if (!a || !b || !c) {
    char message[160];
    std::snprintf(message, sizeof message, "face %d names a vertex that does not exist: %d %d %d",
                  id, v[0], v[1], v[2]);
    throw TopologyException(message);
  }
  return createFace(a, b, c, id);
}

Face* Solid::createFace(Vertex* a, Vertex* b, Vertex* c, int id) {
  return buildFace(a, b, c, id, nullptr);
}

// With a sink, edge lookups and all insertions go through it and the mesh's own trees are left
// alone; without one, the trees are used directly.
Face* Solid::buildFace(Vertex* a, Vertex* b, Vertex* c, int id, ElementSink* sink) {
  GYRANT_CHECK(a != nullptr && b != nullptr && c != nullptr);
  // Halfedge i runs from[i] -> to[i]: a->b, b->c, c->a.
  Vertex* const from[3] = {a, b, c};
  Vertex* const to[3] = {b, c, a};
  std::pair<int, int> side[3];
  for (int i = 0; i < 3; ++i) {
    const int s = from[i]->id, t = to[i]->id;
    // The smaller id comes first so that both directions of a side compare equal: vertices 5, 2, 9
    // give (2,5), (2,9), (5,9).
    side[i] = s < t ? std::make_pair(s, t) : std::make_pair(t, s);
  }

  // Every side is checked before anything changes, so a face that would give
  // an edge a third halfedge leaves the mesh as it was.
  Edge* found[3];
  for (int i = 0; i < 3; ++i) {
    found[i] = sink ? sink->findEdge(from[i], to[i]) : idEdge(side[i].first, side[i].second);
    int taken = 0;
    if (found[i]) taken = (found[i]->halfedge(0) ? 1 : 0) + (found[i]->halfedge(1) ? 1 : 0);
    // Earlier sides of this same face count too. For ids 1, 2, 1 the first two sides are both
    // (1,2); if that edge already has one halfedge, the second side counts 1 + 1 = 2 and the face
    // is refused.
    for (int j = 0; j < i; ++j) taken += (side[j] == side[i]) ? 1 : 0;
    if (taken >= 2) {
      std::printf("edge %i %i already has two halfedges\n", to[i]->id, from[i]->id);
      throw TopologyException();
    }
  }

  Face* f = new Face(id);
  if (sink)
    sink->addFace(f);
  else
    faces.insert(f);

  HalfEdge* h[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = new HalfEdge;
    h[i]->target() = to[i];
    // A vertex refers to a halfedge that enters it, and the newest face takes over that reference.
    to[i]->halfedge() = h[i];
  }
  for (int i = 0; i < 3; ++i) {
    h[i]->next() = h[(i + 1) % 3];
    h[i]->face() = f;
  }
  // Halfedge c->a enters a, so walking from it meets the targets a, b, c in the order given.
  // appendMesh reads corners this way, which keeps their order in the copy.
  f->halfedge() = h[2];

  Edge* used[3];
  for (int i = 0; i < 3; ++i) {
    Edge* e = found[i];
    // A side repeated within this face finds the edge made for it just before.
    for (int j = 0; j < i && !e; ++j) {
      if (side[j] == side[i]) e = used[j];
    }
    if (!e) {
      e = new Edge(side[i].first, side[i].second);
      if (sink)
        sink->addEdge(from[i], to[i], e);
      else
        edges.insert(e);
    }
    used[i] = e;
    h[i]->edge() = e;
    // The count above left a free slot for this halfedge.
    e->attach(h[i]);
  }
  return f;
}

// ---- Tearing down ----

void Solid::destroyVertex(Vertex* vertex) {
  GYRANT_CHECK(vertex->halfedge() == nullptr);
  GYRANT_CHECK(vertex->trait() == nullptr);
  vertices.removeElement(vertex);
  delete vertex;
}

void Solid::destroyEdge(Edge* edge) {
  GYRANT_CHECK(edge->halfedge(0) == nullptr && edge->halfedge(1) == nullptr);
  GYRANT_CHECK(edge->trait() == nullptr);
  edges.removeElement(edge);
  delete edge;
}

// The target vertex must already refer to another halfedge or to none.
void Solid::destroyHalfEdge(HalfEdge* he) {
  GYRANT_CHECK(he->target()->halfedge() != he);
  GYRANT_CHECK(he->trait() == nullptr);

  if (Edge* e = he->edge()) {
    HalfEdge* twin = he->twin();
    if (!twin) {
      // Both slots are emptied first because destroyEdge requires it.
      e->halfedge(0) = nullptr;
      e->halfedge(1) = nullptr;
      destroyEdge(e);
    } else {
      // The survivor moves to slot 0, where labelBoundaryEdges and the edge accessors expect a
      // lone halfedge.
      e->halfedge(0) = twin;
      e->halfedge(1) = nullptr;
    }
  }

  // Cutting the ring before he also ends the prev of the halfedge after he,
  // which is read through the cut link.
  if (HalfEdge* before = he->prev()) before->next() = nullptr;
  // During destroyFace the face's start thus steps from the first halfedge to the second, the
  // third and then null, which is what its final check expects.
  if (he->face() && he->face()->halfedge() == he) he->face()->halfedge() = he->next();
  delete he;
}

void Solid::destroyFace(Face* face) {
  GYRANT_CHECK(face->trait() == nullptr);
  HalfEdge* he = face->halfedge();
  for (int i = 0; i < 3 && he; ++i) {
    // Read before the call, which deletes he.
    HalfEdge* next = he->next();
    GYRANT_CHECK(he->target()->halfedge() == nullptr || he->target()->halfedge()->face() != face);
    destroyHalfEdge(he);
    he = next;
  }
  GYRANT_CHECK(face->halfedge() == nullptr);
  faces.removeElement(face);
  delete face;
}

void Solid::removeDanglingVertices() {
  // Collected first so that the tree is not changed while it is being iterated.
  std::vector<Vertex*> dangling;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    if (!it.value()->halfedge()) dangling.push_back(it.value());
  }
  for (Vertex* v : dangling) {
    vertices.removeElement(v);
    delete v;
  }
}

// Flags are set here but not cleared, and edges without any halfedge are skipped.
void Solid::labelBoundaryEdges() {
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    HalfEdge* h = e->halfedge(0);
    if (e->halfedge(1) || !h) continue;
    h->source()->boundary = true;
    h->target()->boundary = true;
  }
}

namespace {

// Appends the vertices and faces of `from` to `to`; `withId2` also copies id2.
void appendMesh(const Solid& from, Solid& to, bool withId2) {
  // Source vertex -> its copy: by id while the ids are distinct (the usual
  // case, and a cheap table), else by address.
  IdMap<Vertex> byId;
  std::unordered_map<const Vertex*, Vertex*> byAddress;
  bool distinct = true;
  int lastId = 0;
  std::vector<std::pair<Vertex*, int>> id2s;
  id2s.reserve(static_cast<size_t>(from.numVertices()));
  std::vector<Face*> added;
  added.reserve(static_cast<size_t>(from.numFaces()));
  {
    MeshBuilder builder(to);
    for (AVL::TreeIterator<Vertex> it(from.vertices); !it.end(); ++it) {
      const Vertex* v = it.value();
      Vertex* w = builder.vertex(v->id, v->point);
      w->string = v->string;
      w->boundary = v->boundary;
      id2s.emplace_back(w, v->id2);
      // The walk is in id order, so equal ids are neighbours. With ids 1, 2, 2 the third vertex
      // ends the id table's use, and the copies of the first two are moved to the address table.
      // The size test keeps a first vertex with id 0 from matching the initial lastId.
      if (distinct && id2s.size() > 1 && v->id == lastId) {
        distinct = false;
        for (AVL::TreeIterator<Vertex> again(from.vertices); !again.end(); ++again) {
          if (again.value() == v) break;
          byAddress[again.value()] = byId.find(again.value()->id);
        }
      }
      lastId = v->id;
      if (distinct)
        byId.put(v->id, w);
      else
        byAddress[v] = w;
    }
    auto copyOf = [&](const Vertex* v) { return distinct ? byId.find(v->id) : byAddress.at(v); };
    for (AVL::TreeIterator<Face> it(from.faces); !it.end(); ++it) {
      const Face* f = it.value();
      Face* g;
      if (HalfEdge* h = f->halfedge()) {
        g = builder.face(copyOf(h->target()), copyOf(h->next()->target()),
                         copyOf(h->next()->next()->target()), f->id);
        added.push_back(g);
      } else {
        // A face without a ring has no corners to hand to the builder and no edges to examine
        // later, so it is not put in added.
        g = to.createFace(f->id);
      }
      g->string = f->string;
    }
    builder.finish();
  }
  // The builder keeps its own numbers in id2 until it has finished.
  for (const auto& [w, id2] : id2s) w->id2 = withId2 ? id2 : 0;
  // Only an edge of an appended face can have gained a halfedge, so only
  // those are looked at for boundary edges: a loop of appends stays linear
  // in what it appends.
  for (Face* g : added) {
    HalfEdge* h = g->halfedge();
    for (int k = 0; k < 3; ++k, h = h->next()) {
      Edge* e = h->edge();
      HalfEdge* first = e->halfedge(0);
      if (e->halfedge(1) || !first) continue;
      first->source()->boundary = true;
      first->target()->boundary = true;
    }
  }
}

}  // namespace

// The target is not emptied first; what it holds stays, and the copies keep their source ids.
void Solid::copy(Solid& target) const { appendMesh(*this, target, true); }

void Solid::add(const Solid& other) { appendMesh(other, *this, false); }

Solid::~Solid() {
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) delete it.value();
  std::vector<HalfEdge*> ring;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    Face* f = it.value();
    ring.clear();
    // The ring is gathered before anything is deleted, since next is read from the halfedges.
    // Checking against all gathered ones also ends a chain that loops back to a middle halfedge,
    // and avoids a double delete.
    for (HalfEdge* h = f->halfedge(); h; h = h->next()) {
      bool seen = false;
      for (HalfEdge* r : ring) seen = seen || (r == h);
      if (seen) break;
      ring.push_back(h);
    }
    for (HalfEdge* h : ring) delete h;
    delete f;
  }
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) delete it.value();
  // Until here the trees still hold pointers to deleted objects.
  faces.clear();
  vertices.clear();
  edges.clear();
}

}  // namespace Tessary
