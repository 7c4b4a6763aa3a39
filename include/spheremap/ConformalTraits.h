#ifndef GYRANT_SPHEREMAP_CONFORMALTRAITS_H
#define GYRANT_SPHEREMAP_CONFORMALTRAITS_H

// Per-element working data of the conformal mappers (the conjugate-gradient
// map and the progressive spherical map). The mappers push one onto every
// element's trait chain and find it again with trait<T>(element), which
// throws std::bad_cast on an element without one. Everything starts at zero;
// `index` is set by whoever first needs it.

#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

class CM_CG0VertexTrait : public Trait {
 public:
  // Residual of the conjugate-gradient system (or the steepest-descent direction).
  Point residual;
  // Search direction (steepest descent: the graph operator applied to residual).
  Point direction;
  // The graph operator applied to direction.
  Point a_direction;
  // Right-hand side of the system; the progressive map sums an energy gradient here.
  Point rhs;
  // Position before the last step.
  Point last_point;
  // Checkpoint position.
  Point saved_point;
  // Position at the start of a whole mapping run, given back at its end.
  Point input_point;
  // Averaged face normal of the vertex.
  Point gauss_normal;
  // 0-based rank of the vertex in increasing id order.
  int index = 0;
};

class CM_CG0EdgeTrait : public Trait {
 public:
  // Cotangent weight of the edge.
  double weight = 0.0;
};

class CM_CG0FaceTrait : public Trait {
 public:
  // Face area of the input mesh.
  double area = 0.0;
  // Cotangents of the three corner angles, in the face's corner order.
  Point cot;
  // Unit face normal.
  Point normal;
};

}  // namespace Tessary

#endif
