#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define GYRANT_PM_AVX 1
#endif

#include "core/Contract.h"
#include "mesh/VertexIterators.h"
#include "meshproc/PM.h"

namespace Tessary {

namespace {

bool finite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// |P0 - P1|^2 + |P1 - P2|^2 + |P0 - P2|^2.
double sideSquares(const Point& p0, const Point& p1, const Point& p2) {
  const Point a = p0 - p1, b = p1 - p2, c = p0 - p2;
  return a * a + b * b + c * c;
}

// Sums of the shape term: each term is added in double, the sum kept as float.
void addTerm(float& sum, double term) { sum = static_cast<float>(static_cast<double>(sum) + term); }

// Point::norm's expression, inlined for the inner loops.
inline double length(const Point& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Side squares over the area, the area taken from the cross product's length
// (twice the area) rounded to float. The faces before the collapse are
// divided by their area too, so a face that keeps its shape keeps its
// quotient, up to that rounding, whatever the number of faces around the
// edge. A triangle of no area gets 1e20.
inline double quotient(double squares, double twiceArea) {
  const float l = static_cast<float>(twiceArea);
  return l > 0.0f ? squares / (0.5 * static_cast<double>(l)) : 1e20;
}

// Shape quotient of a face after its corner `moving` goes to p.
inline double shapeAfter(const Point (&at)[3], int moving, const Point& p) {
  Point c[3] = {at[0], at[1], at[2]};
  c[moving] = p;
  return quotient(sideSquares(c[0], c[1], c[2]), length((c[0] - c[1]) ^ (c[0] - c[2])));
}

// shapeAfter of a face given by its corners, the corner `moving` going to p
// (the first corner that is `moving`, as gatherFan's self).
inline double movedShape(const Vertex* const (&corner)[3], const Vertex* moving, const Point& p) {
  int self = 0;
  for (int i = 0; i < 3; ++i)
    if (corner[i] == moving) self = i;
  const Point at[3] = {corner[0]->point, corner[1]->point, corner[2]->point};
  return shapeAfter(at, self, p);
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
  if (PlaneListTrait* t = findTrait<PlaneListTrait>(v)) {
    const auto& list = t->m_planes;
    for (; t->m_summed < list.size(); ++t->m_summed)
      t->m_quadric_sum += m_quadrics[static_cast<std::size_t>(list[t->m_summed])];
    q = t->m_quadric_sum.matrix();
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

void PM::gatherFan(Vertex* v, Fan& fan) {
  fan.clear();
  for (VertexFaceIterator it(v); !it.end(); ++it) {
    FanFace f;
    f.face = it.value();
    const HalfEdge* h = f.face->halfedge();
    f.corner[0] = h->source();
    f.corner[1] = h->target();
    f.corner[2] = h->next()->target();
    f.self = 0;
    for (int i = 0; i < 3; ++i) {
      f.at[i] = f.corner[i]->point;
      if (f.corner[i] == v) f.self = i;
    }
    f.before = faceBefore(f.face, f.corner);
    fan.push_back(f);
  }
}

double PM::faceBefore(Face* face, const Vertex* const (&corner)[3]) {
  const std::size_t id = static_cast<std::size_t>(face->id);
  if (m_stamp_live && id < m_face_stamp.size() && m_face_stamp[id] == m_stamp)
    return m_face_before[id];
  const Point& a0 = corner[0]->point;
  const Point& a1 = corner[1]->point;
  const Point& a2 = corner[2]->point;
  // Side squares over the area (triangleArea's expression, same corners).
  const double area = 0.5 * length((a1 - a0) ^ (a2 - a1));
  const double before = area > 0.0 ? sideSquares(a0, a1, a2) / area : 1e20;
  if (m_stamp_live && face->id >= 0) {
    if (id >= m_face_stamp.size()) {
      m_face_stamp.resize(id + id / 2 + 1, 0u);
      m_face_before.resize(m_face_stamp.size());
    }
    m_face_stamp[id] = m_stamp;
    m_face_before[id] = before;
  }
  return before;
}

void PM::beginFaceCache() {
  // A new stamp forgets every quotient of an earlier call; on wrapping, the
  // old stamps are cleared so none can come back to life.
  if (++m_stamp == 0) {
    std::fill(m_face_stamp.begin(), m_face_stamp.end(), 0u);
    std::fill(m_normal_stamp.begin(), m_normal_stamp.end(), 0u);
    m_stamp = 1;
  }
  m_stamp_live = true;
}

void PM::forgetFacesAround(Vertex* v) {
  if (!v || !v->halfedge()) return;
  for (VertexFaceIterator it(v); !it.end(); ++it) {
    const std::size_t id = static_cast<std::size_t>(it.value()->id);
    if (id < m_face_stamp.size()) m_face_stamp[id] = 0u;
    if (id < m_normal_stamp.size()) m_normal_stamp[id] = 0u;
  }
}

Vector4 PM::computeQem(Edge* e) {
  HalfEdge* h = e->halfedge(0);
  Vertex* K = h->target();
  Vertex* R = h->source();
  Fan fanR, fanK;
  gatherFan(R, fanR);
  gatherFan(K, fanK);
  return qemWithFans(e, R, K, fanR, fanK);
}

bool PM::solveCollapse(Vertex* R, Vertex* K, Vector4& v, float& err) {
  const Matrix4x4 qR = accumulateError(R);
  const Matrix4x4 qK = accumulateError(K);
  return solveWith(R, K, qR, qK, v, err);
}

bool PM::solveWith(Vertex* R, Vertex* K, const Matrix4x4& qR, const Matrix4x4& qK, Vector4& v,
                   float& err) {
  if (!findTrait<PlaneListTrait>(R) || !findTrait<PlaneListTrait>(K)) return false;
  Matrix4x4 q = qR;
  q += qK;

  Matrix4x4 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = i == j ? q[i][i] : 0.5f * (q[i][j] + q[j][i]);
  a[3] = Vector4(0.0f, 0.0f, 0.0f, 1.0f);

  const Vector4 midpoint((R->point + K->point) * 0.5, 1.0f);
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
  err = row * v;
  return true;
}

float PM::finishCost(float err, float before, float after) const {
  const float normalised = m_total_area > 0.0f ? err / m_total_area : err;
  return static_cast<float>(static_cast<double>(normalised) +
                            static_cast<double>(after - before) * m_angle_wt);
}

Vector4 PM::qemWithFans(Edge*, Vertex* R, Vertex* K, const Fan& fanR, const Fan& fanK) {
  Vector4 v;
  float err = 0.0f;
  if (!solveCollapse(R, K, v, err)) return Vector4(0.0f, 0.0f, 0.0f, kPlanelistSentinel);

  // Shape term: faces around R without K, then faces around K (after the
  // collapse only those without R survive).
  const Point p = v.point();
  float before = 0.0f, after = 0.0f;
  for (const FanFace& f : fanR) {
    if (f.has(K)) continue;
    addTerm(before, f.before);
    addTerm(after, shapeAfter(f.at, f.self, p));
  }
  for (const FanFace& f : fanK) {
    addTerm(before, f.before);
    if (!f.has(R)) addTerm(after, shapeAfter(f.at, f.self, p));
  }
  return Vector4(v[0], v[1], v[2], finishCost(err, before, after));
}

namespace {

inline double dot(double x, double y, double z) { return x * x + y * y + z * z; }

// |a x b| with Point's cross-product expression.
inline double crossLength(double ax, double ay, double az, double bx, double by, double bz) {
  const double cx = ay * bz - az * by;
  const double cy = az * bx - ax * bz;
  const double cz = ax * by - ay * bx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

}  // namespace

namespace {

// The shape quotient of one face of the centre for every position p_j, the
// centre's corner (number Self) replaced by p_j: the same operations in the
// same order as shapeAfter, so every quotient is bit for bit the one that
// shapeAfter gives. `fixed` is the squared length of the side away from the
// centre.
template <int Self>
inline double scalarTerm(const Point& c0, const Point& c1, const Point& c2, double fixed, double x,
                         double y, double z) {
  if (Self == 0) {
    const double ax = x - c1.x, ay = y - c1.y, az = z - c1.z;
    const double bx = x - c2.x, by = y - c2.y, bz = z - c2.z;
    return quotient((dot(ax, ay, az) + fixed) + dot(bx, by, bz),
                    crossLength(ax, ay, az, bx, by, bz));
  } else if (Self == 1) {
    const double ax = c0.x - x, ay = c0.y - y, az = c0.z - z;
    const double dx = x - c2.x, dy = y - c2.y, dz = z - c2.z;
    const Point b = c0 - c2;
    return quotient((dot(ax, ay, az) + dot(dx, dy, dz)) + fixed,
                    crossLength(ax, ay, az, b.x, b.y, b.z));
  } else {
    const double dx = c1.x - x, dy = c1.y - y, dz = c1.z - z;
    const double bx = c0.x - x, by = c0.y - y, bz = c0.z - z;
    const Point a = c0 - c1;
    return quotient((fixed + dot(dx, dy, dz)) + dot(bx, by, bz),
                    crossLength(a.x, a.y, a.z, bx, by, bz));
  }
}

#if defined(__SSE2__)
// Two positions at a time; SSE2 arithmetic is IEEE double like the scalar
// code (correctly rounded square root and division, round-to-nearest
// conversions), and the operations are the same in the same order.
inline __m128d dot2(__m128d x, __m128d y, __m128d z) {
  return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
}

inline __m128d crossLength2(__m128d ax, __m128d ay, __m128d az, __m128d bx, __m128d by,
                            __m128d bz) {
  const __m128d cx = _mm_sub_pd(_mm_mul_pd(ay, bz), _mm_mul_pd(az, by));
  const __m128d cy = _mm_sub_pd(_mm_mul_pd(az, bx), _mm_mul_pd(ax, bz));
  const __m128d cz = _mm_sub_pd(_mm_mul_pd(ax, by), _mm_mul_pd(ay, bx));
  return _mm_sqrt_pd(dot2(cx, cy, cz));
}

inline __m128d quotient2(__m128d squares, __m128d twiceArea) {
  const __m128d l = _mm_cvtps_pd(_mm_cvtpd_ps(twiceArea));
  const __m128d positive = _mm_cmpgt_pd(l, _mm_setzero_pd());
  const __m128d q = _mm_div_pd(squares, _mm_mul_pd(_mm_set1_pd(0.5), l));
  return _mm_or_pd(_mm_and_pd(positive, q), _mm_andnot_pd(positive, _mm_set1_pd(1e20)));
}
#endif

#if defined(GYRANT_PM_AVX)
// Four positions at a time where the processor has AVX: the same IEEE double
// operations in the same order (no fused multiply-add is enabled here).
__attribute__((target("avx"))) inline __m256d dot4(__m256d x, __m256d y, __m256d z) {
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)),
                       _mm256_mul_pd(z, z));
}

__attribute__((target("avx"))) inline __m256d crossLength4(__m256d ax, __m256d ay, __m256d az,
                                                           __m256d bx, __m256d by, __m256d bz) {
  const __m256d cx = _mm256_sub_pd(_mm256_mul_pd(ay, bz), _mm256_mul_pd(az, by));
  const __m256d cy = _mm256_sub_pd(_mm256_mul_pd(az, bx), _mm256_mul_pd(ax, bz));
  const __m256d cz = _mm256_sub_pd(_mm256_mul_pd(ax, by), _mm256_mul_pd(ay, bx));
  return _mm256_sqrt_pd(dot4(cx, cy, cz));
}

__attribute__((target("avx"))) inline __m256d quotient4(__m256d squares, __m256d twiceArea) {
  const __m256d l = _mm256_cvtps_pd(_mm256_cvtpd_ps(twiceArea));
  const __m256d positive = _mm256_cmp_pd(l, _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d q = _mm256_div_pd(squares, _mm256_mul_pd(_mm256_set1_pd(0.5), l));
  return _mm256_or_pd(_mm256_and_pd(positive, q), _mm256_andnot_pd(positive, _mm256_set1_pd(1e20)));
}

template <int Self>
__attribute__((target("avx"))) std::size_t sweepTermsAvx(const Point& c0, const Point& c1,
                                                         const Point& c2, double fixed,
                                                         const double* px, const double* py,
                                                         const double* pz, double faceBefore,
                                                         float* before, float* after,
                                                         std::size_t n) {
  std::size_t j = 0;
  const __m256d fb = _mm256_set1_pd(faceBefore);
  const __m256d f = _mm256_set1_pd(fixed);
  const __m256d c0x = _mm256_set1_pd(c0.x), c0y = _mm256_set1_pd(c0.y), c0z = _mm256_set1_pd(c0.z);
  const __m256d c1x = _mm256_set1_pd(c1.x), c1y = _mm256_set1_pd(c1.y), c1z = _mm256_set1_pd(c1.z);
  const __m256d c2x = _mm256_set1_pd(c2.x), c2y = _mm256_set1_pd(c2.y), c2z = _mm256_set1_pd(c2.z);
  for (; j + 4 <= n; j += 4) {
    const __m256d x = _mm256_loadu_pd(px + j), y = _mm256_loadu_pd(py + j),
                  z = _mm256_loadu_pd(pz + j);
    __m256d squares, length;
    if (Self == 0) {
      const __m256d ax = _mm256_sub_pd(x, c1x), ay = _mm256_sub_pd(y, c1y),
                    az = _mm256_sub_pd(z, c1z);
      const __m256d bx = _mm256_sub_pd(x, c2x), by = _mm256_sub_pd(y, c2y),
                    bz = _mm256_sub_pd(z, c2z);
      squares = _mm256_add_pd(_mm256_add_pd(dot4(ax, ay, az), f), dot4(bx, by, bz));
      length = crossLength4(ax, ay, az, bx, by, bz);
    } else if (Self == 1) {
      const __m256d ax = _mm256_sub_pd(c0x, x), ay = _mm256_sub_pd(c0y, y),
                    az = _mm256_sub_pd(c0z, z);
      const __m256d dx = _mm256_sub_pd(x, c2x), dy = _mm256_sub_pd(y, c2y),
                    dz = _mm256_sub_pd(z, c2z);
      const __m256d bx = _mm256_sub_pd(c0x, c2x), by = _mm256_sub_pd(c0y, c2y),
                    bz = _mm256_sub_pd(c0z, c2z);
      squares = _mm256_add_pd(_mm256_add_pd(dot4(ax, ay, az), dot4(dx, dy, dz)), f);
      length = crossLength4(ax, ay, az, bx, by, bz);
    } else {
      const __m256d dx = _mm256_sub_pd(c1x, x), dy = _mm256_sub_pd(c1y, y),
                    dz = _mm256_sub_pd(c1z, z);
      const __m256d bx = _mm256_sub_pd(c0x, x), by = _mm256_sub_pd(c0y, y),
                    bz = _mm256_sub_pd(c0z, z);
      const __m256d ax = _mm256_sub_pd(c0x, c1x), ay = _mm256_sub_pd(c0y, c1y),
                    az = _mm256_sub_pd(c0z, c1z);
      squares = _mm256_add_pd(_mm256_add_pd(f, dot4(dx, dy, dz)), dot4(bx, by, bz));
      length = crossLength4(ax, ay, az, bx, by, bz);
    }
    const __m256d term = quotient4(squares, length);
    // Each sum adds in double and keeps a float, as addTerm does.
    _mm_storeu_ps(after + j,
                  _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(after + j)), term)));
    _mm_storeu_ps(before + j,
                  _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(before + j)), fb)));
  }
  return j;
}

const bool kHasAvx = __builtin_cpu_supports("avx");
#endif

// Adds every position's term of one face of the centre to its after sum,
// and the face's own quotient to its before sum.
template <int Self>
void sweepTerms(const Point& c0, const Point& c1, const Point& c2, double fixed, const double* px,
                const double* py, const double* pz, double* term, double faceBefore, float* before,
                float* after, std::size_t n) {
  std::size_t j0 = 0;
#if defined(GYRANT_PM_AVX)
  if (kHasAvx)
    j0 = sweepTermsAvx<Self>(c0, c1, c2, fixed, px, py, pz, faceBefore, before, after, n);
#endif
  std::size_t j = j0;
#if defined(__SSE2__)
  const __m128d f = _mm_set1_pd(fixed);
  const __m128d c0x = _mm_set1_pd(c0.x), c0y = _mm_set1_pd(c0.y), c0z = _mm_set1_pd(c0.z);
  const __m128d c1x = _mm_set1_pd(c1.x), c1y = _mm_set1_pd(c1.y), c1z = _mm_set1_pd(c1.z);
  const __m128d c2x = _mm_set1_pd(c2.x), c2y = _mm_set1_pd(c2.y), c2z = _mm_set1_pd(c2.z);
  for (; j + 2 <= n; j += 2) {
    const __m128d x = _mm_loadu_pd(px + j), y = _mm_loadu_pd(py + j), z = _mm_loadu_pd(pz + j);
    __m128d squares, length;
    if (Self == 0) {
      const __m128d ax = _mm_sub_pd(x, c1x), ay = _mm_sub_pd(y, c1y), az = _mm_sub_pd(z, c1z);
      const __m128d bx = _mm_sub_pd(x, c2x), by = _mm_sub_pd(y, c2y), bz = _mm_sub_pd(z, c2z);
      squares = _mm_add_pd(_mm_add_pd(dot2(ax, ay, az), f), dot2(bx, by, bz));
      length = crossLength2(ax, ay, az, bx, by, bz);
    } else if (Self == 1) {
      const __m128d ax = _mm_sub_pd(c0x, x), ay = _mm_sub_pd(c0y, y), az = _mm_sub_pd(c0z, z);
      const __m128d dx = _mm_sub_pd(x, c2x), dy = _mm_sub_pd(y, c2y), dz = _mm_sub_pd(z, c2z);
      const __m128d bx = _mm_sub_pd(c0x, c2x), by = _mm_sub_pd(c0y, c2y), bz = _mm_sub_pd(c0z, c2z);
      squares = _mm_add_pd(_mm_add_pd(dot2(ax, ay, az), dot2(dx, dy, dz)), f);
      length = crossLength2(ax, ay, az, bx, by, bz);
    } else {
      const __m128d dx = _mm_sub_pd(c1x, x), dy = _mm_sub_pd(c1y, y), dz = _mm_sub_pd(c1z, z);
      const __m128d bx = _mm_sub_pd(c0x, x), by = _mm_sub_pd(c0y, y), bz = _mm_sub_pd(c0z, z);
      const __m128d ax = _mm_sub_pd(c0x, c1x), ay = _mm_sub_pd(c0y, c1y), az = _mm_sub_pd(c0z, c1z);
      squares = _mm_add_pd(_mm_add_pd(f, dot2(dx, dy, dz)), dot2(bx, by, bz));
      length = crossLength2(ax, ay, az, bx, by, bz);
    }
    _mm_storeu_pd(term + j, quotient2(squares, length));
  }
#endif
  for (; j < n; ++j) term[j] = scalarTerm<Self>(c0, c1, c2, fixed, px[j], py[j], pz[j]);
  for (j = j0; j < n; ++j) {
    addTerm(after[j], term[j]);
    addTerm(before[j], faceBefore);
  }
}

}  // namespace

void PM::enterHeapAround(Vertex* centre) {
  Fan& fanC = m_fan_around;
  gatherFan(centre, fanC);
  for (std::size_t i = 0; i < fanC.size(); ++i) {
    const std::size_t id = static_cast<std::size_t>(fanC[i].face->id);
    if (id >= m_fan_slot.size()) m_fan_slot.resize(id + id / 2 + 1, -1);
    m_fan_slot[id] = static_cast<int>(i);
  }

  // Positions and errors first, and the other ends' fan terms; the centre's
  // faces are then swept once for all edges together. Every edge's sums get
  // their terms in the order of the single-edge computation.
  m_pending.clear();
  m_post.clear();
  std::vector<Edge*>& around = m_around;
  around.clear();
  for (VertexEdgeIterator it(centre); !it.end(); ++it) around.push_back(it.value());
  Matrix4x4 qCentre;
  bool centreSummed = false;
  for (Edge* e : around) {
    QemTrait* t = findTrait<QemTrait>(e);
    if (t && t->m_node) continue;
    HalfEdge* h = e->halfedge(0);
    Vertex* R = h->source();
    Vertex* K = h->target();
    Pending job;
    job.edge = e;
    job.centreKept = K == centre;
    job.other = job.centreKept ? R : K;
    job.err = 0.0f;
    // The centre's quadric is the same for every edge: summed once.
    if (!centreSummed) {
      qCentre = accumulateError(centre);
      centreSummed = true;
    }
    const Matrix4x4 qOther = accumulateError(job.other);
    job.sentinel = job.centreKept ? !solveWith(R, K, qOther, qCentre, job.v, job.err)
                                  : !solveWith(R, K, qCentre, qOther, job.v, job.err);
    job.postBegin = job.postEnd = 0;
    m_pending.push_back(job);
  }

  m_job.clear();
  m_px.clear();
  m_py.clear();
  m_pz.clear();
  m_shared1.clear();
  m_shared2.clear();
  m_kept.clear();
  m_before.clear();
  m_after.clear();
  for (std::size_t k = 0; k < m_pending.size(); ++k) {
    Pending& job = m_pending[k];
    if (job.sentinel) continue;
    const Point p = job.v.point();
    float before = 0.0f, after = 0.0f;
    if (job.centreKept) {
      // The other end is removed: its faces come first.
      for (VertexFaceIterator it(job.other); !it.end(); ++it) {
        Face* face = it.value();
        const HalfEdge* h = face->halfedge();
        const Vertex* corner[3] = {h->source(), h->target(), h->next()->target()};
        if (corner[0] == centre || corner[1] == centre || corner[2] == centre) continue;
        addTerm(before, faceBefore(face, corner));
        addTerm(after, movedShape(corner, job.other, p));
      }
    } else {
      job.postBegin = m_post.size();
      for (VertexFaceIterator it(job.other); !it.end(); ++it) {
        Face* face = it.value();
        const HalfEdge* h = face->halfedge();
        const Vertex* corner[3] = {h->source(), h->target(), h->next()->target()};
        const bool survives = corner[0] != centre && corner[1] != centre && corner[2] != centre;
        m_post.push_back({faceBefore(face, corner),
                          survives ? movedShape(corner, job.other, p) : 0.0, survives});
      }
      job.postEnd = m_post.size();
    }
    // The centre's faces with the other end are the edge's own faces.
    int shared[2] = {-1, -1};
    for (int slot = 0, found = 0; slot < 2; ++slot) {
      const HalfEdge* side = job.edge->halfedge(slot);
      if (!side || !side->face()) continue;
      // A face the centre's walk did not meet (a pinched fan) is not shared.
      const std::size_t id = static_cast<std::size_t>(side->face()->id);
      const int i = id < m_fan_slot.size() ? m_fan_slot[id] : -1;
      if (i >= 0 && static_cast<std::size_t>(i) < fanC.size() &&
          fanC[static_cast<std::size_t>(i)].face == side->face())
        shared[found++] = i;
    }
    m_job.push_back(k);
    m_px.push_back(p.x);
    m_py.push_back(p.y);
    m_pz.push_back(p.z);
    m_shared1.push_back(shared[0]);
    m_shared2.push_back(shared[1]);
    m_kept.push_back(job.centreKept ? 1 : 0);
    m_before.push_back(before);
    m_after.push_back(after);
  }

  const std::size_t n = m_job.size();
  m_term.resize(n);
  const double* px = m_px.data();
  const double* py = m_py.data();
  const double* pz = m_pz.data();
  double* term = m_term.data();
  float* before = m_before.data();
  float* after = m_after.data();
  // The edges each face of the centre lies on (at most two: the face has two
  // sides at the centre).
  m_on_face.assign(fanC.size(), {-1, -1});
  for (std::size_t j = 0; j < n; ++j) {
    for (int shared : {m_shared1[j], m_shared2[j]}) {
      if (shared < 0) continue;
      auto& slots = m_on_face[static_cast<std::size_t>(shared)];
      GYRANT_CHECK(slots[1] < 0);
      slots[slots[0] < 0 ? 0 : 1] = static_cast<int>(j);
    }
  }
  for (std::size_t i = 0; i < fanC.size(); ++i) {
    const FanFace& f = fanC[i];
    const Point& c0 = f.at[0];
    const Point& c1 = f.at[1];
    const Point& c2 = f.at[2];
    // A face on the edge itself leaves the after sum, and the before sum
    // too when the centre is the removed end (its faces with the other end
    // are then counted from the other end): those sums are put back after
    // the sweep adds to every sum.
    const auto& on = m_on_face[i];
    float keepBefore[2] = {0.0f, 0.0f}, keepAfter[2] = {0.0f, 0.0f};
    for (int s = 0; s < 2; ++s) {
      if (on[s] < 0) continue;
      keepBefore[s] = before[on[s]];
      keepAfter[s] = after[on[s]];
    }
    // The centre's corner moves to each edge's position; the expressions are
    // those of sideSquares and of the cross product (c0 - c1) x (c0 - c2).
    if (f.self == 0) {
      const Point d12 = c1 - c2;
      sweepTerms<0>(c0, c1, c2, d12 * d12, px, py, pz, term, f.before, before, after, n);
    } else if (f.self == 1) {
      const Point b = c0 - c2;
      sweepTerms<1>(c0, c1, c2, b * b, px, py, pz, term, f.before, before, after, n);
    } else {
      const Point a = c0 - c1;
      sweepTerms<2>(c0, c1, c2, a * a, px, py, pz, term, f.before, before, after, n);
    }
    for (int s = 0; s < 2; ++s) {
      if (on[s] < 0) continue;
      after[on[s]] = keepAfter[s];
      if (m_kept[static_cast<std::size_t>(on[s])] == 0) before[on[s]] = keepBefore[s];
    }
  }

  std::size_t next = 0;
  for (std::size_t k = 0; k < m_pending.size(); ++k) {
    Pending& job = m_pending[k];
    if (job.sentinel) {
      enterHeap(job.edge, Vector4(0.0f, 0.0f, 0.0f, kPlanelistSentinel));
      continue;
    }
    float& before = m_before[next];
    float& after = m_after[next];
    ++next;
    for (std::size_t t = job.postBegin; t < job.postEnd; ++t) {
      addTerm(before, m_post[t].before);
      if (m_post[t].survives) addTerm(after, m_post[t].after);
    }
    enterHeap(job.edge, Vector4(job.v[0], job.v[1], job.v[2], finishCost(job.err, before, after)));
  }
}

void PM::UpdatePlaneList(Edge* e) {
  HalfEdge* h = e->halfedge(0);
  PlaneListTrait* kept = findTrait<PlaneListTrait>(h->target());
  PlaneListTrait* removed = findTrait<PlaneListTrait>(h->source());
  if (!kept || !removed) return;
  // The removed end's entries that the kept end lacks join its list, in the
  // removed end's order. The kept end's entries are marked with a fresh
  // stamp (cleared on wrapping, so that no old mark comes back to life).
  if (m_plane_mark.size() < m_quadrics.size()) m_plane_mark.resize(m_quadrics.size(), 0u);
  if (++m_plane_stamp == 0) {
    std::fill(m_plane_mark.begin(), m_plane_mark.end(), 0u);
    m_plane_stamp = 1;
  }
  for (int k : kept->m_planes) m_plane_mark[static_cast<std::size_t>(k)] = m_plane_stamp;
  for (int k : removed->m_planes) {
    if (m_plane_mark[static_cast<std::size_t>(k)] == m_plane_stamp)
      ++m_duplicate_planes;
    else
      kept->m_planes.push_back(k);
  }
}

double PM::faceArea(Face* f) {
  const HalfEdge* h = f->halfedge();
  const Point& p0 = h->target()->point;
  const Point& p1 = h->next()->target()->point;
  const Point& p2 = h->next()->next()->target()->point;
  return 0.5 * ((p1 - p0) ^ (p2 - p0)).norm();
}

}  // namespace Tessary
