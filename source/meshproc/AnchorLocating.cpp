#include "meshproc/AnchorLocating.h"

#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Edges opposite a centre vertex, keyed by (A.y - y0)(B.y - y0): a negative
// key means the edge crosses y = y0. Smallest key first; equal keys by the
// edge's two vertex ids, so that runs do not depend on where edges lie in
// memory. A queue holds one entry per face around the centre.
class EdgeQueue {
 public:
  EdgeQueue(Solid* mesh, Vertex* centre, double y0, const Vertex* avoid) {
    HalfEdge* const first = mesh->vertexMostClwOutHalfEdge(centre);
    HalfEdge* const last = mesh->vertexMostCcwOutHalfEdge(centre);
    for (HalfEdge* h = first; h;) {
      if (h->target() != avoid) add(mesh, h->next()->edge(), y0);
      if (h == last) break;
      h = mesh->vertexNextCcwOutHalfEdge(h);
      if (h == first) break;
    }
  }

  // True when some edge of the queue crosses the line (a negative key).
  bool crossing() const {
    for (const Entry& x : entries_)
      if (x.key < 0) return true;
    return false;
  }

  // The smallest entry's edge; the entry stays unless `remove`.
  Edge* smallest(bool remove) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries_.size(); ++i)
      if (before(entries_[i], entries_[best])) best = i;
    Edge* e = entries_[best].edge;
    if (remove) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(best));
    return e;
  }

 private:
  struct Entry {
    double key;
    Edge* edge;
  };

  static bool before(const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.edge->key() < b.edge->key();
  }

  void add(Solid* mesh, Edge* e, double y0) {
    const double key = (mesh->edgeVertex1(e)->point.y - y0) * (mesh->edgeVertex2(e)->point.y - y0);
    // A key that is not a number orders nothing; such an edge is left out.
    if (std::isnan(key)) return;
    for (const Entry& x : entries_)
      if (x.key == key && x.edge == e) return;
    entries_.push_back({key, e});
  }

  std::vector<Entry> entries_;
};

}  // namespace

Vertex* AnchorLocating::vertexOrThrow(int id) const {
  Vertex* v = mesh->idVertex(id);
  if (!v) throw std::out_of_range("AnchorLocating: no vertex " + std::to_string(id));
  return v;
}

Edge* AnchorLocating::edgeOrThrow(Vertex* a, Vertex* b) const {
  Edge* e = mesh->vertexEdge(a, b);
  if (!e)
    throw TopologyException("AnchorLocating: no edge joins vertices " + std::to_string(a->id) +
                            " and " + std::to_string(b->id));
  return e;
}

Vertex* AnchorLocating::AddVertexTracking(int a, int b, double t) {
  Vertex* va = vertexOrThrow(a);
  Vertex* vb = vertexOrThrow(b);
  if (t < 0.001) return va;
  if (1.0 - t < 0.001) return vb;
  // A fraction that is not a number would put the vertex nowhere.
  if (std::isnan(t)) throw std::domain_error("AnchorLocating: edge fraction is not a number");
  Edge* e = edgeOrThrow(va, vb);
  const Point A = va->point, B = vb->point;
  const Point P(A.x + t * (B.x - A.x), A.y + t * (B.y - A.y), A.z + t * (B.z - A.z));
  Vertex* v = mesh->edgeSplit(e);
  v->point = P;
  return v;
}

void AnchorLocating::AddSharpEdgeTracking(int a, int b) {
  edgeOrThrow(vertexOrThrow(a), vertexOrThrow(b))->string = "sharp";
}

Vertex* AnchorLocating::facesubdivisiontesting(int f, const double* p) {
  Face* face = mesh->idFace(f);
  if (!face || !face->halfedge())
    throw std::out_of_range("AnchorLocating: no face " + std::to_string(f));
  HalfEdge* h = face->halfedge();
  const int first = h->target()->id;
  const int second = h->next()->target()->id;
  const int third = h->next()->next()->target()->id;
  Vertex* v = mesh->trianglesubdivision(face, mesh->idEdge(first, second),
                                        mesh->idEdge(second, third), mesh->idEdge(third, first));
  v->point = Point(p[0], p[1], p[2]);
  return v;
}

Vertex* AnchorLocating::AddNewEdge(Edge* e, Vertex* v) {
  const Point P = v->point;
  Vertex* a = mesh->edgeVertex1(e);
  Vertex* b = mesh->edgeVertex2(e);
  const Point A = a->point, B = b->point;
  // A thousandth of a mean edge, so that the choice is the same in any unit.
  const double near = 0.001 * mesh->average_edge_length();
  Vertex* result;
  if (std::fabs(A.x - P.x) < near) {
    result = a;
  } else if (std::fabs(B.x - P.x) < near) {
    result = b;
  } else {
    const double r = (P.y - A.y) / (B.y - A.y);
    if (!std::isfinite(r))
      throw std::domain_error("AnchorLocating: edge " + std::to_string(a->id) + " " +
                              std::to_string(b->id) + " does not cross the line");
    // The new vertex is joined to v only when v is a corner opposite e.
    HalfEdge* h0 = e->halfedge(0);
    HalfEdge* h1 = e->halfedge(1);
    if (!(h0 && h0->next()->target() == v) && !(h1 && h1->next()->target() == v))
      throw TopologyException("AnchorLocating: vertex " + std::to_string(v->id) +
                              " is not opposite edge " + std::to_string(a->id) + " " +
                              std::to_string(b->id));
    result = mesh->edgeSplit(e);
    result->point = Point(A.x + r * (B.x - A.x), P.y, A.z + r * (B.z - A.z));
  }
  edgeOrThrow(result, v)->string = "sharp";
  return result;
}

void AnchorLocating::EdgeLabeling(int id) {
  Vertex* anchor = vertexOrThrow(id);
  const double y0 = anchor->point.y;
  EdgeQueue queue(mesh, anchor, y0, nullptr);
  // The second edge is kept by its ends: on a closed surface the first
  // direction's line can come round and split it.
  std::pair<int, int> sides[2] = {{0, 0}, {0, 0}};
  int count = 0;
  while (count < 2 && queue.crossing()) sides[count++] = queue.smallest(true)->key();
  for (int k = 0; k < count; ++k) {
    Edge* e = mesh->idEdge(sides[k].first, sides[k].second);
    if (!e) continue;
    Vertex* w = AddNewEdge(e, anchor);
    ExtendLabeling(w, anchor, 5);
  }
}

void AnchorLocating::ExtendLabeling(Vertex* start, Vertex* avoid, int steps) {
  const double y0 = start->point.y;
  Vertex* cur = start;
  for (int i = 0; i < steps; ++i) {
    EdgeQueue queue(mesh, cur, y0, avoid);
    // Behind the line's last vertex every edge touches the line (key 0);
    // without an edge ahead that crosses it the line has reached the mesh's
    // border, and following a key-0 edge would turn it back onto itself.
    if (!queue.crossing()) return;
    cur = AddNewEdge(queue.smallest(false), cur);
  }
}

void AnchorLocating::Process() {
  AVL::TreeIterator<Vertex> it(mesh->vertices);
  if (it.end()) return;
  Vertex* highest = it.value();
  Vertex* lowest = it.value();
  Vertex* rightmost = it.value();
  for (; !it.end(); ++it) {
    Vertex* v = it.value();
    if (v->point.z > highest->point.z)
      highest = v;
    else if (v->point.z < lowest->point.z)
      lowest = v;
    if (v->point.x > rightmost->point.x) rightmost = v;
  }
  EdgeLabeling(lowest->id);
  EdgeLabeling(highest->id);

  // Breadth-first climb. A vertex enters the queue once: queueing it again
  // from another neighbour would only repeat work (the number of repeats can
  // grow exponentially on a flat patch) and never changes the top, which
  // moves only to a strictly higher vertex.
  std::deque<Vertex*> queue{rightmost};
  std::unordered_set<const Vertex*> seen{rightmost};
  Vertex* top = rightmost;
  while (!queue.empty()) {
    Vertex* v = queue.front();
    queue.pop_front();
    for (VertexVertexIterator n(v); !n.end(); ++n) {
      Vertex* w = n.value();
      if (seen.count(w) || v->point.z > w->point.z) continue;
      seen.insert(w);
      queue.push_back(w);
      if (w->point.z > top->point.z) top = w;
    }
  }
  EdgeLabeling(top->id);
}

}  // namespace Tessary
