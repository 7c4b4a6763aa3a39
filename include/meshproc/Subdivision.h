#ifndef GYRANT_MESHPROC_SUBDIVISION_H
#define GYRANT_MESHPROC_SUBDIVISION_H

// 1-to-4 midpoint subdivision into a new mesh, and relaxation passes over a
// mesh: of the vertex positions (each interior vertex half-way towards its
// neighbours, optionally kept on the unit sphere) or of a per-vertex scalar
// (inverse edge-length weighted neighbour mean blended with the old value,
// with up to two pinned vertices).
//
// Numbering of the subdivided mesh, for an input of V vertices, E edges and
// F faces: vertices 1..V copy the input vertices in id order, V+1..V+E are
// the edge midpoints in edge-key order, faces 1..4F come four per input face
// in id order. Boundary vertices are never moved and print a line per pass.

#include <memory>
#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Working links from the input mesh to the subdivided one.
class SubdivisionVertexTrait : public Trait {
 public:
  Vertex* image = nullptr;
};
class SubdivisionEdgeTrait : public Trait {
 public:
  Vertex* image = nullptr;
};

// Seconds a relaxation pass takes per vertex of the subdivided mesh (the
// input's vertices and edges): a third of the least measured, a scalar pass
// 6.2 ns (on subdivided meshes of 1,026 to 262,146 vertices; 6.6 ns on the
// closed grid of bandwidth 64), a position pass 47 ns (on 1,026 vertices,
// 107 ns on 16,386), so that an estimate errs short (bench/estimates.cpp;
// core/TimeBudget.h).
constexpr double kScalarPassSecondsPerVertex = 2e-9;
constexpr double kPositionPassSecondsPerVertex = 1.5e-8;

class Subdivision {
 public:
  // The subdivision of `mesh` after `passes` position passes.
  std::unique_ptr<Solid> Process(Solid& mesh, int passes);
  // The subdivision of `mesh`, carrying `values` (one per input vertex, in
  // id order) to it and smoothing them `scalar_passes` times. With
  // copy_back, each input vertex's smoothed value goes back into `values`
  // and `scalar` is emptied; without, `scalar` keeps the V+E smoothed values
  // of the new mesh (`values` stays the caller's).
  std::unique_ptr<Solid> Process_scalar(Solid& mesh, float* values, bool copy_back);

  // One relaxation pass: positions, or `scalar` (indexed by vertex id - 1).
  void minSurfaceEnergy(Solid* mesh, bool sphere, bool scalarMode);
  // The new value of v in scalar mode (nothing changes); otherwise moves v
  // and returns 0.
  double minVeretxEnergy(Vertex* v, Solid* mesh, bool sphere, bool scalarMode);

  void subdivide(Solid* in, Solid* out);
  void subdivide_scalar(Solid* in, Solid* out, float* values);
  void insert_trait(Solid* mesh);
  void remove_trait(Solid* mesh);
  Face* create_face(Solid* mesh, Vertex** corners, int id);

  // Values of the subdivided mesh, index = vertex id - 1.
  std::vector<float> scalar;
  float weight = 1.0f;
  // Pinned vertices (ids of the subdivided mesh, which for ids up to V are
  // also the input's positions in id order); 0 or negative: none.
  int fixed_vertex1 = -1;
  int fixed_vertex2 = -1;
  float fixed_value1 = 0.0f;
  float fixed_value2 = 0.0f;
  int scalar_passes = 100;

 private:
  void build(Solid* in, Solid* out, const float* values);
  void holdPins();
};

}  // namespace Tessary

#endif
