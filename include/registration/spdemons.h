#ifndef GYRANT_REGISTRATION_SPDEMONS_H
#define GYRANT_REGISTRATION_SPDEMONS_H

// Diffeomorphic spherical demons: registers template maps onto target maps
// (regular attributes of bandwidth bw, N = 4 bw^2 + 2 floats in vertex-id
// order) and returns the warp field in the arcsin convention. Each iteration
// computes a demons force per grid point, smooths it (vector spherical
// harmonics or spatial passes), exponentiates it by scaling and squaring,
// composes it with the current warp and optionally smooths the total warp.
// The energy is the weighted squared difference plus a weighted Laplacian
// energy of the total field's vector-harmonic coefficients.

#include <memory>
#include <vector>

#include "core/Matrix4x4.h"
#include "core/Point.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "registration/DemonsSteps.h"

namespace Tessary {

class FST;

class spdemons {
 public:
  // Multi-map form; the three pointers stay the caller's.
  spdemons(float** tar_maps, float** tmp_maps, int bw, int n_maps, double* map_wts);
  // One-map form, weight 1.
  spdemons(float* tar, float* tmp, int bw);
  // Spheres and projectors only.
  explicit spdemons(int bw);
  spdemons(const spdemons&) = delete;
  spdemons& operator=(const spdemons&) = delete;

  float** tmp_maps = nullptr;
  float** tar_maps = nullptr;
  std::vector<std::vector<float>> warped_maps;
  std::vector<float> src_wt_warped;
  float* tar_wt = nullptr;
  float* src_wt = nullptr;
  int bw;
  int smooth_iters = 1;
  int n_maps = 1;
  std::vector<Matrix4x4> G2;
  std::vector<Point> total_field;
  std::vector<Point> eul_force;
  std::vector<Point> update_field;
  Solid grid_sphere;
  Solid warped_sphere;
  Solid work_sphere;
  double sigma_u = 0.001;
  double sigma_v = 0.001;
  double sigma_x = 0.3;
  double lap_wt = 0.0;
  double step = 1.0;
  double* map_wts = nullptr;
  bool smooth_update = true;
  bool smooth_field = true;
  bool beyond_half_pi = false;
  bool use_lap_wt = false;
  bool diffeo = true;
  bool spatial = false;
  bool symm = false;
  bool eulerian = false;
  bool norm_step = false;
  bool transverse_only = false;
  bool use_tar_wt = false;
  bool use_src_wt = false;
  std::vector<float> map_x, map_y, map_z;
  std::vector<float> sq_x, sq_y, sq_z;
  std::vector<std::vector<float>> tar_grad_x, tar_grad_y, tar_grad_z;
  std::vector<std::vector<float>> tmp_grad_x, tmp_grad_y, tmp_grad_z;
  // How the steps of iterate_demons fared: lowered when the energy after a
  // step fell (the step is in the best field), refused when it rose or the
  // step turned a point past pi/2.
  DemonsSteps steps;

  void set_tar_wt(float* mask);
  void set_src_wt(float* mask);
  // Starts from a previous warp: a mesh carrying the regular sphere's vertex
  // ids, each position a field vector or the point its grid point goes to
  // (PreviousWarp.h). Ids outside 1..N are passed over; a warp that
  // previousWarpProblem refuses throws std::invalid_argument.
  void set_existing_warp(Solid* warp);
  void smooth_grad(double s);
  // The best field found (N vectors); zeros with n_iter < 1. Each of the
  // n_iter iterations measures the field and steps from it; a last pass
  // measures where the last step led, so that the field returned can hold
  // n_iter steps and a run started from it (set_existing_warp) goes on as
  // this one would have. Prints one progress line per pass and, when the
  // last one printed is not the best field's, that field's line once more.
  // `steps` tells how many iterations ran and why the run ended
  // (demonsEarlyStop words it).
  std::vector<Point> iterate_demons(int n_iter, double tol);
  // One force evaluation; returns the fidelity term.
  double compute_update();
  // Smooths, exponentiates and composes the update; returns the regulariser.
  // The update map is read between grid points through its displacement
  // from the grid (a zero update moves nothing), and every point it gives
  // is put back on the unit sphere. A non-finite update ends the run with a
  // message and status 1.
  double exp_update(FST& total_fst, FST& update_fst);
  void init_G2();
  void alloc_all();
  void release_all();

 private:
  void buildSpheres();
  // The grid position i + 1 would have as a unit tangent projector input.
  Point tangentPart(int i, const Point& a) const;

  int n_;  // 4 bw^2 + 2
  std::vector<float*> ownMaps_[2];
  std::vector<double> ownWeights_;
  // The three spheres' flat views: vertices by rank, i.e. by id - 1.
  std::unique_ptr<FlatMesh> gridFlat_, warpedFlat_, workFlat_;
  const std::vector<Vertex*>& grid() const { return gridFlat_->vertex; }
  const std::vector<Vertex*>& warped() const { return warpedFlat_->vertex; }
  const std::vector<Vertex*>& work() const { return workFlat_->vertex; }
};

}  // namespace Tessary

#endif
