#ifndef GYRANT_REGISTRATION_SP_LM_WARP_H
#define GYRANT_REGISTRATION_SP_LM_WARP_H

// Warps the regular sphere of bandwidth bw so that source landmarks move onto
// their targets. The field (one tangent vector per sphere vertex, arclength
// convention: length = turning angle) is at each vertex the inverse-distance
// weighted mean of the pairs' log-map vectors carried there by parallel
// transport; it may be smoothed by heat-kernel smoothing of its vector
// harmonics and is applied by turning each vertex along its great circle.
// Landmarks come from two curve sets corresponding point by point, located on
// their meshes (which carry the sphere's element numbering) at the nearest
// point of the surface and carried to the sphere at the same barycentric
// weights; an optional rigid pre-alignment turns the targets first.
// Landmarks and vertices count as directions: a point of the grid's
// polyhedron, or a pole inside the sphere, stands for the direction it lies
// in.

#include "core/Point.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"

namespace Tessary {

class SP_LM_warp {
 public:
  // Curve sets that differ in level count or total point count end the run
  // with a message and status 1.
  SP_LM_warp(int bw, Solid* src_mesh, Solid* tar_mesh, ucfmesh* src_curves, ucfmesh* tar_curves);
  // For warp_sphere and apply_warp only.
  explicit SP_LM_warp(int bw);
  SP_LM_warp(const SP_LM_warp&) = delete;
  SP_LM_warp& operator=(const SP_LM_warp&) = delete;

  Solid sphere;
  double alpha = 0.0, beta = 0.0, gamma = 0.0;
  Solid* src_mesh = nullptr;
  Solid* tar_mesh = nullptr;
  ucfmesh* src_curves = nullptr;
  ucfmesh* tar_curves = nullptr;
  int bw = 0;
  int levels = 0;
  int n_points = 0;
  // Vertex k's position holds the field vector of sphere vertex k.
  Solid field;
  bool arcsin = false;
  bool smooth_apply = false;
  bool pre_align = false;
  // With pre_align: alpha, beta, gamma are the rotation's, as set; else the
  // rotation is found from the landmarks (to the correlation grid's
  // resolution, a few degrees).
  bool angles_given = false;

  // A landmark whose mesh has no triangle ends the run with a message and
  // status 1.
  void compute_spherical_projections();
  // The field from n pairs of directions (points off the origin, of any
  // length); applied when `apply`. Returns the sum of |t - s|^2 of the
  // points as given. A vertex where every pair has weight 0 gets a zero
  // vector.
  double warp_sphere(Point* src, Point* tar, int n, bool apply);
  void smooth_field(double sigma);
  void smooth_field(double sigma, Point* unused_targets, Vector4* unused_locations, int unused_n);
  void apply_warp();
  // Rescales every field vector to length sin|v| (its direction kept), so that
  // apply_warp and a written field follow the arcsin convention. A vector
  // longer than pi/2 ends the run with a message and status 1.
  void convert_to_arcsin();
  void smooth_field_laplacian(int n);
  // Arrows of the field at every step-th row and column, written as a mesh.
  void print_field(const char* path, int step, double width);

 private:
  void buildSpheres(int bw);
  int sphereBw_ = 0;
};

}  // namespace Tessary

#endif
