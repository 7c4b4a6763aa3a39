#ifndef GYRANT_REGISTRATION_SURFRECON_H
#define GYRANT_REGISTRATION_SURFRECON_H

// Reshapes a closed mesh so that, through its spherical parameterisation (the
// closed regular sphere of bandwidth bw, same vertex ids and edges), it takes
// on prescribed metric tensors and mean curvatures. The cost, per sphere
// vertex weighted by its metric area A: the squared differences between the
// surface's squared edge lengths and those the metric gives the sphere's
// edges, plus (H - target)^2 with H a cotangent mean-curvature estimate. In
// mesh units the length term grows as the fourth power of the edge length
// and the curvature term does not, so on coarse or large meshes the lengths
// rule and the curvature mostly tells a convex surface from a folded one.
//
// Process descends along the normals only (conjugate gradients
// preconditioned by the round sphere's curvature response). A metric fixes
// where along the surface each vertex lies as well as the shape: moving along
// the normals only, a sphere given an ellipsoid's metric bulges (area +24%)
// where it should slide. So where that descent ends with the cost still
// sloping along the surface, a second run from the given surface moves every
// coordinate (limited-memory BFGS, each stage then settled along the
// normals), reaching the targets in ten stages from the surface's own
// lengths and curvatures (aimed straight at far targets it folds: a cap
// pushed in keeps every length); the run of lower cost is kept.
//
// Per-vertex inputs are indexed by the sphere vertices' id2 - 1.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/Vector4.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "meshproc/CurvatureTraits.h"
#include "meshproc/DiscreteCurvature.h"

namespace Tessary {

class SurfRecon {
 public:
  SurfRecon(Solid* sphere, Point* metrics, float* curvatures);

  Solid* sphere;
  Point* metrics;
  float* curvatures;
  // Bandwidth of the smoothing transform; set it to the sphere's before Process.
  int bw = 64;
  std::unique_ptr<DiscreteCurvature> curvature;
  std::vector<Point> length_grad;
  std::vector<Point> curvature_grad;

  // Reshapes `surface` in place. Differing vertex or face counts end the run
  // with a message and status 1.
  void Process(Solid* surface);
  // Metric areas and cotangents on the sphere, target squared lengths on the
  // surface's halfedges. A degenerate sphere triangle or a metric giving an
  // edge no positive length ends the run with a message and status 1.
  void initialize(Solid* surface);
  // (2 err n, err^2 + length cost) of the vertex with this id.
  Vector4 process_vertex(Solid* surface, int id, double* normal_part, bool cost_only);
  double evaluate_cost(Solid* surface, double* scratch);
  // The derivative of evaluate_cost (normals following the positions as
  // UpdateNormals sets them) as every surface vertex u moves at velocity
  // -D[id2(u) - 1]; id2 numbered 1..N on both meshes, as Process leaves them.
  // The line search compares the cost's drop with this.
  double costRateAlong(Solid* surface, const std::vector<Point>& D);
  // The gradient of evaluate_cost with respect to every surface vertex's
  // position (normals following), by id2 - 1: its product with D is
  // -costRateAlong(D).
  void costGradient(Solid* surface, std::vector<Point>& grad);

 private:
  // One outgoing sphere halfedge of a vertex, with what process_vertex reads.
  struct Spoke {
    Vertex* neighbour;  // surface vertex at the halfedge's target
    double target;      // target squared length of the surface edge
    double cotSum;      // metric cotangents of the halfedge and its twin
  };
  void buildTables(Solid* surface);
  // Gauss-Newton diagonal of the cost for motions along the current
  // normals, by id2 - 1.
  void normalHessianDiagonal(std::vector<double>& diag);
  // Descents from the surface as it stands, printing one progress line an
  // iteration numbered from `first`; each returns its iteration count. All
  // coordinates by limited-memory BFGS, until the cost drops by less than
  // `settled` of itself over 100 iterations; along the normals by
  // preconditioned conjugate gradients, until it drops by less than 1e-10.
  int fullDescent(Solid* surface, int first, int maxIterations, double settled);
  int normalDescent(Solid* surface, int first, int maxIterations);
  // The mean curvature the cost measures at sphere vertex k (sphere order)
  // on the surface as it stands.
  double measuredCurvature(size_t k) const;

  Solid* tablesFor_ = nullptr;
  // The sphere's vertices (by id2 - 1) and the surface's, with its
  // neighbours for the mean edge lengths (the faces at each vertex).
  std::unique_ptr<FlatMesh> sphereFlat_, surfaceFlat_;
  std::vector<Vertex*> surfaceVertices_;  // by sphere rank: the same ids
  std::vector<CurvatureMatrixVertexTrait*> areas_;
  std::vector<int> spokeStart_;
  std::vector<Spoke> spokes_;
};

}  // namespace Tessary

#endif
