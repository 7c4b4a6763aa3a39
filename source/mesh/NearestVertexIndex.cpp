#include "mesh/NearestVertexIndex.h"

#include <algorithm>
#include <cmath>

#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Cells per grid vertex at most; a few cells each keeps the shells small
// without letting empty cells dominate a search.
constexpr double kCellsPerVertex = 2.0;

// A box thinner than this along an axis is treated as flat there: its cells
// would be too fine to describe in doubles.
constexpr double kFlatExtent = 1e-280;

// Bounds from cell geometry are shaved by these before they prune anything,
// so that rounding in cell assignment, in the bounds themselves and in the
// distances (underflow included) can never hide a vertex as near as the
// best found: ties and near-ties are always examined.
constexpr double kCellSlack = 1e-13;
constexpr double kRelativeMargin = 1e-12;
constexpr double kAbsoluteMargin = 1e-150;

bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double square(double x) { return x * x; }

// Cells of the grid with cell side s: product of the per-axis counts, each
// capped just above `cap` so that the product cannot overflow.
double cellsForSide(const double* extent, const bool* flat, double s, double cap) {
  double cells = 1.0;
  for (int a = 0; a < 3; ++a)
    if (!flat[a]) cells *= std::max(1.0, std::min(std::floor(extent[a] / s), cap + 1.0));
  return cells;
}

// Query coordinate along one axis in cell units, with what that axis needs
// for distance bounds.
struct AxisQuery {
  bool flat;
  double q;      // (p - low) / width, in cells
  double slack;  // rounding allowance, in cells
  double width;
  std::size_t count;
  std::size_t cell;  // q's cell, clamped into the grid

  // Lower bound on the distance along this axis from p to any vertex filed
  // in cell i.
  double gapTo(std::size_t i) const {
    if (flat) return 0.0;
    const double lo = static_cast<double>(i);
    double g = 0.0;
    if (q < lo)
      g = lo - q;
    else if (q > lo + 1.0)
      g = q - (lo + 1.0);
    return std::max(0.0, g - slack) * width;
  }
  // The same for the whole grid.
  double gapToGrid() const {
    if (flat) return 0.0;
    const double n = static_cast<double>(count);
    double g = 0.0;
    if (q < 0.0)
      g = -q;
    else if (q > n)
      g = q - n;
    return std::max(0.0, g - slack) * width;
  }
};

}  // namespace

NearestVertexIndex::NearestVertexIndex(const Solid& mesh) : mesh_(&mesh) {
  std::vector<Entry> finite;
  finite.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    hasVertices_ = true;
    // Vertices at positions that are not finite are never nearer than one
    // that is, from a finite query; when they could matter, the scan answers.
    if (finitePoint(v->point)) finite.push_back(Entry{v->point, v->id, v});
  }
  if (finite.empty()) return;

  double high[3];
  for (int a = 0; a < 3; ++a) low_[a] = high[a] = finite.front().point[a];
  for (const Entry& e : finite)
    for (int a = 0; a < 3; ++a) {
      low_[a] = std::min(low_[a], e.point[a]);
      high[a] = std::max(high[a], e.point[a]);
    }
  double extent[3];
  bool flat[3];
  double widest = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent[a] = high[a] - low_[a];
    if (!std::isfinite(extent[a])) return;  // too wide: every query scans
    flat[a] = !(extent[a] > kFlatExtent);
    if (!flat[a]) widest = std::max(widest, extent[a]);
  }

  if (widest > 0.0) {
    // The smallest cell side whose grid stays within the cell budget.
    const double cap = std::max(1.0, kCellsPerVertex * static_cast<double>(finite.size()));
    double fits = widest;  // one cell along the widest axis
    double tooSmall = widest / (cap + 1.0);
    for (int step = 0; step < 100; ++step) {
      const double mid = 0.5 * (fits + tooSmall);
      if (!(mid > tooSmall && mid < fits)) break;
      if (cellsForSide(extent, flat, mid, cap) <= cap)
        fits = mid;
      else
        tooSmall = mid;
    }
    for (int a = 0; a < 3; ++a) {
      if (flat[a]) continue;
      const double n = std::max(1.0, std::floor(extent[a] / fits));
      count_[a] = static_cast<std::size_t>(n);
      width_[a] = extent[a] / n;
    }
  }

  // File the vertices by cell, each cell in increasing id order.
  const std::size_t cells = count_[0] * count_[1] * count_[2];
  std::vector<std::size_t> cellOf(finite.size());
  cellStart_.assign(cells + 1, 0);
  for (std::size_t k = 0; k < finite.size(); ++k) {
    std::size_t at[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      if (width_[a] == 0.0) continue;
      const double t = (finite[k].point[a] - low_[a]) / width_[a];
      const double last = static_cast<double>(count_[a] - 1);
      at[a] = static_cast<std::size_t>(std::min(std::max(std::floor(t), 0.0), last));
    }
    cellOf[k] = cellIndex(at[0], at[1], at[2]);
    ++cellStart_[cellOf[k] + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  entries_.resize(finite.size());
  std::vector<std::size_t> next(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t k = 0; k < finite.size(); ++k) entries_[next[cellOf[k]]++] = finite[k];
  usable_ = true;
}

Vertex* NearestVertexIndex::scan(const Point& p) const { return mesh_->closest_vert_to_point(p); }

Vertex* NearestVertexIndex::nearest(const Point& p) const {
  if (!hasVertices_) return nullptr;
  if (!usable_ || !finitePoint(p)) return scan(p);

  AxisQuery axis[3];
  for (int a = 0; a < 3; ++a) {
    AxisQuery& x = axis[a];
    x.flat = width_[a] == 0.0;
    x.width = width_[a];
    x.count = count_[a];
    x.q = 0.0;
    x.cell = 0;
    if (!x.flat) {
      x.q = (p[a] - low_[a]) / width_[a];
      if (!std::isfinite(x.q)) return scan(p);
      const double last = static_cast<double>(count_[a] - 1);
      x.cell = static_cast<std::size_t>(std::min(std::max(std::floor(x.q), 0.0), last));
    }
    x.slack = kCellSlack * (std::fabs(x.q) + static_cast<double>(x.count) + 1.0);
  }
  double gridGap2[3];
  for (int a = 0; a < 3; ++a) gridGap2[a] = square(axis[a].gapToGrid());

  const Entry* best = nullptr;
  double bestDistance = 0.0;
  // Whether a region at lower bound `bound` can hold a vertex that is
  // nearer than, or as near as, the best so far.
  auto mayHold = [&](double bound) {
    if (!best || !std::isfinite(bound)) return true;
    return !(bound > bestDistance * (1.0 + kRelativeMargin) + kAbsoluteMargin);
  };
  auto searchCell = [&](std::size_t i, std::size_t j, std::size_t k) {
    const std::size_t c = cellIndex(i, j, k);
    const std::size_t begin = cellStart_[c], end = cellStart_[c + 1];
    if (begin == end) return;
    const double bound =
        std::sqrt(square(axis[0].gapTo(i)) + square(axis[1].gapTo(j)) + square(axis[2].gapTo(k)));
    if (!mayHold(bound)) return;
    for (std::size_t e = begin; e < end; ++e) {
      const Entry& entry = entries_[e];
      const double d = (p - entry.point).norm();
      if (!best || d < bestDistance || (d == bestDistance && entry.id < best->id)) {
        best = &entry;
        bestDistance = d;
      }
    }
  };

  for (std::size_t ring = 0;; ++ring) {
    if (ring > 0) {
      // Every cell of this ring and beyond is at least `ring` cells from p's
      // cell along some axis, in some direction.
      bool any = false;
      double bound = HUGE_VAL;
      for (int a = 0; a < 3; ++a) {
        const AxisQuery& x = axis[a];
        if (x.flat) continue;
        const double others = gridGap2[(a + 1) % 3] + gridGap2[(a + 2) % 3];
        if (x.cell + ring < x.count) {
          any = true;
          bound = std::min(bound, std::sqrt(square(x.gapTo(x.cell + ring)) + others));
        }
        if (x.cell >= ring) {
          any = true;
          bound = std::min(bound, std::sqrt(square(x.gapTo(x.cell - ring)) + others));
        }
      }
      if (!any || !mayHold(bound)) break;
    }
    std::size_t from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      from[a] = axis[a].cell >= ring ? axis[a].cell - ring : 0;
      to[a] = std::min(axis[a].cell + ring, axis[a].count - 1);
    }
    for (std::size_t i = from[0]; i <= to[0]; ++i)
      for (std::size_t j = from[1]; j <= to[1]; ++j) {
        const bool onShell = i + ring == axis[0].cell || i == axis[0].cell + ring ||
                             j + ring == axis[1].cell || j == axis[1].cell + ring;
        if (onShell) {
          for (std::size_t k = from[2]; k <= to[2]; ++k) searchCell(i, j, k);
        } else {
          if (axis[2].cell >= ring) searchCell(i, j, axis[2].cell - ring);
          if (axis[2].cell + ring < axis[2].count) searchCell(i, j, axis[2].cell + ring);
        }
      }
  }

  // A best distance that overflowed ties with the vertices at infinite
  // positions and says nothing about the order: the scan settles it.
  if (!best || !std::isfinite(bestDistance)) return scan(p);
  return best->vertex;
}

}  // namespace Tessary
