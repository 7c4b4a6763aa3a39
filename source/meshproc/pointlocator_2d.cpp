/*
 * Finds the face that holds a point, interpolates the vertex directions pd there, and adds
 * vertices where a segment crosses mesh edges. Location is a linear scan over the faces with
 * holds, while interpolation and edge crossings work in x and y only. addvertex walks from face to
 * face along the segment, collects the crossings and only then changes the mesh. The constructor's
 * traits carry pd and stay on the vertices until the destructor runs.
 */
#include "meshproc/pointlocator_2d.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "LandmarkSupport.h"
#include "meshproc/AnchorLocating.h"

namespace Tessary {

namespace {

// Relative tolerance on the barycentric weights for points on a face's edges.
constexpr double kOnEdge = 1e-9;

// The half-edge after f->halfedge() runs from v[0] to v[1]; addvertex relies on this order when it
// pairs sides with corners.
void corners(const Face* f, Vertex* (&v)[3]) {
  HalfEdge* h = f->halfedge();
  v[0] = h->target();
  v[1] = h->next()->target();
  v[2] = h->next()->next()->target();
}

bool holds(const Face* f, const Point& p) {
  Vertex* v[3];
  corners(f, v);
  const Point V0 = v[0]->point, V1 = v[1]->point, V2 = v[2]->point;
  const Point a = V0 - p, b = V1 - p, c = V2 - p;
  const Point ba = b ^ a, cb = c ^ b, ac = a ^ c;
  // Strictly inside, the three cross products point the same way. On an edge one of them is zero,
  // so such points fall through to the weights below.
  if (cb * ba > 0 && ac * cb > 0 && ba * ac > 0) return true;
  // Edges and corners: p's barycentric weights, in the face's plane, are at
  // most slightly negative. A face without area holds nothing.
  const Point n = (V1 - V0) ^ (V2 - V0);
  const double nn = n * n;
  if (!(nn > 0) || !std::isfinite(nn)) return false;
  // The minus signs undo the reversed order of the cross products. For corners (0,0,0), (1,0,0),
  // (0,1,0) and p = (0.5,0,0) the weights are 0.5, 0.5 and 0, so the edge point is held. Height
  // above the face's plane does not change them.
  const double w0 = -(cb * n) / nn, w1 = -(ac * n) / nn, w2 = -(ba * n) / nn;
  return w0 >= -kOnEdge && w1 >= -kOnEdge && w2 >= -kOnEdge;
}

// Segment p-q against edge V0-V1 in x and y, as cutedge describes.
int crossEdge(const Point& p, const Point& q, const Point& V0, const Point& V1, double& t,
              double& s, double tmin) {
  const double m = (q.x - p.x) * (V0.y - V1.y) - (V0.x - V1.x) * (q.y - p.y);
  if (m == 0) return 1;
  t = ((V0.y - V1.y) * (V0.x - p.x) - (V0.x - V1.x) * (V0.y - p.y)) / m;
  s = ((V0.y - p.y) * (q.x - p.x) - (q.y - p.y) * (V0.x - p.x)) / m;
  if (t > 1 || t <= tmin || s > 1 || s < 0) return 1;
  // Not a number passes none of the tests above.
  if (std::isnan(t) || std::isnan(s)) return 1;
  return 0;
}

}  // namespace

pointlocator_2d::pointlocator_2d(Solid* m) : mesh(m) {
  landmarks::attachToEveryVertex<pointlocator2dVertexTrait>(mesh);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    double x[3];
    if (landmarks::readFloats(v, "pd", x, 3))
      trait<pointlocator2dVertexTrait>(v).pd = Point(x[0], x[1], x[2]);
  }
}

pointlocator_2d::~pointlocator_2d() {
  landmarks::detachFromEveryVertex<pointlocator2dVertexTrait>(mesh);
}

// A point on a shared edge or corner belongs to several faces; the first in the tree's order wins.
Face* pointlocator_2d::locate(const Point& p) const {
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    if (f->halfedge() && holds(f, p)) return f;
  }
  return nullptr;
}

void pointlocator_2d::pointlocator(const double* p, int& face) {
  // When no face holds the point, face keeps the caller's value.
  if (const Face* f = locate(Point(p[0], p[1], p[2]))) face = f->id;
}

Point pointlocator_2d::pdsample(Point p) {
  const Face* f = locate(p);
  if (f == nullptr) throw std::domain_error("pdsample: the point lies in no face");
  Vertex* v[3];
  corners(f, v);
  const Point V0 = v[0]->point;
  const Point AB = v[1]->point - V0, AC = v[2]->point - V0, AP = p - V0;
  const double den = AB.x * AC.y - AC.x * AB.y;
  // holds works in space and can accept a face standing upright, whose shadow in x and y has no
  // area to divide by.
  if (den == 0) throw std::domain_error("pdsample: the face has no extent in x and y");
  const double s = (AC.y * AP.x - AC.x * AP.y) / den;
  const double t = (AB.x * AP.y - AB.y * AP.x) / den;
  const Point d0 = trait<pointlocator2dVertexTrait>(v[0]).pd;
  const Point d1 = trait<pointlocator2dVertexTrait>(v[1]).pd;
  const Point d2 = trait<pointlocator2dVertexTrait>(v[2]).pd;
  // s and t weigh corners 1 and 2, and corner 0 gets the rest. The blend is not rescaled, so unit
  // directions at the corners can give a shorter vector.
  return d0 + (d1 - d0) * s + (d2 - d0) * t;
}

// Tests only the edge between corners 0 and 1 of the face. On a return of 1, x, y, ia and ib are
// left alone.
int pointlocator_2d::cutedge(const double* p, const double* q, int face, double& t, double& s,
                             double tmin, double& x, double& y, int& ia, int& ib) {
  Face* f = mesh->idFace(face);
  if (!f || !f->halfedge()) throw std::out_of_range("cutedge: no face " + std::to_string(face));
  Vertex* v[3];
  corners(f, v);
  const Point P(p[0], p[1], p[2]), Q(q[0], q[1], q[2]);
  if (crossEdge(P, Q, v[0]->point, v[1]->point, t, s, tmin) != 0) return 1;
  x = P.x + t * (Q.x - P.x);
  y = P.y + t * (Q.y - P.y);
  ia = v[0]->id;
  ib = v[1]->id;
  return 0;
}

void pointlocator_2d::addvertex(const double* p, const double* q) {
  const Point P(p[0], p[1], p[2]), Q(q[0], q[1], q[2]);
  Face* fa = nullptr;
  Face* fb = nullptr;
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end() && !(fa && fb); ++it) {
    Face* f = it.value();
    if (!f->halfedge()) continue;
    if (!fa && holds(f, P)) fa = f;
    if (!fb && holds(f, Q)) fb = f;
  }
  if (!fa || !fb) throw std::domain_error("addvertex: an end of the segment lies in no face");
  // A segment within one face crosses no edge, so there is nothing to add.
  if (fa == fb) return;

  struct Crossing {
    int ia, ib;
    double s;
  };
  // Filled completely before any vertex is added, so the walk runs over an unchanged mesh and an
  // exception during it leaves the mesh as it was.
  std::vector<Crossing> crossings;
  Face* current = fa;
  Edge* entry = nullptr;
  double t = 0.0;
  // Each step leaves a face at a larger t; a straight segment over a plane
  // mesh meets every face at most once.
  for (int step = 0;; ++step) {
    if (step > mesh->numFaces())
      throw std::domain_error("addvertex: the walk does not reach the face of the end point");
    // The face's first edge first; the edge the walk came in by is never
    // left through, so rounding cannot send the walk back.
    Vertex* v[3];
    corners(current, v);
    // sides[k] runs from v[k] to v[(k + 1) % 3], so the index that picks a half-edge also picks
    // its end points.
    HalfEdge* sides[3] = {current->halfedge()->next(), current->halfedge()->next()->next(),
                          current->halfedge()};
    HalfEdge* exit = nullptr;
    double tExit = 0.0;
    for (int k = 0; k < 3 && !exit; ++k) {
      if (sides[k]->edge() == entry) continue;
      double tk = 0.0, sk = 0.0;
      // Passing the last t as the lower limit accepts only crossings farther along the segment.
      if (crossEdge(P, Q, v[k]->point, v[(k + 1) % 3]->point, tk, sk, t) == 0) {
        exit = sides[k];
        tExit = tk;
        // sk is measured from v[k], so the two ids must keep this order.
        crossings.push_back({v[k]->id, v[(k + 1) % 3]->id, sk});
      }
    }
    if (!exit) throw std::domain_error("addvertex: the segment leaves a face through no edge");
    t = tExit;
    HalfEdge* other = exit->twin();
    if (!other) throw std::domain_error("addvertex: the segment leaves the mesh");
    Face* next = other->face();
    // The edge into fb is already recorded here; for neighbouring faces the walk ends with that
    // one crossing.
    if (next == fb) break;
    current = next;
    entry = exit->edge();
  }

  AnchorLocating anchor(mesh);
  for (const Crossing& c : crossings) anchor.AddVertexTracking(c.ia, c.ib, c.s);
}

}  // namespace Tessary
