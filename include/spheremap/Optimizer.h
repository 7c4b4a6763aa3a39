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
// must come before Optimize. The optimizers keep the mesh's flat view
// (mesh/FlatMesh.h) and its trait pointers, built on first use; call
// forget() after editing the mesh's connectivity or traits.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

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

  // ---- Landmark matching and tracking (HarmonicLandmarks.cpp) ----
  // Each copies one key of every vertex's trait string into its trait, the
  // numbers passing through single precision: "rgb" -> rgb, "pdmin_conf"
  // (two numbers) -> pdmin, "pdmin" -> pdmin, "uv" -> uv_u, uv_v,
  // "conformal" -> conformal, "landmarkpos" -> landmarkpos. Components the
  // value lacks keep what they held, except that a vertex without a
  // "landmarkpos" is no landmark (x = -99999).
  void read_rgb();
  void readpd();
  void reading_pd();
  void readuv();
  void readconformal();
  void readlandmarkpos();
  // 1/2 sum over non-boundary edges of w |c_a - c_b|^2 + 1/2 lambda sum over
  // landmark vertices (landmarkpos.x != -99999) of |c_v - L_v|^2, summed in
  // single precision.
  float EnergyWithLandmarkEnergy(double lambda);
  // Its gradient with respect to every conformal point, into grad.
  void LaplacianWithLandmarkEnergy(double lambda);
  // The gradient, then its part tangent to the sphere at each point.
  void AbsoluteDifferentiationWithLandmarkEnergy(double lambda);
  // Projected descent of the landmark energy from the "conformal" map
  // towards the "landmarkpos" targets, at most 8000 steps; logs every tenth.
  void LandmarkEnergy(float lambda, float step, float threshold, const char* log_path);
  // (1/n) sum over the n segments of the curve P_0 .. P_n of
  // |D_i - unit(P_{i+1} - P_i)|^2; 0 without segments. A segment of no
  // length adds nothing.
  double Energy_tracking(int n, const Point* curve, const Point* dirs);
  // Moves the interior vertices of the curve listed in list_path (n, then
  // n vertex ids) so that its tangents follow the vertices' "pd" field
  // (pointlocator2dVertexTrait, already on the curve's vertices); writes n
  // and the n moved points, one "x y z" line each, to out_path.
  void tracking_fast(const char* list_path, const char* out_path);
  // reading_pd(), then tracking_fast when n < 2.
  void variational(const char* list_path, const char* out_path, int* ids1, int* ids2, int n);
  // Colours the vertices of ids1[i], ids2[i] blue and writes the mesh with
  // colours; the first argument is not used.
  void addlandmark_blue(const char* unused, int* ids1, int* ids2, int n, const char* out_path);
  // The same for the pairs of a list file (n, then n pairs of ids).
  void addinitiallandmark1(const char* list_path, const char* out_path);
  // Splits at their midpoints the edges of the second block of the list
  // file (two blocks of n and n id pairs) and writes the mesh to
  // "brain_landmarksplit.m" in the working directory.
  void edgesplitvariational(const char* list_path);
  // coord_sum += the positions of the same ids in `other`.
  void addcoordintates(Solid* other);
  void dividecoordintates(int n);
  // coord_sum := the mean position over the seven meshes.
  void averaging(Solid* m1, Solid* m2, Solid* m3, Solid* m4, Solid* m5, Solid* m6, Solid* m7);
  // Mesh writers: the (uv, 0) plane with colours; the conformal map with
  // colours; the positions with colours and the conformal map.
  void meshtouv(const char* path);
  void meshtosphere(const char* path);
  void writeoutmesh(const char* path);

  // ---- Curvature, principal directions, exports (HarmonicCurvature.cpp) ----
  // Frame e1, e2 (not normalised) of every vertex's tangent plane from its normal.
  void coordinate();
  // Least-squares (x, y, z) of the rows (a, b, 0 | g), (0, a, b | h),
  // (c, d, 0 | i), (0, c, d | j), (e, f, 0 | k), (0, e, f | l).
  void leastsquare(double a, double b, double c, double d, double e, double f, double g, double h,
                   double i, double j, double k, double l, double& x, double& y, double& z);
  // Second fundamental form of v from the normals of its faces' corners,
  // angle-weighted, in v's frame (coordinate() and compute_parameter() first).
  void compute_II(Vertex* v);
  // Principal curvatures and directions of the form [[e f][f g]] in (e1, e2).
  void principaldirection(double e, double f, double g, Point e1, Point e2, Point& dmin,
                          Point& dmax, double& kmin, double& kmax);
  // Forms and directions of every vertex, written to "mesh_principaldirection.m".
  void principal_output();
  // Minimal principal directions carried into the "uv" parameter plane.
  void addCurvatureRect(const char* path);
  // Curvature records (two integers, then eleven numbers per vertex id 1,
  // 2, ...) into the traits; the mesh with them to out_path.
  void addCurvatureInfo(const char* record_path, const char* out_path);
  // Counted text export with the coordinates divided by scale.
  void meshtoCurvatureInput(const char* path, double scale);
  // OFF export with the coordinates divided by 100.
  void meshtoOFF(const char* path);
  // G := uv_u^2 + uv_v^2 of every vertex.
  void defineG();
  // Mean over each vertex's faces of the gradient of G in the (u, v) plane;
  // written to "outputtgradinfo.txt".
  void gradfunc();

 private:
  friend class Process_CG0_CM;
  void edgeSplit(const char* list_path, bool parametersAfterFirstMessage);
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

  // Each makes a HarmonicOptimizer on the mesh, runs its compute_parameter,
  // then the member of the same name (the traits must be on the mesh).
  void addinitiallandmark1(const char* list_path, const char* out_path);
  void averaging(Solid* m1, Solid* m2, Solid* m3, Solid* m4, Solid* m5, Solid* m6, Solid* m7);
  void meshtosphere(const char* path);
  // LandmarkEnergy, then writeoutmesh(out_path).
  void variationaloptimized(float lambda, float step, float threshold, const char* log_path,
                            const char* out_path);
  void tracking_fast(const char* list_path, const char* out_path);
  void meshtouv(const char* path);
  void addlandmarkblue(const char* unused, int* ids1, int* ids2, int n, const char* out_path);
  // compute_parameter runs after the first console message.
  void edgesplitvariational(const char* list_path);
  void variational(const char* list_path, const char* out_path, int* ids1, int* ids2, int n);
  void meshtoOFF(const char* path);
  // coordinate() only.
  void PrincipalDirectionProcess();
  // gradfunc().
  void testgradfunc();
  void AddCurvatureRect(const char* path);
  void AddCurvatureInfo(const char* record_path, const char* out_path);
  // Scale 100.
  void meshtoCurvatureInput(const char* path);
};

}  // namespace Tessary

#endif
