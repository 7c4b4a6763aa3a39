// Samples of the regular sphere read at turned places (see GridTurn.h).

#include "harmonics/GridTurn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Constants.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

constexpr double kSameDirection = 1e-9;

struct Mix {
  double worst = -HUGE_VAL;  // the smallest of the three weights
  std::array<double, 3> weight{};
  std::array<const Point*, 3> value{};
};

// Weights of the point where the ray through q meets the plane of (a, b, c):
// det(q, b, c), det(a, q, c), det(a, b, q) over their sum q . n. A face
// seen from the other side of the centre is no candidate.
void tryFace(const Point& q, const Point& a, const Point& b, const Point& c, const Point* va,
             const Point* vb, const Point* vc, Mix& best) {
  const Point n = (b ^ c) + (c ^ a) + (a ^ b);
  const double qn = q * n, an = a * n;
  if (!(qn * an > 0.0)) return;
  const double wa = q * (b ^ c) / qn, wb = q * (c ^ a) / qn, wc = q * (a ^ b) / qn;
  const double worst = std::min(wa, std::min(wb, wc));
  if (worst > best.worst) best = Mix{worst, {wa, wb, wc}, {va, vb, vc}};
}

class GridFaces {
 public:
  explicit GridFaces(int bw) : bw_(bw), n_(2 * bw) {
    const int count = 4 * bw * (n_ - 1);
    a_.resize(count);
    b_.resize(count);
    c_.resize(count);
    Solid::sphere_faces(bw, a_.data(), b_.data(), c_.data());
    unit_.resize(static_cast<std::size_t>(n_) * n_);
    for (int i = 0; i < n_ * n_; ++i) unit_[i] = Solid::point_on_sphere(i, bw);
  }

  const Point& unit(int i) const { return unit_[static_cast<std::size_t>(i)]; }

  // The faces between ring r and r + 1 whose column pair is p (r from 0 to
  // n - 2): four in a row, as sphere_faces makes them.
  void tryBand(const GridSamples& s, const Point& q, int r, int p, Mix& best) const {
    for (int t = 0; t < 4; ++t) {
      const int f = 4 * (r * bw_ + p) + t;
      const int i = a_[f] - 1, j = b_[f] - 1, k = c_[f] - 1;
      tryFace(q, unit(i), unit(j), unit(k), &s.ring[i], &s.ring[j], &s.ring[k], best);
    }
  }

  // The fan face of a pole between columns k and k + 1 of its rim ring.
  void tryFan(const GridSamples& s, const Point& q, bool north, int k, Mix& best) const {
    const int rim = north ? n_ * (n_ - 1) : 0;
    const int i = rim + k, j = rim + (k + 1) % n_;
    const Point pole(0.0, 0.0, north ? 1.0 : -1.0);
    const Point* pv = north ? &s.north : &s.south;
    if (north)
      tryFace(q, pole, unit(i), unit(j), pv, &s.ring[i], &s.ring[j], best);
    else
      tryFace(q, pole, unit(j), unit(i), pv, &s.ring[j], &s.ring[i], best);
  }

  Point at(const GridSamples& s, const Point& direction) const {
    const double length = direction.norm();
    if (!(length > 0.0) || !std::isfinite(length))
      throw std::invalid_argument("sampleAtDirection: no direction");
    const Point q = direction / length;
    // Angle from z = -1 in units of the ring step, ring r at r; longitude in
    // units of the column step.
    const double fromSouth = std::atan2(std::hypot(q.x, q.y), -q.z);
    const double t = fromSouth * n_ / kPi - 0.5;
    double phi = std::atan2(q.y, q.x);
    if (phi < 0.0) phi += 2.0 * kPi;
    const double sCol = phi * bw_ / kPi;

    // A grid point or a pole gives its own sample.
    const int r0 = static_cast<int>(std::lround(t));
    const int k0 = static_cast<int>(std::lround(sCol)) % n_;
    if (r0 >= 0 && r0 < n_ && (unit(r0 * n_ + k0) - q).norm() < kSameDirection)
      return s.ring[static_cast<std::size_t>(r0 * n_ + k0)];
    if ((q - Point(0.0, 0.0, -1.0)).norm() < kSameDirection) return s.south;
    if ((q - Point(0.0, 0.0, 1.0)).norm() < kSameDirection) return s.north;

    // The faces round the place: a ring edge is a chord, whose cone bulges
    // towards the nearer pole by less than a ring step.
    Mix best;
    const int band = static_cast<int>(std::floor(t));
    const int column = std::min(static_cast<int>(std::floor(sCol)), n_ - 1);
    for (int r = band - 1; r <= band + 1; ++r) {
      if (r < -1 || r > n_ - 1) continue;
      for (int d = -1; d <= 1; ++d) {
        if (r == -1 || r == n_ - 1) {
          tryFan(s, q, r == n_ - 1, (column + d + n_) % n_, best);
        } else {
          tryBand(s, q, r, (column / 2 + d + bw_) % bw_, best);
        }
      }
    }
    if (best.worst < -1e-9) {
      // Not expected of the grid's geometry; every face then.
      for (int r = 0; r + 1 < n_; ++r)
        for (int p = 0; p < bw_; ++p) tryBand(s, q, r, p, best);
      for (int k = 0; k < n_; ++k) {
        tryFan(s, q, false, k, best);
        tryFan(s, q, true, k, best);
      }
    }
    return *best.value[0] * best.weight[0] + *best.value[1] * best.weight[1] +
           *best.value[2] * best.weight[2];
  }

 private:
  int bw_, n_;
  std::vector<int> a_, b_, c_;
  std::vector<Point> unit_;
};

void requireGrid(const GridSamples& s) {
  if (s.bw < 2)
    throw std::invalid_argument("grid samples of bandwidth " + std::to_string(s.bw) +
                                ": the grid has faces from bandwidth 2");
  if (s.ring.size() != 4 * static_cast<std::size_t>(s.bw) * s.bw)
    throw std::invalid_argument("grid samples: " + std::to_string(s.ring.size()) +
                                " values for bandwidth " + std::to_string(s.bw));
}

}  // namespace

GridSamples gridSamplesOf(const Solid& mesh, int bw) {
  GridSamples s;
  s.bw = bw;
  const int n = 2 * bw;
  s.ring.resize(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n * n; ++i) {
    const Vertex* v = mesh.idVertex(i + 1);
    if (!v)
      throw std::invalid_argument("the mesh has no vertex " + std::to_string(i + 1) +
                                  " of the regular sphere of bandwidth " + std::to_string(bw));
    s.ring[i] = v->point;
  }
  const Vertex* south = mesh.idVertex(n * n + 1);
  const Vertex* north = mesh.idVertex(n * n + 2);
  if (south && north) {
    s.south = south->point;
    s.north = north->point;
  } else {
    for (int k = 0; k < n; ++k) {
      s.south += s.ring[k];
      s.north += s.ring[n * (n - 1) + k];
    }
    s.south = s.south / n;
    s.north = s.north / n;
  }
  return s;
}

Point sampleAtDirection(const GridSamples& samples, const Point& q) {
  requireGrid(samples);
  return GridFaces(samples.bw).at(samples, q);
}

std::vector<Point> turnedGridSamples(const GridSamples& samples, double alpha, double beta,
                                     double gamma) {
  requireGrid(samples);
  const GridFaces faces(samples.bw);
  std::vector<Point> out(samples.ring.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    Point q = faces.unit(static_cast<int>(i));
    q.EulerRotate(-gamma, -beta, -alpha);
    out[i] = faces.at(samples, q);
  }
  return out;
}

}  // namespace Tessary
