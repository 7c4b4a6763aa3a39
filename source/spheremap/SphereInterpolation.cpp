// Reading regular attributes at arbitrary directions, and the rescaling of a
// float array.

#include <cmath>

#include "mesh/Solid.h"
#include "spheremap/BrumeRoutines.h"

namespace Tessary {

namespace {

// Chord length below which a direction counts as lying on a sample.
constexpr double kOnSample = 1.1920928955078125e-07;

// A query direction folded into theta in [0, pi], phi in [0, 2 pi], and the
// grid cell or polar cap it falls in.
struct GridQuery {
  enum Region { kInterior, kNorthCap, kSouthCap };

  GridQuery(double phi, double theta, int bw) : bw(bw) {
    if (theta < 0.0 || theta > M_PI) {
      const double t = theta - 2.0 * M_PI * std::floor(theta / (2.0 * M_PI));
      if (t >= M_PI) {
        theta = 2.0 * M_PI - t;
        phi += M_PI;
      } else {
        theta = t;
      }
    }
    if (phi < 0.0) phi += 2.0 * M_PI * std::ceil(-phi / (2.0 * M_PI));
    if (phi > 2.0 * M_PI) phi -= 2.0 * M_PI * std::floor(phi / (2.0 * M_PI));
    this->phi = phi;
    this->theta = theta;

    dTheta = M_PI / (2.0 * bw);
    dPhi = M_PI / bw;
    if (theta >= dTheta / 2.0 && theta <= M_PI - dTheta / 2.0)
      region = kInterior;
    else if (theta < dTheta / 2.0)
      region = kNorthCap;
    else
      region = kSouthCap;

    const int n = 2 * bw;
    const double rf = theta / dTheta - 0.5;
    const double cf = phi / dPhi;
    // Rounding can put a query on the interior's border a hair outside the
    // row range; the clamp only picks the row whose weight is then zero.
    r0 = clampRow(static_cast<int>(std::floor(rf)));
    r1 = clampRow(static_cast<int>(std::ceil(rf)));
    rowFloor = std::floor(rf);
    c0 = static_cast<int>(std::floor(cf));
    c0Wrapped = c0 % n;
    c1 = static_cast<int>(std::ceil(cf)) % n;
  }

  int clampRow(int r) const { return r < 0 ? 0 : (r > 2 * bw - 1 ? 2 * bw - 1 : r); }
  // Entry of row r (rows counted from z = +1) and column c.
  int entry(int r, int c) const { return (2 * bw - 1 - r) * 2 * bw + c; }
  Point direction() const {
    return Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  }

  // Cap: the two nearest samples of the ring next to the pole, the pole entry
  // and the pole point.
  void capSamples(int& i0, int& i1, int& pole, Point& polePoint) const {
    const int n = 2 * bw;
    const int ring = region == kNorthCap ? n - 1 : 0;
    i0 = ring * n + c0Wrapped;
    i1 = ring * n + c1;
    pole = region == kNorthCap ? n * n + 1 : n * n;
    polePoint = Point(0.0, 0.0, region == kNorthCap ? 1.0 : -1.0);
  }

  int bw;
  double phi, theta, dTheta, dPhi;
  Region region;
  int r0, r1, c0, c0Wrapped, c1;
  double rowFloor;
};

// Angular distance along a parallel, the short way round.
double longitudeGap(double a, double b) {
  double d = std::fabs(a - b);
  if (d > M_PI) d = 2.0 * M_PI - d;
  return d;
}

struct BilinearWeights {
  double alpha, beta, p0, p1;
};

BilinearWeights bilinear(const GridQuery& g) {
  BilinearWeights w;
  const double theta0 = (g.rowFloor + 0.5) * g.dTheta;
  const double theta1 = theta0 + g.dTheta;
  w.alpha = std::fabs(g.theta - theta0);
  w.beta = std::fabs(g.theta - theta1);
  const double phi0 = g.c0 * g.dPhi;
  const double phi1 = phi0 + g.dPhi;
  w.p0 = longitudeGap(g.phi, phi0);
  w.p1 = longitudeGap(g.phi, phi1);
  return w;
}

double chord(const Point& a, const Point& b) { return (a - b).norm(); }

// The interpolators' own pole reset: both rings summed upward in double
// (reset_pole_vals sums the last one downward; only rounding can differ).
template <class T, class Sum>
void recomputePoles(T* a, int bw, Sum zero) {
  const int n = 2 * bw;
  Sum low = zero, high = zero;
  for (int i = 0; i < n; ++i) low += a[i];
  for (int i = n * n - n; i < n * n; ++i) high += a[i];
  a[n * n] = static_cast<T>(low / static_cast<double>(n));
  a[n * n + 1] = static_cast<T>(high / static_cast<double>(n));
}

}  // namespace

float BrumeRoutines::sphere_interpolate(float* a, double phi, double theta, int bw,
                                        bool recompute_poles) {
  if (recompute_poles) recomputePoles<float, double>(a, bw, 0.0);
  const GridQuery g(phi, theta, bw);
  if (g.region == GridQuery::kInterior) {
    const BilinearWeights w = bilinear(g);
    const double ab = w.alpha + w.beta;
    const double u0 =
        (w.beta * a[g.entry(g.r0, g.c0Wrapped)] + w.alpha * a[g.entry(g.r1, g.c0Wrapped)]) / ab;
    const double u1 = (w.beta * a[g.entry(g.r0, g.c1)] + w.alpha * a[g.entry(g.r1, g.c1)]) / ab;
    const float first = static_cast<float>(u0 * w.p1 / (w.p0 + w.p1));
    return static_cast<float>(first + u1 * w.p0 / (w.p0 + w.p1));
  }
  int i0, i1, pole;
  Point polePoint;
  g.capSamples(i0, i1, pole, polePoint);
  const Point q = g.direction();
  const double d0 = chord(q, Solid::point_on_sphere(i0, bw));
  const double d1 = chord(q, Solid::point_on_sphere(i1, bw));
  const double dp = chord(q, polePoint);
  if (d0 < kOnSample) return a[i0];
  if (d1 < kOnSample) return a[i1];
  if (dp < kOnSample) return a[pole];
  const float first = static_cast<float>(a[i0] / d0 + a[pole] / dp);
  const float second = static_cast<float>(first + a[i1] / d1);
  return static_cast<float>(second / (1.0 / d0 + 1.0 / d1 + 1.0 / dp));
}

double BrumeRoutines::sphere_interpolate(double* a, double phi, double theta, int bw,
                                         bool recompute_poles) {
  if (recompute_poles) recomputePoles<double, double>(a, bw, 0.0);
  const GridQuery g(phi, theta, bw);
  if (g.region == GridQuery::kInterior) {
    const BilinearWeights w = bilinear(g);
    const double ab = w.alpha + w.beta;
    const double u0 =
        (w.beta * a[g.entry(g.r0, g.c0Wrapped)] + w.alpha * a[g.entry(g.r1, g.c0Wrapped)]) / ab;
    const double u1 = (w.beta * a[g.entry(g.r0, g.c1)] + w.alpha * a[g.entry(g.r1, g.c1)]) / ab;
    return u0 * w.p1 / (w.p0 + w.p1) + u1 * w.p0 / (w.p0 + w.p1);
  }
  int i0, i1, pole;
  Point polePoint;
  g.capSamples(i0, i1, pole, polePoint);
  const Point q = g.direction();
  const double d0 = chord(q, Solid::point_on_sphere(i0, bw));
  const double d1 = chord(q, Solid::point_on_sphere(i1, bw));
  const double dp = chord(q, polePoint);
  if (d0 < kOnSample) return a[i0];
  if (d1 < kOnSample) return a[i1];
  if (dp < kOnSample) return a[pole];
  return (a[i0] / d0 + a[pole] / dp + a[i1] / d1) / (1.0 / d0 + 1.0 / d1 + 1.0 / dp);
}

Point BrumeRoutines::sphere_interpolate_PT(Point* field, double phi, double theta, int bw,
                                           bool recompute_poles) {
  if (recompute_poles) recomputePoles<Point, Point>(field, bw, Point());
  const GridQuery g(phi, theta, bw);
  const Point q = g.direction();
  int idx[4];
  Point at[4];
  int count;
  if (g.region == GridQuery::kInterior) {
    idx[0] = g.entry(g.r0, g.c0Wrapped);
    idx[1] = g.entry(g.r0, g.c1);
    idx[2] = g.entry(g.r1, g.c0Wrapped);
    idx[3] = g.entry(g.r1, g.c1);
    for (int k = 0; k < 4; ++k) at[k] = Solid::point_on_sphere(idx[k], bw);
    count = 4;
  } else {
    // Same order of the ties as the scalar cap: i0, i1, then the pole.
    int i0, i1, pole;
    Point polePoint;
    g.capSamples(i0, i1, pole, polePoint);
    idx[0] = i0;
    idx[1] = i1;
    idx[2] = pole;
    at[0] = Solid::point_on_sphere(i0, bw);
    at[1] = Solid::point_on_sphere(i1, bw);
    at[2] = polePoint;
    count = 3;
  }
  double d[4];
  for (int k = 0; k < count; ++k) {
    d[k] = chord(q, at[k]);
    if (d[k] < kOnSample) return field[idx[k]].PT(q, at[k], false);
  }
  // Sum order of the design: i0, the pole, i1 in a cap; A, B, C, D inside.
  static const int capOrder[3] = {0, 2, 1};
  Point sum;
  double weights = 0.0;
  for (int k = 0; k < count; ++k) {
    const int s = count == 3 ? capOrder[k] : k;
    sum += field[idx[s]].PT(q, at[s], false) / d[s];
  }
  if (count == 3)
    weights = 1.0 / d[0] + 1.0 / d[1] + 1.0 / d[2];
  else
    weights = 1.0 / d[0] + 1.0 / d[1] + 1.0 / d[2] + 1.0 / d[3];
  return sum / weights;
}

void BrumeRoutines::rescale_attribute(float* a, int n) {
  if (n <= 0) return;
  float lo = a[0], hi = a[0];
  for (int i = 1; i < n; ++i) {
    if (a[i] < lo) lo = a[i];
    if (a[i] > hi) hi = a[i];
  }
  if (lo == hi) {
    for (int i = 0; i < n; ++i) a[i] = 1.0f;
    return;
  }
  const float range = hi - lo;
  for (int i = 0; i < n; ++i) a[i] = (a[i] - lo) / range;
}

}  // namespace Tessary
