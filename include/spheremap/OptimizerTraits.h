#ifndef GYRANT_SPHEREMAP_OPTIMIZERTRAITS_H
#define GYRANT_SPHEREMAP_OPTIMIZERTRAITS_H

// Per-element working data of the Tutte and harmonic optimizers and of their
// landmark and curvature tools: pushed onto every element by
// Process_CG0_CM::AddTrait, found with trait<T>(element), removed by RemTrait.
// Everything starts at zero.

#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

class OPTIMIZERVertexTrait : public Trait {
 public:
  // A third of the summed areas of the vertex's faces.
  double area = 0.0;
  // Descent gradient.
  Point grad;
  // Averaged unit face normal (the start of the map).
  Point normal;
  // Principal directions and curvatures.
  Point pdmin;
  Point pdmax;
  double kmin = 0.0;
  double kmax = 0.0;
  // Second-fundamental-form coefficients.
  double II_e = 0.0, II_f = 0.0, II_g = 0.0;
  // Tangent frame.
  Point e1, e2;
  // The vertex's point on the unit sphere: the map.
  Point conformal;
  Point landmarkpos;
  double uv_u = 0.0, uv_v = 0.0;
  // A scalar field and its gradient.
  double G = 0.0, gradG1 = 0.0, gradG2 = 0.0;
  Point rgb;
  // Accumulator for averaging coordinates.
  Point coord_sum;
};

class OPTIMIZEREdgeTrait : public Trait {
 public:
  double weight = 0.0;
};

class OPTIMIZERFaceTrait : public Trait {
 public:
  double area = 0.0;
  double second_form[3] = {0.0, 0.0, 0.0};
  // Unit face normal.
  Point normal;
};

}  // namespace Tessary

#endif
