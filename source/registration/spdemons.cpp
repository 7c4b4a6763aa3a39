/*
 * Registers scalar maps on a sphere by moving a template's points until its values match the
 * target's, trading mismatch against the roughness of the displacement field. An iteration first
 * measures the energy and a force at the present warp, then smooths that force, turns it into a
 * map of the sphere and composes it onto the warp. The warp is held twice, as vertex positions on
 * the warped sphere and as tangent vectors in total_field, and a step has to leave the two in
 * agreement. Arrays are indexed by vertex id minus one, in the same order on the three spheres.
 * Target and template data are borrowed pointers, so the caller keeps them alive while iterating.
 */
#include "registration/spdemons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/PreviousWarp.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

// The spheres come before alloc_all, which reads grid vertices through init_G2. Target gradients
// are computed here because the target stays fixed during the iterations; the template's are
// recomputed as the warp moves.
spdemons::spdemons(float** tar, float** tmp, int bw_, int n, double* wts)
    : tmp_maps(tmp), tar_maps(tar), bw(bw_), n_maps(n), map_wts(wts), n_(4 * bw_ * bw_ + 2) {
  buildSpheres();
  alloc_all();
  for (int j = 0; j < n_maps; ++j) {
    BrumeRoutines::compute_sphere_grad(tar_maps[j], tar_grad_x[j].data(), tar_grad_y[j].data(),
                                       tar_grad_z[j].data(), bw);
    reset_pole_vals(tar_grad_x[j].data(), bw);
    reset_pole_vals(tar_grad_y[j].data(), bw);
    reset_pole_vals(tar_grad_z[j].data(), bw);
  }
}

// Wraps the two single maps in one-element pointer lists with weight 1, so the loops over n_maps
// serve this case too. n_maps must be set before alloc_all, which sizes the per-map buffers from
// it.
spdemons::spdemons(float* tar, float* tmp, int bw_) : bw(bw_), n_(4 * bw_ * bw_ + 2) {
  ownMaps_[0] = {tar};
  ownMaps_[1] = {tmp};
  ownWeights_ = {1.0};
  tar_maps = ownMaps_[0].data();
  tmp_maps = ownMaps_[1].data();
  map_wts = ownWeights_.data();
  n_maps = 1;
  buildSpheres();
  alloc_all();
  BrumeRoutines::compute_sphere_grad(tar, tar_grad_x[0].data(), tar_grad_y[0].data(),
                                     tar_grad_z[0].data(), bw);
  reset_pole_vals(tar_grad_x[0].data(), bw);
  reset_pole_vals(tar_grad_y[0].data(), bw);
  reset_pole_vals(tar_grad_z[0].data(), bw);
}

// Prepares the spheres and projection matrices without running alloc_all, so the gradient, map and
// update buffers are not sized here.
spdemons::spdemons(int bw_) : bw(bw_), n_(4 * bw_ * bw_ + 2) {
  ownWeights_ = {1.0};
  map_wts = ownWeights_.data();
  n_maps = 1;
  buildSpheres();
  init_G2();
}

// The grid sphere is the fixed reference, the warped sphere carries the accumulated warp, and the
// work sphere is a scratch copy on which exp_update places a single step.
void spdemons::buildSpheres() {
  grid_sphere.generate_regular_sphere(bw, 0, 0);
  warped_sphere.generate_regular_sphere(bw, 0, 0);
  work_sphere.generate_regular_sphere(bw, 0, 0);
  grid_sphere.close_std_shape(bw, 0, 0);
  warped_sphere.close_boundaries(false);
  work_sphere.close_std_shape(bw, 0, 0);
  for (Solid* s : {&grid_sphere, &warped_sphere, &work_sphere}) s->reset_id2s();
  gridFlat_ = std::make_unique<FlatMesh>(grid_sphere, 0u);
  warpedFlat_ = std::make_unique<FlatMesh>(warped_sphere, 0u);
  workFlat_ = std::make_unique<FlatMesh>(work_sphere, 0u);
}

// Stores, per grid point p, the square of the cross-product matrix K of p. For unit p, K squared
// times a equals p(p.a) - a, which is minus the part of a tangent to the sphere at p; tangentPart
// relies on this.
void spdemons::init_G2() {
  G2.assign(static_cast<size_t>(n_), Matrix4x4());
  for (Vertex* v : grid()) {
    // Ids start at 1. With bw = 2 there are 16 regular samples plus two closing points, so n_ is
    // 18 and ids 17 and 18 take slots 16 and 17.
    const int i = v->id - 1;
    if (i < 0 || i >= n_) continue;
    if (v->id > 4 * bw * bw) {
      // The identity behind G2 needs unit length, so the closing points are rescaled, and the
      // warped sphere gets the same position to start from zero displacement.
      v->point = v->point / v->point.norm();
      warped()[static_cast<size_t>(i)]->point = v->point;
    }
    const float x = static_cast<float>(v->point.x), y = static_cast<float>(v->point.y),
                z = static_cast<float>(v->point.z);
    const Matrix4x4 K(Vector4(0, -z, y, 0), Vector4(z, 0, -x, 0), Vector4(-y, x, 0, 0),
                      Vector4(0, 0, 0, 1));
    G2[static_cast<size_t>(i)] = K;
    G2[static_cast<size_t>(i)] *= K;
  }
}

// Zeroes total_field, so a previous warp has to be set after this call, not before it.
void spdemons::alloc_all() {
  init_G2();
  const size_t n = static_cast<size_t>(n_);
  const size_t maps = static_cast<size_t>(n_maps);
  warped_maps.assign(maps, std::vector<float>(n, 0.0f));
  for (auto* a : {&tar_grad_x, &tar_grad_y, &tar_grad_z, &tmp_grad_x, &tmp_grad_y, &tmp_grad_z})
    a->assign(maps, std::vector<float>(n, 0.0f));
  for (auto* a : {&map_x, &map_y, &map_z, &sq_x, &sq_y, &sq_z}) a->assign(n, 0.0f);
  total_field.assign(n, Point());
  eul_force.assign(n, Point());
  update_field.assign(n, Point());
}

// Drops the buffers but keeps the spheres and the borrowed map pointers. alloc_all does not size
// src_wt_warped, so a source weight needs set_src_wt again afterwards.
void spdemons::release_all() {
  G2.clear();
  warped_maps.clear();
  for (auto* a : {&tar_grad_x, &tar_grad_y, &tar_grad_z, &tmp_grad_x, &tmp_grad_y, &tmp_grad_z})
    a->clear();
  for (auto* a : {&map_x, &map_y, &map_z, &sq_x, &sq_y, &sq_z}) a->clear();
  total_field.clear();
  eul_force.clear();
  update_field.clear();
  src_wt_warped.clear();
}

void spdemons::set_tar_wt(float* mask) {
  tar_wt = mask;
  use_tar_wt = true;
}

// Reads n_ values from mask and also keeps the pointer. The copy serves the Eulerian mode as it
// is, since values there stay with their source vertices; the other mode resamples it from src_wt
// at every compute_update.
void spdemons::set_src_wt(float* mask) {
  src_wt = mask;
  src_wt_warped.assign(mask, mask + n_);
  use_src_wt = true;
}

// Throws before anything is changed if the warp is unusable. Otherwise the field and the warped
// sphere are set together, so the first energy is measured at the previous warp.
void spdemons::set_existing_warp(Solid* warp) {
  const std::string why = previousWarpProblem(*warp, bw);
  if (!why.empty()) throw std::invalid_argument("spdemons: the previous warp: " + why);
  total_field = previousWarpField(*warp, bw);
  warped_sphere.warp_sphere_arcsin(total_field.data());
}

// Treats each map's target gradient as one vector field and smooths it through the harmonic
// transform, which works in place on P. The stored gradients are overwritten, so a second call
// smooths further.
void spdemons::smooth_grad(double s) {
  std::vector<Point> P(static_cast<size_t>(n_));
  FST F(P.data(), bw, true);
  for (int j = 0; j < n_maps; ++j) {
    for (int i = 0; i < n_; ++i) P[i] = Point(tar_grad_x[j][i], tar_grad_y[j][i], tar_grad_z[j][i]);
    F.Process_FST();
    F.convolve_gaussian2(s);
    F.inverse_general(bw);
    for (int i = 0; i < n_; ++i) {
      tar_grad_x[j][i] = static_cast<float>(P[i].x);
      tar_grad_y[j][i] = static_cast<float>(P[i].y);
      tar_grad_z[j][i] = static_cast<float>(P[i].z);
    }
  }
}

// Projects a onto the tangent plane at grid point i. At p = (0, 0, 1), a = (0.6, 0, 0.8) gives
// (0.6, 0, 0): for a unit a the length is the sine of the angle between the two points. The fourth
// component of h has no effect, as the first three rows of G2 are zero there.
Point spdemons::tangentPart(int i, const Point& a) const {
  const Vector4 h(a, 1.0f);
  const Matrix4x4& G = G2[static_cast<size_t>(i)];
  return Point(-(G[0] * h), -(G[1] * h), -(G[2] * h));
}

// Returns the weighted squared mismatch and fills the force that exp_update consumes. In Eulerian
// mode the target is read at the moved template vertices and the force goes to eul_force, indexed
// by those vertices; otherwise the template is resampled onto the grid and the force goes straight
// to update_field.
double spdemons::compute_update() {
  if (!eulerian) {
    BrumeRoutines::find_spherical_uv(bw, &grid_sphere, &warped_sphere, true);
    for (int j = 0; j < n_maps; ++j)
      BrumeRoutines::sample_regular_attribute(tmp_maps[j], warped_maps[j].data(), bw, &grid_sphere,
                                              &warped_sphere);
    if (use_src_wt)
      BrumeRoutines::sample_regular_attribute(src_wt, src_wt_warped.data(), bw, &grid_sphere,
                                              &warped_sphere);
  }
  if (symm) {
    for (int j = 0; j < n_maps; ++j) {
      if (eulerian) {
        BrumeRoutines::compute_sphere_grad(tmp_maps[j], tmp_grad_x[j].data(), tmp_grad_y[j].data(),
                                           tmp_grad_z[j].data(), bw, &warped_sphere);
      } else {
        BrumeRoutines::compute_sphere_grad(warped_maps[j].data(), tmp_grad_x[j].data(),
                                           tmp_grad_y[j].data(), tmp_grad_z[j].data(), bw);
      }
    }
  }
  double E = 0.0;
  std::vector<Point>& out = eulerian ? eul_force : update_field;
  for (Vertex* v : warped()) {
    const int i = v->id - 1;
    if (i < 0 || i >= n_) continue;
    const double phi = v->phi(), theta = v->theta();
    out[i] = Point();
    // The sine of the grid latitude angle offsets the crowding of samples near the poles, where
    // rows of equal count cover less area.
    const double s = std::sin(grid()[static_cast<size_t>(i)]->theta());
    for (int j = 0; j < n_maps; ++j) {
      Point g;
      double D;
      if (eulerian) {
        g = Point(BrumeRoutines::sphere_interpolate(tar_grad_x[j].data(), phi, theta, bw, true),
                  BrumeRoutines::sphere_interpolate(tar_grad_y[j].data(), phi, theta, bw, true),
                  BrumeRoutines::sphere_interpolate(tar_grad_z[j].data(), phi, theta, bw, true));
        D = static_cast<double>(
            BrumeRoutines::sphere_interpolate(tar_maps[j], phi, theta, bw, true) - tmp_maps[j][i]);
      } else {
        g = Point(tar_grad_x[j][i], tar_grad_y[j][i], tar_grad_z[j][i]);
        D = static_cast<double>(tar_maps[j][i] - warped_maps[j][i]);
      }
      if (symm) g += Point(tmp_grad_x[j][i], tmp_grad_y[j][i], tmp_grad_z[j][i]);
      // Weights scale D before it is squared, so a weight of 0.5 cuts that point's energy to a
      // quarter. They also enter the D term of the normaliser below.
      if (use_tar_wt) D *= tar_wt[i];
      if (use_src_wt) D *= src_wt_warped[i];
      E += D * D * s * map_wts[j];
      const double c = norm_step ? g * g + D * D / (sigma_x * sigma_x) : 1.0;
      // A positive D means the target exceeds the template here, so the minus sign moves the point
      // down the gradient, toward a matching value. With D = 2, g = (0.5, 0, 0), s and weight 1
      // and sigma_x = 1, c is 4.25 and the force is about (-0.235, 0, 0); without norm_step it is
      // (-1, 0, 0).
      out[i] += g * (-(D * s) * map_wts[j] / c);
    }
  }
  return E;
}

namespace {

// Sum over degrees 1 .. bw-2 of (l(l+1))^2 |coefficients|^2 of both
// components of the field the transform holds.
double fieldRegulariser(const FST& total_fst, int bw) {
  double R = 0.0;
  for (int l = 1; l <= bw - 2; ++l) {
    // The factor is 4 at degree 1 and 36 at degree 2, so fine detail is penalised heavily. The
    // product is formed in double because at l = 254 it is 64770 squared, beyond a 32-bit int.
    const double f = static_cast<double>(l) * (l + 1) * static_cast<double>(l) * (l + 1);
    for (int m = -l; m <= l; ++m) {
      const int k = tarnindex(m, l, bw);
      R += f * (total_fst.re1[k] * total_fst.re1[k] + total_fst.im1[k] * total_fst.im1[k] +
                total_fst.re2[k] * total_fst.re2[k] + total_fst.im2[k] * total_fst.im2[k]);
    }
  }
  return R;
}

}  // namespace

// Takes one step: smooths the force, scales it by step, exponentiates it when diffeo is set,
// composes it after the current warp, optionally smooths the total field, and returns the
// roughness of the result. Both transforms must be bound to this object's total_field and
// update_field, because they read and write those buffers directly.
double spdemons::exp_update(FST& total_fst, FST& update_fst) {
  if (eulerian) {
    // The Eulerian force sits at moved vertices, while smoothing and exponentiation below expect
    // grid samples, so it is carried over to the grid first.
    BrumeRoutines::find_spherical_uv(bw, &grid_sphere, &warped_sphere, true);
    BrumeRoutines::sample_field(eul_force.data(), update_field.data(), &grid_sphere,
                                &warped_sphere);
  }
  if (smooth_update) {
    if (spatial) {
      for (int k = 0; k < smooth_iters; ++k)
        BrumeRoutines::Demons_smooth_iter_reg(update_field.data(), bw, sigma_u);
    } else {
      update_fst.Process_FST();
      update_fst.convolve_gaussian2(sigma_u);
      update_fst.inverse_general(bw);
    }
  }
  if (transverse_only) {
    // Only the longitude-direction part of the update is kept.
    for (int i = 0; i < 4 * bw * bw; ++i) {
      const double phi = grid()[static_cast<size_t>(i)]->phi();
      // Unit vector of increasing longitude. At phi = 0 it is (0, 1, 0), so an update of (0.1,
      // 0.2, 0.3) becomes (0, 0.2, 0).
      const Point e(-std::sin(phi), std::cos(phi), 0.0);
      update_field[i] = e * (update_field[i] * e);
    }
  }
  reset_pole_vals(update_field.data(), bw);

  double M = 0.0;
  for (Vertex* g : grid()) {
    const int i = g->id - 1;
    if (i < 0 || i >= n_) continue;
    // The previous step left the work sphere displaced; it must start from the grid again or the
    // old step would be included in this one.
    work()[static_cast<size_t>(i)]->point = g->point;
  }
  bool finite = true;
  for (int i = 0; i < n_; ++i) {
    update_field[i] = update_field[i] * step;
    const double len = update_field[i].norm();
    if (!std::isfinite(len))
      finite = false;
    else if (len > M)
      M = len;
  }
  int squarings = 0;
  if (diffeo) {
    if (!finite) refuseInput("spherical demons: the update is not finite\n");
    squarings = 5;
    if (M > 0.0) {
      // Measures the longest step in units of pi / (2 bw) and takes the floor of its base-2
      // logarithm, with 5 as the minimum. For bw = 128 and M = 1 that is 81.5 units, hence 6
      // halvings and a scaled step of about 1.3 units. For bw = 64 and M = 0.1 the logarithm gives
      // 2, so 5 stays. The M > 0 test keeps zero out of the logarithm.
      const int n = static_cast<int>(std::floor(std::log(2.0 * M / (M_PI / bw)) / std::log(2.0)));
      if (n > 4) squarings = n;
    }
    const double scale = std::ldexp(1.0, -squarings);
    for (Point& u : update_field) u = u * scale;
  }
  work_sphere.warp_sphere_arcsin(update_field.data());
  for (Vertex* v : work()) {
    const int i = v->id - 1;
    if (i < 0 || i >= n_) continue;
    map_x[i] = static_cast<float>(v->point.x);
    map_y[i] = static_cast<float>(v->point.y);
    map_z[i] = static_cast<float>(v->point.z);
  }
  // The update map is read between grid points through its displacement
  // from the grid, not its positions: interpolating positions would move a
  // point even where the update is zero (most near the poles, where a grid
  // cell spans a wide longitude), and composing such moves at every
  // iteration folds the warp there. Each image is put back on the sphere.
  std::vector<float> dx(static_cast<size_t>(n_)), dy(dx.size()), dz(dx.size());
  auto readDisplacement = [&] {
    for (int i = 0; i < n_; ++i) {
      const Point& g = grid()[static_cast<size_t>(i)]->point;
      dx[i] = static_cast<float>(map_x[i] - g.x);
      dy[i] = static_cast<float>(map_y[i] - g.y);
      dz[i] = static_cast<float>(map_z[i] - g.z);
    }
  };
  // Applies the current update map to an arbitrary point q. The length tests avoid dividing by
  // zero.
  auto mapped = [&](const Point& q) {
    const double phi = q.phi(), theta = q.theta();
    const double len = q.norm();
    const Point on = len > 0.0 ? q / len : q;
    const Point a = on + Point(BrumeRoutines::sphere_interpolate(dx.data(), phi, theta, bw, false),
                               BrumeRoutines::sphere_interpolate(dy.data(), phi, theta, bw, false),
                               BrumeRoutines::sphere_interpolate(dz.data(), phi, theta, bw, false));
    const double alen = a.norm();
    return alen > 0.0 ? a / alen : a;
  };
  readDisplacement();
  // Composing the small map with itself doubles the number of applications per pass, so 5 passes
  // apply the 1/32 step 32 times. Without diffeo there are no passes and the full step is used
  // directly.
  for (int s = 0; s < squarings; ++s) {
    for (int i = 0; i < n_; ++i) {
      const Point u = mapped(Point(map_x[i], map_y[i], map_z[i]));
      sq_x[i] = static_cast<float>(u.x);
      sq_y[i] = static_cast<float>(u.y);
      sq_z[i] = static_cast<float>(u.z);
    }
    map_x = sq_x;
    map_y = sq_y;
    map_z = sq_z;
    // mapped reads the displacements, not map_x, so they must be refreshed after each squaring;
    // otherwise the next pass would compose with the earlier, smaller map.
    readDisplacement();
  }

  for (Vertex* v : warped()) {
    const int i = v->id - 1;
    if (i < 0 || i >= n_) continue;
    // The update is applied to where the vertex already is, so it acts after the accumulated warp.
    Point a = mapped(v->point);
    const Point g = grid()[static_cast<size_t>(i)]->point;
    if (transverse_only) {
      const double tg = g.theta(), pa = a.phi();
      // Keeps the vertex on its original latitude and takes just the longitude of the moved point.
      a = Point(std::sin(tg) * std::cos(pa), std::sin(tg) * std::sin(pa), std::cos(tg));
    }
    v->point = a;
    total_field[i] = tangentPart(i, a);
    // A tangent vector stores the sine of the turn, and turns of 60 and 120 degrees both give
    // 0.866. From a quarter turn on, the field no longer determines the position, which this flag
    // records.
    if (g * a <= 0.0) beyond_half_pi = true;
  }
  // Needed even without smoothing, because the regulariser is computed from these coefficients.
  total_fst.Process_FST();
  if (smooth_field) {
    if (spatial) {
      for (int k = 0; k < smooth_iters; ++k)
        BrumeRoutines::Demons_smooth_iter_reg(total_field.data(), bw, sigma_v);
    } else {
      total_fst.convolve_gaussian2(sigma_v);
      total_fst.inverse_general(bw);
      reset_pole_vals(total_field.data(), bw);
    }
    for (Vertex* g : grid()) {
      const int i = g->id - 1;
      if (i < 0 || i >= n_) continue;
      const Point t = total_field[i];
      // A vector longer than 1 has no arcsin turn; it is applied as a quarter turn.
      Point p = g->point * std::sqrt(std::max(0.0, 1.0 - t * t)) + t;
      if (transverse_only) {
        const double tg = g->theta(), pp = p.phi();
        p = Point(std::sin(tg) * std::cos(pp), std::sin(tg) * std::sin(pp), std::cos(tg));
        total_field[i] = tangentPart(i, p);
      }
      warped()[static_cast<size_t>(i)]->point = p;
    }
  }
  return fieldRegulariser(total_fst, bw);
}

// Runs the iterations and returns the last saved field, which can be a step behind total_field and
// the warped sphere. The transforms hold pointers into the two field vectors, so neither may be
// reallocated during the loop.
std::vector<Point> spdemons::iterate_demons(int n_iter, double tol) {
  FST total_fst(total_field.data(), bw, true);
  FST update_fst(update_field.data(), bw, true);
  std::vector<Point> best(static_cast<size_t>(n_));
  const double w = use_lap_wt ? lap_wt : sigma_v * sigma_v;
  steps.matched = 0.0;
  steps.planned = std::max(0, n_iter);
  for (int j = 0; j < n_maps; ++j)
    steps.matched += matchedEnergy(tar_maps[j], tmp_maps[j], bw, map_wts[j]);
  // The first pass uses tol + 1e20 as its decrease, which has to exceed tol. That fails for NaN,
  // infinities and huge values such as 1e40, where the addition changes nothing. If the loop is
  // skipped, the returned vector holds default points.
  if (!(n_iter < 1 || !(tol + 1e20 > tol) || beyond_half_pi)) {
    // The start's own regulariser: a previous warp's field is not zero.
    total_fst.Process_FST();
    double R = fieldRegulariser(total_fst, bw), E0 = 0.0, Eprev = 0.0;
    // The pass whose field is `best`, and the last one printed.
    int bestI = -1, lastPrinted = -1;
    double bestE = 0.0, bestR = 0.0;
    // With n_iter = 3, passes 0, 1 and 2 measure and step, and pass 3 just measures.
    for (int i = 0;; ++i) {
      // The pass after the last iteration measures where its step led and
      // takes no step of its own: a run of n iterations takes n steps, so
      // that runs chained through a previous warp add up.
      const bool last = i == n_iter;
      const double fid = compute_update();
      // R belongs to the field being measured: it comes from the start or from the exp_update that
      // produced this warp.
      const double E = fid + w * R;
      double rel;
      if (i == 0) {
        E0 = E;
        rel = tol + 1e20;
      } else {
        // The decrease is relative to the starting energy, not the previous one: from 50 to 45
        // with E0 = 100 it is 0.05.
        rel = (Eprev - E) / E0;
      }
      if (rel > 0) {
        // Copied before exp_update overwrites total_field, and saved when the energy fell since
        // the previous pass.
        best = total_field;
        bestI = i;
        bestE = E;
        bestR = R;
      }
      if (i >= 1) steps.judge(Eprev, E, E0);
      const double Rnext = last ? R : exp_update(total_fst, update_fst);
      std::printf("iter \t%i\t fid \t %lf\t lap \t %lf \t total \t %lf\n", i, E, R, E + w * R);
      lastPrinted = i;
      if (last) break;
      steps.passes = i + 1;
      // A step that turned a point past pi/2 is not measured.
      if (i + 1 == n_iter && !beyond_half_pi) {
        Eprev = E;
        R = Rnext;
        continue;
      }
      if (i + 1 == n_iter) break;
      // Written as a negation so that a NaN decrease also stops the loop.
      if (!(rel > tol)) {
        steps.stoppedOnDecrease(rel, Eprev, E);
        break;
      }
      if (beyond_half_pi) {
        steps.stop = DemonsSteps::Stop::QuarterTurn;
        break;
      }
      Eprev = E;
      R = Rnext;
    }
    // The last energy told is the returned field's: its pass's line once
    // more when a later pass was printed.
    if (bestI >= 0 && bestI != lastPrinted)
      std::printf("iter \t%i\t fid \t %lf\t lap \t %lf \t total \t %lf\n", bestI, bestE, bestR,
                  bestE + w * bestR);
  }
  if (beyond_half_pi) {
    // The step that turned past pi/2 is not in the best field.
    ++steps.refused;
    std::printf("THE FIELD CONTAINS WARPS BEYOND PI/2\n");
  }
  return best;
}

}  // namespace Tessary
