// The relaxation of a sphere map to the minimum of its evened-out
// distortion energy, by Newton steps on the sphere's tangent planes.

#include "spheremap/MapRelaxation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/SymmetricEigen.h"

namespace Tessary {

namespace {

constexpr double kFourPi = 12.566370614359172;
// The share of the energy's fall per step below which the whole Hessian
// takes over from its positive part.
constexpr double kSlowFall = 1e-4;
// Armijo's share of the predicted fall.
constexpr double kSufficientFall = 1e-4;
constexpr int kHalvings = 40;
// A step may close no map triangle to less than this share of its area:
// a triangle left nearly flat turns over under the next steps unless they
// are cut short, and the relaxation then crawls (a subdivided frontal
// gyrus of 100,000 faces ran to its cap of steps, most of them halved).
constexpr double kKeepShare = 0.2;
// A face's Hessian is flat along the turns of its three corners together:
// eigenvalues within this share of its trace of zero, either side, are
// rounding, and are kept as they are rather than projected.
constexpr double kFlatShare = 1e-9;
// Conjugate-gradient steps per Newton step: a truncated solve still goes
// down, and the last steps' solves would cost more than all the rest.
constexpr int kMaxSolverSteps = 200;

bool finite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The cotangents of a face's three angles over one shared denominator, its
// doubled area held at least kSliverFloor times the sum of its squared
// sides: each is then at most 1 / (2 kSliverFloor) in size, and the face's
// conformal energy, (1/2) sum_k cot_k |e_k|^2, stays the integral of a
// squared gradient (times a positive factor) for any map, never below 0.
// Each angle's cotangent held apart (as a sliver's were) weighs the sides
// of a face of no area out of proportion: its energy then falls as one of
// its sides grows, and the map's minimum turns on a sliver's noise.
void faceCotangents(const Point& p0, const Point& p1, const Point& p2, double (&cot)[3]) {
  const Point e0 = p2 - p1, e1 = p0 - p2, e2 = p1 - p0;
  const double cross = (e2 ^ (p2 - p0)).norm();
  const double floor = MapRelaxation::kSliverFloor * (e0 * e0 + e1 * e1 + e2 * e2);
  const double denominator = std::max(cross, floor);
  if (!(denominator > 0.0)) {
    cot[0] = cot[1] = cot[2] = 0.0;
    return;
  }
  cot[0] = -(e1 * e2) / denominator;
  cot[1] = -(e2 * e0) / denominator;
  cot[2] = -(e0 * e1) / denominator;
}

// A face's corners on the sphere and the pieces of its energy that the
// energy, the gradient and the Hessian share.
struct FaceTerms {
  Point u[3];
  Point gN[3];  // gradient of N
  Point gD[3];  // gradient of D
  double N = 0.0, D = 0.0;
};

// N = sum_k c_k (u_i - u_k) . (u_j - u_k); D = turn det(u0, u1, u2).
template <class Face>
bool faceTerms(const Face& f, const std::vector<Point>& map, double turn, FaceTerms& t) {
  for (int k = 0; k < 3; ++k) t.u[k] = map[f.v[k]];
  const Point &u0 = t.u[0], &u1 = t.u[1], &u2 = t.u[2];
  t.gD[0] = (u1 ^ u2) * turn;
  t.gD[1] = (u2 ^ u0) * turn;
  t.gD[2] = (u0 ^ u1) * turn;
  t.D = u0 * t.gD[0];
  if (!(t.D > 0.0)) return false;
  const double d0 = (u1 - u0) * (u2 - u0), d1 = (u2 - u1) * (u0 - u1), d2 = (u0 - u2) * (u1 - u2);
  t.N = f.c[0] * d0 + f.c[1] * d1 + f.c[2] * d2;
  t.gN[0] = (u0 * 2.0 - u1 - u2) * f.c[0] + (u2 - u1) * f.c[1] + (u1 - u2) * f.c[2];
  t.gN[1] = (u2 - u0) * f.c[0] + (u1 * 2.0 - u2 - u0) * f.c[1] + (u0 - u2) * f.c[2];
  t.gN[2] = (u1 - u0) * f.c[0] + (u0 - u1) * f.c[1] + (u2 * 2.0 - u0 - u1) * f.c[2];
  return true;
}

template <class Face>
double dirichletOf(const Face& f, const FaceTerms& t) {
  const Point e12 = t.u[1] - t.u[2], e20 = t.u[2] - t.u[0], e01 = t.u[0] - t.u[1];
  return 0.5 * (f.cot[0] * (e12 * e12) + f.cot[1] * (e20 * e20) + f.cot[2] * (e01 * e01));
}

// The tangent plane of a unit vector: two unit vectors across it, chosen
// from the vector alone (a Newton step does not depend on the choice).
void tangentBasis(const Point& u, Point& e1, Point& e2) {
  Point a = std::fabs(u.x) < 0.6 ? Point(1, 0, 0) : Point(0, 1, 0);
  a = a - u * (a * u);
  e1 = a / a.norm();
  e2 = u ^ e1;
}

// The skew matrix [v]x, times s, into block (r, c) of a 9 x 9 matrix.
void addSkew(double (&h)[9][9], int r, int c, const Point& v, double s) {
  h[3 * r + 0][3 * c + 1] -= s * v.z;
  h[3 * r + 0][3 * c + 2] += s * v.y;
  h[3 * r + 1][3 * c + 0] += s * v.z;
  h[3 * r + 1][3 * c + 2] -= s * v.x;
  h[3 * r + 2][3 * c + 0] -= s * v.y;
  h[3 * r + 2][3 * c + 1] += s * v.x;
}

// Sparse symmetric matrix of 2 x 2 blocks over the vertices' tangent
// planes. Only the blocks on and above the diagonal are held (a block below
// it is the transpose of its mirror above); each row also lists, by column,
// the blocks above the diagonal whose transposes it holds below, so that a
// product sums each row in the order of its columns.
struct BlockMatrix {
  std::vector<int> rowStart, column;               // the blocks (r, c >= r), the first (r, r)
  std::vector<int> lowStart, lowColumn, lowBlock;  // row r's (r, c < r): block (c, r)
  std::vector<double> block;                       // four per held block, row-major

  // The held blocks of the vertices and the pairs of corners of the faces.
  BlockMatrix(int n, const std::vector<int>& pairs) {
    rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2)
      if (pairs[k] != pairs[k + 1]) ++rowStart[std::min(pairs[k], pairs[k + 1]) + 1];
    for (int r = 0; r < n; ++r) rowStart[r + 1] += rowStart[r] + 1;
    {
      std::vector<int> fill(rowStart.begin(), rowStart.end() - 1);
      column.assign(static_cast<std::size_t>(rowStart[n]), 0);
      for (int r = 0; r < n; ++r) column[fill[r]++] = r;
      for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const int a = pairs[k], b = pairs[k + 1];
        if (a != b) column[fill[std::min(a, b)]++] = std::max(a, b);
      }
    }
    int out = 0;
    for (int r = 0; r < n; ++r) {
      const auto b = column.begin() + rowStart[r], e = column.begin() + rowStart[r + 1];
      std::sort(b, e);
      const auto u = std::unique(b, e);
      const int first = out;
      for (auto it = b; it != u; ++it) column[out++] = *it;
      rowStart[r] = first;
    }
    rowStart[n] = out;
    column.resize(static_cast<std::size_t>(out));
    column.shrink_to_fit();
    lowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int r = 0; r < n; ++r)
      for (int k = rowStart[r] + 1; k < rowStart[r + 1]; ++k) ++lowStart[column[k] + 1];
    for (int r = 0; r < n; ++r) lowStart[r + 1] += lowStart[r];
    lowColumn.resize(static_cast<std::size_t>(lowStart[n]));
    lowBlock.resize(lowColumn.size());
    std::vector<int> fill(lowStart.begin(), lowStart.end() - 1);
    for (int r = 0; r < n; ++r)
      for (int k = rowStart[r] + 1; k < rowStart[r + 1]; ++k) {
        lowColumn[fill[column[k]]] = r;
        lowBlock[fill[column[k]]++] = k;
      }
    block.assign(4 * column.size(), 0.0);
  }

  // The held block of (r, c), r <= c.
  int find(int r, int c) const {
    const auto b = column.begin() + rowStart[r], e = column.begin() + rowStart[r + 1];
    return static_cast<int>(std::lower_bound(b, e, c) - column.begin());
  }
  double* diagonal(int r) { return &block[4 * static_cast<std::size_t>(rowStart[r])]; }
  const double* diagonal(int r) const { return &block[4 * static_cast<std::size_t>(rowStart[r])]; }

  // y = A x; returns x . y.
  double multiply(const std::vector<double>& x, std::vector<double>& y) const {
    const int n = static_cast<int>(rowStart.size()) - 1;
    double xy = 0.0;
    for (int r = 0; r < n; ++r) {
      double y0 = 0.0, y1 = 0.0;
      for (int k = lowStart[r]; k < lowStart[r + 1]; ++k) {
        const double* b = &block[4 * static_cast<std::size_t>(lowBlock[k])];
        const double x0 = x[2 * lowColumn[k]], x1 = x[2 * lowColumn[k] + 1];
        y0 += b[0] * x0 + b[2] * x1;
        y1 += b[1] * x0 + b[3] * x1;
      }
      for (int k = rowStart[r]; k < rowStart[r + 1]; ++k) {
        const double* b = &block[4 * static_cast<std::size_t>(k)];
        const double x0 = x[2 * column[k]], x1 = x[2 * column[k] + 1];
        y0 += b[0] * x0 + b[1] * x1;
        y1 += b[2] * x0 + b[3] * x1;
      }
      y[2 * r] = y0;
      y[2 * r + 1] = y1;
      xy += x[2 * r] * y0;
      xy += x[2 * r + 1] * y1;
    }
    return xy;
  }

  // With A = L + D + U (D the diagonal blocks, L = U^T) and P positive
  // blocks in D's place (each as three numbers, its two off-diagonal
  // entries being one, given inverted), the two triangular solves of the
  // splitting (P + L) P^-1 (P + U).
  // t -= (L y) at row r, from the rows before it.
  void subtractLower(int r, const std::vector<double>& y, double& t0, double& t1) const {
    for (int k = lowStart[r]; k < lowStart[r + 1]; ++k) {
      const double* b = &block[4 * static_cast<std::size_t>(lowBlock[k])];
      const double y0 = y[2 * lowColumn[k]], y1 = y[2 * lowColumn[k] + 1];
      t0 -= b[0] * y0 + b[2] * y1;
      t1 -= b[1] * y0 + b[3] * y1;
    }
  }
  // t -= (U y) at row r, from the rows after it.
  void subtractUpper(int r, const std::vector<double>& y, double& t0, double& t1) const {
    for (int k = rowStart[r] + 1; k < rowStart[r + 1]; ++k) {
      const double* b = &block[4 * static_cast<std::size_t>(k)];
      const double y0 = y[2 * column[k]], y1 = y[2 * column[k] + 1];
      t0 -= b[0] * y0 + b[1] * y1;
      t1 -= b[2] * y0 + b[3] * y1;
    }
  }
  // y = (P + L)^-1 x, row by row forwards.
  void lowerSolve(const std::vector<double>& inverseP, const std::vector<double>& x,
                  std::vector<double>& y) const {
    const int n = static_cast<int>(rowStart.size()) - 1;
    for (int r = 0; r < n; ++r) {
      double t0 = x[2 * r], t1 = x[2 * r + 1];
      subtractLower(r, y, t0, t1);
      const double* m = &inverseP[3 * static_cast<std::size_t>(r)];
      y[2 * r] = m[0] * t0 + m[1] * t1;
      y[2 * r + 1] = m[1] * t0 + m[2] * t1;
    }
  }
};

// Whether a symmetric 6 x 6 matrix has a Cholesky factor (then it needs
// no projection onto its positive part).
bool positiveDefinite(const double (&m)[6][6], double shift) {
  double l[6][6];
  for (int j = 0; j < 6; ++j) {
    double d = m[j][j] + shift;
    for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    if (!(d > 0.0)) return false;
    l[j][j] = std::sqrt(d);
    for (int i = j + 1; i < 6; ++i) {
      double s = m[i][j];
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = s / l[j][j];
    }
  }
  return true;
}

// The eigenvalues and eigenvectors of a face's symmetric 6 x 6 Hessian:
// Householder's reduction to tridiagonal form, then QL with implicit
// shifts, at the fixed size (indices from 1, eigenvectors in the columns).
struct FaceEigen {
  double a[7][7] = {};
  double d[7] = {}, e[7] = {};
};

// y = m x, for m a symmetric 2 x 2 block held as three numbers.
void timesSymmetric(const double* m, double x0, double x1, double& y0, double& y1) {
  y0 = m[0] * x0 + m[1] * x1;
  y1 = m[1] * x0 + m[2] * x1;
}

// y = b x, for b a 2 x 2 block held as four, row by row.
void timesBlock(const double* b, double x0, double x1, double& y0, double& y1) {
  y0 = b[0] * x0 + b[1] * x1;
  y1 = b[2] * x0 + b[3] * x1;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

MapRelaxation::MapRelaxation(const std::vector<Point>& surface, const std::vector<int>& corners,
                             double dirichletWeight, const std::vector<double>& room)
    : vertices_(static_cast<int>(surface.size())) {
  double total = 0.0;
  for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
    const double scale = f / 3 < room.size() && room[f / 3] > 0.0 ? room[f / 3] : 1.0;
    FaceData d;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      d.v[k] = corners[f + k];
      inside = inside && d.v[k] >= 0 && d.v[k] < vertices_;
    }
    if (!inside) continue;
    const Point &p0 = surface[d.v[0]], &p1 = surface[d.v[1]], &p2 = surface[d.v[2]];
    if (!finite(p0) || !finite(p1) || !finite(p2)) return;
    d.c[0] = (p1 - p2) * (p1 - p2);
    d.c[1] = (p2 - p0) * (p2 - p0);
    d.c[2] = (p0 - p1) * (p0 - p1);
    faceCotangents(p0, p1, p2, d.cot);
    for (double& c : d.c) c *= scale;
    d.w = 0.5 * ((p1 - p0) ^ (p2 - p0)).norm() * scale;  // the area, for now
    total += d.w;
    faces_.push_back(d);
  }
  if (faces_.empty() || !(total > 0.0) || !std::isfinite(total)) return;
  const double F = static_cast<double>(faces_.size());
  // The surface at unit area, the sphere's area kFourPi; see the header.
  for (FaceData& d : faces_) {
    for (double& c : d.c) c /= total;
    d.w = kFourPi / 2.0 * (d.w / total + kAreaFloor / F);
  }
  dirichlet_ = dirichletWeight / (2.0 * kFourPi);
  guard_ = kGuard * 2.0 * (kFourPi / F) / F;
  numberVertices();
  valid_ = true;
}

void MapRelaxation::numberVertices() {
  const int n = vertices_;
  // Each vertex's neighbours across the faces' sides, by the caller's rank.
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0), next;
  for (const FaceData& f : faces_)
    for (int k = 0; k < 3; ++k) start[f.v[k] + 1] += 2;
  for (int v = 0; v < n; ++v) start[v + 1] += start[v];
  next.resize(static_cast<std::size_t>(start[n]));
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const FaceData& f : faces_)
      for (int k = 0; k < 3; ++k) {
        next[fill[f.v[k]]++] = f.v[(k + 1) % 3];
        next[fill[f.v[k]]++] = f.v[(k + 2) % 3];
      }
  }
  for (int v = 0; v < n; ++v) std::sort(next.begin() + start[v], next.begin() + start[v + 1]);
  inner_.assign(static_cast<std::size_t>(n), -1);
  std::vector<int> walk;  // the caller's ranks in the walk's order
  walk.reserve(static_cast<std::size_t>(n));
  auto walkFrom = [&](int first) {
    if (inner_[first] >= 0) return;
    std::size_t head = walk.size();
    inner_[first] = static_cast<int>(walk.size());
    walk.push_back(first);
    for (; head < walk.size(); ++head) {
      const int v = walk[head];
      for (int k = start[v]; k < start[v + 1]; ++k)
        if (inner_[next[k]] < 0) {
          inner_[next[k]] = static_cast<int>(walk.size());
          walk.push_back(next[k]);
        }
    }
  };
  for (const FaceData& f : faces_) walkFrom(f.v[0]);
  for (int v = 0; v < n; ++v) walkFrom(v);  // vertices of no face
  for (FaceData& f : faces_)
    for (int& v : f.v) v = inner_[v];
}

std::vector<Point> MapRelaxation::toInner(const std::vector<Point>& map) const {
  std::vector<Point> inner(map.size());
  for (std::size_t v = 0; v < map.size(); ++v) inner[inner_[v]] = map[v];
  return inner;
}

void MapRelaxation::toOuter(const std::vector<Point>& inner, std::vector<Point>& map) const {
  for (std::size_t v = 0; v < map.size(); ++v) map[v] = inner[inner_[v]];
}

double MapRelaxation::turnOf(const std::vector<Point>& map) const {
  long positive = 0, negative = 0;
  for (const FaceData& f : faces_) {
    const double d = map[f.v[0]] * (map[f.v[1]] ^ map[f.v[2]]);
    positive += d > 0.0;
    negative += d < 0.0;
  }
  return positive >= negative ? 1.0 : -1.0;
}

double MapRelaxation::energy(const std::vector<Point>& map) const {
  if (!valid_ || map.size() != static_cast<std::size_t>(vertices_))
    return std::numeric_limits<double>::infinity();
  const std::vector<Point> inner = toInner(map);
  return energyTurned(inner, turnOf(inner));
}

double MapRelaxation::energyTurned(const std::vector<Point>& map, double turn) const {
  double E = 0.0;
  FaceTerms t;
  for (const FaceData& f : faces_) {
    if (!faceTerms(f, map, turn, t)) return std::numeric_limits<double>::infinity();
    E += f.w * t.N / (t.D * t.D) + guard_ / t.D + dirichlet_ * dirichletOf(f, t);
  }
  return std::isfinite(E) ? E : std::numeric_limits<double>::infinity();
}

double MapRelaxation::gradient(const std::vector<Point>& map, std::vector<Point>& g) const {
  if (!valid_ || map.size() != static_cast<std::size_t>(vertices_)) {
    g.assign(map.size(), Point());
    return std::numeric_limits<double>::infinity();
  }
  const std::vector<Point> inner = toInner(map);
  std::vector<Point> gInner;
  const double E = gradientTurned(inner, turnOf(inner), gInner);
  g.resize(map.size());
  toOuter(gInner, g);
  return E;
}

double MapRelaxation::gradientTurned(const std::vector<Point>& map, double turn,
                                     std::vector<Point>& g) const {
  g.assign(map.size(), Point());
  double E = 0.0;
  FaceTerms t;
  for (const FaceData& f : faces_) {
    if (!faceTerms(f, map, turn, t)) return std::numeric_limits<double>::infinity();
    const double D2 = t.D * t.D;
    E += f.w * t.N / D2 + guard_ / t.D + dirichlet_ * dirichletOf(f, t);
    const double a = f.w / D2, b = 2.0 * f.w * t.N / (D2 * t.D) + guard_ / D2;
    const Point gDir[3] = {(t.u[0] - t.u[2]) * f.cot[1] + (t.u[0] - t.u[1]) * f.cot[2],
                           (t.u[1] - t.u[0]) * f.cot[2] + (t.u[1] - t.u[2]) * f.cot[0],
                           (t.u[2] - t.u[1]) * f.cot[0] + (t.u[2] - t.u[0]) * f.cot[1]};
    for (int k = 0; k < 3; ++k) g[f.v[k]] += t.gN[k] * a - t.gD[k] * b + gDir[k] * dirichlet_;
  }
  return std::isfinite(E) ? E : std::numeric_limits<double>::infinity();
}

MapRelaxation::Result MapRelaxation::relax(std::vector<Point>& map) const {
  if (!valid_ || map.size() != static_cast<std::size_t>(vertices_)) return Result();
  for (const Point& u : map)
    if (!finite(u)) return Result();
  // The caller's copy is let go meanwhile: the relaxation's vectors
  // are the most it holds at once.
  std::vector<Point> inner = toInner(map);
  std::vector<Point>().swap(map);
  const Result result = relaxInner(inner);
  map.resize(inner.size());
  toOuter(inner, map);
  return result;
}

MapRelaxation::Result MapRelaxation::relaxInner(std::vector<Point>& map) const {
  Result result;
  const int n = vertices_;
  const double turn = turnOf(map);
  double E = energyTurned(map, turn);
  if (!std::isfinite(E)) return result;
  result.relaxed = true;
  result.before = result.after = E;

  // The blocks: each vertex with itself and its neighbours across the
  // faces' sides (a face's blocks are looked up as it adds into them: a
  // row holds a handful).
  std::vector<int> pairs;
  pairs.reserve(6 * faces_.size());
  for (const FaceData& f : faces_)
    pairs.insert(pairs.end(), {f.v[0], f.v[1], f.v[0], f.v[2], f.v[1], f.v[2]});
  BlockMatrix A(n, pairs);
  std::vector<int>().swap(pairs);

  // Each tangent plane's first basis vector; the second is u x e1. The
  // gradient and the trial map share one vector: the gradient is spent
  // once the Hessian is made.
  std::vector<Point> e1(map.size()), spare(map.size());
  std::vector<Point>& g = spare;
  std::vector<Point>& trial = spare;
  std::vector<double> gt(2 * static_cast<std::size_t>(n)), dx(gt.size()), r(gt.size()),
      rh(gt.size()), p(gt.size()), dir(gt.size()), Adir(gt.size()), q(gt.size()),
      positive(3 * static_cast<std::size_t>(n)), inverse(positive.size());
  bool whole = false;
  std::vector<double> keep(faces_.size());  // each face's least determinant
  FaceEigen eigen;
  double firstNorm = -1.0;
  for (int step = 0; step < kMaxSteps; ++step) {
    E = gradientTurned(map, turn, g);
    double gNorm = 0.0;
    for (int v = 0; v < n; ++v) {
      Point e2;
      tangentBasis(map[v], e1[v], e2);
      gt[2 * v] = g[v] * e1[v];
      gt[2 * v + 1] = g[v] * e2;
      gNorm += gt[2 * v] * gt[2 * v] + gt[2 * v + 1] * gt[2 * v + 1];
    }
    gNorm = std::sqrt(gNorm);
    if (!(gNorm > 0.0)) break;
    if (firstNorm < 0.0) firstNorm = gNorm;

    // The Hessian on the tangent planes, face by face.
    std::fill(A.block.begin(), A.block.end(), 0.0);
    FaceTerms t;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      const FaceData& f = faces_[i];
      faceTerms(f, map, turn, t);
      const double D = t.D, D2 = D * D, D3 = D2 * D;
      const double a = f.w / D2, b = 2.0 * f.w * t.N / D3 + guard_ / D2;
      const double cross = 2.0 * f.w / D3;
      const double outer = 6.0 * f.w * t.N / (D2 * D2) + 2.0 * guard_ / D3;
      double h[9][9] = {};
      // a times the Hessian of N, and the Dirichlet term: multiples of I.
      const double mn[3][3] = {{2 * f.c[0], -f.c[0] - f.c[1] + f.c[2], -f.c[0] + f.c[1] - f.c[2]},
                               {-f.c[0] - f.c[1] + f.c[2], 2 * f.c[1], f.c[0] - f.c[1] - f.c[2]},
                               {-f.c[0] + f.c[1] - f.c[2], f.c[0] - f.c[1] - f.c[2], 2 * f.c[2]}};
      const double ml[3][3] = {{f.cot[1] + f.cot[2], -f.cot[2], -f.cot[1]},
                               {-f.cot[2], f.cot[2] + f.cot[0], -f.cot[0]},
                               {-f.cot[1], -f.cot[0], f.cot[0] + f.cot[1]}};
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
          const double s = a * mn[x][y] + dirichlet_ * ml[x][y];
          for (int d = 0; d < 3; ++d) h[3 * x + d][3 * y + d] += s;
        }
      double gn[9], gd[9];
      for (int k = 0; k < 3; ++k) {
        gn[3 * k] = t.gN[k].x;
        gn[3 * k + 1] = t.gN[k].y;
        gn[3 * k + 2] = t.gN[k].z;
        gd[3 * k] = t.gD[k].x;
        gd[3 * k + 1] = t.gD[k].y;
        gd[3 * k + 2] = t.gD[k].z;
      }
      for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
          h[x][y] += -cross * (gn[x] * gd[y] + gd[x] * gn[y]) + outer * gd[x] * gd[y];
      // -b times the Hessian of D: turn times skew blocks.
      const double s = -b * turn;
      addSkew(h, 0, 1, t.u[2], -s);
      addSkew(h, 1, 0, t.u[2], s);
      addSkew(h, 0, 2, t.u[1], s);
      addSkew(h, 2, 0, t.u[1], -s);
      addSkew(h, 1, 2, t.u[0], -s);
      addSkew(h, 2, 1, t.u[0], s);
      // Onto the tangent planes of the corners.
      Point basis[6];
      for (int k = 0; k < 3; ++k) {
        basis[2 * k] = e1[f.v[k]];
        basis[2 * k + 1] = t.u[k] ^ basis[2 * k];
      }
      // H times the bases, then the bases' transposes times that.
      double hb[9][6];
      for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 6; ++y) {
          const Point& ey = basis[y];
          const double* row = &h[x][3 * (y / 2)];
          hb[x][y] = row[0] * ey.x + row[1] * ey.y + row[2] * ey.z;
        }
      double ht[6][6];
      for (int x = 0; x < 6; ++x)
        for (int y = x; y < 6; ++y) {
          const Point& ex = basis[x];
          const int bx = 3 * (x / 2);
          ht[x][y] = ht[y][x] = ex.x * hb[bx][y] + ex.y * hb[bx + 1][y] + ex.z * hb[bx + 2][y];
        }
      double trace = 0.0;
      for (int k = 0; k < 6; ++k) trace += ht[k][k];
      if (!whole && !positiveDefinite(ht, kFlatShare * trace)) {
        // Its positive part: the step then always goes down.
        for (int x = 0; x < 6; ++x)
          for (int y = 0; y < 6; ++y) eigen.a[x + 1][y + 1] = ht[x][y];
        symmetric_eigen::householderTridiagonal(eigen.a, 6, eigen.d, eigen.e);
        symmetric_eigen::qlImplicitShifts(eigen.d, eigen.e, 6, eigen.a);
        double lambda[6];
        for (int k = 0; k < 6; ++k) lambda[k] = std::max(eigen.d[k + 1], 0.0);
        for (int x = 0; x < 6; ++x)
          for (int y = x; y < 6; ++y) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
              sum += eigen.a[x + 1][k + 1] * lambda[k] * eigen.a[y + 1][k + 1];
            ht[x][y] = ht[y][x] = sum;
          }
      }
      // Into the blocks held, on and above the diagonal.
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
          if (f.v[x] > f.v[y]) continue;
          double* blk = &A.block[4 * static_cast<std::size_t>(A.find(f.v[x], f.v[y]))];
          blk[0] += ht[2 * x][2 * y];
          blk[1] += ht[2 * x][2 * y + 1];
          blk[2] += ht[2 * x + 1][2 * y];
          blk[3] += ht[2 * x + 1][2 * y + 1];
        }
    }
    // The sphere's own curve: moving along a tangent and back onto the
    // sphere adds -(g . u) per vertex; and a trace of the mean diagonal
    // for the turns of the whole map, along which the energy is flat.
    double meanDiagonal = 0.0;
    for (int v = 0; v < n; ++v) {
      const double* blk = A.diagonal(v);
      meanDiagonal += blk[0] + blk[3];
    }
    meanDiagonal /= 2.0 * n;
    for (int v = 0; v < n; ++v) {
      double* blk = A.diagonal(v);
      double curve = -(g[v] * map[v]);
      if (!whole) curve = std::max(curve, 0.0);
      blk[0] += curve + 1e-9 * meanDiagonal;
      blk[3] += curve + 1e-9 * meanDiagonal;
    }

    // Preconditioned conjugate gradients, to a residual that shrinks with
    // the gradient. While each face's Hessian is made positive, each
    // vertex's own block is the preconditioner; with the whole Hessian (the
    // last steps, whose solves are long) the symmetric Gauss-Seidel
    // splitting of the blocks, which reaches the residual in about half the
    // solver steps, each some 1.4 times as dear: with vertices' blocks
    // alone those solves end at the cap of steps and leave the slow parts
    // of the map short of the minimum (by 1e-5 radian on a surface of
    // 40,000 vertices). The first steps keep to vertices' blocks: they
    // choose which of nearby minima the map settles in (on some
    // marching-cubes surfaces two lie 5e-3 radian apart at a few vertices),
    // and the splitting's steps, taken from the start, chose the other for
    // a surface and not for its re-rounded copies. In both each vertex's
    // block stands with its eigenvalues made positive (the whole Hessian's
    // blocks may not be), so that the preconditioner is positive definite.
    for (int v = 0; v < n; ++v) {
      const double* blk = A.diagonal(v);
      const double half = 0.5 * (blk[0] + blk[3]), off = 0.5 * (blk[1] + blk[2]);
      const double spread = std::hypot(0.5 * (blk[0] - blk[3]), off);
      const double floor = 1e-12 * meanDiagonal;
      const double l1 = std::max(std::fabs(half + spread), floor),
                   l2 = std::max(std::fabs(half - spread), floor);
      // Eigenvector of l1: (cos t, sin t) with tan 2t = 2 off / (b0 - b3).
      const double angle = 0.5 * std::atan2(2.0 * off, blk[0] - blk[3]);
      const double c = std::cos(angle), s = std::sin(angle);
      positive[3 * v] = c * c * l1 + s * s * l2;
      positive[3 * v + 1] = c * s * (l1 - l2);
      positive[3 * v + 2] = s * s * l1 + c * c * l2;
      inverse[3 * v] = c * c / l1 + s * s / l2;
      inverse[3 * v + 1] = c * s * (1.0 / l1 - 1.0 / l2);
      inverse[3 * v + 2] = s * s / l1 + c * c / l2;
    }
    auto precondition = [&](const std::vector<double>& in, std::vector<double>& out) {
      for (int v = 0; v < n; ++v) {
        const double* m = &inverse[3 * v];
        out[2 * v] = m[0] * in[2 * v] + m[1] * in[2 * v + 1];
        out[2 * v + 1] = m[1] * in[2 * v] + m[2] * in[2 * v + 1];
      }
    };
    bool indefinite = false;
    const double eta = std::max(1e-4, std::min(0.5, std::sqrt(gNorm / firstNorm)));
    // With the splitting the solve runs on B = (P + L)^-1 A (P + U)^-1,
    // preconditioned by P, which is conjugate gradients on A preconditioned
    // by the splitting; a product with B is the two triangular solves alone
    // (Eisenstat's form): with A = (P + L) + (P + U) + (D - 2P) and
    // d = (P + U)^-1 p, B p = d + (P + L)^-1 (p + (D - 2P) d). The step dx
    // gathers the directions d, and r, the residual of A, falls by
    // A d = L d + D d + p - P d: the solve stops on A's own residual.
    std::fill(dx.begin(), dx.end(), 0.0);
    for (std::size_t i = 0; i < gt.size(); ++i) r[i] = -gt[i];
    // Each solver step passes over the vectors as few times as it can (on
    // large surfaces they outgrow the cache, and a step's time is the time
    // its passes take to read them).
    if (!whole) {
      precondition(r, rh);
      p = rh;
      double rz = dot(r, rh);
      for (int it = 0; it < kMaxSolverSteps; ++it) {
        const double pq = A.multiply(p, q);
        if (!(pq > 0.0)) {
          indefinite = true;
          break;
        }
        const double alpha = rz / pq;
        // The step and the residual, and the residual preconditioned.
        double rr = 0.0, rz2 = 0.0;
        for (int v = 0; v < n; ++v) {
          for (int i = 2 * v; i < 2 * v + 2; ++i) {
            dx[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            rr += r[i] * r[i];
          }
          const double* m = &inverse[3 * v];
          rh[2 * v] = m[0] * r[2 * v] + m[1] * r[2 * v + 1];
          rh[2 * v + 1] = m[1] * r[2 * v] + m[2] * r[2 * v + 1];
          rz2 += r[2 * v] * rh[2 * v];
          rz2 += r[2 * v + 1] * rh[2 * v + 1];
        }
        if (std::sqrt(rr) <= eta * gNorm) break;
        const double beta = rz2 / rz;
        rz = rz2;
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = rh[i] + beta * p[i];
      }
    } else {
      // Three passes a step. Backwards: p = z + beta p (z, the residual
      // preconditioned, waiting in dir), d = (P + U)^-1 p into dir, and
      // L d into Adir from the same blocks as they pass. Forwards: A d
      // completed, and (P + L)^-1 (p + (D - 2P) d) into q, which with d
      // is B p. Then the step, the residuals, and the next z.
      A.lowerSolve(inverse, r, rh);
      double rz = 0.0;
      for (int v = 0; v < n; ++v) {
        double z0, z1;
        timesSymmetric(&positive[3 * v], rh[2 * v], rh[2 * v + 1], z0, z1);
        p[2 * v] = z0;
        p[2 * v + 1] = z1;
        rz += rh[2 * v] * z0 + rh[2 * v + 1] * z1;
      }
      double beta = 0.0;
      for (int it = 0; it < kMaxSolverSteps; ++it) {
        for (int row = n - 1; row >= 0; --row) {
          if (it > 0) {
            p[2 * row] = dir[2 * row] + beta * p[2 * row];
            p[2 * row + 1] = dir[2 * row + 1] + beta * p[2 * row + 1];
          }
          // Rows after this one have added their parts of L d into theirs;
          // this row's come from the rows before it, still to pass.
          Adir[2 * row] = Adir[2 * row + 1] = 0.0;
          double t0 = p[2 * row], t1 = p[2 * row + 1];
          A.subtractUpper(row, dir, t0, t1);
          double d0, d1;
          timesSymmetric(&inverse[3 * static_cast<std::size_t>(row)], t0, t1, d0, d1);
          dir[2 * row] = d0;
          dir[2 * row + 1] = d1;
          for (int k = A.rowStart[row] + 1; k < A.rowStart[row + 1]; ++k) {
            const double* b = &A.block[4 * static_cast<std::size_t>(k)];
            Adir[2 * A.column[k]] += b[0] * d0 + b[2] * d1;
            Adir[2 * A.column[k] + 1] += b[1] * d0 + b[3] * d1;
          }
        }
        double pq = 0.0;
        for (int row = 0; row < n; ++row) {
          double d0, d1, p0, p1;
          timesBlock(A.diagonal(row), dir[2 * row], dir[2 * row + 1], d0, d1);
          timesSymmetric(&positive[3 * row], dir[2 * row], dir[2 * row + 1], p0, p1);
          Adir[2 * row] += d0 + p[2 * row] - p0;
          Adir[2 * row + 1] += d1 + p[2 * row + 1] - p1;
          double t0 = p[2 * row] + d0 - 2.0 * p0, t1 = p[2 * row + 1] + d1 - 2.0 * p1;
          A.subtractLower(row, q, t0, t1);
          timesSymmetric(&inverse[3 * static_cast<std::size_t>(row)], t0, t1, q[2 * row],
                         q[2 * row + 1]);
          pq += p[2 * row] * (q[2 * row] + dir[2 * row]);
          pq += p[2 * row + 1] * (q[2 * row + 1] + dir[2 * row + 1]);
        }
        if (!(pq > 0.0)) {
          indefinite = true;
          break;
        }
        const double alpha = rz / pq;
        double rr = 0.0, rz2 = 0.0;
        for (int v = 0; v < n; ++v) {
          for (int i = 2 * v; i < 2 * v + 2; ++i) {
            dx[i] += alpha * dir[i];
            r[i] -= alpha * Adir[i];
            rh[i] -= alpha * (q[i] + dir[i]);
            rr += r[i] * r[i];
          }
          double z0, z1;
          timesSymmetric(&positive[3 * v], rh[2 * v], rh[2 * v + 1], z0, z1);
          rz2 += rh[2 * v] * z0 + rh[2 * v + 1] * z1;
          dir[2 * v] = z0;
          dir[2 * v + 1] = z1;
        }
        if (std::sqrt(rr) <= eta * gNorm) break;
        beta = rz2 / rz;
        rz = rz2;
      }
    }
    // Along a direction of negative curvature the step so far is kept (a
    // truncated Newton step), or, at the first, the preconditioned gradient.
    if (indefinite && dot(dx, dx) == 0.0) {
      precondition(gt, dx);
      for (double& x : dx) x = -x;
    }
    double slope = dot(gt, dx);
    if (!(slope < 0.0)) {
      for (std::size_t i = 0; i < dx.size(); ++i) dx[i] = -gt[i];
      slope = -gNorm * gNorm;
    }

    // Back along the step until every face keeps its share of its area
    // (turning out) and the energy falls.
    double s = 1.0, next = E;
    bool moved = false;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      const FaceData& f = faces_[i];
      keep[i] = kKeepShare * turn * (map[f.v[0]] * (map[f.v[1]] ^ map[f.v[2]]));
    }
    for (int halving = 0; halving <= kHalvings; ++halving, s *= 0.5) {
      for (int v = 0; v < n; ++v) {
        const Point u = map[v] + (e1[v] * dx[2 * v] + (map[v] ^ e1[v]) * dx[2 * v + 1]) * s;
        trial[v] = u / u.norm();
      }
      bool closes = false;
      for (std::size_t i = 0; i < faces_.size() && !closes; ++i) {
        const FaceData& f = faces_[i];
        closes = turn * (trial[f.v[0]] * (trial[f.v[1]] ^ trial[f.v[2]])) < keep[i];
      }
      if (closes && halving < kHalvings) continue;
      next = energyTurned(trial, turn);
      if (next <= E + kSufficientFall * s * slope) {
        moved = true;
        break;
      }
    }
    if (!moved || !(next < E)) break;
    double move = 0.0;
    for (int v = 0; v < n; ++v) move = std::max(move, (trial[v] - map[v]).norm());
    map.swap(trial);
    const double fall = E - next;
    E = next;
    result.steps = step + 1;
    result.after = E;
    result.lastMove = move;
    // Settled: copies of a surface then lie within 1e-3 radian of one
    // another (a fall of 1e-7 of the energy left steps of 1e-3 radian to
    // go, and a copy nudged by a micrometre 4e-3 radian away), and further
    // steps would cost more than all before. A tiny move is no sign of
    // settling while the energy still falls fast: from a map with a nearly
    // flat triangle the first steps move by less than kSettled (the
    // triangle's barrier holds them back) and each takes a large share of
    // the energy away, until the triangle opens.
    if ((move < kSettled && fall < kSlowFall * E) || fall < kSettledFall * E) break;
    if (!whole && s == 1.0 && fall < kSlowFall * E) whole = true;
  }
  return result;
}

}  // namespace Tessary
