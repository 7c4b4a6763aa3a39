/*
 * Sorts a mesh's faces into the cells of a volume grid, so that a segment is tested against nearby
 * faces alone. build gives a face the cells its bounding box covers and stores the lists back to
 * back in list_, with start_ marking where each cell's list begins. Queries get their cells from
 * the same cellRange, so both sides clamp alike. Faces are held by pointer and must outlive the
 * use of the grid.
 */
#include "connectivity/FaceGrid.h"

#include <algorithm>
#include <cmath>

#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

namespace {

void faceBox(const Face& f, Point& lo, Point& hi) {
  lo = hi = f.cornerPoint(0);
  for (int c = 1; c < 3; ++c) {
    const Point q = f.cornerPoint(c);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], q[a]);
      hi[a] = std::max(hi[a], q[a]);
    }
  }
}

// Clamped as a double first, since converting a value outside long's range is undefined.
long clampCell(double v, long dims) {
  if (v < 0.0) v = 0.0;
  if (v > static_cast<double>(dims - 1)) v = static_cast<double>(dims - 1);
  return static_cast<long>(v);
}

}  // namespace

FaceGrid::Range FaceGrid::cellRange(const Point& lo, const Point& hi) const {
  Range r;
  for (int a = 0; a < 3; ++a) {
    // Both ends are inclusive: with min_ 0 and step_ 2, a box from 3 to 5 gives floor(1.5) = 1 and
    // ceil(2.5) = 3.
    r.first[a] = clampCell(std::floor((lo[a] - min_[a]) / step_), dims_[a]);
    r.last[a] = clampCell(std::ceil((hi[a] - min_[a]) / step_), dims_[a]);
  }
  return r;
}

void FaceGrid::build(Solid& mesh, const Grid3D& grid) {
  min_[0] = grid.xMin;
  min_[1] = grid.yMin;
  min_[2] = grid.zMin;
  dims_[0] = grid.m;
  dims_[1] = grid.n;
  dims_[2] = grid.p;
  step_ = grid.dx;
  faces_.clear();
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) faces_.push_back(it.value());

  // Two passes over the same ranges: counts, then the lists in face order.
  const long cells = dims_[0] * dims_[1] * dims_[2];
  std::vector<Range> ranges(faces_.size());
  std::vector<char> considered(faces_.size(), 0);
  start_.assign(static_cast<std::size_t>(cells) + 1, 0);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    Point lo, hi;
    faceBox(*faces_[f], lo, hi);
    if (!grid.inGrid(lo) && !grid.inGrid(hi)) continue;
    considered[f] = 1;
    ranges[f] = cellRange(lo, hi);
    const Range& r = ranges[f];
    for (long k = r.first[2]; k <= r.last[2]; ++k)
      for (long j = r.first[1]; j <= r.last[1]; ++j)
        for (long i = r.first[0]; i <= r.last[0]; ++i) ++start_[cell(i, j, k) + 1];
  }
  // Counts sit one slot above their cell, so summing turns 2, 0, 3 into starts 0, 2, 2, 5.
  for (long c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  list_.assign(static_cast<std::size_t>(start_[cells]), 0);
  // Write cursors, advanced as faces are placed; start_ itself must stay as it is.
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    if (!considered[f]) continue;
    const Range& r = ranges[f];
    for (long k = r.first[2]; k <= r.last[2]; ++k)
      for (long j = r.first[1]; j <= r.last[1]; ++j)
        for (long i = r.first[0]; i <= r.last[0]; ++i)
          list_[fill[cell(i, j, k)]++] = static_cast<int>(f);
  }
}

long FaceGrid::nonEmptyCells() const {
  long n = 0;
  for (std::size_t c = 0; c + 1 < start_.size(); ++c)
    if (start_[c + 1] > start_[c]) ++n;
  return n;
}

}  // namespace Tessary
