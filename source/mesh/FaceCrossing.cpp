// Where a segment, a line or a ray from the origin passes through a face.

#include <cmath>

#include "mesh/Elements.h"

namespace Tessary {

namespace {

// Tolerance of the axis-parallel line test: the float epsilon 2^-23.
constexpr double kCrossEps = 1.1920928955078125e-7;

bool between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

}  // namespace

Point Face::find_coords(Point p, Point q, Point& coords) const {
  const Point c0 = cornerPoint(0);
  const Point e1 = cornerPoint(1) - c0;
  const Point e2 = cornerPoint(2) - c0;
  const Point n = e1 ^ e2;
  const double F = n * (q - p);
  // Only a line entering from the front; a NaN fails too.
  if (!(F > 0)) {
    coords = Point(-1, -1, -1);
    return Point(0, 0, 0);
  }
  const double N = (n * (c0 - p)) / F;
  const Point X = p + (q - p) * N;
  const Point rel = X - c0;
  const double g11 = e1 * e1, g12 = e1 * e2, g22 = e2 * e2;
  const double r1 = e1 * rel, r2 = e2 * rel;
  const double D = g11 * g22 - g12 * g12;
  coords = Point((g22 * r1 - g12 * r2) / D, (g11 * r2 - g12 * r1) / D, N);
  return X;
}

Point Face::find_coords(Point p, Point q, double* st) const {
  Point coords;
  const Point X = find_coords(p, q, coords);
  st[0] = coords.x;
  st[1] = coords.y;
  return X;
}

Point Face::find_coords_from_origin(Point p, double* st) const {
  return find_coords(Point(0, 0, 0), p, st);
}

Point Face::find_coords(Point p, double* st) const { return find_coords(p, p + norm(), st); }

bool Face::segment_cross3(Point& p, Point& q, double* st) const {
  Point coords;
  find_coords(p, q, coords);
  st[0] = coords.x;
  st[1] = coords.y;
  return coords.x >= 0 && coords.y >= 0 && coords.x + coords.y <= 1 && coords.z >= 0 &&
         coords.z <= 1;
}

Barry Face::find_barrycentric_coords2(Point p) const {
  Point T[3] = {cornerPoint(0), cornerPoint(1), cornerPoint(2)};
  const Point n = (T[0] - T[1]) ^ (T[2] - T[1]);
  Point X = p * ((n * T[0]) / (n * p));
  return Barry(T, X);
}

void Face::x_rotate(double a, double b, Point& p) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double x1 = p.x * ca - p.z * sa;
  const double z1 = p.x * sa + p.z * ca;
  const double cb = std::cos(b), sb = std::sin(b);
  const double y2 = p.y * cb - z1 * sb;
  const double z2 = p.y * sb + z1 * cb;
  p = Point(z2, y2, x1);
}

double Face::x_triangle_point(Point A, Point B, Point C, double y0, double z0) {
  const Point o = B - A, r = C - A, w = B - C;
  const double dy = y0 - A.y, dz = z0 - A.z;
  cross_degenerate = false;

  bool solved = false;
  double s = 0, t = 0;
  if (std::fabs(o.z) > kCrossEps) {
    const double k = r.y - r.z * o.y / o.z;
    if (std::fabs(k) > kCrossEps) {
      t = (dy - dz * o.y / o.z) / k;
      s = (dz - t * r.z) / o.z;
      solved = true;
    }
  } else if (std::fabs(r.z) > kCrossEps) {
    t = dz / r.z;
    if (std::fabs(o.y) > kCrossEps) {
      s = (dy - t * r.y) / o.y;
      solved = true;
    }
  }
  if (solved) {
    cross_inside = s >= 0 && t >= 0 && s + t <= 1 + kCrossEps;
    cross_s = s;
    cross_t = t;
    return A.x + s * o.x + t * r.x;
  }

  // The triangle projects onto a segment or a point of the y-z plane: take
  // the middle of the x-interval where the line meets its edges.
  cross_degenerate = true;
  const int c = std::fabs(o.z * r.x - o.x * r.z) > kCrossEps ? 2 : 1;
  const double v = c == 2 ? z0 : y0;
  auto xAB = [&] { return A.x + (v - A[c]) * o.x / o[c]; };
  auto xAC = [&] { return A.x + (v - A[c]) * r.x / r[c]; };
  auto xBC = [&] { return C.x + (v - C[c]) * w.x / w[c]; };
  if (between(v, A[c], B[c])) {
    if (std::fabs(o[c]) <= kCrossEps) return (A.x + B.x) / 2;
    if (between(v, A[c], C[c]) && std::fabs(r[c]) > kCrossEps) return (xAB() + xAC()) / 2;
    return (xAB() + xBC()) / 2;
  }
  return (xBC() + xAC()) / 2;
}

namespace {

// Turns the face's corners and the segment so that the segment runs along +x,
// then tests the line of the segment against the triangle. x receives where;
// c receives the turned corners.
double crossTurned(Face& f, const Point& p, const Point& q, Point& P, Point& Q, Point (&c)[3]) {
  P = p;
  Q = q;
  c[0] = f.cornerPoint(0);
  c[1] = f.cornerPoint(1);
  c[2] = f.cornerPoint(2);
  const Point d = Q - P;
  const double a = std::atan2(d.x, d.z);
  const double b = std::atan2(d.y, d.x * std::sin(a) + d.z * std::cos(a));
  for (Point& corner : c) Face::x_rotate(a, b, corner);
  Face::x_rotate(a, b, P);
  Face::x_rotate(a, b, Q);
  f.cross_inside = false;
  return f.x_triangle_point(c[0], c[1], c[2], P.y, P.z);
}

// Whether the line {y = y0, z = z0} meets a triangle seen edge-on (turned
// corners c): the triangle's shadow on the y-z plane is then its longest
// side's shadow, and the line's point must lie on it. Without this, a
// segment merely parallel to the face's plane, anywhere, would count as
// crossing it.
bool edgeOnLineMeets(const Point (&c)[3], double y0, double z0) {
  int from = 0;
  double longest = -1.0;
  for (int i = 0; i < 3; ++i) {
    const Point& a = c[i];
    const Point& b = c[(i + 1) % 3];
    const double len = std::hypot(b.y - a.y, b.z - a.z);
    if (len > longest) {
      longest = len;
      from = i;
    }
  }
  const Point& a = c[from];
  const Point& b = c[(from + 1) % 3];
  const double dy = b.y - a.y, dz = b.z - a.z;
  const double py = y0 - a.y, pz = z0 - a.z;
  const double tolerance = kCrossEps * (1.0 + longest);
  if (!(longest > 0.0)) return std::hypot(py, pz) <= tolerance;
  const double along = (py * dy + pz * dz) / longest;
  const double across = std::fabs(py * dz - pz * dy) / longest;
  return across <= tolerance && along >= -tolerance && along <= longest + tolerance;
}

}  // namespace

bool Face::segment_cross(Point& p, Point& q, double* st) {
  Point P, Q, c[3];
  const double x = crossTurned(*this, p, q, P, Q, c);
  st[0] = cross_s;
  st[1] = cross_t;
  return cross_inside && between(x, P.x, Q.x);
}

bool Face::segment_cross(Point& p, Point& q) {
  Point P, Q, c[3];
  const double x = crossTurned(*this, p, q, P, Q, c);
  if (cross_degenerate) return edgeOnLineMeets(c, P.y, P.z) && between(x, P.x, Q.x);
  return cross_inside && between(x, P.x, Q.x);
}

bool Face::segment_cross2(Point& p, Point& q, Point& hit) const {
  const Point c0 = cornerPoint(0), c1 = cornerPoint(1), c2 = cornerPoint(2);
  const Point e1 = c1 - c0, e2 = c2 - c0;
  const Point cross = e1 ^ e2;
  const double crossLength = cross.norm();
  // A zero-area face has no plane to meet.
  if (!(crossLength > 0)) return false;
  const Point n = cross / crossLength;
  const Point d = q - p;
  const double H = n * d;
  // Parallel, or no line at all (p = q, or an end that is not a number).
  if (H == 0 || !(std::fabs(H) >= 1e-5 * d.norm())) return false;
  const double N = (n * (c0 - p)) / H;
  hit = p + d * N;
  // Inside when, at every corner, the angles to the hit point add up to the
  // corner's angle. A NaN (hit on a corner) does not exceed the tolerance.
  const Point h0 = hit - c0, h1 = hit - c1, h2 = hit - c2;
  if (std::fabs(e1.angle(h0) + e2.angle(h0) - e1.angle(e2)) > 1e-6) return false;
  if (std::fabs((c0 - c1).angle(h1) + (c2 - c1).angle(h1) - (c2 - c1).angle(c0 - c1)) > 1e-6)
    return false;
  if (std::fabs((c0 - c2).angle(h2) + (c1 - c2).angle(h2) - (c1 - c2).angle(c0 - c2)) > 1e-6)
    return false;
  return true;
}

}  // namespace Tessary
