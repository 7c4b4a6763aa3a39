#include "mesh/HalfTurnRisk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A bump a tenth of sqrt(area / 4 pi) high, of a sigma of four heights, cut
// off at 2.5 sigma (4 % of its height).
constexpr double kHeightOfRadius = 0.1;
constexpr double kSigmaHeights = 4.0;
constexpr double kReachSigmas = 2.5;
// One bump per cell of half a sigma, the bump's heights read at places no
// further apart than a quarter of a sigma and gathered in bins of a quarter
// of a cell.
constexpr double kCellSigmas = 0.5;
constexpr double kSampleSigmas = 0.25;
constexpr std::int64_t kBinsACell = 4;
// A bump or a dent that leaves less than a tenth of the gap all but turns
// the frame: one a little higher, or a little otherwise shaped, turns it.
constexpr double kAllButTurned = 0.1;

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

// The surface's rates of change under a bump, gathered in small bins: each
// place of the surface where the bump's height is read (its vertices and, on
// triangles wider than the spacing, the points of a finer grid of each)
// brings its share of the area and the rate at which moving it along its
// normal changes the surface's moments. A bin keeps the sums of those rates
// and of the rates times each place's offset from the bin's centre, so that
// a bump's change, the rates weighed by its heights, is found from the bins
// to second order in their size.
class RateBins {
 public:
  explicit RateBins(double size) : size_(size) {}

  // The flat triangle p (normals n at its corners): a third of its area to
  // each corner, and to each the rate of the moments as that corner moves
  // along its normal (a central difference over a thousandth of the
  // triangle's longest edge: the moments are smooth in the corners, so
  // that the difference is exact to about a millionth).
  void addTriangle(const Point p[3], const Point n[3]) {
    const Point cross = (p[1] - p[0]) ^ (p[2] - p[0]);
    const double a = 0.5 * std::sqrt(cross * cross);
    if (!(a > 0)) return;
    const double longest =
        std::max({(p[1] - p[0]).norm(), (p[2] - p[1]).norm(), (p[0] - p[2]).norm()});
    const double step = 1e-3 * longest;
    for (int k = 0; k < 3; ++k) {
      Point out[3] = {p[0], p[1], p[2]}, in[3] = {p[0], p[1], p[2]};
      out[k] = out[k] + n[k] * step;
      in[k] = in[k] - n[k] * step;
      SurfaceMoments rate;
      rate.addTriangle(out[0], out[1], out[2], 0.5 / step);
      rate.addTriangle(in[0], in[1], in[2], -0.5 / step);
      Bin& bin = binAt(p[k]);
      const Point offset = p[k] - bin.centre;
      bin.area += a / 3;
      bin.areaAt += p[k] * (a / 3);
      bin.rate.add(rate);
      for (int j = 0; j < 3; ++j) bin.rateAt[j].add(rate, offset[j]);
    }
  }

  struct Bin {
    std::int64_t index[3];
    Point centre;
    double area = 0;
    Point areaAt{0, 0, 0};
    SurfaceMoments rate, rateAt[3];
  };
  const std::vector<Bin>& bins() const { return bins_; }
  double size() const { return size_; }

 private:
  Bin& binAt(const Point& p) {
    const std::int64_t i = CellKey::cell(p.x, size_), j = CellKey::cell(p.y, size_),
                       k = CellKey::cell(p.z, size_);
    const auto found = binOf_.emplace(CellKey::pack(i, j, k), bins_.size());
    if (found.second) {
      Bin bin;
      bin.index[0] = i, bin.index[1] = j, bin.index[2] = k;
      bin.centre = Point((i + 0.5) * size_, (j + 0.5) * size_, (k + 0.5) * size_);
      bins_.push_back(bin);
    }
    return bins_[found.first->second];
  }

  double size_;
  std::unordered_map<std::int64_t, std::size_t> binOf_;
  std::vector<Bin> bins_;
};

// Face p (normals n at its corners) split into m x m triangles (m = 1 keeps
// it whole), the normals interpolated across it.
void splitFace(RateBins& bins, const Point p[3], const Point n[3], int m) {
  if (m == 1) {
    bins.addTriangle(p, n);
    return;
  }
  const auto at = [&](int i, int j, Point& q, Point& nq) {
    const double u = static_cast<double>(i) / m, v = static_cast<double>(j) / m;
    q = p[0] + (p[1] - p[0]) * u + (p[2] - p[0]) * v;
    const Point nn = n[0] * (1 - u - v) + n[1] * u + n[2] * v;
    const double len = nn.norm();
    nq = len > 0 ? nn / len : Point(0, 0, 0);
  };
  const auto triangle = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
    Point q[3], nq[3];
    at(i0, j0, q[0], nq[0]);
    at(i1, j1, q[1], nq[1]);
    at(i2, j2, q[2], nq[2]);
    bins.addTriangle(q, nq);
  };
  for (int i = 0; i < m; ++i)
    for (int j = 0; i + j < m; ++j) {
      triangle(i, j, i + 1, j, i, j + 1);
      if (i + j + 2 <= m) triangle(i + 1, j, i + 1, j + 1, i, j + 1);
    }
}

// The mesh's rates, its positions `x` (in the frame), read no more than
// `spacing` apart, gathered in bins of `size`.
RateBins rateBinsOf(const FlatMesh& flat, const std::vector<Point>& x, double spacing,
                    double size) {
  const int F = flat.faceCount();
  std::vector<Point> normal(x.size(), Point(0, 0, 0));
  for (int f = 0; f < F; ++f) {
    const int* c = &flat.corner[3 * static_cast<std::size_t>(f)];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point cross = (x[static_cast<std::size_t>(c[1])] - x[static_cast<std::size_t>(c[0])]) ^
                        (x[static_cast<std::size_t>(c[2])] - x[static_cast<std::size_t>(c[0])]);
    for (int k = 0; k < 3; ++k) normal[static_cast<std::size_t>(c[k])] += cross;
  }
  for (Point& v : normal) {
    const double len = v.norm();
    v = len > 0 ? v / len : Point(0, 0, 0);
  }
  RateBins bins(size);
  for (int f = 0; f < F; ++f) {
    const int* c = &flat.corner[3 * static_cast<std::size_t>(f)];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    Point p[3], n[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = x[static_cast<std::size_t>(c[k])];
      n[k] = normal[static_cast<std::size_t>(c[k])];
    }
    const double longest =
        std::max({(p[1] - p[0]).norm(), (p[2] - p[1]).norm(), (p[0] - p[2]).norm()});
    splitFace(bins, p, n, std::max(1, static_cast<int>(std::ceil(longest / spacing))));
  }
  return bins;
}

// What a bump and a dent centred at one point do to the frame.
class BumpProbe {
 public:
  struct Outcome {
    bool turned = false;
    // How near the frame came to turning when it did not: the least gap the
    // bump or the dent left (0 when one turned it).
    double gapLeft = 0;
  };

  BumpProbe(const RateBins& bins, const SurfaceMoments& base, const PrincipalFrame& home,
            double height)
      : bins_(bins),
        base_(base),
        home_(home),
        height_(height),
        sigma_(kSigmaHeights * height),
        reach_(kReachSigmas * sigma_ + bins.size()) {
    leastDecided(home_, least_, second_);
  }

  Outcome at(const Point& p) const {
    // The heights at each bin's centre and their slope across it.
    SurfaceMoments change;
    for (const RateBins::Bin& bin : bins_.bins()) {
      const Point d = bin.centre - p;
      const double d2 = d * d;
      if (d2 > reach_ * reach_) continue;
      const double w = std::exp(-d2 / (2 * sigma_ * sigma_));
      change.add(bin.rate, w);
      for (int k = 0; k < 3; ++k) change.add(bin.rateAt[k], -w * d[k] / (sigma_ * sigma_));
    }
    Outcome out;
    out.gapLeft = gapOf(home_, least_, second_);
    for (double sign : {1.0, -1.0}) {
      SurfaceMoments bumped = base_;
      bumped.add(change, sign * height_);
      PrincipalFrame frame;
      if (!principalFrameOf(bumped, Point(0, 0, 0), frame)) continue;
      double trace = 0;
      for (int k = 0; k < 3; ++k) trace += frame.axis[k] * home_.axis[k];
      // A turn of more than a right angle: the rotation's trace below 1.
      if (trace < 1) {
        out.turned = true;
        out.gapLeft = 0;
      } else if (!out.turned) {
        int least, second;
        leastDecided(frame, least, second);
        out.gapLeft = std::min(out.gapLeft, gapOf(frame, least, second));
      }
    }
    return out;
  }

 private:
  const RateBins& bins_;
  const SurfaceMoments& base_;
  const PrincipalFrame& home_;
  const double height_, sigma_, reach_;
  int least_ = 0, second_ = 1;
};

}  // namespace

HalfTurnRisk halfTurnRisk(Solid& mesh, const PrincipalFrame& frame) {
  HalfTurnRisk risk;
  leastDecided(frame, risk.least, risk.second);
  risk.about = 3 - risk.least - risk.second;
  risk.gap = gapOf(frame, risk.least, risk.second);
  if (mesh.numFaces() == 0) return risk;

  // Everything in the frame's coordinates, so that the bins and the bumps'
  // places turn, move and scale with the shape, and the moments of a
  // surface far from the origin keep their digits; each bump is weighed
  // against the frame the moments give, so that their rounding cancels.
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  std::vector<Point> x(static_cast<std::size_t>(flat.size()));
  for (std::size_t r = 0; r < x.size(); ++r) x[r] = frame.toFrame(flat.vertex[r]->point);
  SurfaceMoments base;
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int* c = &flat.corner[3 * static_cast<std::size_t>(f)];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    base.addTriangle(x[static_cast<std::size_t>(c[0])], x[static_cast<std::size_t>(c[1])],
                     x[static_cast<std::size_t>(c[2])]);
  }
  PrincipalFrame home;
  if (!principalFrameOf(base, Point(0, 0, 0), home)) return risk;
  const double height = kHeightOfRadius * std::sqrt(base.area / (4 * M_PI));
  if (!(height > 0) || !std::isfinite(height)) return risk;
  risk.height = height;
  const double sigma = kSigmaHeights * height;
  const RateBins bins =
      rateBinsOf(flat, x, kSampleSigmas * sigma, kCellSigmas * sigma / kBinsACell);

  // One bump per cell, at its area centroid; the cells are whole bins.
  std::unordered_map<std::int64_t, std::size_t> cellOf;
  std::vector<double> cellArea;
  std::vector<Point> cellAt;
  double totalArea = 0;
  const auto cellIndex = [](std::int64_t i) {
    return i >= 0 ? i / kBinsACell : -((-i + kBinsACell - 1) / kBinsACell);
  };
  for (const RateBins::Bin& bin : bins.bins()) {
    if (!(bin.area > 0)) continue;
    const auto found = cellOf.emplace(
        CellKey::pack(cellIndex(bin.index[0]), cellIndex(bin.index[1]), cellIndex(bin.index[2])),
        cellArea.size());
    if (found.second) {
      cellArea.push_back(0.0);
      cellAt.emplace_back(0, 0, 0);
    }
    cellArea[found.first->second] += bin.area;
    cellAt[found.first->second] += bin.areaAt;
    totalArea += bin.area;
  }
  if (!(totalArea > 0)) return risk;

  const BumpProbe probe(bins, base, home, height);
  double turnedArea = 0;
  for (std::size_t ci = 0; ci < cellArea.size(); ++ci) {
    const BumpProbe::Outcome o = probe.at(cellAt[ci] / cellArea[ci]);
    if (o.turned || o.gapLeft < kAllButTurned * risk.gap) turnedArea += cellArea[ci];
  }
  risk.share = std::min(1.0, turnedArea / totalArea);
  return risk;
}

}  // namespace Tessary
