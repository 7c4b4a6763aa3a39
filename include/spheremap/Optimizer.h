#ifndef GYRANT_SPHEREMAP_OPTIMIZER_H
#define GYRANT_SPHEREMAP_OPTIMIZER_H

// Spherical map by energy descent on the unit sphere, from the Gauss map of
// the mesh: a Tutte stage (all edge weights 1), then a harmonic stage
// (cotangent weights, the map recentred after every step). Each stage
// minimises a weighted edge energy with a fixed step until the energy
// changes by less than a threshold between two steps (at most 655350 steps).
//
// The map lives in each vertex's OPTIMIZERVertexTrait::conformal point: the
// Gauss map starts it, and the energy, gradient, update and recentring act
// on it; the vertex positions are only read (areas and weights). The traits
// must be on the mesh (Process_CG0_CM::AddTrait), and compute_parameter
// must come before Optimize. The optimizers keep flat copies of the mesh's
// connectivity and trait pointers, built on first use; call forget() after
// editing the mesh's connectivity or traits.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

class FlatAdjacency;
class OPTIMIZERVertexTrait;
class OPTIMIZEREdgeTrait;
class OPTIMIZERFaceTrait;

class Optimizer {
 public:
  explicit Optimizer(Solid* m);
  virtual ~Optimizer();
  Optimizer(const Optimizer&) = delete;
  Optimizer& operator=(const Optimizer&) = delete;

  virtual void Optimize(double step, double threshold) = 0;

  // 1/2 sum over the edges that are not boundary edges of w |u_a - u_b|^2.
  double Energy();
  // grad_v := sum over the edges at v of w (u_v - u_u).
  void Laplacian();
  // Laplacian, then the part of grad_v along u_v removed.
  void AbsoluteDifferentiation();
  // u_v := normalize(u_v - step grad_v); a point without direction stays.
  void Update(double step);
  // Area-weighted mean of the map points; (0, 0, 0) without area.
  Point mass_center();
  // Drops the cached connectivity and trait pointers.
  void forget();

  Solid* mesh;

 protected:
  struct Flat;
  Flat& flat();
  // Face and vertex areas from the positions (both stages).
  void computeAreas();

 private:
  std::unique_ptr<Flat> flat_;
};

class TuetteOptimizer : public Optimizer {
 public:
  using Optimizer::Optimizer;
  // Areas; every edge weight 1.
  void compute_parameter();
  // Unit face normals, their mean per vertex (normalised when longer than
  // 0.001) as each vertex's normal and map point.
  void gauss_map();
  // gauss_map, then the descent.
  void Optimize(double step, double threshold) override;
  // Map points := directions of the positions from the map's mass centre.
  void star_map();
};

class HarmonicOptimizer : public Optimizer {
 public:
  using Optimizer::Optimizer;
  // Areas; edge weight := half the cotangents of the corners opposite the
  // edge, from the positions (a face without area adds nothing).
  void compute_parameter();
  // The descent with recentring after every step.
  void Optimize(double step, double threshold) override;
  // u_v := normalize(u_v - mass_center()).
  void shift_mass_center();
};

// The driver of the command -conformal.
class Process_CG0_CM {
 public:
  explicit Process_CG0_CM(Solid* m) : mesh(m) {}
  Solid* mesh;

  // New vertex, edge and face traits at the front of every element's chain.
  void AddTrait();
  // Unlinks and deletes them (std::bad_cast when an element has none).
  void RemTrait();
  // Tutte stage, then harmonic stage.
  void Process(double threshold, double tutte_step, double harmonic_step);
  // Every vertex position := its map point (what -conformal writes).
  void conformal_to_positions();
};

}  // namespace Tessary

#endif
