#ifndef GYRANT_MESHPROC_PMRECORDS_H
#define GYRANT_MESHPROC_PMRECORDS_H

// Data of the progressive mesh: the per-edge cost trait, the per-vertex plane
// list trait and the collapse record; and two traits of the sphere sampling
// code: located points on vertices, and visited flags on faces, which the
// simplifier's face searches use too.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/Heap.h"
#include "core/Matrix4x4.h"
#include "core/Point.h"
#include "core/SlotPool.h"
#include "core/Vector4.h"
#include "mesh/Trait.h"

namespace Tessary {

class Edge;

// Optimal collapse position (x, y, z) and, last, the collapse cost of an edge.
class QemTrait : public Trait {
 public:
  QemTrait() = default;
  explicit QemTrait(const Vector4& qem) : m_qem(qem) {}

  void set(const Vector4& qem) { m_qem = qem; }
  float getError() const { return m_qem[3]; }

  // One per mesh element: pooled, without a heap header each.
  static void* operator new(std::size_t size) { return pooledNew<QemTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<QemTrait>(p, size);
  }

  Vector4 m_qem;
  // The edge's entry in the cost heap of the progressive mesh; null while the
  // edge is not in the heap.
  HeapNode<double, Edge>* m_node = nullptr;
};

// One edge collapse, enough to split the vertex again.
struct EdgeCollapseRecord {
  std::uint32_t removed_id = 0;
  std::uint32_t kept_id = 0;
  Point removed_point;
  Point kept_point;
  Point new_point;
  std::uint32_t left_id = 0;
  // 0 for a boundary edge (vertex ids start at 1).
  std::uint32_t right_id = 0;
  std::uint32_t face_id = 0;
  std::uint32_t twin_face_id = 0;

  // Every collapse frees the removed vertex's plane list trait and makes one
  // record, so a record takes a slot of that trait's pool (defined below):
  // the records of a long simplification then fill memory that the
  // collapses gave up rather than new memory.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

// A quadric (a symmetric 4x4 float matrix) by its upper triangle, row by
// row. The face quadrics are outer products p p^T scaled, and float products
// commute, so their two triangles are equal bit for bit, and so are those of
// any sum of them: adding the ten entries adds every entry of the full
// matrices in the same order.
struct SymmetricQuadric {
  float q[10] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

  SymmetricQuadric() = default;
  // The upper triangle of m (its lower triangle is taken to mirror it).
  explicit SymmetricQuadric(const Matrix4x4& m) {
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j) q[k++] = m[i][j];
  }
  SymmetricQuadric& operator+=(const SymmetricQuadric& o) {
    for (int k = 0; k < 10; ++k) q[k] += o.q[k];
    return *this;
  }
  Matrix4x4 matrix() const {
    Matrix4x4 m;
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j) m[i][j] = m[j][i] = q[k++];
    return m;
  }
};

// The simplifier's data on a vertex: its plane list (indices of the face
// quadrics that make its error, in insertion order) and the running sum of
// their quadrics.
class PlaneListTrait : public Trait {
 public:
  PlaneListTrait() = default;

  // One per mesh vertex: pooled, without a heap header each.
  static void* operator new(std::size_t size) { return pooledNew<PlaneListTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<PlaneListTrait>(p, size);
  }

  std::vector<int> m_planes;
  // Sum of the quadrics of the first m_summed list entries, added in list
  // order. Lists only grow at the end, so extending this sum gives exactly
  // the in-order sum without re-adding the whole list.
  SymmetricQuadric m_quadric_sum;
  std::uint32_t m_summed = 0;
};

// Per-vertex data of the sphere sampler: where the vertex lies in the faces
// of a spherical mesh, and a list of faces.
class vertexPlaneTrait : public Trait {
 public:
  using PlaneList = std::vector<int>;

  vertexPlaneTrait() = default;
  explicit vertexPlaneTrait(std::unique_ptr<PlaneList> list) : m_planes(std::move(list)) {}

  // One per mesh element: pooled, without a heap header each.
  static void* operator new(std::size_t size) { return pooledNew<vertexPlaneTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<vertexPlaneTrait>(p, size);
  }

  // Installs a new list (the previous one, if any, is freed).
  void set(std::unique_ptr<PlaneList> list) { m_planes = std::move(list); }
  // Clears the location fields and drops the list; the barycentric weights
  // stay.
  void reset() {
    m_face_id = 0;
    m_tested = false;
    m_found = false;
    m_crossing[0] = m_crossing[1] = 0.0;
    m_point = Point();
    m_planes.reset();
  }
  void clear() { m_planes.reset(); }

  // List in insertion order (null: none).
  std::unique_ptr<PlaneList> m_planes;
  int m_face_id = 0;
  bool m_tested = false;
  bool m_found = false;
  double m_crossing[2] = {0.0, 0.0};
  double m_barycentric[3] = {0.0, 0.0, 0.0};
  Point m_point;
};

inline void* EdgeCollapseRecord::operator new(std::size_t size) {
  static_assert(sizeof(EdgeCollapseRecord) <= sizeof(PlaneListTrait) &&
                alignof(EdgeCollapseRecord) <= alignof(PlaneListTrait));
  if (!kPooledSlots || size != sizeof(EdgeCollapseRecord)) return ::operator new(size);
  return takeSlot<PlaneListTrait>();
}

inline void EdgeCollapseRecord::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooledSlots || size != sizeof(EdgeCollapseRecord)) {
    ::operator delete(p);
    return;
  }
  giveSlot<PlaneListTrait>(p);
}

// Visited flag of the face searches.
class SamplingSphereFaceTrait : public Trait {
 public:
  SamplingSphereFaceTrait() = default;

  // One per mesh element: pooled, without a heap header each.
  static void* operator new(std::size_t size) { return pooledNew<SamplingSphereFaceTrait>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<SamplingSphereFaceTrait>(p, size);
  }
  bool m_visited = false;
};

}  // namespace Tessary

#endif
