#ifndef GYRANT_SPHEREMAP_CONFORMALTRAITS_H
#define GYRANT_SPHEREMAP_CONFORMALTRAITS_H

// Per-element working data of the conformal mappers (the conjugate-gradient
// map and the progressive spherical map). The mappers push one onto every
// element's trait chain and find it again with trait<T>(element), which
// throws std::bad_cast on an element without one. Everything starts at zero;
// `index` is set by whoever first needs it.
//
// There is one per element, so they take pooled slots (no heap header each).
// The edge and face traits take slots of the progressive mesh's edge-cost
// and plane-list traits, of which the progressive map that starts the
// conformal map leaves a slot per edge and one per vertex and collapse free
// when it is released: the conformal map then fills that memory rather
// than new memory.

#include <cstddef>

#include "core/Point.h"
#include "core/SlotPool.h"
#include "mesh/Trait.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

class CM_CG0VertexTrait : public Trait {
 public:
  static void* operator new(std::size_t size) { return pooledNew<CM_CG0VertexTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<CM_CG0VertexTrait>(p, size);
  }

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
  static void* operator new(std::size_t size) { return hostedNew<CM_CG0EdgeTrait, QemTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    hostedDelete<CM_CG0EdgeTrait, QemTrait>(p, size);
  }

  // Cotangent weight of the edge.
  double weight = 0.0;
};

class CM_CG0FaceTrait : public Trait {
 public:
  static void* operator new(std::size_t size) {
    return hostedNew<CM_CG0FaceTrait, PlaneListTrait>(size);
  }
  static void operator delete(void* p, std::size_t size) noexcept {
    hostedDelete<CM_CG0FaceTrait, PlaneListTrait>(p, size);
  }

  // Face area of the input mesh.
  double area = 0.0;
  // Cotangents of the three corner angles, in the face's corner order.
  Point cot;
  // Unit face normal.
  Point normal;
};

}  // namespace Tessary

#endif
