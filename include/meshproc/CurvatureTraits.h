#ifndef GYRANT_MESHPROC_CURVATURETRAITS_H
#define GYRANT_MESHPROC_CURVATURETRAITS_H

#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

// Per-vertex curvature data. DiscreteCurvature fills area (mixed area), mean,
// gauss, k1 and k2; CurvatureMatrix uses area for the conformal factor,
// ii_a / mean / gauss for the second fundamental form [[a b][b c]] in the
// frame (axis_u, axis_v), and k1, k2, dir1, dir2 for its eigen-decomposition.
class CurvatureMatrixVertexTrait : public Trait {
 public:
  double area = 0.0;
  double ii_a = 0.0;
  double mean = 0.0;
  double gauss = 0.0;
  Point frame_normal;
  Point axis_u;
  Point axis_v;
  double k1 = 0.0;
  double k2 = 0.0;
  double dir1[2] = {0.0, 0.0};
  double dir2[2] = {0.0, 0.0};
};

// Cotangent of the angle opposite the halfedge in its own face.
class CurvatureMatrixHalfEdgeTrait : public Trait {
 public:
  double cot = 0.0;
};

}  // namespace Tessary

#endif
