#ifndef GYRANT_REGISTRATION_METRICTENSORMISMATCH_H
#define GYRANT_REGISTRATION_METRICTENSORMISMATCH_H

// How differently two surfaces are stretched by their spherical maps once a
// sphere warp (arcsin convention) carries the template: on the regular sphere
// of bandwidth bw the target's first fundamental form T and the template's M
// are sampled, the local cost |log(T^-1/2 M T^-1/2)|^2 (optionally weighted
// by (det T det M)^(1/4)) is summed with spherical area weights, and a
// force per grid point is derived from its Euler-Lagrange equation.
//
// Arrays are indexed by grid index i = id2 - 1 of a regular sphere: 4 bw^2
// grid points, then the pole at z < 0 and the pole at z > 0.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/Vector4.h"
#include "mesh/Solid.h"
#include "registration/FundForm.h"

namespace Tessary {

class MetricTensorMismatch {
 public:
  // Does the target side once. The four meshes and the warp stay the caller's.
  MetricTensorMismatch(Solid* target, Solid* templ, Solid* target_sphere, Solid* templ_sphere,
                       Point* warp, int bw);

  bool normalize = false;
  int bw;
  Solid* target;
  Solid* templ;
  Solid* target_sphere;
  Solid* templ_sphere;
  Solid target_grid;
  Solid templ_grid;
  Solid target_moved;
  Solid templ_moved;
  Point* warp;
  double cost = 0.0;
  std::vector<Point> force;
  std::vector<float> warp_x, warp_y, warp_z;
  std::vector<Point> back_field;
  std::vector<Point> t_inv_root, t_inv_root_ds, t_inv_root_dt;
  std::vector<Point> e1, e2;
  std::vector<double> area_wt;
  std::vector<double> norm_w, norm_w_s, norm_w_t, norm_w_s_templ, norm_w_t_templ;
  std::unique_ptr<FundForm> target_form;
  std::unique_ptr<FundForm> templ_form;

  void alloc();
  void initialize();
  // One evaluation for the warp's current contents: fills cost and force.
  void Process();
  void move_target_sphere_backwards();
  void move_template_sphere_forward();
  // (force along e1, force along e2, local cost) at grid index i.
  Point compute_local_dist(int i);
  static Vector4 Three_Matrix_deriv(Vector4 A, Vector4 B, Vector4 C, Vector4 dA, Vector4 dB,
                                    Vector4 dC);
  static Point LogSymM(Point S);

 private:
  int n_;  // 4 bw^2 + 2
};

}  // namespace Tessary

#endif
