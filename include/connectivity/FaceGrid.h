#ifndef GYRANT_CONNECTIVITY_FACEGRID_H
#define GYRANT_CONNECTIVITY_FACEGRID_H

#include <vector>

#include "core/Point.h"

namespace Tessary {

class Face;
class Grid3D;
class Solid;

// The faces of a mesh sorted into the voxel cells of a box grid: cell
// (i, j, k) (i along x, j along y, k along z) lists, in ascending face id,
// every face whose bounding box meets it. Stored flat (offsets per cell into
// one array of face numbers), so empty cells cost one offset.
class FaceGrid {
 public:
  // Cell range of the box [lo, hi] per axis: first = floor((lo - min)/step),
  // last = ceil((hi - min)/step), each clamped into 0 .. dims - 1; empty on an
  // axis where first > last.
  struct Range {
    long first[3];
    long last[3];
  };

  // Sorts the faces of `mesh` (ascending id) into the cells of `grid` (cell
  // size dx on every axis); a face is listed only when a corner of its box
  // lies in the grid (Grid3D::inGrid).
  void build(Solid& mesh, const Grid3D& grid);

  Range cellRange(const Point& lo, const Point& hi) const;
  // Face numbers (indices into faces()) of cell (i, j, k).
  const int* cellBegin(long i, long j, long k) const {
    return list_.data() + start_[cell(i, j, k)];
  }
  const int* cellEnd(long i, long j, long k) const {
    return list_.data() + start_[cell(i, j, k) + 1];
  }
  const std::vector<Face*>& faces() const { return faces_; }
  long dim(int axis) const { return dims_[axis]; }
  bool empty() const { return start_.empty(); }
  // Cells that list a face, and the total of their lists.
  long nonEmptyCells() const;
  long listedFaces() const { return static_cast<long>(list_.size()); }

 private:
  long cell(long i, long j, long k) const { return (k * dims_[1] + j) * dims_[0] + i; }

  double min_[3] = {0, 0, 0};
  long dims_[3] = {0, 0, 0};
  double step_ = 1.0;
  std::vector<Face*> faces_;
  std::vector<int> start_;
  std::vector<int> list_;
};

}  // namespace Tessary

#endif
