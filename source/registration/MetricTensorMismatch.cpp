/*
 * Scores how far the template's surface metric, carried along by a spherical warp, differs from
 * the target's, and derives a force at the grid points. The constructor copies the spheres and
 * works out the target side once. Process() reads the warp afresh: it moves the target sphere
 * backwards, uses that to carry the template sphere forward, remeasures the template metric on the
 * grid, and gathers cost and force from compute_local_dist(). Each step feeds the next, so their
 * order is fixed.
 */
#include "registration/MetricTensorMismatch.h"

#include <cmath>
#include <cstdio>

#include "mesh/FlatMesh.h"
#include "meshproc/PMRecords.h"
#include "registration/GridSphere.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"

namespace Tessary {

MetricTensorMismatch::MetricTensorMismatch(Solid* target_, Solid* templ_, Solid* target_sphere_,
                                           Solid* templ_sphere_, Point* warp_, int bw_)
    : bw(bw_),
      target(target_),
      templ(templ_),
      target_sphere(target_sphere_),
      templ_sphere(templ_sphere_),
      warp(warp_),
      n_(4 * bw_ * bw_ + 2) {
  templ_sphere->copy(templ_moved);
  target_sphere->copy(target_moved);
  templ_moved.reset_id2s();
  target_moved.reset_id2s();
  buildGridSphere(templ_grid, bw);
  buildGridSphere(target_grid, bw);
  normalize = false;
  alloc();
  initialize();
}

void MetricTensorMismatch::alloc() {
  const size_t n = static_cast<size_t>(n_);
  force.assign(n, Point());
  warp_x.assign(n, 0.0f);
  warp_y.assign(n, 0.0f);
  warp_z.assign(n, 0.0f);
  back_field.assign(static_cast<size_t>(target_moved.numVertices()), Point());
  t_inv_root.assign(n, Point());
  t_inv_root_ds.assign(n, Point());
  t_inv_root_dt.assign(n, Point());
  e1.assign(n, Point());
  e2.assign(n, Point());
  area_wt.assign(n, 0.0);
  norm_w.assign(n, 1.0);
  norm_w_s.assign(n, 0.0);
  norm_w_t.assign(n, 0.0);
  norm_w_s_templ.assign(n, 0.0);
  norm_w_t_templ.assign(n, 0.0);
}

void MetricTensorMismatch::initialize() {
  BrumeRoutines::find_spherical_uv(bw, &target_grid, target_sphere, true);
  target_form = std::make_unique<FundForm>(target, target_sphere, &target_grid);
  target_form->Compute_I();
  // This form points at templ_moved and is measured in Process(), after each move; the target form
  // is final here because its sphere and grid stay put.
  templ_form = std::make_unique<FundForm>(templ, &templ_moved, &templ_grid);
  const int gridCount = 4 * bw * bw;
  const FlatMesh targetGrid(target_grid, 0u);
  for (Vertex* v : targetGrid.vertex) {
    const int i = v->id2 - 1;
    if (i < 0 || i >= n_) continue;
    const Point& T = target_form->metric[i];
    // R is T^(-1/2), so R M R is the identity where the template metric M equals T; T = diag(4, 1)
    // gives R = diag(1/2, 1).
    const Point R = T.SymInverse().SymRoot();
    t_inv_root[i] = R;
    // The derivative of T^-1/2 belongs at T: taken at R it would be the
    // derivative of R^-1/2, which leaves a force between identical surfaces.
    t_inv_root_ds[i] = T.SymInvRoot_derivative(target_form->metric_ds[i]);
    t_inv_root_dt[i] = T.SymInvRoot_derivative(target_form->metric_dt[i]);
    // This is the frame rule FundForm uses for its s and t directions, so force components along s
    // and t can be laid on e1 and e2.
    FundForm::tangentFrame(v->point, e1[i], e2[i]);
    if (i < gridCount) {
      // Row spacing pi / (2 bw) times column spacing pi / bw, shrunk by sin(theta) towards the
      // poles; over the grid these add up to about 4 pi, the area of the unit sphere.
      area_wt[i] = std::sin(v->point.theta()) * M_PI * M_PI / (2.0 * bw * bw);
    } else {
      const double a = M_PI / (8.0 * bw);
      area_wt[i] = a * a;
    }
    norm_w[i] = 1.0;
    norm_w_s[i] = norm_w_t[i] = norm_w_s_templ[i] = norm_w_t_templ[i] = 0.0;
  }
}

void MetricTensorMismatch::move_target_sphere_backwards() {
  for (int i = 0; i < n_; ++i) {
    warp_x[i] = static_cast<float>(warp[i].x);
    warp_y[i] = static_cast<float>(warp[i].y);
    warp_z[i] = static_cast<float>(warp[i].z);
  }
  const FlatMesh original(*target_sphere, 0u);
  const FlatMesh moved(target_moved, 0u);
  for (Vertex* v : moved.vertex) {
    const Vertex* o = original.vertexOfId(v->id);
    // An earlier call left this sphere warped, so its points go back to the original first; phi
    // and theta below must be those of the unmoved vertex.
    if (o) v->point = o->point;
    const double phi = v->phi(), theta = v->theta();
    const size_t slot = static_cast<size_t>(v->id2 - 1);
    if (slot >= back_field.size()) continue;
    // Negating the field sampled at the vertex gives an approximate inverse of the warp, closest
    // for small displacements.
    back_field[slot] =
        Point(-BrumeRoutines::sphere_interpolate(warp_x.data(), phi, theta, bw, false),
              -BrumeRoutines::sphere_interpolate(warp_y.data(), phi, theta, bw, false),
              -BrumeRoutines::sphere_interpolate(warp_z.data(), phi, theta, bw, false));
  }
  target_moved.warp_sphere_arcsin(back_field.data());
}

void MetricTensorMismatch::move_template_sphere_forward() {
  // Each template vertex is looked up on the moved target sphere and takes the matching place on
  // the unmoved one, which undoes the backward move.
  FastSampling sampler(&target_moved, templ_sphere, target_sphere);
  sampler.coordinate_mode = true;
  sampler.quiet = true;
  sampler.Process();
  const FlatMesh moved(templ_moved, 0u);
  const FlatMesh sphere(*templ_sphere, 0u);
  for (Vertex* v : sphere.vertex) {
    vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
    Vertex* m = moved.vertexOfId(v->id);
    if (!m) continue;
    // A vertex the moved target sphere does not hold stays where it was.
    const double len = t ? t->m_point.norm() : 0.0;
    if (t && t->m_found && len > 0.0) {
      m->point = t->m_point / len;
    } else {
      m->point = v->point;
    }
  }
}

void MetricTensorMismatch::Process() {
  std::printf("in process\n");
  move_target_sphere_backwards();
  move_template_sphere_forward();
  BrumeRoutines::find_spherical_uv(bw, &templ_grid, &templ_moved, true);
  templ_form->Compute_I();
  cost = 0.0;
  const FlatMesh templateGrid(templ_grid, 0u);
  for (Vertex* v : templateGrid.vertex) {
    const int i = v->id2 - 1;
    if (i < 0 || i >= n_) continue;
    const Point r = compute_local_dist(i);
    force[i] = e1[i] * r.x + e2[i] * r.y;
    cost += r.z * area_wt[i];
  }
  std::printf("thru process\n");
}

Vector4 MetricTensorMismatch::Three_Matrix_deriv(Vector4 A, Vector4 B, Vector4 C, Vector4 dA,
                                                 Vector4 dB, Vector4 dC) {
  return ((dA ^ B) ^ C) + ((A ^ dB) ^ C) + ((A ^ B) ^ dC);
}

Point MetricTensorMismatch::LogSymM(Point S) { return Vector4(S).LogSymMat().Sym2x2(); }

// Returns the variation of the local cost along e1 and e2 in x and y, and the cost itself in z.
// Without normalize the cost is |log(R M R)|^2: with T the identity and M = diag(e^2, 1) the log
// is diag(2, 0) and the cost 4.
Point MetricTensorMismatch::compute_local_dist(int i) {
  const Point& T = target_form->metric[i];
  const Point& T_s = target_form->metric_ds[i];
  const Point& T_t = target_form->metric_dt[i];
  const Point& M = templ_form->metric[i];
  const Point& M_s = templ_form->metric_ds[i];
  const Point& M_t = templ_form->metric_dt[i];
  const Point& R = t_inv_root[i];
  const Point& R_s = t_inv_root_ds[i];
  const Point& R_t = t_inv_root_dt[i];
  const Vector4 vR(R), vRs(R_s), vRt(R_t);

  // The derivative of R A R along a direction where R moves by Rd and A by dA.
  auto congruenceDeriv = [&](const Vector4& Rd, const Point& A, const Point& dA) {
    // By the product rule d(R A R) = Rd A R + R A Rd + R dA R; R and A are symmetric, so the
    // second term is the transpose of the first.
    const Vector4 left = (Rd ^ Vector4(A)) ^ vR;
    return left + left.Transpose2x2() + Vector4(dA | R);
  };

  const Point X = M | R;
  const Vector4 vX(X);
  const Vector4 X_s = congruenceDeriv(vRs, M, M_s);
  const Vector4 X_t = congruenceDeriv(vRt, M, M_t);
  const Vector4 Xinv = vX.InvMat();
  const Vector4 dXinv_s(X.SymInverse_derivative(X_s.Sym2x2()));
  const Vector4 dXinv_t(X.SymInverse_derivative(X_t.Sym2x2()));
  const Vector4 L = vX.LogSymMat();
  const Vector4 dL_s = vX.DLogSymMat_num(X_s.Sym2x2());
  const Vector4 dL_t = vX.DLogSymMat_num(X_t.Sym2x2());

  double w = 1.0, w_s = 0.0, w_t = 0.0, w_sM = 0.0, w_tM = 0.0;
  if (normalize) {
    const double dT = T.SymDet(), dM = M.SymDet();
    const double qT = std::pow(dT, 0.25), qM = std::pow(dM, 0.25);
    const double dMs = M.SymDet_derivative(M_s), dMt = M.SymDet_derivative(M_t);
    const double dTs = T.SymDet_derivative(T_s), dTt = T.SymDet_derivative(T_t);
    // The fourth root of det T det M is the geometric mean of the two area elements: determinants
    // 16 and 1 give w = 2. w_sM and w_tM hold the share of the derivative that comes from M alone.
    w = qT * qM;
    w_sM = 0.25 * dMs * qT / std::pow(dM, 0.75);
    w_s = 0.25 * dTs * qM / std::pow(dT, 0.75) + w_sM;
    w_tM = 0.25 * dMt * qT / std::pow(dM, 0.75);
    w_t = 0.25 * dTt * qM / std::pow(dT, 0.75) + w_tM;
    norm_w[i] = w;
    norm_w_s[i] = w_s;
    norm_w_t[i] = w_t;
    norm_w_s_templ[i] = w_sM;
    norm_w_t_templ[i] = w_tM;
  }

  const double c = L.Sym2x2().SymNorm2();
  const Vector4 LXinv = L ^ Xinv;
  // The change of the cost when M moves and R stays fixed, from d|log X|^2 = 2 tr(log(X) X^-1 dX).
  const double D_s = 2.0 * (LXinv ^ Vector4(M_s | R)).Trace2x2();
  const double D_t = 2.0 * (LXinv ^ Vector4(M_t | R)).Trace2x2();
  double G_s = D_s, G_t = D_t;
  if (normalize) {
    G_s = w * D_s + w_sM * c;
    G_t = w * D_t + w_tM * c;
  }

  // P1 to P4 are the changes of M under the displacement gradients du/ds, du/dt, dv/ds and dv/dt;
  // stretching along s, du/ds, changes M.x by twice itself, M.y by itself and M.z not at all. Q1
  // to Q4 are their derivatives, along s for P1 and P3 and along t for P2 and P4.
  const Point P1(2.0 * M.x, M.y, 0.0), P2(0.0, M.x, 2.0 * M.y);
  const Point P3(2.0 * M.y, M.z, 0.0), P4(0.0, M.y, 2.0 * M.z);
  const Point Q1(2.0 * M_s.x, M_s.y, 0.0), Q2(0.0, M_t.x, 2.0 * M_t.y);
  const Point Q3(2.0 * M_s.y, M_s.z, 0.0), Q4(0.0, M_t.y, 2.0 * M_t.z);
  const Vector4 Y1 = congruenceDeriv(vRs, P1, Q1);
  const Vector4 Y2 = congruenceDeriv(vRt, P2, Q2);
  const Vector4 Y3 = congruenceDeriv(vRs, P3, Q3);
  const Vector4 Y4 = congruenceDeriv(vRt, P4, Q4);
  // E_s and E_t start as divergences, an s derivative plus a t derivative, which the return value
  // subtracts from G_s and G_t as in an Euler-Lagrange equation.
  double E_s = 2.0 * (Three_Matrix_deriv(L, Xinv, Vector4(P1 | R), dL_s, dXinv_s, Y1).Trace2x2() +
                      Three_Matrix_deriv(L, Xinv, Vector4(P2 | R), dL_t, dXinv_t, Y2).Trace2x2());
  double E_t = 2.0 * (Three_Matrix_deriv(L, Xinv, Vector4(P3 | R), dL_s, dXinv_s, Y3).Trace2x2() +
                      Three_Matrix_deriv(L, Xinv, Vector4(P4 | R), dL_t, dXinv_t, Y4).Trace2x2());
  if (normalize) {
    E_s = w * D_s - w_s * c + w * E_s;
    E_t = w * D_t - w_t * c + w * E_t;
  }
  return Point(G_s - E_s, G_t - E_t, normalize ? w * c : c);
}

}  // namespace Tessary
