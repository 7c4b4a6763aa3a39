#include "volume/DeepestPoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tessary {

namespace {

// Closest point to p on triangle abc (by the regions of its vertices, edges
// and face).
Point closestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  if (d1 <= 0 && d2 <= 0) return a;
  const Point bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Point cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double sum = va + vb + vc;
  if (!(sum > 0)) {  // a sliver: its nearest corner
    const double da = ap * ap, db = bp * bp, dc = cp * cp;
    return da <= db && da <= dc ? a : (db <= dc ? b : c);
  }
  return a + ab * (vb / sum) + ac * (vc / sum);
}

struct Faces {
  std::vector<Point> corners;  // three per face
  // Bounding sphere per face: centre and radius, to skip faces cheaply.
  std::vector<Point> centres;
  std::vector<double> radii;

  std::size_t size() const { return centres.size(); }

  // Distance from p to the nearest face.
  double distance(const Point& p) const {
    double best = HUGE_VAL;
    for (std::size_t f = 0; f < size(); ++f) {
      if ((p - centres[f]).norm() - radii[f] >= best) continue;
      const Point* c = &corners[3 * f];
      best = std::min(best, (p - closestOnTriangle(p, c[0], c[1], c[2])).norm());
    }
    return best;
  }
};

// The step of length s that raises the linear model min_f (d_f + u_f . D)
// of the depth most: by duality v / |v| with v = sum lambda_f u_f for the
// weights lambda (>= 0, summing to 1) minimising lambda . d + s |v|, found by
// Frank-Wolfe steps. Faces that are farther (larger d_f) weigh less, so along
// a ridge the direction leans towards the deeper side. Returns v (zero when
// the model's best lies within s).
Point ascentDirection(const std::vector<double>& d, const std::vector<Point>& u, double s) {
  std::size_t first = 0;
  for (std::size_t f = 1; f < d.size(); ++f)
    if (d[f] < d[first]) first = f;
  double level = d[first];  // lambda . d
  Point v = u[first];
  for (int it = 0; it < 100; ++it) {
    const double len = v.norm();
    const Point dir = len > 0 ? v / len : Point();
    std::size_t j = 0;
    double low = HUGE_VAL;
    for (std::size_t f = 0; f < d.size(); ++f) {
      const double g = d[f] + s * (u[f] * dir);
      if (g < low) {
        low = g;
        j = f;
      }
    }
    // The duality gap of the present weights.
    if (level + s * len - low <= 1e-9 * s) break;
    // Minimise level + t (d_j - level) + s |v + t (u_j - v)| over t in [0, 1]:
    // convex, so bisect on its slope.
    const Point w = u[j] - v;
    const double b = d[j] - level;
    auto slope = [&](double t) {
      const Point at = v + w * t;
      const double n = at.norm();
      return b + (n > 0 ? s * (at * w) / n : -s * w.norm());
    };
    double lo = 0, hi = 1;
    if (slope(1) <= 0) {
      lo = 1;
    } else {
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (slope(mid) > 0)
          hi = mid;
        else
          lo = mid;
      }
    }
    level += lo * b;
    v = v + w * lo;
  }
  return v;
}

}  // namespace

Point refineDeepestPoint(Solid& mesh, Point start, double step) {
  Faces faces;
  Point lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    const Point c[3] = {h->next()->target()->point, h->target()->point, h->prev()->target()->point};
    const Point centre = (c[0] + c[1] + c[2]) / 3.0;
    double radius = 0;
    for (const Point& q : c) {
      faces.corners.push_back(q);
      radius = std::max(radius, (q - centre).norm());
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], q[a]);
        hi[a] = std::max(hi[a], q[a]);
      }
    }
    faces.centres.push_back(centre);
    faces.radii.push_back(radius);
  }
  if (faces.size() == 0) return start;
  const double size = (hi - lo).norm();
  if (!(size > 0) || !std::isfinite(size)) return start;
  const double smallest = 1e-6 * size;

  Point x = start;
  double depth = faces.distance(x);
  if (!(depth > 0)) return start;
  double s = step > 0 ? step : 0.1 * size;
  std::vector<Point> u;
  std::vector<double> dist;
  for (int round = 0; round < 10000 && s > smallest; ++round) {
    // Faces that can be the nearest anywhere within s of x.
    u.clear();
    dist.clear();
    for (std::size_t f = 0; f < faces.size(); ++f) {
      if ((x - faces.centres[f]).norm() - faces.radii[f] > depth + 2 * s) continue;
      const Point* c = &faces.corners[3 * f];
      const Point d = x - closestOnTriangle(x, c[0], c[1], c[2]);
      const double len = d.norm();
      if (len <= depth + 2 * s && len > 0) {
        u.push_back(d / len);
        dist.push_back(len);
      }
    }
    const Point v = u.empty() ? Point() : ascentDirection(dist, u, s);
    const double rate = v.norm();
    bool moved = false;
    if (rate > 1e-9) {
      const Point y = x + v * (std::min(s, 0.99 * depth) / rate);
      const double deeper = faces.distance(y);
      if (deeper > depth) {
        x = y;
        depth = deeper;
        moved = true;
      }
    }
    s = moved ? std::min(2 * s, size) : 0.5 * s;
  }
  return x;
}

}  // namespace Tessary
