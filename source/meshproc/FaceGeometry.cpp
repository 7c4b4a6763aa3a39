/*
 * Measures single triangles and whole surfaces, tests a segment against a triangle and builds
 * vertex normals from faces. The segment test turns the scene until the segment runs along x,
 * which reduces the problem to two equations in y and z. It leaves its findings on the face in the
 * cross_ fields, so a second test on the same face overwrites the first.
 */
#include "meshproc/FaceGeometry.h"

#include <cmath>
#include <utility>

namespace Tessary {

namespace {

void corners(const Face* f, Point& c0, Point& c1, Point& c2) {
  const HalfEdge* h = f->halfedge();
  c0 = h->source()->point;
  c1 = h->target()->point;
  c2 = h->next()->target()->point;
}

// 2^-23: the tolerance of the axis-parallel line test.
constexpr double kEps = 1.1920928955078125e-7;

// Turns by a about y, then by b about x, and swaps x with z. With the angles from
// triangleSegmentCross the segment's direction lands on the positive x axis: (3, 0, 4) becomes (5,
// 0, 0).
void xRotate(double a, double b, Point& p) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double x1 = p.x * ca - p.z * sa;
  const double z1 = p.x * sa + p.z * ca;
  const double y2 = p.y * cb - z1 * sb;
  const double z2 = p.y * sb + z1 * cb;
  p = Point(z2, y2, x1);
}

double component(const Point& p, bool useZ) { return useZ ? p.z : p.y; }

bool between(double v, double a, double b) {
  return (a <= v && v <= b) || (b <= v && v <= a);
}

// The x at which the line {y = y0, z = z0} meets the triangle (A, B, C).
double xTrianglePoint(Face* f, const Point& A, const Point& B, const Point& C, double y0,
                      double z0) {
  // The hit is A + s * o + t * r. Its y and z parts give two equations for s and t, solved by
  // elimination; the branches pick a divisor that is not near zero.
  const Point o = B - A, r = C - A, w = B - C;
  const double dy = y0 - A.y, dz = z0 - A.z;
  f->cross_degenerate = false;
  bool solved = false;
  double s = 0.0, t = 0.0;
  if (std::fabs(o.z) > kEps) {
    const double k = r.y - r.z * o.y / o.z;
    if (std::fabs(k) > kEps) {
      t = (dy - dz * o.y / o.z) / k;
      s = (dz - t * r.z) / o.z;
      solved = true;
    }
  } else if (std::fabs(r.z) > kEps) {
    t = dz / r.z;
    if (std::fabs(o.y) > kEps) {
      s = (dy - t * r.y) / o.y;
      solved = true;
    }
  }
  if (solved) {
    // s and t are the weights of B and C, so the point is in the triangle when neither is negative
    // and their sum is at most 1.
    f->cross_inside = s >= 0.0 && t >= 0.0 && s + t <= 1.0 + kEps;
    f->cross_s = s;
    f->cross_t = t;
    return A.x + s * o.x + t * r.x;
  }

  // Seen edge-on: the middle of the x interval where the line meets the edges.
  f->cross_degenerate = true;
  // The triangle is a line in the y-z plane here; the crossings are measured along z if the
  // triangle extends that way, otherwise along y.
  const bool useZ = std::fabs(o.z * r.x - o.x * r.z) > kEps;
  const double v = useZ ? z0 : y0;
  const double ac = component(A, useZ), bc = component(B, useZ), cc = component(C, useZ);
  const double oc = component(o, useZ), rc = component(r, useZ), wc = component(w, useZ);
  const double xAB = A.x + (v - ac) * o.x / oc;
  const double xAC = A.x + (v - ac) * r.x / rc;
  const double xBC = C.x + (v - cc) * w.x / wc;
  if (between(v, ac, bc)) {
    // AB is parallel to the line, so its middle is used before xAB, whose divisor is oc, can be.
    if (std::fabs(oc) <= kEps) return (A.x + B.x) / 2.0;
    if (between(v, ac, cc) && std::fabs(rc) > kEps) return (xAB + xAC) / 2.0;
    return (xAB + xBC) / 2.0;
  }
  return (xBC + xAC) / 2.0;
}

}  // namespace

double triangleArea(const Face* f) {
  Point c0, c1, c2;
  corners(f, c0, c1, c2);
  return 0.5 * ((c1 - c0) ^ (c2 - c1)).norm();
}

// Needs a triangle of non-zero area, as the cross product is divided by its own length.
Point triangleNormal(const Face* f) {
  Point c0, c1, c2;
  corners(f, c0, c1, c2);
  const Point n = (c1 - c0) ^ (c2 - c1);
  return n / n.norm();
}

double meshSurfaceArea(const Solid& mesh) {
  double total = 0.0;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) total += triangleArea(it.value());
  return total;
}

bool triangleSegmentCross(Face* f, const Point& p, const Point& q) {
  Point P = p, Q = q, c0, c1, c2;
  corners(f, c0, c1, c2);
  const Point d = Q - P;
  const double a = std::atan2(d.x, d.z);
  const double b = std::atan2(d.y, d.x * std::sin(a) + d.z * std::cos(a));
  for (Point* x : {&c0, &c1, &c2, &P, &Q}) xRotate(a, b, *x);
  // The edge-on path does not write cross_inside, so an earlier result would otherwise remain.
  f->cross_inside = false;
  const double x = xTrianglePoint(f, c0, c1, c2, P.y, P.z);
  // The solver treats the segment as an endless line; this limits the hit to the stretch from P to
  // Q, ends included.
  return (f->cross_inside || f->cross_degenerate) && between(x, P.x, Q.x);
}

void updateVertexNormals(Solid& mesh) {
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h0 = it.value()->halfedge();
    HalfEdge* h1 = h0->next();
    HalfEdge* h2 = h0->prev();
    const Point e0 = h0->target()->point - h0->source()->point;
    const Point e1 = h1->target()->point - h1->source()->point;
    const Point e2 = h2->target()->point - h2->source()->point;
    Point n = e0 ^ e1;
    if (n.norm() < 1e-6) n = Point(1.0, 0.0, 0.0);
    const double l0 = e0 * e0, l1 = e1 * e1, l2 = e2 * e2;
    // Each corner is paired with the squared lengths of the two edges that meet there. Since n has
    // length |e0||e1| sin, dividing by l0 * l1 leaves sin / (|e0||e1|), so short edges count more
    // than long ones.
    const std::pair<Vertex*, double> corner[3] = {
        {h0->target(), l0 * l1}, {h1->target(), l1 * l2}, {h2->target(), l2 * l0}};
    for (const auto& [v, weight] : corner) {
      // Corners with tiny edges are skipped, as the division would let them swamp the sum.
      if (weight > 1e-10) v->normal += n / weight;
    }
  }
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const double len = v->normal.norm();
    if (len > 1e-10) v->normal = v->normal / len;
  }
}

}  // namespace Tessary
