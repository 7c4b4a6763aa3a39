#ifndef GYRANT_CORE_BARRY_H
#define GYRANT_CORE_BARRY_H

#include "core/Point.h"

namespace Tessary {

// Barycentric weights (w0, w1, w2) of a point with respect to the triangle
// T[0], T[1], T[2]; a point off the plane gets the weights of its orthogonal
// projection. All three are non-negative exactly when that projection lies in
// the triangle or on its border.
class Barry : public Point {
 public:
  // Throws std::domain_error("area must be >1e-14") for a degenerate triangle.
  Barry(Point* T, Point& p);
};

}  // namespace Tessary

#endif
