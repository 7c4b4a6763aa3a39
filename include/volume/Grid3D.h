#ifndef GYRANT_VOLUME_GRID3D_H
#define GYRANT_VOLUME_GRID3D_H

#include "core/Point.h"

namespace Tessary {

// Where the voxels of a volume lie: voxel (i, j, k), 0 <= i < m, 0 <= j < n,
// 0 <= k < p, sits at (xMin + i dx, yMin + j dy, zMin + k dz) and is element
// (i, j, k) of the volume's floatArray3D. A plain value type.
class Grid3D {
 public:
  float xMin = 0.0f, xMax = 0.0f;
  float yMin = 0.0f, yMax = 0.0f;
  float zMin = 0.0f, zMax = 0.0f;
  long m = 0, n = 0, p = 0;
  // Voxels added on each side of an axis when a volume is resampled onto
  // this grid.
  long xMargin = 0, yMargin = 0, zMargin = 0;
  // Voxels on each side of an axis that the image writers leave out and that
  // trilinear sampling skips on request.
  long xPad = 0, yPad = 0, zPad = 0;
  // 1 once filled from an Analyze header.
  long fromHeader = 0;
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  // The header's glmax and glmin, when an image is read with its header range.
  float glmax = 0.0f, glmin = 0.0f;
  // Smallest voxel step of two grids, set by resampling one onto the other.
  float minStep = 1.0f;

  // Four lines: counts, steps, minima, maxima.
  void print() const;
  // Fills the grid from an Analyze header (steps |pixdim|, the first voxel
  // where the header records it, else at the origin; gridFromHeader in
  // volume/AnalyzeHeader.h) and prints it; margins, pads, glmax, glmin and minStep are kept. A
  // header that cannot be opened ("header file: n.hdr: <reason>" on standard error), is empty, is
  // short or holds unusable sizes ends the run with a message and status 1, as does a grid whose
  // float volume would not fit in the machine's memory (core/MemoryBudget.h).
  void hdr2grid(const char* headerFile);
  // Lowers the first voxel of each axis to the nearest whole number of
  // voxels from the world origin at or below it (start = k step, in single
  // precision, as a header's reader forms it), adding a voxel where it moved
  // so that the last voxel does not come down: an image of the grid can then
  // record where it lies. A start one voxel from the origin along every axis,
  // which a header's zeros cannot tell from none, moves one voxel lower on x.
  void startOnWholeVoxels();
  // The largest k whose product k step, formed in single precision as a
  // header's reader forms a start, lies at or below x (x / step well within
  // a long, step > 0).
  static long wholeVoxelsAtOrBelow(float x, float step);
  // xMin <= q.x < xMax and likewise for y and z; false for NaN.
  bool inGrid(Point& q) const;
};

}  // namespace Tessary

#endif
