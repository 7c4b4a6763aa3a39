#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "mesh/VertexIterators.h"
#include "meshproc/PM.h"

namespace Tessary {

namespace {

// The visited flag of a face; a face made after construction (by a vertex
// split) gets its trait here.
SamplingSphereFaceTrait& visitFlag(Face* f) {
  if (auto* t = findTrait<SamplingSphereFaceTrait>(f)) return *t;
  auto* t = new SamplingSphereFaceTrait();
  attachTrait(f->trait(), t);
  return *t;
}

bool visited(Face* f) {
  auto* t = findTrait<SamplingSphereFaceTrait>(f);
  return t && t->m_visited;
}

// The normal of f after its corner `moving` goes to p, unit length.
Point movedNormal(Face* f, const Vertex* moving, const Point& p) {
  const HalfEdge* h = f->halfedge();
  const Vertex* v[3] = {h->source(), h->target(), h->next()->target()};
  Point c[3];
  for (int i = 0; i < 3; ++i) c[i] = v[i]->id == moving->id ? p : v[i]->point;
  const Point n = (c[1] - c[0]) ^ (c[2] - c[1]);
  return n / n.norm();
}

// Whether the segment ab passes through the triangle t: its ends strictly on
// either side of the triangle's plane and the point where it meets the
// plane inside the triangle or on its rim, but not at a corner. A segment
// that only touches the triangle (an end on its plane, or through a corner,
// as where several vertices lie at one point) does not pass through it, and
// a triangle of no area has nothing to pass through.
bool passesThrough(const Point& a, const Point& b, const Point (&t)[3]) {
  const Point n = (t[1] - t[0]) ^ (t[2] - t[0]);
  const double n2 = n * n;
  double longest = 0.0;
  for (int i = 0; i < 3; ++i) longest = std::max(longest, (t[(i + 1) % 3] - t[i]).norm());
  if (!(n2 > 1e-24 * longest * longest * longest * longest)) return false;
  const double side = 1e-10 * std::sqrt(n2) * std::max(longest, (b - a).norm());
  const double da = n * (a - t[0]), db = n * (b - t[0]);
  if (!((da > side && db < -side) || (da < -side && db > side))) return false;
  const Point hit = a + (b - a) * (da / (da - db));
  // The hit's share of each corner: the area it spans with the opposite side.
  for (int i = 0; i < 3; ++i) {
    const Point& from = t[(i + 1) % 3];
    const Point& to = t[(i + 2) % 3];
    const double share = (((to - from) ^ (hit - from)) * n) / n2;
    if (share < -1e-9 || share > 1.0 - 1e-9) return false;
  }
  return true;
}

}  // namespace

Point PM::unitNormal(Face* f) {
  const std::size_t id = static_cast<std::size_t>(f->id);
  if (m_stamp_live && id < m_normal_stamp.size() && m_normal_stamp[id] == m_stamp)
    return m_face_normal[id];
  Point n = f->norm();
  n = n / n.norm();
  if (m_stamp_live && f->id >= 0) {
    if (id >= m_normal_stamp.size()) {
      m_normal_stamp.resize(id + id / 2 + 1, 0u);
      m_face_normal.resize(m_normal_stamp.size());
    }
    m_normal_stamp[id] = m_stamp;
    m_face_normal[id] = n;
  }
  return n;
}

bool PM::check_inversion(Edge* e) {
  const Vector4 qem = findTrait<QemTrait>(e)->m_qem;
  return invertsAt(e, Point(qem[0], qem[1], qem[2]));
}

bool PM::invertsAt(Edge* e, const Point& p) {
  HalfEdge* h = e->halfedge(0);
  Vertex* K = h->target();
  Vertex* R = h->source();
  Face* f1 = h->face();
  Face* f2 = h->twin() ? h->twin()->face() : nullptr;

  if (!m_auto_intersection) {
    const double limit = std::cos(m_theta);
    for (Vertex* moving : {K, R}) {
      for (VertexFaceIterator it(moving); !it.end(); ++it) {
        Face* f = it.value();
        if (f == f1 || f == f2) continue;
        const Point turned = movedNormal(f, moving, p);
        const Point n = unitNormal(f);
        // A NaN normal (zero-length) never rejects.
        if (limit > n * turned) return true;
      }
    }
  }

  const bool exact =
      m_hard_inversion || (m_auto_intersection && numFaces() <= 299 && m_heap.size > 7);
  if (!exact) return false;
  if (exactIntersection(e, K, R, p, f1, f2)) {
    std::printf("self intersection\n");
    return true;
  }
  return false;
}

bool PM::exactIntersection(Edge* e, Vertex* K, Vertex* R, const Point& p, Face* f1, Face* f2) {
  m_ring_faces = numFaces();
  std::vector<int> candidates;
  if (m_ring_faces > 300) {
    ring(3, e, candidates);
  } else {
    for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) candidates.push_back(it.value()->id);
  }

  const Point keptAt = K->point, removedAt = R->point;
  K->point = p;
  R->point = p;
  bool hit = false;
  for (Vertex* centre : {R, K}) {
    if (candidates.empty() || hit) break;
    for (VertexFaceIterator it(centre); !it.end() && !hit; ++it) {
      Face* f = it.value();
      if (f == f1 || f == f2) continue;
      for (int id : candidates) {
        Face* g = idFace(id);
        if (!g) continue;
        HalfEdge* s = g->halfedge();
        for (int side = 0; side < 3 && !hit; ++side, s = s->next()) {
          Vertex* a = s->source();
          Vertex* b = s->target();
          if (f->include_vertex(a) || f->include_vertex(b)) continue;
          if (a->id == K->id || a->id == R->id || b->id == K->id || b->id == R->id) continue;
          const Point corners[3] = {f->cornerPoint(0), f->cornerPoint(1), f->cornerPoint(2)};
          hit = passesThrough(a->point, b->point, corners);
        }
        if (hit) break;
      }
    }
  }
  K->point = keptAt;
  R->point = removedAt;
  return hit;
}

int PM::ring(int n, Edge* e, std::vector<int>& out) {
  std::vector<int> current, previous, all;
  std::vector<Face*> own;
  for (int slot = 0; slot < 2; ++slot) {
    if (HalfEdge* h = e->halfedge(slot)) {
      current.push_back(h->face()->id);
      own.push_back(h->face());
    }
  }
  previous = current;
  std::vector<int> result;
  for (int k = 0; k < n; ++k) {
    generate_next_ring(current, previous);
    all.insert(all.end(), current.begin(), current.end());
    if (k > 0) result.insert(result.end(), current.begin(), current.end());
  }
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  out = result;

  for (int id : all) {
    if (Face* f = idFace(id)) visitFlag(f).m_visited = false;
  }
  for (Face* f : own) visitFlag(f).m_visited = false;
  return static_cast<int>(out.size());
}

void PM::generate_next_ring(std::vector<int>& current, std::vector<int>& previous) {
  std::vector<Face*> currentFaces;
  for (int id : current) {
    if (Face* f = idFace(id)) {
      visitFlag(f).m_visited = true;
      currentFaces.push_back(f);
    }
  }

  std::unordered_set<Vertex*> previousCorners;
  for (int id : previous) {
    if (Face* f = idFace(id)) {
      HalfEdge* h = f->halfedge();
      for (int i = 0; i < 3; ++i, h = h->next()) previousCorners.insert(h->target());
    }
  }

  // Start: an outgoing halfedge into an unvisited face right after a visited one.
  HalfEdge* start = nullptr;
  for (Face* f : currentFaces) {
    Vertex* v = nullptr;
    HalfEdge* h = f->halfedge();
    if (current.size() <= 2 || previous.empty()) {
      v = h->target();
    } else {
      for (int i = 0; i < 3 && !v; ++i, h = h->next()) {
        if (!previousCorners.count(h->target())) v = h->target();
      }
    }
    if (!v) continue;
    HalfEdge* first = v->most_clw_out_halfedge();
    HalfEdge* last = v->most_ccw_out_halfedge();
    HalfEdge* before = first ? first->clw_rotate_about_source() : nullptr;
    for (HalfEdge* o = first; o;) {
      if (!visited(o->face()) && before && visited(before->face())) {
        start = o;
        break;
      }
      if (o == last) break;
      before = o;
      o = o->ccw_rotate_about_source();
    }
    if (start) break;
  }

  // Walk the outer frontier, collecting the unvisited faces met, until the
  // walk comes back to its first face. The counts are capped by the face
  // count; a missing halfedge (an open mesh) ends the walk where it is.
  std::vector<int> collected;
  bool missing = false;
  int frontier = 0, rotations = 0;
  const std::size_t cap = static_cast<std::size_t>(std::max(m_ring_faces, 0));
  const std::size_t size = current.size();
  const std::size_t even = size - size % 2;
  const std::size_t g = even <= 11 ? 6 : even / 2;
  auto closed = [&] { return collected.size() >= g && collected.back() == collected.front(); };
  if (start) {
    HalfEdge* o = start;
    bool firstStep = true;
    for (;;) {
      for (;;) {
        if (!visited(o->face()) &&
            (firstStep || collected.empty() || collected.back() != o->face()->id))
          collected.push_back(o->face()->id);
        o = o->ccw_rotate_about_source();
        ++rotations;
        if (!o) {
          missing = true;
          break;
        }
        if (visited(o->face()) || closed() || collected.size() >= cap ||
            static_cast<std::size_t>(rotations) >= cap)
          break;
      }
      if (missing) break;
      firstStep = false;
      o = o->twin();
      ++frontier;
      if (!o) {
        missing = true;
        break;
      }
      if (closed() || collected.size() >= cap || static_cast<std::size_t>(frontier) >= cap ||
          static_cast<std::size_t>(rotations) >= cap)
        break;
    }
  }

  std::vector<int> next;
  const bool capped = static_cast<std::size_t>(frontier) + 1 == cap ||
                      static_cast<std::size_t>(rotations) + 1 == cap;
  if (start && !capped) {
    next = collected;
    // A closed walk ends on its first face again; an open one has no repeat.
    if (!missing && !next.empty()) next.pop_back();
  }

  for (Face* f : currentFaces) visitFlag(f).m_visited = false;
  previous = current;
  current = next;
}

int PM::ring3(Edge* e, std::vector<int>& out) {
  HalfEdge* h = e->halfedge(0);
  Vertex* R = h->source();
  Vertex* K = h->target();
  out.clear();
  std::unordered_set<int> seen;
  auto addFacesOf = [&](Vertex* v) {
    for (VertexFaceIterator it(v); !it.end(); ++it) {
      if (seen.insert(it.value()->id).second) out.push_back(it.value()->id);
    }
  };
  for (VertexVertexIterator m(R); !m.end(); ++m) {
    addFacesOf(m.value());
    for (VertexVertexIterator m2(m.value()); !m2.end(); ++m2) addFacesOf(m2.value());
  }
  for (VertexVertexIterator m(K); !m.end(); ++m) {
    for (VertexVertexIterator m2(m.value()); !m2.end(); ++m2) addFacesOf(m2.value());
  }
  return static_cast<int>(out.size());
}

}  // namespace Tessary
