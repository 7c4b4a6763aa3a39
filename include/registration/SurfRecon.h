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
// Process minimises the cost by damped Gauss-Newton steps (Levenberg-
// Marquardt; each step solved by conjugate gradients, preconditioned by the
// 3x3 blocks of the vertices) that move every coordinate: a metric fixes
// where along the surface each vertex lies as well as the shape, and a
// descent along the normals alone made a sphere given an ellipsoid's metric
// bulge where it should slide. A step that would turn a face over is not
// taken. The descent starts from the nearest to the targets of: the given
// surface scaled to their size; the linear image of the sphere whose metric
// is nearest the given one (an ellipsoid); and, on a fine grid, the answer
// of the grid of half the bandwidth carried back to it, which is solved the
// same way. From a start far from the targets it reaches them in stages
// from the start's own lengths and curvatures (aimed straight at far
// targets the surface folds: a cap pushed in keeps every length).
//
// The target of an edge is the mean of the squared lengths the metrics at
// its two ends give it: each end's alone is off to the first order in the
// edge's length wherever the metric changes along it.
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
  // The sphere's bandwidth; set it before Process.
  int bw = 64;
  std::unique_ptr<DiscreteCurvature> curvature;
  std::vector<Point> length_grad;
  std::vector<Point> curvature_grad;

  // Reshapes `surface` in place and sets `misfit`. Differing vertex or face
  // counts end the run with a message and status 1.
  void Process(Solid* surface);
  // After Process: the root mean square, over the edges, of the surface's
  // squared lengths' misses relative to their targets, weighted as the cost
  // weighs them. A metric the descent reached leaves a few thousandths.
  double misfit = 0.0;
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
  // Each face's halfedges (first, next, previous) as source and target
  // slots (id2 - 1).
  struct FaceSlots {
    size_t source[3], target[3];
  };
  static constexpr int kCoarsest = 8;
  static constexpr int kMostStages = 20;
  // A stage's targets move by this share of their size.
  static constexpr double kMisfitPerStage = 0.05;
  static constexpr int kStageIterations = 30;
  static constexpr int kFinalIterations = 200;
  static constexpr int kMaxInnerIterations = 400;
  static constexpr double kInnerTolerance = 1e-3;
  // A descent has settled once no vertex moves by this share of its mean
  // edge, or the cost drops by less than its given share of itself.
  static constexpr double kSettledMove = 1e-3;
  // ... or its last kStallSteps steps gained less than kStallShare of what
  // it has gained.
  static constexpr size_t kStallSteps = 5;
  static constexpr double kStallShare = 0.01;

  void buildTables(Solid* surface);
  // The cost in double precision, the surface's normals as they stand.
  double exactCost() const;
  // The mean curvature the cost measures at sphere vertex k (sphere order).
  double measuredCurvature(size_t k) const;
  // Root mean square of the squared-length misses over their targets,
  // weighted as the cost weighs them.
  double lengthMisfit() const;
  // The linear image B u of the unit sphere (B symmetric positive definite,
  // by id2 - 1) whose metric is nearest the targets; false when none is.
  bool linearFit(std::vector<Point>& out) const;
  // The answer on the grid of half the bandwidth from the start (by id2 - 1)
  // carried down to it, interpolated back onto this grid; false where the
  // sphere is not the closed regular sphere of an even bandwidth of at
  // least 2 kCoarsest.
  bool coarseStart(const std::vector<Point>& start, std::vector<Point>& out);
  // The stages and their descents from the surface as it stands.
  void descend(Solid* surface);
  // The positions and unnormalised vertex normals (by id2 - 1) that
  // gaussNewtonProduct linearises about: the surface as it stands.
  void linearize();
  // The Gauss-Newton matrix of the cost times v, by id2 - 1: twice J^T J v,
  // J the slopes of the square roots of the cost's terms (normals following
  // the positions).
  void gaussNewtonProduct(const std::vector<Point>& v, std::vector<Point>& out) const;
  // Damped Gauss-Newton descent from the surface as it stands, printing one
  // progress line an accepted step numbered from `first`; returns their
  // count.
  int leastSquares(Solid* surface, int first, int maxIterations, double settled, double& lambda);

  // The grids of half the bandwidth print nothing.
  bool quiet_ = false;
  Solid* tablesFor_ = nullptr;
  // The sphere's vertices (by id2 - 1) and the surface's, with its
  // neighbours for the mean edge lengths (the faces at each vertex).
  std::unique_ptr<FlatMesh> sphereFlat_, surfaceFlat_;
  std::vector<Vertex*> surfaceVertices_;  // by sphere rank: the same ids
  std::vector<CurvatureMatrixVertexTrait*> areas_;
  std::vector<size_t> curvatureSlot_;  // by sphere rank: id2 - 1 of the sphere vertex
  std::vector<int> spokeStart_;
  std::vector<Spoke> spokes_;
  std::vector<FaceSlots> faceSlots_;
  // What gaussNewtonProduct reads of the surface it linearises about: each
  // face's edges, squared lengths, normal and corner weights (as
  // UpdateNormals weighs them), each vertex's unit normal and Laplacian,
  // each spoke's vector.
  struct LinearFace {
    Point E[3], N;
    double len2[3], w[3];
    bool flat;
  };
  struct LinearVertex {
    size_t slot;
    double rootA, c, length;
    Point normal, lap;
  };
  std::vector<Point> at_;
  std::vector<LinearFace> faceFrames_;
  std::vector<LinearVertex> linearVertices_;
  std::vector<Point> spokeVectors_;
  mutable std::vector<Point> scratchNormal_, scratchSlope_;
};

}  // namespace Tessary

#endif
