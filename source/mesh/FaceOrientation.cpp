// Agreement of face orientations across shared edges, and its repair.

#include "mesh/FaceOrientation.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tessary {

namespace {

// Two halfedges of one edge that run the same way (a side of no length has
// no way to run and agrees with anything).
bool runSameWay(const HalfEdge* a, const HalfEdge* b) {
  return a->target() == b->target() && a->source() == b->source() && a->source() != a->target();
}

struct Neighbour {
  std::size_t face;
  bool disagrees;
};

// The faces in id order, with the faces across each of their shared edges.
struct FaceGraph {
  std::vector<Face*> faces;
  std::vector<std::vector<Neighbour>> next;

  explicit FaceGraph(const Solid& mesh) {
    std::unordered_map<const Face*, std::size_t> index;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      index.emplace(it.value(), faces.size());
      faces.push_back(it.value());
    }
    next.resize(faces.size());
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
      const HalfEdge* a = it.value()->halfedge(0);
      const HalfEdge* b = it.value()->halfedge(1);
      if (!a || !b || !a->face() || !b->face()) continue;
      const std::size_t fa = index.at(a->face());
      const std::size_t fb = index.at(b->face());
      const bool disagrees = runSameWay(a, b);
      next[fa].push_back({fb, disagrees});
      if (fb != fa) next[fb].push_back({fa, disagrees});
    }
  }
};

// Six times the signed volume the face spans with c, the face taken turned
// round when `turned`.
double signedTetra(const Face& f, const Point& c, bool turned) {
  const HalfEdge* h = f.halfedge();
  const Point p0 = h->target()->point - c;
  const Point p1 = h->next()->target()->point - c;
  const Point p2 = h->next()->next()->target()->point - c;
  const double v = (p1 ^ p2) * p0;
  return turned ? -v : v;
}

}  // namespace

long oppositeOrientationEdges(const Solid& mesh) {
  long count = 0;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    const HalfEdge* a = it.value()->halfedge(0);
    const HalfEdge* b = it.value()->halfedge(1);
    if (a && b && runSameWay(a, b)) ++count;
  }
  return count;
}

FaceOrientationPlan planOutwardOrientation(const Solid& mesh) {
  FaceOrientationPlan plan;
  const FaceGraph graph(mesh);
  const std::size_t n = graph.faces.size();
  std::vector<char> turn(n, 0), seen(n, 0), disagreeing(n, 0);
  std::vector<std::size_t> piece;
  for (std::size_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    ++plan.pieces;
    piece.clear();
    piece.push_back(start);
    seen[start] = 1;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      const std::size_t f = piece[k];
      for (const Neighbour& g : graph.next[f]) {
        if (seen[g.face]) continue;
        seen[g.face] = 1;
        turn[g.face] = static_cast<char>(turn[f] ^ (g.disagrees ? 1 : 0));
        piece.push_back(g.face);
      }
    }

    std::size_t turned = 0;
    for (std::size_t f : piece) {
      turned += turn[f] ? 1 : 0;
      for (const Neighbour& g : graph.next[f]) {
        const bool stillDisagrees = ((turn[f] ^ turn[g.face]) != 0) != g.disagrees;
        if (stillDisagrees) disagreeing[f] = 1;
      }
    }
    // Keep the orientation most of the piece has.
    bool invert = 2 * turned > piece.size();

    // About the piece's centre of area, so that an open piece is judged by
    // its own shape; a closed piece gives its volume from any point.
    Point c(0, 0, 0);
    double area = 0;
    for (std::size_t f : piece) {
      const double a = graph.faces[f]->area();
      c += graph.faces[f]->barycenter() * a;
      area += a;
    }
    if (area > 0) c = c / area;
    double volume = 0;
    for (std::size_t f : piece) volume += signedTetra(*graph.faces[f], c, (turn[f] != 0) != invert);
    if (volume < 0) {
      invert = !invert;
      ++plan.inwardPieces;
    }
    if (invert)
      for (std::size_t f : piece) turn[f] = static_cast<char>(!turn[f]);
  }
  for (std::size_t f = 0; f < n; ++f) {
    if (turn[f]) plan.toTurn.push_back(graph.faces[f]);
    plan.disagreeingFaces += disagreeing[f] ? 1 : 0;
  }
  return plan;
}

void reverseFaces(const std::vector<Face*>& faces) {
  const std::unordered_set<const Face*> turning(faces.begin(), faces.end());

  // Every edge of a turning face is given its halfedges again: first those
  // of faces that stay, then the turned ones.
  std::vector<Edge*> touched;
  std::unordered_map<Edge*, std::vector<HalfEdge*>> staying;
  for (Face* f : faces) {
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) {
      Edge* e = h->edge();
      if (staying.count(e)) continue;
      std::vector<HalfEdge*>& kept = staying[e];
      for (int s = 0; s < 2; ++s) {
        HalfEdge* g = e->halfedge(s);
        if (g && !turning.count(g->face())) kept.push_back(g);
      }
      e->halfedge(0) = nullptr;
      e->halfedge(1) = nullptr;
      touched.push_back(e);
    }
  }

  // Each halfedge keeps its target and takes the edge of the halfedge that
  // followed it; the ring runs the other way.
  for (Face* f : faces) {
    HalfEdge* h[3] = {f->halfedge(), f->halfedge()->next(), f->halfedge()->next()->next()};
    Edge* edge[3] = {h[0]->edge(), h[1]->edge(), h[2]->edge()};
    for (int i = 0; i < 3; ++i) {
      h[i]->next() = h[(i + 2) % 3];
      h[i]->edge() = edge[(i + 1) % 3];
    }
  }

  for (Edge* e : touched)
    for (HalfEdge* g : staying[e]) e->attach(g);
  for (Face* f : faces) {
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) h->edge()->attach(h);
  }
}

}  // namespace Tessary
