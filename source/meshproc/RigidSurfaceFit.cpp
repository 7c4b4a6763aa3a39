#include "meshproc/RigidSurfaceFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/AVL.h"
#include "mesh/Solid.h"
#include "meshproc/TriangleTree.h"

namespace Tessary {

namespace {

// Where Tukey's biweight cuts off: `multiple` spreads, the spread read from
// a quantile of the absolute distances (the quantile of a normal |r| being
// `normalQuantile` spreads). The search from the starts uses the textbook cut
// (4.685 spreads from the median: 95 % efficiency on normal noise), which
// keeps the basin wide; the last stage tightens it to half a spread read
// from the lower quartile (1.57 times the quartile), so that the flanks of
// a change, which sit just above the noise, stop pulling the fit towards
// it. On a small structure a bump of a few millimetres covers half the
// surface; the wide cut there leaves the far side displaced by a tenth of
// the bump in every subject alike.
struct Cut {
  double quantile, normalQuantile, multiple;
};
constexpr Cut kWideCut = {0.5, 0.6745, 4.685};
constexpr Cut kTightCut = {0.25, 0.3186, 0.5};
// On the finest samples a vertex is weighed by the mean distance about it
// (within this share of the moving surface's size, the root mean square
// distance of its area from its centroid; a Gaussian of half that reach),
// not by its own: the flank of a broad change, where each vertex alone lies
// within the cut, is left out with the change, while a turn or shift still
// off, whose distances vary smoothly, is seen as it is. Every vertex's mean
// is taken over at most this many of the samples.
constexpr double kReach = 0.25;
constexpr std::size_t kNeighbours = 2000;
// The starts are tried in rounds: every start a few steps on a few hundred
// vertices, the best few further on more, the best of those on up to twenty
// thousand vertices (which fix six numbers far below any mesh's rounding)
// until settled.
struct Round {
  int points, steps, kept;
};
constexpr Round kRounds[] = {{200, 8, 3}, {1000, 12, 1}};
constexpr int kFinePoints = 20000;
constexpr int kFineSteps = 60;
// Steps end when a step moves no vertex by more than this share of the size.
constexpr double kSettled = 1e-7;
// The spread never falls below this share of the size, so that an exact copy
// (distances of rounding only) keeps every vertex.
constexpr double kSpreadFloor = 1e-6;

using Matrix3 = double[3][3];

// Cyclic Jacobi on the symmetric n x n matrix a (row-major, n <= 6): a
// becomes diagonal, the columns of v its eigenvectors.
void jacobi(int n, double* a, double* v) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) v[i * n + j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diag = 0.0;
    for (int i = 0; i < n; ++i) {
      diag += a[i * n + i] * a[i * n + i];
      for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
    }
    if (!(off > 1e-30 * diag)) return;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = v[k * n + p], vkq = v[k * n + q];
          v[k * n + p] = c * vkp - s * vkq;
          v[k * n + q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

double determinant(const Matrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void multiply(const Matrix3& a, const Matrix3& b, Matrix3& out) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

Point times(const Matrix3& m, const Point& x) {
  return Point(m[0][0] * x.x + m[0][1] * x.y + m[0][2] * x.z,
               m[1][0] * x.x + m[1][1] * x.y + m[1][2] * x.z,
               m[2][0] * x.x + m[2][1] * x.y + m[2][2] * x.z);
}

// The turn by |w| radians about w.
void rotationOf(const Point& w, Matrix3& out) {
  const double angle = w.norm();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = i == j ? 1.0 : 0.0;
  if (!(angle > 0.0)) return;
  const Point k = w / angle;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  out[0][0] = c + t * k.x * k.x;
  out[0][1] = t * k.x * k.y - s * k.z;
  out[0][2] = t * k.x * k.z + s * k.y;
  out[1][0] = t * k.y * k.x + s * k.z;
  out[1][1] = c + t * k.y * k.y;
  out[1][2] = t * k.y * k.z - s * k.x;
  out[2][0] = t * k.z * k.x - s * k.y;
  out[2][1] = t * k.z * k.y + s * k.x;
  out[2][2] = c + t * k.z * k.z;
}

// Gram-Schmidt on the rows, so that steps compounded keep a rotation.
void orthonormalize(Matrix3& m) {
  Point r0(m[0][0], m[0][1], m[0][2]), r1(m[1][0], m[1][1], m[1][2]);
  r0 = r0 / r0.norm();
  r1 = r1 - r0 * (r0 * r1);
  r1 = r1 / r1.norm();
  const Point r2 = r0 ^ r1;
  const Point rows[3] = {r0, r1, r2};
  for (int i = 0; i < 3; ++i) {
    m[i][0] = rows[i].x;
    m[i][1] = rows[i].y;
    m[i][2] = rows[i].z;
  }
}

bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool usableTriangle(const TriangleTable& table, std::size_t f) {
  for (int c = 0; c < 3; ++c)
    if (!finitePoint(table.positions[static_cast<std::size_t>(table.corners[3 * f + c])]))
      return false;
  return true;
}

// Area, area centroid, principal axes of area (columns, greatest spread
// first) and the root mean square distance from the centroid, from exact
// integrals over the triangles.
struct Moments {
  double area = 0.0;
  Point centre;
  Matrix3 axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double size = 0.0;
};

Moments surfaceMoments(const TriangleTable& table) {
  Moments m;
  const std::size_t count = static_cast<std::size_t>(table.triangleCount());
  // About a corner of the surface, so that a surface far from the origin
  // loses no digits.
  Point origin;
  for (std::size_t f = 0; f < count; ++f) {
    if (usableTriangle(table, f)) {
      origin = table.positions[static_cast<std::size_t>(table.corners[3 * f])];
      break;
    }
  }
  Point first;
  double second[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::size_t f = 0; f < count; ++f) {
    if (!usableTriangle(table, f)) continue;
    Point v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = table.positions[static_cast<std::size_t>(table.corners[3 * f + c])] - origin;
    const double a = 0.5 * ((v[1] - v[0]) ^ (v[2] - v[0])).norm();
    if (!(a > 0.0)) continue;
    const Point sum = v[0] + v[1] + v[2];
    m.area += a;
    first += sum * (a / 3.0);
    // The integral of x x^T over a triangle: a / 12 (sum of v v^T + s s^T).
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double vv = sum[i] * sum[j];
        for (int c = 0; c < 3; ++c) vv += v[c][i] * v[c][j];
        second[i][j] += a / 12.0 * vv;
      }
  }
  if (!(m.area > 0.0)) return m;
  const Point c = first / m.area;
  m.centre = origin + c;
  double cov[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cov[3 * i + j] = second[i][j] / m.area - c[i] * c[j];
  m.size = std::sqrt(std::max(0.0, cov[0] + cov[4] + cov[8]));
  double vectors[9];
  jacobi(3, cov, vectors);
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int u, int v) { return cov[4 * u] > cov[4 * v]; });
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) m.axes[i][k] = vectors[3 * i + order[k]];
  return m;
}

// The moving surface's vertices that triangles use, each weighing a third
// of the area of its triangles; every stride-th of them by rank when there
// are more than `most`.
struct Samples {
  std::vector<Point> points;
  std::vector<double> weights;
};

Samples vertexSamples(const TriangleTable& table, int most) {
  std::vector<double> share(table.positions.size(), 0.0);
  const std::size_t count = static_cast<std::size_t>(table.triangleCount());
  for (std::size_t f = 0; f < count; ++f) {
    if (!usableTriangle(table, f)) continue;
    const Point& a = table.positions[static_cast<std::size_t>(table.corners[3 * f])];
    const Point& b = table.positions[static_cast<std::size_t>(table.corners[3 * f + 1])];
    const Point& c = table.positions[static_cast<std::size_t>(table.corners[3 * f + 2])];
    const double third = ((b - a) ^ (c - a)).norm() / 6.0;
    for (int k = 0; k < 3; ++k) share[static_cast<std::size_t>(table.corners[3 * f + k])] += third;
  }
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < share.size(); ++i)
    if (share[i] > 0.0) used.push_back(i);
  const std::size_t stride =
      used.size() > static_cast<std::size_t>(most) ? (used.size() + most - 1) / most : 1;
  Samples s;
  for (std::size_t k = 0; k < used.size(); k += stride) {
    s.points.push_back(table.positions[used[k]]);
    s.weights.push_back(share[used[k]]);
  }
  return s;
}

// The value of rank q (n - 1), from 0 to 1, of the values (reordered).
double quantile(std::vector<double>& values, double q) {
  if (values.empty()) return 0.0;
  const std::size_t k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

// For each sample, the samples about it within `reach` of the moving
// surface's own positions (so the same in any pose), weighing their area
// times a Gaussian of a half of the reach; only every stride-th sample
// serves as a neighbour, so that the lists stay short on a fine mesh.
struct Neighbourhoods {
  std::vector<std::size_t> first;  // sample i's neighbours: [first[i], first[i + 1])
  std::vector<std::size_t> index;
  std::vector<double> weight;
};

Neighbourhoods neighbourhoods(const Samples& s, double reach, std::size_t most) {
  Neighbourhoods nb;
  const std::size_t n = s.points.size();
  const std::size_t stride = n > most ? (n + most - 1) / most : 1;
  // Buckets of side `reach` counted from the first sample (so that a
  // surface far from the origin gives small counts); a sample's neighbours
  // lie in the 27 about its own.
  std::map<std::array<long long, 3>, std::vector<std::size_t>> buckets;
  const Point origin = n > 0 ? s.points[0] : Point();
  auto cell = [&](const Point& p) {
    const Point q = (p - origin) / reach;
    return std::array<long long, 3>{static_cast<long long>(std::floor(q.x)),
                                    static_cast<long long>(std::floor(q.y)),
                                    static_cast<long long>(std::floor(q.z))};
  };
  for (std::size_t j = 0; j < n; j += stride) buckets[cell(s.points[j])].push_back(j);
  const double sigma2 = 0.25 * reach * reach;
  nb.first.push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<long long, 3> c = cell(s.points[i]);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          const auto found = buckets.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (found == buckets.end()) continue;
          for (std::size_t j : found->second) {
            const Point d = s.points[j] - s.points[i];
            const double d2 = d * d;
            if (!(d2 <= reach * reach)) continue;
            nb.index.push_back(j);
            nb.weight.push_back(s.weights[j] * std::exp(-0.5 * d2 / sigma2));
          }
        }
    nb.first.push_back(nb.index.size());
  }
  return nb;
}

class Fitter {
 public:
  Fitter(const TriangleTree& tree, const Point& centre, double size)
      : tree_(tree), centre_(centre), size_(size) {}

  // Steps from `motion` with the given cut until settled or `most` steps;
  // returns the steps.
  int run(const Samples& s, RigidMotion& motion, int most, const Cut& cut,
          const Neighbourhoods* near = nullptr) {
    cut_ = cut;
    near_ = near;
    hints_.assign(s.points.size(), -1);
    int steps = 0;
    while (steps < most) {
      measure(s, motion);
      double a[36] = {0}, b[6] = {0};
      const double cut = cut_.multiple * spread_;
      bool any = false;
      for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (!(std::fabs(judged_[i]) < cut)) continue;
        const double u = judged_[i] / cut;
        const double w = s.weights[i] * (1.0 - u * u) * (1.0 - u * u);
        if (!(w > 0.0)) continue;
        any = true;
        const Point arm = (moved_[i] - centre_) ^ normal_[i];
        const double row[6] = {arm.x / size_, arm.y / size_, arm.z / size_,
                               normal_[i].x,  normal_[i].y,  normal_[i].z};
        for (int j = 0; j < 6; ++j) {
          b[j] -= w * residual_[i] * row[j];
          for (int k = j; k < 6; ++k) a[6 * j + k] += w * row[j] * row[k];
        }
      }
      if (!any) break;
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < j; ++k) a[6 * j + k] = a[6 * k + j];
      // Directions the surface leaves free (a plane's slide, a sphere's
      // turn) have no curvature: their eigenvalues are dropped, so the step
      // leaves them as they are.
      double vectors[36];
      jacobi(6, a, vectors);
      double largest = 0.0;
      for (int j = 0; j < 6; ++j) largest = std::max(largest, a[7 * j]);
      double step[6] = {0};
      for (int j = 0; j < 6; ++j) {
        const double lambda = a[7 * j];
        if (!(lambda > 1e-10 * largest)) continue;
        double along = 0.0;
        for (int k = 0; k < 6; ++k) along += vectors[6 * k + j] * b[k];
        for (int k = 0; k < 6; ++k) step[k] += vectors[6 * k + j] * along / lambda;
      }
      const Point turn(step[0] / size_, step[1] / size_, step[2] / size_);
      const Point shift(step[3], step[4], step[5]);
      Matrix3 r;
      rotationOf(turn, r);
      multiply(r, motion.rotation, motion.rotation);
      orthonormalize(motion.rotation);
      motion.translation = times(r, motion.translation - centre_) + centre_ + shift;
      ++steps;
      if (turn.norm() * size_ + shift.norm() < kSettled * size_) break;
    }
    measure(s, motion);
    return steps;
  }

  double spread() const { return spread_; }
  double medianDistance() const { return medianDistance_; }
  // The share of the weight within the cut-off at the last measure.
  double fittedShare(const Samples& s) const {
    double held = 0.0, all = 0.0;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      all += s.weights[i];
      if (std::fabs(judged_[i]) < cut_.multiple * spread_) held += s.weights[i];
    }
    return all > 0.0 ? held / all : 0.0;
  }

 private:
  // The moved points, their nearest points' normals and the distances along
  // them, and the robust spread of those distances.
  void measure(const Samples& s, const RigidMotion& motion) {
    const std::size_t n = s.points.size();
    moved_.resize(n);
    normal_.resize(n);
    residual_.assign(n, 0.0);
    std::vector<double> absolute(n), distance(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Point y = motion.apply(s.points[i]);
      moved_[i] = y;
      // The triangle found last time bounds the search.
      const TriangleTree::Nearest near = tree_.nearest(y, hints_[i]);
      hints_[i] = near.triangle;
      if (near.triangle < 0) {
        normal_[i] = Point(0, 0, 0);
        absolute[i] = distance[i] = std::numeric_limits<double>::infinity();
        residual_[i] = std::numeric_limits<double>::infinity();
        continue;
      }
      const Point gap = y - near.point;
      Point nrm = tree_.normal(near.triangle);
      if (!(nrm * nrm > 0.0)) {
        const double g = gap.norm();
        nrm = g > 0.0 ? gap / g : Point(0, 0, 0);
      }
      normal_[i] = nrm;
      residual_[i] = gap * nrm;
      absolute[i] = std::fabs(residual_[i]);
      distance[i] = std::sqrt(near.distance2);
    }
    judged_ = residual_;
    if (near_) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(residual_[i])) continue;
        double sum = 0.0, weight = 0.0;
        for (std::size_t k = near_->first[i]; k < near_->first[i + 1]; ++k) {
          const double r = residual_[near_->index[k]];
          if (!std::isfinite(r)) continue;
          sum += near_->weight[k] * r;
          weight += near_->weight[k];
        }
        if (weight > 0.0) judged_[i] = sum / weight;
        absolute[i] = std::fabs(judged_[i]);
      }
    }
    spread_ =
        std::max(quantile(absolute, cut_.quantile) / cut_.normalQuantile, kSpreadFloor * size_);
    medianDistance_ = quantile(distance, 0.5);
  }

  const TriangleTree& tree_;
  Point centre_;
  double size_;
  std::vector<int> hints_;
  std::vector<Point> moved_, normal_;
  std::vector<double> residual_, judged_;
  const Neighbourhoods* near_ = nullptr;
  Cut cut_ = kWideCut;
  double spread_ = 0.0;
  double medianDistance_ = 0.0;
};

// The turns that take the moving surface's principal axes onto the
// standard's, one for each way of pairing the axes with signs that keeps a
// right-handed turn, and the pose as given.
std::vector<RigidMotion> starts(const Moments& standard, const Moments& moving) {
  std::vector<RigidMotion> found(1);
  found[0].translation = standard.centre - moving.centre;
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& perm : perms) {
    for (int signs = 0; signs < 8; ++signs) {
      // Standard axis k takes moving axis perm[k], signed.
      Matrix3 p = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
      for (int k = 0; k < 3; ++k) p[k][perm[k]] = (signs >> k) & 1 ? -1.0 : 1.0;
      Matrix3 movingT, r;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) movingT[i][j] = moving.axes[j][i];
      multiply(p, movingT, r);
      multiply(standard.axes, r, r);
      if (determinant(r) < 0.0) continue;
      RigidMotion m;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.rotation[i][j] = r[i][j];
      orthonormalize(m.rotation);
      m.translation = standard.centre - times(m.rotation, moving.centre);
      found.push_back(m);
    }
  }
  return found;
}

}  // namespace

RigidSurfaceFit fitRigidSurface(const TriangleTable& standard, const TriangleTable& moving) {
  const Moments ms = surfaceMoments(standard);
  const Moments mm = surfaceMoments(moving);
  if (!(ms.area > 0.0) || !(mm.area > 0.0) || !(ms.size > 0.0))
    throw std::invalid_argument("fitRigidSurface: a surface without area");
  const TriangleTree tree(standard);
  Fitter fitter(tree, ms.centre, ms.size);

  std::vector<RigidMotion> candidates = starts(ms, mm);
  for (const Round& round : kRounds) {
    const Samples few = vertexSamples(moving, round.points);
    std::vector<std::pair<double, std::size_t>> scores;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      fitter.run(few, candidates[k], round.steps, kWideCut);
      scores.push_back({fitter.medianDistance(), k});
    }
    // Of starts that end alike, the first (the pose as given) goes on.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RigidMotion> kept;
    for (int k = 0; k < round.kept && k < static_cast<int>(scores.size()); ++k)
      kept.push_back(candidates[scores[static_cast<std::size_t>(k)].second]);
    candidates = kept;
  }
  const Samples fine = vertexSamples(moving, kFinePoints);
  RigidSurfaceFit fit;
  fit.motion = candidates.front();
  // The moving surface's own size, so that the neighbourhoods are the same
  // whatever the standard.
  const Neighbourhoods near = neighbourhoods(fine, kReach * mm.size, kNeighbours);
  fitter.run(fine, fit.motion, kFineSteps, kWideCut, &near);
  fit.steps = fitter.run(fine, fit.motion, kFineSteps, kTightCut, &near);
  fit.spread = fitter.spread();
  fit.medianDistance = fitter.medianDistance();
  fit.fittedShare = fitter.fittedShare(fine);
  return fit;
}

RigidSurfaceFit fitRigidSurface(Solid& standard, Solid& moving) {
  return fitRigidSurface(triangleTable(standard), triangleTable(moving));
}

void moveRigidly(Solid& mesh, const RigidMotion& motion) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->point = motion.apply(it.value()->point);
}

Point RigidMotion::apply(const Point& x) const { return times(rotation, x) + translation; }

double RigidMotion::angleDegrees() const {
  const double c = 0.5 * (rotation[0][0] + rotation[1][1] + rotation[2][2] - 1.0);
  return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

}  // namespace Tessary
