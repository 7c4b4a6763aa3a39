#include <algorithm>
#include <cmath>

#include "meshproc/FaceGeometry.h"
#include "meshproc/PM.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// |P0 - P1|^2 + |P1 - P2|^2 + |P0 - P2|^2.
double sideSquares(const Point& p0, const Point& p1, const Point& p2) {
  const Point a = p0 - p1, b = p1 - p2, c = p0 - p2;
  return a * a + b * b + c * c;
}

// Sums of the shape term: each term is added in double, the sum kept as float.
void addTerm(float& sum, double term) {
  sum = static_cast<float>(static_cast<double>(sum) + term);
}

// Quotient of a face before the collapse: side squares over the area.
double shapeBefore(Face* f) {
  const HalfEdge* h = f->halfedge();
  const double area = triangleArea(f);
  if (!(area > 0.0)) return 1e20;
  return sideSquares(h->source()->point, h->target()->point, h->next()->target()->point) / area;
}

// Quotient of a face after its corner `moving` goes to p: side squares over
// twice the area, the divisor rounded to float.
double shapeAfter(Face* f, const Vertex* moving, const Point& p) {
  const HalfEdge* h = f->halfedge();
  const Vertex* v[3] = {h->source(), h->target(), h->next()->target()};
  Point c[3];
  for (int i = 0; i < 3; ++i) c[i] = v[i]->id == moving->id ? p : v[i]->point;
  const float twiceArea = static_cast<float>(((c[0] - c[1]) ^ (c[0] - c[2])).norm());
  if (!(twiceArea > 0.0f)) return 1e20;
  return sideSquares(c[0], c[1], c[2]) / static_cast<double>(twiceArea);
}

// The constraint plane through a boundary edge from `from` to `to`,
// perpendicular to the face beside it, weighted by 1000; false when the plane
// is undefined (a zero-length edge, or a face normal along it).
bool boundaryPlane(PM& pm, Face* beside, const Point& from, const Point& to, const Point& through,
                   Vector4& plane) {
  const Vector4 facePlane = pm.computePlaneFunction(beside);
  const Point n(facePlane[0], facePlane[1], facePlane[2]);
  Point d = to - from;
  d = d / d.norm();
  Point m = n ^ d;
  m = m / m.norm();
  if (!finite(m)) return false;
  const float w = static_cast<float>(-(m * through));
  plane = Vector4(m, w);
  plane *= 1000.0f;
  return true;
}

}  // namespace

Vector4 PM::computePlaneFunction(Face* f) {
  const HalfEdge* h = f->halfedge();
  const Point& A = h->target()->point;
  const Point& B = h->next()->target()->point;
  const Point& C = h->next()->next()->target()->point;
  Point n = (B - A) ^ (C - A);
  const double len = n.norm();
  if (len == 0.0) return Vector4(0.0f, 0.0f, 0.0f, 1.0f);
  n = n / len;
  const double d = -(n * A);
  return Vector4(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                 static_cast<float>(d));
}

Matrix4x4 PM::generateFundamentalQuadric(const Vector4& p) {
  Matrix4x4 q;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) q[i][j] = p[i] * p[j];
  return q;
}

Matrix4x4 PM::accumulateError(Vertex* v) {
  Matrix4x4 q;
  if (vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v)) {
    if (t->m_planes) {
      const auto& list = *t->m_planes;
      for (; t->m_summed < list.size(); ++t->m_summed)
        t->m_quadric_sum += m_quadrics[static_cast<std::size_t>(list[t->m_summed])];
      q = t->m_quadric_sum;
    }
  }
  if (v->boundary) {
    HalfEdge* in = v->most_ccw_in_halfedge();
    if (!in) throw TopologyException("PM");
    Vector4 plane;
    if (boundaryPlane(*this, in->face(), in->source()->point, v->point, in->source()->point, plane))
      q += generateFundamentalQuadric(plane);
    HalfEdge* out = v->most_clw_out_halfedge();
    if (!out) throw TopologyException("PM");
    if (boundaryPlane(*this, out->face(), v->point, out->target()->point, v->point, plane))
      q += generateFundamentalQuadric(plane);
  }
  return q;
}

Vector4 PM::computeQem(Edge* e) {
  HalfEdge* h = e->halfedge(0);
  Vertex* K = h->target();
  Vertex* R = h->source();
  const Matrix4x4 qR = accumulateError(R);
  const Matrix4x4 qK = accumulateError(K);
  if (!findTrait<vertexPlaneTrait>(R) || !findTrait<vertexPlaneTrait>(K))
    return Vector4(0.0f, 0.0f, 0.0f, kPlanelistSentinel);
  Matrix4x4 q = qR;
  q += qK;

  Matrix4x4 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = i == j ? q[i][i] : 0.5f * (q[i][j] + q[j][i]);
  a[3] = Vector4(0.0f, 0.0f, 0.0f, 1.0f);

  const Vector4 midpoint((R->point + K->point) * 0.5, 1.0f);
  Vector4 v;
  Matrix4x4 inverse;
  if (Matrix4x4::invert(a, inverse)) {
    const Vector4 w(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
      float s = 0.0f;
      for (int j = 0; j < 4; ++j) s += inverse[i][j] * w[j];
      v[i] = s;
    }
  } else {
    v = midpoint;
  }
  // The solved position is trusted only inside the unit ball.
  const float r2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (r2 > 1.0f) v = midpoint;

  Vector4 row;
  for (int i = 0; i < 4; ++i) {
    float s = 0.0f;
    s += v[0] * q[0][i];
    s += v[1] * q[1][i];
    s += v[2] * q[2][i];
    s += v[3] * q[3][i];
    row[i] = s;
  }
  const float err = row * v;

  const Point p = v.point();
  float before = 0.0f, after = 0.0f;
  for (VertexFaceIterator it(R); !it.end(); ++it) {
    Face* f = it.value();
    if (f->include_vertex(K)) continue;
    addTerm(before, shapeBefore(f));
    addTerm(after, shapeAfter(f, R, p));
  }
  for (VertexFaceIterator it(K); !it.end(); ++it) {
    Face* f = it.value();
    addTerm(before, shapeBefore(f));
    if (!f->include_vertex(R)) addTerm(after, shapeAfter(f, K, p));
  }

  const float normalised = m_total_area > 0.0f ? err / m_total_area : err;
  const float cost = static_cast<float>(static_cast<double>(normalised) +
                                        static_cast<double>(after - before) * m_angle_wt);
  return Vector4(v[0], v[1], v[2], cost);
}

void PM::UpdatePlaneList(Edge* e) {
  HalfEdge* h = e->halfedge(0);
  vertexPlaneTrait* kept = findTrait<vertexPlaneTrait>(h->target());
  vertexPlaneTrait* removed = findTrait<vertexPlaneTrait>(h->source());
  if (!kept || !removed || !removed->m_planes) return;
  if (!kept->m_planes) kept->m_planes = std::make_unique<vertexPlaneTrait::PlaneList>();
  auto& set = kept->m_plane_set;
  const std::size_t oldSize = set.size();
  for (int k : *removed->m_planes) {
    if (std::binary_search(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(oldSize), k)) {
      ++m_duplicate_planes;
    } else {
      kept->m_planes->push_back(k);
      set.push_back(k);
    }
  }
  std::sort(set.begin() + static_cast<std::ptrdiff_t>(oldSize), set.end());
  std::inplace_merge(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(oldSize), set.end());
}

double PM::faceArea(Face* f) {
  const HalfEdge* h = f->halfedge();
  const Point& p0 = h->target()->point;
  const Point& p1 = h->next()->target()->point;
  const Point& p2 = h->next()->next()->target()->point;
  return 0.5 * ((p1 - p0) ^ (p2 - p0)).norm();
}

}  // namespace Tessary
