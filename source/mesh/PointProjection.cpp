#include <stdexcept>
#include <utility>

#include "core/Contract.h"
#include "core/Vector4.h"
#include "mesh/NearestVertexIndex.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// A tenth of the way from q towards the far end w of the split edge.
Point nearVertex(const Point& q, const Point& w) { return q + (w - q) * 0.1; }

Vector4 location(int type, float a, float b, float c) {
  return Vector4(static_cast<float>(type), a, b, c);
}

// The projection proper, searched in the fan of v, the vertex of `mesh`
// nearest to p.
Vector4 projectNear(Solid& mesh, Point p, bool insert, Vertex* v) {
  if (!v) throw std::domain_error("project_point: the mesh has no vertices");
  const double d = (v->point - p).norm();
  const Vector4 atVertex = location(1, static_cast<float>(v->id), 0.0f, 0.0f);
  // A vertex of no face has nothing around it to project onto or to split.
  if (!v->halfedge()) return atVertex;

  Point q = v->point;
  Edge* e0 = v->halfedge()->edge();

  // Faces around v, crossed by a probe along their normal through p.
  Face* best = nullptr;
  double st[2] = {0.0, 0.0};
  double bestSt[2] = {0.0, 0.0};
  for (VertexFaceIterator it(v); !it.end(); ++it) {
    Face* f = it.value();
    const Point n = f->norm();
    Point from = p - n * d;
    Point to = p + n * d;
    if (!f->segment_cross(from, to, st)) continue;
    const Point hit = f->apply_coords(st);
    if (!best || (hit - p).norm() < (q - p).norm()) {
      best = f;
      bestSt[0] = st[0];
      bestSt[1] = st[1];
      q = hit;
    }
  }

  if (best) {
    if (0.1 * e0->length() > (q - v->point).norm()) {
      if (insert) {
        const Point far = e0->other_vertex(v)->point;
        mesh.edgeSplit(e0)->point = nearVertex(q, far);
      }
      return atVertex;
    }
    HalfEdge* h = best->halfedge();
    for (Edge* e : {h->edge(), h->prev()->edge(), h->next()->edge()}) {
      if (!e->include_point(q)) continue;
      // The hit lies on the edge: it is located there, at its own parameter,
      // so that it agrees with the face answer of a point beside it.
      Vertex* a = e->halfedge(0)->source();
      Vertex* b = e->halfedge(0)->target();
      if (b->id < a->id) std::swap(a, b);
      const Point w = b->point - a->point;
      const double ww = w * w;
      const double t = ww > 0.0 ? ((q - a->point) * w) / ww : 0.0;
      // A hit at an end of the edge is that vertex; a new vertex there would
      // close an edge of no length, so it goes a tenth of the way along.
      if (!(t > 0.0 && t < 1.0)) {
        Vertex* at = t <= 0.0 ? a : b;
        if (insert) mesh.edgeSplit(e)->point = nearVertex(q, (at == a ? b : a)->point);
        return location(1, static_cast<float>(at->id), 0.0f, 0.0f);
      }
      if (insert) mesh.edgeSplit(e)->point = q;
      return location(2, static_cast<float>(a->id), static_cast<float>(b->id),
                      static_cast<float>(t));
    }
    const Vector4 inFace = location(3, static_cast<float>(best->id), static_cast<float>(bestSt[0]),
                                    static_cast<float>(bestSt[1]));
    if (insert) mesh.add_point_face(q, best);
    return inFace;
  }

  // No face crossed: the perpendicular foot on the nearest edge around v.
  Edge* bestEdge = nullptr;
  double bestT = 0.0, bestDist = 0.0;
  int bestA = 0, bestB = 0;
  for (VertexEdgeIterator it(v); !it.end(); ++it) {
    Edge* x = it.value();
    Vertex* a = x->halfedge(0)->source();
    Vertex* b = x->halfedge(0)->target();
    if (b->id < a->id) std::swap(a, b);
    const Point u = p - a->point;
    const Point w = b->point - a->point;
    const double t = (u * w) / (w * w);
    const double dist = (u - w * t).norm();
    if (!(t > 0.0 && t < 1.0)) continue;
    if (!bestEdge || dist < bestDist) {
      bestEdge = x;
      bestT = t;
      bestDist = dist;
      bestA = a->id;
      bestB = b->id;
      q = a->point + w * t;
    }
  }
  if (bestEdge) {
    const Vector4 onEdge = location(2, static_cast<float>(bestA), static_cast<float>(bestB),
                                    static_cast<float>(bestT));
    if (insert) mesh.edgeSplit(bestEdge)->point = q;
    return onEdge;
  }
  if (insert) {
    const Point far = e0->other_vertex(v)->point;
    mesh.edgeSplit(e0)->point = nearVertex(q, far);
  }
  return atVertex;
}

}  // namespace

Vector4 Solid::project_point(Point p, bool insert) {
  // The scan of closest_vert_to_point: the first on ties, and never a vertex
  // at NaN while another has a number.
  return projectNear(*this, p, insert, closest_vert_to_point(p));
}

Vector4 Solid::project_point(Point p, bool insert, const NearestVertexIndex& index) {
  GYRANT_CHECK(&index.mesh() == this);
  return projectNear(*this, p, insert, index.nearest(p));
}

}  // namespace Tessary
