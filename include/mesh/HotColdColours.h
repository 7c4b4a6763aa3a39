#ifndef GYRANT_MESH_HOTCOLDCOLOURS_H
#define GYRANT_MESH_HOTCOLDCOLOURS_H

// Signed per-vertex data as hot (positive) and cold (negative) colours, with
// a background band around 0 and an optional mask painted over, and the rule
// by which the colouring commands store a colour: the whole trait string of
// a coloured vertex becomes "rgb=(%lf %lf %lf)".

#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

struct HotColdSettings {
  // [lo, hi]; when not given, the range of the finite values.
  bool rangeGiven = false;
  double lo = 0.0, hi = 0.0;
  // The cutoffs below which a value shows as background; when not given,
  // 0.1 lo and 0.1 hi.
  bool cutoffsGiven = false;
  double negativeCutoff = 0.0, positiveCutoff = 0.0;
  Point background = Point(0.5, 0.5, 0.5);
  Point maskColour = Point(1.0, 0.1, 0.6);
  // A raw file of one value per vertex; vertices where it is positive take
  // the mask colour (or, with blendMask, its mean with their own colour
  // unless that is the background). Null: no mask.
  const char* maskPath = nullptr;
  bool blendMask = false;
  // The whole ramp spans the values from each cutoff to its end of the range.
  bool fullRange = false;
};

// The whole trait string of v becomes "rgb=(%lf %lf %lf)" with the colour;
// a colour that came out of 0/0 leaves the vertex as it was.
void replaceColour(Vertex* v, const Point& colour);

// Colours every vertex of `mesh` (values[i] belongs to the i-th vertex in id
// order; a NaN value or a colour that came out of 0/0 leaves the vertex as it
// was). Prints "min, max = %f %f\n" and "pos cutoff, neg cutoff:  %f %f\n".
void colorHotCold(Solid& mesh, const std::vector<float>& values, const HotColdSettings& settings);

}  // namespace Tessary

#endif
