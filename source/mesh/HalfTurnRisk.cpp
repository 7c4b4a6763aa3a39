#include "mesh/HalfTurnRisk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/pca2.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A bump as high as the mean edge, of a sigma of four edges, cut off at
// 2.5 sigma (4 % of its height); centred once per cell of six edges.
constexpr double kSigmaEdges = 4.0;
constexpr double kReachSigmas = 2.5;
constexpr double kCellEdges = 6.0;
// About this many cells, those that came nearest to turning the frame, the
// search goes on at every vertex, if a bump or a dent there left less than
// half the gap: on the atlas's labels looked at, the cells about a place
// narrower than a cell that turns it left 0.02 to 0.11 of it, those of
// surfaces that no bump turns 0.3 or more.
constexpr std::size_t kCellsSearched = 8;
constexpr double kNearTurning = 0.5;
// A bump or a dent that leaves less than a tenth of the gap all but turns
// the frame: one a little higher, or a little otherwise shaped, turns it
// (the 1 mm bump of the benchmark's copies turned a frame that the probe's
// left at 0.034 of its gap).
constexpr double kAllButTurned = 0.1;

// The sums a frame is decided from, over the faces (area a, barycentre b):
// a, a b, a b b and a b b b for the margins, a^2, a^2 b and a^2 b b for the
// axes (principalFrame weighs each face's offset by its area). Symmetric
// tensors keep one entry per index set: xx xy xz yy yz zz, and xxx xxy xxz
// xyy xyz xzz yyy yyz yzz zzz.
struct Sums {
  double s0 = 0, s1[3] = {0, 0, 0}, s2[6] = {0}, s3[10] = {0};
  double q0 = 0, q1[3] = {0, 0, 0}, q2[6] = {0};

  void add(double a, const Point& b, double sign) {
    const double w = sign * a, x = b.x, y = b.y, z = b.z;
    s0 += w;
    s1[0] += w * x, s1[1] += w * y, s1[2] += w * z;
    s2[0] += w * x * x, s2[1] += w * x * y, s2[2] += w * x * z;
    s2[3] += w * y * y, s2[4] += w * y * z, s2[5] += w * z * z;
    s3[0] += w * x * x * x, s3[1] += w * x * x * y, s3[2] += w * x * x * z;
    s3[3] += w * x * y * y, s3[4] += w * x * y * z, s3[5] += w * x * z * z;
    s3[6] += w * y * y * y, s3[7] += w * y * y * z, s3[8] += w * y * z * z;
    s3[9] += w * z * z * z;
    const double u = w * a;
    q0 += u;
    q1[0] += u * x, q1[1] += u * y, q1[2] += u * z;
    q2[0] += u * x * x, q2[1] += u * x * y, q2[2] += u * x * z;
    q2[3] += u * y * y, q2[4] += u * y * z, q2[5] += u * z * z;
  }
  void add(const Sums& o, double sign) {
    s0 += sign * o.s0, q0 += sign * o.q0;
    for (int i = 0; i < 3; ++i) s1[i] += sign * o.s1[i], q1[i] += sign * o.q1[i];
    for (int i = 0; i < 6; ++i) s2[i] += sign * o.s2[i], q2[i] += sign * o.q2[i];
    for (int i = 0; i < 10; ++i) s3[i] += sign * o.s3[i];
  }
};

double quadratic(const double t[6], const Point& v) {
  return t[0] * v.x * v.x + t[3] * v.y * v.y + t[5] * v.z * v.z +
         2 * (t[1] * v.x * v.y + t[2] * v.x * v.z + t[4] * v.y * v.z);
}

double cubic(const double t[10], const Point& v) {
  const double x = v.x, y = v.y, z = v.z;
  return t[0] * x * x * x + t[6] * y * y * y + t[9] * z * z * z +
         3 * (t[1] * x * x * y + t[2] * x * x * z + t[3] * x * y * y + t[5] * x * z * z +
              t[7] * y * y * z + t[8] * y * z * z) +
         6 * t[4] * x * y * z;
}

// The frame the sums give, decided as principalFrame decides it; false when
// there is no area.
bool frameOfSums(const Sums& s, PrincipalFrame& frame) {
  if (!(s.s0 > 0) || !(s.q0 > 0)) return false;
  const Point c(s.s1[0] / s.s0, s.s1[1] / s.s0, s.s1[2] / s.s0);
  // Sum of a^2 (b - c)(b - c)^T.
  const double q1[3] = {s.q1[0], s.q1[1], s.q1[2]};
  const double cc[3] = {c.x, c.y, c.z};
  const int at[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  double** m = pca2::matrix_pca(3, 3);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      m[a + 1][b + 1] = s.q2[at[a][b]] - q1[a] * cc[b] - cc[a] * q1[b] + s.q0 * cc[a] * cc[b];
  double* values = pca2::vector(3);
  double* work = pca2::vector(3);
  pca2::tred2(m, 3, values, work);
  pca2::tqli(values, work, 3, m);
  Point column[3];
  double spread[3];
  for (int k = 0; k < 3; ++k) column[k] = Point(m[1][k + 1], m[2][k + 1], m[3][k + 1]);
  pca2::free_vector(work, 3);
  pca2::free_vector(values, 3);
  pca2::free_matrix_pca(m, 3, 3);
  for (int k = 0; k < 3; ++k) {
    const Point& v = column[k];
    const double cv = c * v, qv = Point(q1[0], q1[1], q1[2]) * v;
    spread[k] = quadratic(s.q2, v) - 2 * cv * qv + s.q0 * cv * cv;
  }
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) { return spread[x] > spread[y]; });
  Point axes[3];
  double area[3], second[3], third[3];
  for (int k = 0; k < 3; ++k) {
    const Point v = column[order[k]];
    const double cv = c * v, s2 = quadratic(s.s2, v);
    axes[k] = v;
    frame.spread[k] = spread[order[k]];
    area[k] = s.s0;
    second[k] = s2 - s.s0 * cv * cv;
    third[k] = cubic(s.s3, v) - 3 * cv * s2 + 2 * s.s0 * cv * cv * cv;
  }
  orientPrincipalAxes(frame, axes, area, second, third);
  return true;
}

struct CellKey {
  static std::int64_t of(const Point& p, double size) {
    return pack(cell(p.x, size), cell(p.y, size), cell(p.z, size));
  }
  static std::int64_t cell(double t, double size) {
    return static_cast<std::int64_t>(std::floor(t / size));
  }
  static std::int64_t pack(std::int64_t i, std::int64_t j, std::int64_t k) {
    // 21 bits a coordinate: cells a million across.
    const std::int64_t mask = (std::int64_t(1) << 21) - 1;
    return ((i & mask) << 42) | ((j & mask) << 21) | (k & mask);
  }
};

// The least change of the margins that turns a frame half round.
double gapOf(const PrincipalFrame& frame, int least, int second) {
  return frame.gaveWay >= 0 ? (frame.margin[second] - frame.margin[least]) / 2
                            : (frame.margin[second] + frame.margin[least]) / 2;
}

// The two least decided axes, as the rule ranks them (first of equals).
void leastDecided(const PrincipalFrame& frame, int& least, int& second) {
  least = 0;
  for (int k = 1; k < 3; ++k)
    if (frame.margin[k] < frame.margin[least]) least = k;
  second = least == 0 ? 1 : 0;
  for (int k = 0; k < 3; ++k)
    if (k != least && frame.margin[k] < frame.margin[second]) second = k;
}

// A bump and a dent at one place, and what they do to the frame.
class BumpProbe {
 public:
  struct Outcome {
    bool turned = false;
    // How near the frame came to turning when it did not: the least gap the
    // bump or the dent left (0 when one turned it).
    double gapLeft = 0;
  };

  BumpProbe(const FlatMesh& flat, const std::vector<Point>& x, const std::vector<Point>& normal,
            const std::vector<double>& faceArea, const std::vector<Point>& faceCentre,
            const Sums& base, const PrincipalFrame& home, double height)
      : flat_(flat),
        x_(x),
        normal_(normal),
        faceArea_(faceArea),
        faceCentre_(faceCentre),
        base_(base),
        home_(home),
        height_(height),
        sigma_(kSigmaEdges * height),
        reach_(kReachSigmas * sigma_),
        touched_(faceArea.size(), -1),
        lifted_(x.size(), -1),
        shifted_(x.size()) {
    for (int r = 0; r < static_cast<int>(x.size()); ++r)
      near_[CellKey::of(x[r], reach_)].push_back(r);
    leastDecided(home_, least_, second_);
  }

  Outcome at(int centre) {
    const Point& p = x_[centre];
    const std::int64_t i0 = CellKey::cell(p.x, reach_), j0 = CellKey::cell(p.y, reach_),
                       k0 = CellKey::cell(p.z, reach_);
    lift_.clear();
    faces_.clear();
    const int stamp = ++stamp_;
    for (std::int64_t i = i0 - 1; i <= i0 + 1; ++i)
      for (std::int64_t j = j0 - 1; j <= j0 + 1; ++j)
        for (std::int64_t k = k0 - 1; k <= k0 + 1; ++k) {
          const auto cell = near_.find(CellKey::pack(i, j, k));
          if (cell == near_.end()) continue;
          for (int r : cell->second) {
            const Point d = x_[r] - p;
            const double d2 = d * d;
            if (d2 > reach_ * reach_) continue;
            lift_.emplace_back(r, std::exp(-d2 / (2 * sigma_ * sigma_)));
            lifted_[r] = stamp;
            for (int s = flat_.faceFirst[r]; s < flat_.faceFirst[r + 1]; ++s) {
              const int f = flat_.faceIndex[s];
              const int* c = f >= 0 ? &flat_.corner[3 * f] : nullptr;
              if (c && c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && touched_[f] != stamp) {
                touched_[f] = stamp;
                faces_.push_back(f);
              }
            }
          }
        }
    // The faces' sums as they stand, then as each of the bump and the dent
    // leaves them.
    Sums before;
    for (int f : faces_) before.add(faceArea_[f], faceCentre_[f], 1.0);
    Outcome out;
    out.gapLeft = gapOf(home_, least_, second_);
    for (double sign : {1.0, -1.0}) {
      for (const auto& [r, w] : lift_) shifted_[r] = x_[r] + normal_[r] * (sign * height_ * w);
      Sums copy;
      for (int f : faces_) {
        const int* c = &flat_.corner[3 * f];
        const Point a = lifted_[c[0]] == stamp ? shifted_[c[0]] : x_[c[0]];
        const Point b = lifted_[c[1]] == stamp ? shifted_[c[1]] : x_[c[1]];
        const Point d = lifted_[c[2]] == stamp ? shifted_[c[2]] : x_[c[2]];
        const Point cross = (b - a) ^ (d - a);
        copy.add(0.5 * std::sqrt(cross * cross), (a + b + d) / 3.0, 1.0);
      }
      copy.add(before, -1.0);
      copy.add(base_, 1.0);
      PrincipalFrame bumped;
      if (!frameOfSums(copy, bumped)) continue;
      double trace = 0;
      for (int k = 0; k < 3; ++k) trace += bumped.axis[k] * home_.axis[k];
      // A turn of more than a right angle: the rotation's trace below 1.
      if (trace < 1) {
        out.turned = true;
        out.gapLeft = 0;
      } else if (!out.turned) {
        int least, second;
        leastDecided(bumped, least, second);
        out.gapLeft = std::min(out.gapLeft, gapOf(bumped, least, second));
      }
    }
    return out;
  }

 private:
  const FlatMesh& flat_;
  const std::vector<Point>& x_;
  const std::vector<Point>& normal_;
  const std::vector<double>& faceArea_;
  const std::vector<Point>& faceCentre_;
  const Sums& base_;
  const PrincipalFrame& home_;
  const double height_, sigma_, reach_;
  int least_ = 0, second_ = 1;
  std::unordered_map<std::int64_t, std::vector<int>> near_;
  std::vector<int> touched_, lifted_;
  std::vector<Point> shifted_;
  std::vector<std::pair<int, double>> lift_;
  std::vector<int> faces_;
  int stamp_ = 0;
};

}  // namespace

HalfTurnRisk halfTurnRisk(Solid& mesh, const PrincipalFrame& frame) {
  HalfTurnRisk risk;
  leastDecided(frame, risk.least, risk.second);
  risk.about = 3 - risk.least - risk.second;
  risk.gap = gapOf(frame, risk.least, risk.second);
  if (mesh.numFaces() == 0) return risk;

  const FlatMesh flat(mesh, FlatMesh::kFaces | FlatMesh::kVertexFaceIndex);
  const int n = flat.size(), F = flat.faceCount();
  // Offsets from the centroid, so that the sums of a surface far from the
  // origin keep their digits.
  std::vector<Point> x(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) x[r] = flat.vertex[r]->point - frame.centre;
  std::vector<double> faceArea(static_cast<std::size_t>(F), 0.0);
  std::vector<Point> faceCentre(static_cast<std::size_t>(F)), normal(x.size(), Point(0, 0, 0));
  std::vector<double> vertexArea(x.size(), 0.0);
  Sums base;
  for (int f = 0; f < F; ++f) {
    const int* c = &flat.corner[3 * f];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point cross = (x[c[1]] - x[c[0]]) ^ (x[c[2]] - x[c[0]]);
    faceArea[f] = 0.5 * std::sqrt(cross * cross);
    faceCentre[f] = (x[c[0]] + x[c[1]] + x[c[2]]) / 3.0;
    base.add(faceArea[f], faceCentre[f], 1.0);
    for (int k = 0; k < 3; ++k) {
      normal[c[k]] += cross;
      vertexArea[c[k]] += faceArea[f] / 3;
    }
  }
  // The frame as the probe decides it on the sums: each bump is weighed
  // against it, so that the sums' rounding cancels.
  PrincipalFrame home;
  if (!frameOfSums(base, home)) return risk;
  for (Point& v : normal) {
    const double len = std::sqrt(v * v);
    v = len > 0 ? v / len : Point(0, 0, 0);
  }
  const double edge = mesh.average_edge_length();
  if (!(edge > 0) || !std::isfinite(edge)) return risk;
  risk.height = edge;

  // One centre per cell (the first vertex in it), standing for the area of
  // its cell.
  const double cellSize = kCellEdges * edge;
  std::unordered_map<std::int64_t, int> cellOf;
  std::vector<int> centres, cellOfVertex(x.size());
  std::vector<double> cellArea;
  double totalArea = 0;
  for (int r = 0; r < n; ++r) {
    const auto found =
        cellOf.emplace(CellKey::of(x[r], cellSize), static_cast<int>(centres.size()));
    if (found.second) {
      centres.push_back(r);
      cellArea.push_back(0.0);
    }
    cellOfVertex[r] = found.first->second;
    cellArea[found.first->second] += vertexArea[r];
    totalArea += vertexArea[r];
  }
  if (!(totalArea > 0)) return risk;

  BumpProbe probe(flat, x, normal, faceArea, faceCentre, base, home, edge);
  const auto turns = [&risk](const BumpProbe::Outcome& o) {
    return o.turned || o.gapLeft < kAllButTurned * risk.gap;
  };
  double turnedArea = 0;
  std::vector<std::pair<double, int>> nearest;
  std::vector<char> cellTurned(centres.size(), 0);
  for (std::size_t ci = 0; ci < centres.size(); ++ci) {
    const BumpProbe::Outcome o = probe.at(centres[ci]);
    cellTurned[ci] = turns(o);
    if (cellTurned[ci])
      turnedArea += cellArea[ci];
    else
      nearest.emplace_back(o.gapLeft, static_cast<int>(ci));
  }
  // A place that turns the frame may be narrower than a cell: about the
  // cells that came nearest to turning it, every vertex is a centre too.
  const std::size_t searched = std::min<std::size_t>(kCellsSearched, nearest.size());
  std::partial_sort(nearest.begin(), nearest.begin() + searched, nearest.end());
  std::vector<char> done(x.size(), 0);
  for (std::size_t s = 0; s < searched; ++s) {
    if (!(nearest[s].first < kNearTurning * risk.gap)) break;
    const int ci = nearest[s].second;
    const Point& p = x[centres[ci]];
    for (int r = 0; r < n; ++r) {
      const Point d = x[r] - p;
      if (done[r] || cellTurned[cellOfVertex[r]] || d * d > cellSize * cellSize) continue;
      done[r] = 1;
      if (turns(probe.at(r))) turnedArea += vertexArea[r];
    }
  }
  risk.share = std::min(1.0, turnedArea / totalArea);
  return risk;
}

}  // namespace Tessary
