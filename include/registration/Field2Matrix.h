#ifndef GYRANT_REGISTRATION_FIELD2MATRIX_H
#define GYRANT_REGISTRATION_FIELD2MATRIX_H

// The sparse linear map that resamples regular attributes (4 bw^2 + 2 values
// in vertex-id order) through a sphere warp field in the arcsin convention:
// the input values ride on the grid vertices as the warp moves them, and each
// output value is their linear interpolation at the fixed grid point. Row i
// holds the barycentric weights of grid point i in the face of the warped
// grid that contains it: three entries, weights in entry_weights[3i..3i+2].
// A grid point that no warped face holds (a folded warp) gets a row without
// entries, so its output is 0; `unlocated` counts such rows.

#include <memory>
#include <vector>

#include "core/EdgeKey.h"
#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

class Field2Matrix {
 public:
  // warp: 4 bw^2 + 2 tangent vectors by vertex id - 1 (the caller's; read by Process only).
  Field2Matrix(int bw, Point* warp);

  // Entries of a row: pairs (smaller, larger) of (row, column) with the entry
  // number as value, in ascending column order.
  struct Row {
    int count = 0;
    EdgeKey entry[3];
  };

  std::vector<float> entry_weights;
  int bw;
  Point* warp;
  std::unique_ptr<Solid> regular;
  std::vector<Row> rows;
  int unlocated = 0;

  void Process();
  // out = M in; in and out are distinct arrays of 4 bw^2 + 2 floats.
  void apply_resampling(float* in, float* out) const;

  // The column of an entry of row i.
  static int column(const EdgeKey& e, int row) { return e.first == row ? e.second : e.first; }
};

}  // namespace Tessary

#endif
