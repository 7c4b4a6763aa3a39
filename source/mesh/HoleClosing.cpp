/*
 * Repairs a triangle mesh in three ways: it closes boundary loops with a fan of faces around a new
 * centre vertex, removes pairs of faces glued back to back, and drops all but the largest
 * connected piece. close_boundaries traces each loop and hands it to close_boundary as a count
 * followed by vertex ids. Both removals first ask sharedCorners which vertices staying faces still
 * use, so that these can be given a surviving halfedge before the old ones are freed.
 */
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// The first neighbour x of u (in the neighbour walk's order), other than
// `skip`, joined to u by a boundary edge; null when there is none.
Vertex* boundaryNeighbour(Solid& mesh, Vertex* u, Vertex* skip) {
  for (VertexVertexIterator it(u); !it.end(); ++it) {
    Vertex* x = it.value();
    if (!x || x == skip) continue;
    // Two boundary vertices may be joined by an interior edge, so the edge itself is tested.
    Edge* e = mesh.vertexEdge(u, x);
    if (e && e->boundary()) return x;
  }
  return nullptr;
}

int largestVertexIdInUse(const Solid& mesh) {
  int largest = 0;
  // Follows the right children to the last node, which has the largest id only while the tree is
  // ordered by id. An empty tree gives 0.
  for (AVL::Node<Vertex>* n = mesh.vertices.root; n; n = n->right) {
    if (!n->right && n->element->id > largest) largest = n->element->id;
  }
  return largest;
}

int largestFaceIdInUse(const Solid& mesh) {
  int largest = 0;
  for (AVL::Node<Face>* n = mesh.faces.root; n; n = n->right) {
    if (!n->right && n->element->id > largest) largest = n->element->id;
  }
  return largest;
}

}  // namespace

// `loop` holds the count and then that many vertex ids, each of which must exist. The two largest
// ids are carried from call to call, 0 meaning not yet looked up. With largest ids 8 and 12, a
// loop of four makes vertex 9 and faces 13 to 16.
void Solid::close_boundary(int* loop, int& largestVertexId, int& largestFaceId, bool fill) {
  const int count = loop[0];
  // A fan needs a ring of at least three vertices.
  if (count < 3) return;
  if (largestVertexId == 0) largestVertexId = largestVertexIdInUse(*this);
  ++largestVertexId;
  if (largestFaceId == 0) largestFaceId = largestFaceIdInUse(*this);

  std::vector<Vertex*> ring(static_cast<size_t>(count));
  Point centre;
  for (int i = 0; i < count; ++i) {
    ring[i] = idVertex(loop[1 + i]);
    centre += ring[i]->point;
  }
  centre = centre / count;

  Vertex* c = createVertex(largestVertexId);
  c->point = centre;
  c->id2 = numVertices();
  c->boundary = false;

  static const std::string fillKey = "fill";
  static const std::string fillValue = " ";
  for (int i = 0; i < count; ++i) {
    // The modulo joins the last ring vertex to the first: a ring of four gives (r0, r1, c), (r1,
    // r2, c), (r2, r3, c) and (r3, r0, c).
    Face* f = createFace(ring[i], ring[(i + 1) % count], c, ++largestFaceId);
    ring[i]->boundary = false;
    if (fill) Trait::updateTraitString(f->string, fillKey, fillValue);
  }
}

void Solid::close_boundaries(bool fill) {
  int largestVertexId = 0;
  int largestFaceId = 0;
  int boundaries = 0;

  // The centre vertices made below are never boundary vertices, so the walk
  // can run over the vertices as they were.
  std::vector<Vertex*> order;
  order.reserve(static_cast<size_t>(numVertices()));
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) order.push_back(it.value());
  // A closed trace repeats its start, so it has at most one entry more than the mesh has vertices.
  const size_t limit = order.size() + 1;

  std::vector<int> loop;
  std::unordered_set<Vertex*> onLoop;
  for (Vertex* v : order) {
    // close_boundary clears this flag around the ring, so a closed loop is not traced again from
    // its other vertices.
    if (!v->boundary) continue;
    std::printf("boundary found\n");

    Vertex* w = boundaryNeighbour(*this, v, nullptr);
    if (!w) {
      std::printf("vertex %i has no boundary edge, skipped\n", v->id);
      continue;
    }
    // The loop runs against its boundary halfedges, so that the fan faces
    // take the orientation of their neighbours.
    std::vector<Vertex*> trace;
    // If the halfedge runs from w to v, the trace starts v, w, and the first fan face gets the
    // opposite halfedge, v to w.
    if (vertexEdge(v, w)->halfedge(0)->source() == w)
      trace = {v, w};
    else
      trace = {w, v};
    std::printf("%i\n%i\n", trace[0]->id, trace[1]->id);

    // Trace until the loop comes round to its start. A vertex met twice
    // (a boundary touching itself) or a dead end leaves the loop open.
    onLoop.clear();
    onLoop.insert(trace[0]);
    onLoop.insert(trace[1]);
    bool closed = false;
    while (trace.size() <= limit) {
      Vertex* u = trace.back();
      Vertex* x = boundaryNeighbour(*this, u, trace[trace.size() - 2]);
      if (!x) break;
      trace.push_back(x);
      // Tested before the set, which already holds the start and would take it for a vertex met
      // twice.
      if (x == trace.front()) {
        closed = true;
        break;
      }
      if (!onLoop.insert(x).second) break;
    }

    std::printf("boundary found, N = %i\n", static_cast<int>(trace.size()));
    std::printf(" first id = %i, last id  = %i\n", trace.front()->id, trace.back()->id);
    if (trace.size() <= 2) std::printf("2-vertex boundary!\n");
    // The count includes the repeated start: a, b, a has three entries but only two vertices,
    // while a triangle, the smallest loop that can be closed, has four.
    if (!closed || trace.size() <= 3) {
      std::printf("boundary at vertex %i cannot be closed, skipped\n", v->id);
      continue;
    }
    trace.pop_back();

    ++boundaries;
    std::printf("boundary %i has %i edges\n", boundaries, static_cast<int>(trace.size()));
    loop.assign(1, static_cast<int>(trace.size()));
    for (Vertex* u : trace) loop.push_back(u->id);
    close_boundary(loop.data(), largestVertexId, largestFaceId, fill);
  }
}

namespace {

// Vertices of the faces to be removed that faces which stay also use, each
// with one halfedge of a staying face that ends at it.
std::unordered_map<Vertex*, HalfEdge*> sharedCorners(const Solid& mesh,
                                                     const std::unordered_set<Face*>& removed) {
  // Every corner of a removed face is entered with null, the staying faces then fill in a halfedge
  // where they can, and entries still null are dropped. A vertex missing from the result is used
  // by removed faces only.
  std::unordered_map<Vertex*, HalfEdge*> shared;
  for (Face* f : removed) {
    HalfEdge* h = f->halfedge();
    for (int i = 0; h && i < 3; ++i, h = h->next()) shared.emplace(h->target(), nullptr);
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Face* f = it.value();
    if (removed.count(f) || !f->halfedge()) continue;
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) {
      auto found = shared.find(h->target());
      if (found != shared.end() && !found->second) found->second = h;
    }
  }
  for (auto it = shared.begin(); it != shared.end();) {
    it = it->second ? std::next(it) : shared.erase(it);
  }
  return shared;
}

void deleteRing(Face* f) {
  // All three pointers are read before the first delete, since next() and prev() go through the
  // halfedges being freed.
  HalfEdge* ring[3] = {f->halfedge(), f->halfedge()->next(), f->halfedge()->prev()};
  for (HalfEdge* h : ring) delete h;
  f->halfedge() = nullptr;
}

}  // namespace

void Solid::removeDegenerateComponents() {
  struct Record {
    Face* face;
    Face* across;
    bool degenerate;
  };
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(numFaces()));
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    Face* f = it.value();
    Record r{f, nullptr, false};
    HalfEdge* h = f->halfedge();
    // Boundary edges must be ruled out before the twins' faces are read below.
    if (h && !h->edge()->boundary() && !h->next()->edge()->boundary() &&
        !h->prev()->edge()->boundary()) {
      r.across = h->twin()->face();
      r.degenerate = h->next()->twin()->face()->id == r.across->id &&
                     h->prev()->twin()->face()->id == r.across->id;
      if (r.degenerate) std::printf("degenerate %i\n", f->id);
    }
    records.push_back(r);
  }

  std::vector<Record> pairs;
  std::unordered_set<Face*> removed;
  for (const Record& r : records) {
    // Both faces of a pair record each other, so only the one with the lower id goes on: faces 5
    // and 9 are handled once, from 5.
    if (!r.degenerate || r.face->id >= r.across->id) continue;
    pairs.push_back(r);
    removed.insert(r.face);
    removed.insert(r.across);
  }
  if (pairs.empty()) return;
  const std::unordered_map<Vertex*, HalfEdge*> shared = sharedCorners(*this, removed);

  // Two pieces may meet at a vertex: it goes with the first.
  std::unordered_set<Vertex*> deleted;
  for (const Record& r : pairs) {
    HalfEdge* h = r.face->halfedge();
    // Edges and corners are collected while the ring still exists; they cannot be reached through
    // it once deleteRing has run.
    Edge* sideEdges[3] = {h->edge(), h->next()->edge(), h->prev()->edge()};
    Vertex* corners[3] = {h->target(), h->next()->target(), h->prev()->target()};
    for (Vertex* v : corners) {
      auto kept = shared.find(v);
      if (kept != shared.end()) {
        v->halfedge() = kept->second;
      } else if (deleted.insert(v).second) {
        vertices.removeElement(v);
        delete v;
      }
    }
    for (Face* f : {r.face, r.across}) {
      deleteRing(f);
      faces.removeElement(f);
      delete f;
    }
    for (Edge* e : sideEdges) {
      edges.removeElement(e);
      delete e;
    }
  }
}

void Solid::keep_largest_connected_piece(bool) {
  std::vector<Face*> order;
  order.reserve(static_cast<size_t>(numFaces()));
  std::unordered_map<Face*, int> position;
  position.reserve(static_cast<size_t>(numFaces()));
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    position.emplace(it.value(), static_cast<int>(order.size()));
    order.push_back(it.value());
  }

  std::vector<int> component(order.size(), -1);
  std::vector<int> sizes;
  std::deque<Face*> queue;
  for (size_t i = 0; i < order.size(); ++i) {
    if (component[i] >= 0) continue;
    const int label = static_cast<int>(sizes.size());
    sizes.push_back(1);
    component[i] = label;
    queue.push_back(order[i]);
    while (!queue.empty()) {
      Face* f = queue.front();
      queue.pop_front();
      HalfEdge* h = f->halfedge();
      for (int k = 0; h && k < 3; ++k, h = h->next()) {
        HalfEdge* t = h->twin();
        if (!t) continue;
        int& c = component[position.at(t->face())];
        if (c >= 0) continue;
        // Labelled when queued, not when taken out, so a face reached from several neighbours is
        // queued and counted once.
        c = label;
        ++sizes[label];
        queue.push_back(t->face());
      }
    }
  }

  int largest = -1;
  for (size_t c = 0; c < sizes.size(); ++c) {
    std::printf("comp %i size = %i\n", static_cast<int>(c), sizes[c]);
    // The strict comparison keeps the first of equals: sizes 4, 7, 7 keep piece 1.
    if (largest < 0 || sizes[c] > sizes[largest]) largest = static_cast<int>(c);
  }

  std::unordered_set<Face*> removed;
  for (size_t i = 0; i < order.size(); ++i) {
    if (component[i] != largest) removed.insert(order[i]);
  }
  const std::unordered_map<Vertex*, HalfEdge*> shared = sharedCorners(*this, removed);

  std::vector<Edge*> doomed;
  std::unordered_set<Edge*> listed;
  for (size_t i = 0; i < order.size(); ++i) {
    if (component[i] == largest) continue;
    Face* f = order[i];
    HalfEdge* h = f->halfedge();
    for (int k = 0; h && k < 3; ++k, h = h->next()) {
      // Neighbouring faces share edges, so each edge is listed once and deleted only after all the
      // doomed faces are gone. Two triangles with a common side list five edges.
      if (listed.insert(h->edge()).second) doomed.push_back(h->edge());
      Vertex* v = h->target();
      auto kept = shared.find(v);
      // Vertices are not deleted in this loop. One that a staying face uses moves to that face's
      // halfedge; the others get null, so none points into a freed ring when
      // removeDanglingVertices runs.
      v->halfedge() = kept != shared.end() ? kept->second : nullptr;
    }
    if (f->halfedge()) deleteRing(f);
    faces.removeElement(f);
    delete f;
  }
  std::printf("thru main loop\n");
  for (Edge* e : doomed) {
    edges.removeElement(e);
    delete e;
  }
  std::printf("thru edge loop\n");

  removeDanglingVertices();
  reset_id2s();
}

}  // namespace Tessary
