#include "registration/SingleMapDemons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "ElementTables.h"
#include "core/Constants.h"
#include "core/Matrix4x4.h"
#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "meshproc/PMRecords.h"
#include "registration/MetricTensorMismatch.h"
#include "registration/spdemons.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

namespace {

// The closed regular sphere of bandwidth bw, numbered for id2 - 1 indexing.
void buildGridSphere(Solid& mesh, int bw) {
  mesh.generate_regular_sphere(bw, 0, 0);
  mesh.close_boundaries(false);
  mesh.reset_id2s();
}

// The vertices of a grid sphere by id - 1, looked up once so the iterations
// need no tree search.
std::vector<Vertex*> gridVertices(const Solid& mesh, int count) {
  std::vector<Vertex*> out = verticesInOrder(mesh);
  if (static_cast<int>(out.size()) != count || out.front()->id != 1 || out.back()->id != count)
    throw std::logic_error("SingleMapDemons: the grid sphere is not numbered 1..N");
  return out;
}

// Sum over degrees 1 .. bw-2 of (l(l+1))^2 |coefficients|^2 of both field
// components; with `force` given the coefficients then move against it by `step`.
double vshRegulariser(FST& field, FST* force, double step, int bw) {
  double total = 0.0;
  for (int l = 1; l <= bw - 2; ++l) {
    const double lambda = std::pow(static_cast<double>(l) * (l + 1), 2);
    for (int m = -l; m <= l; ++m) {
      const std::size_t j = static_cast<std::size_t>(::tarnindex(m, l, bw));
      total += lambda * (field.re1[j] * field.re1[j] + field.im1[j] * field.im1[j] +
                         field.re2[j] * field.re2[j] + field.im2[j] * field.im2[j]);
      if (force == nullptr) continue;
      field.re1[j] -= step * force->re1[j];
      field.im1[j] -= step * force->im1[j];
      field.re2[j] -= step * force->re2[j];
      field.im2[j] -= step * force->im2[j];
    }
  }
  return total;
}

// The previous warp's field on the grid, poles from their first and last rings.
void startingField(const Solid& prev, std::vector<Point>& U, int bw) {
  const int n = 4 * bw * bw;
  for (int i = 0; i < n; ++i) {
    const Vertex* v = prev.idVertex(i + 1);
    if (v == nullptr)
      throw std::invalid_argument("SingleMapDemons: the previous warp lacks a grid id");
    U[static_cast<std::size_t>(i)] = v->point;
  }
  ::reset_pole_vals(U.data(), bw);
}

// The Lagrangian warp U becomes an Eulerian one: each grid point of R is
// located in the warped sphere and its tangent offset there kept.
void lagrangianToEulerian(std::vector<Point>& U, Solid& R, Solid& located, int bw) {
  const int N = 4 * bw * bw + 2;
  Solid aux;
  buildGridSphere(aux, bw);
  aux.warp_sphere_arcsin(U.data());
  {
    FastSampling sampler(&aux, &located, &R);
    sampler.quiet = true;
    sampler.Process_regular(bw, Point(0, 0, 0), true, false);
  }
  spdemons projectors(bw);
  for (int i = 0; i < N; ++i) {
    Vertex* v = located.idVertex(i + 1);
    if (v == nullptr) continue;
    const Vector4 h(v->point, 1.0f);
    const Matrix4x4& P = projectors.G2[static_cast<std::size_t>(i)];
    U[static_cast<std::size_t>(i)] = Point(P[0] * h, P[1] * h, P[2] * h);
  }
}

}  // namespace

SingleMapDemons::SingleMapDemons(int bw) : bw_(bw) {
  if (!supportedBandwidth(bw))
    throw std::invalid_argument("SingleMapDemons: unsupported bandwidth");
  for (Solid* s : {&grid_, &warped_, &located_}) buildGridSphere(*s, bw);
}

void SingleMapDemons::run(const SingleMapDemonsSettings& settings, SingleMapDemonsInput& input,
                          Solid& arrows, const std::function<void()>& afterSetup) {
  const int bw = bw_;
  const int n = 4 * bw * bw;
  const int N = n + 2;
  const std::size_t sn = static_cast<std::size_t>(n), sN = static_cast<std::size_t>(N);
  if (input.target.size() < sN || input.templ.size() < sN)
    throw std::invalid_argument("SingleMapDemons: a map holds fewer than 4 bw^2 + 2 values");
  if (settings.metricCost && input.metric == nullptr)
    throw std::invalid_argument("SingleMapDemons: the metric term needs its meshes");
  const bool vsh = settings.vsh, symm = settings.symm, eulerian = settings.eulerian;
  const bool metricCost = settings.metricCost, metricNormalize = settings.metricNormalize;
  const double sigma = settings.sigma, stepsize = settings.stepsize, toler = settings.toler;
  const double sigmaV = settings.sigmaV, maxDp = settings.maxDp, wt = settings.wt;
  const int iters = settings.iters, demonIters = settings.demonIters;

  Solid& R = grid_;
  Solid& warped = warped_;
  if (metricCost) {
    input.metric->target.resize_by_area(4.0 * kPi);
    input.metric->templ.resize_by_area(4.0 * kPi);
  }

  std::vector<Point> U(sN), V(sN), W(sN), Y(sN);
  float* const T = input.target.data();
  float* const S = input.templ.data();
  std::vector<float> Sw(sN, 0.0f), Gx(sN, 0.0f), Gy(sN, 0.0f), Gz(sN, 0.0f), Hx(sN, 0.0f),
      Hy(sN, 0.0f), Hz(sN, 0.0f);

  if (input.prevWarp != nullptr) {
    startingField(*input.prevWarp, U, bw);
    if (eulerian && !settings.inEul) lagrangianToEulerian(U, R, located_, bw);
  }

  std::unique_ptr<MetricTensorMismatch> mismatch;
  if (metricCost) {
    std::printf("MSM2 about to declare\n");
    std::printf("MSM2 declared\n");
    MetricCostMeshes& m = *input.metric;
    mismatch = std::make_unique<MetricTensorMismatch>(&m.target, &m.templ, &m.targetSphere,
                                                      &m.templSphere, U.data(), bw);
    std::printf("MSM set\n");
    mismatch->normalize = metricNormalize;
    std::printf("MSM normalization set\n");
  }
  if (afterSetup) afterSetup();

  FST fieldTransform(U.data(), bw, true);
  FST forceTransform(W.data(), bw, true);
  if (vsh) fieldTransform.Process_FST();
  std::printf("fst field norm pre-iters: %lf\n", fieldTransform.norm2());
  BrumeRoutines::compute_sphere_grad(T, Gx.data(), Gy.data(), Gz.data(), bw);

  const std::vector<Vertex*> gridV = gridVertices(R, N);
  const std::vector<Vertex*> warpedV = gridVertices(warped, N);
  bool overflow = false;

  if (iters >= 1) {
    double r = 1e20 + toler;
    double E = 0.0, E0 = 0.0, Eprev = 0.0, L = 0.0;
    for (int k = 0;;) {
      std::printf("in loop %i\t", k);
      if (k >= 1) Eprev = E;
      if (vsh) {
        if (sigmaV > 0) fieldTransform.convolve_gaussian2(sigmaV);
        fieldTransform.inverse_general(bw);
      } else if (sigmaV > 0) {
        for (int p = 0; p < demonIters; ++p)
          BrumeRoutines::Demons_smooth_iter_reg(U.data(), bw, sigmaV);
      }
      ::reset_pole_vals(U.data(), bw);

      if (eulerian) {
        for (int i = 0; i < N; ++i) {
          const Point& p = gridV[static_cast<std::size_t>(i)]->point;
          const Point& u = U[static_cast<std::size_t>(i)];
          const double u2 = u * u;
          if (u2 > 1) {
            std::printf("field mag exceeds 1 at index %i\n", i + 1);
            overflow = true;
            break;
          }
          const Point q = p * std::sqrt(1 - u2) - u;
          Sw[static_cast<std::size_t>(i)] =
              BrumeRoutines::sphere_interpolate(S, q.phi(), q.theta(), bw, true);
        }
      }
      // A completed pass (or no Eulerian pass at all) leaves no overflow behind.
      if (!eulerian || !overflow) overflow = false;

      if (symm) {
        if (eulerian) {
          BrumeRoutines::compute_sphere_grad(Sw.data(), Hx.data(), Hy.data(), Hz.data(), bw);
        } else {
          warped.warp_sphere_arcsin(U.data());
          BrumeRoutines::compute_sphere_grad(S, Hx.data(), Hy.data(), Hz.data(), bw, &warped);
        }
      }
      if (metricCost) mismatch->Process();

      E = 0.0;
      for (int i = 0; i < N && !overflow; ++i) {
        const std::size_t si = static_cast<std::size_t>(i);
        const Point p = gridV[si]->point;
        const double sinTheta = std::sin(p.theta());
        const Point u = U[si];
        if (!eulerian) {
          const double u2 = u * u;
          if (u2 > 1) {
            std::printf("field mag exceeds 1 at index %i\n", i + 1);
            overflow = true;
            break;
          }
          const double s = std::sqrt(1 - u2);
          const Point w = p * s + u;
          if (!symm) warpedV[si]->point = w;
          const double phi = w.phi(), theta = w.theta();
          Point g(BrumeRoutines::sphere_interpolate(Gx.data(), phi, theta, bw, true),
                  BrumeRoutines::sphere_interpolate(Gy.data(), phi, theta, bw, true),
                  BrumeRoutines::sphere_interpolate(Gz.data(), phi, theta, bw, true));
          if (symm) g = g + Point(Hx[si], Hy[si], Hz[si]);
          const float D = BrumeRoutines::sphere_interpolate(T, phi, theta, bw, true) - S[si];
          E += static_cast<double>(D) * D * sinTheta;
          W[si] = (g - u * ((p * g) / s)) * (2.0 * D * sinTheta);
        } else {
          Point g(Gx[si], Gy[si], Gz[si]);
          if (symm) {
            if (metricCost)
              g = Point(Hx[si], Hy[si], Hz[si]);
            else
              g = g + Point(Hx[si], Hy[si], Hz[si]);
          }
          const double D = static_cast<double>(T[si] - Sw[si]);
          if (!metricCost) {
            E += D * D * sinTheta;
            W[si] = g * (2.0 * D * sinTheta);
          } else {
            Point F;
            if (!metricNormalize) {
              F = g * (2.0 * D);
            } else {
              const Point gamma(Gx[si], Gy[si], Gz[si]);
              const Point& e1 = mismatch->e1[si];
              const Point& e2 = mismatch->e2[si];
              const double nw = mismatch->norm_w[si];
              // The force on w D^2: the direct term differentiates the weight
              // through the moving template only (the *_templ derivatives); the
              // divergence term takes its whole derivative along the grid.
              const double A = 2 * D * (e1 * g) * nw + D * D * mismatch->norm_w_s_templ[si] +
                               D * ((gamma - g) * e1) + 2 * D * D * mismatch->norm_w_s[si];
              const double B = 2 * D * (e2 * g) * nw + D * D * mismatch->norm_w_t_templ[si] +
                               D * ((gamma - g) * e2) + 2 * D * D * mismatch->norm_w_t[si];
              F = e1 * A + e2 * B;
            }
            E += mismatch->area_wt[si] * D * D;
            W[si] = F * wt - mismatch->force[si];
          }
          const double len = u.norm();
          if (len > 0) W[si] = W[si] * (len / std::asin(std::min(len, 1.0)));
        }
      }
      if (metricCost) {
        E = wt * E + mismatch->cost;
        std::printf("metric cost: %lf\t", mismatch->cost);
      }
      if (overflow) {
        U = V;
        ::reset_pole_vals(U.data(), bw);
        break;
      }
      if (vsh) {
        forceTransform.Process_FST();
        std::printf("deriv norm = %lf\t", forceTransform.norm2());
      }
      V = U;
      if (vsh) {
        if (sigma > 0) forceTransform.convolve_gaussian2(sigma);
        forceTransform.inverse_general(bw);
        double M = 0.0;
        for (std::size_t i = 0; i < sn; ++i) M = std::max(M, W[i].norm());
        for (std::size_t i = 0; i < sn; ++i)
          if (!std::isfinite(W[i].norm())) M = W[i].norm();
        // A non-finite force would turn every coefficient into NaN.
        if (!std::isfinite(M)) failRun(1, stdout, "spherical demons: the update is not finite\n");
        double step = stepsize;
        if (stepsize * M > maxDp) step = stepsize * maxDp / M;
        L = vshRegulariser(fieldTransform, &forceTransform, step, bw);
      } else {
        L = 0.0;
        if (settings.spatialLap) {
          fieldTransform.Process_FST();
          L = vshRegulariser(fieldTransform, nullptr, 0.0, bw);
        }
        for (int p = 0; p < demonIters; ++p)
          BrumeRoutines::Demons_smooth_iter_reg(W.data(), bw, sigma);
        for (std::size_t i = 0; i < sn; ++i) U[i] = U[i] - W[i] * stepsize;
      }
      if (k == 0) {
        E0 = E;
        r = 1e20 + toler;
      } else {
        r = (Eprev - E) / E0;
      }
      std::printf("iter \t%i\t fid \t %lf\t lap \t %lf\n", k, E, L);
      ++k;
      if (k >= iters || r <= toler) break;
    }
  }

  if (eulerian) {
    // The Eulerian field is carried back to a Lagrangian one on the grid.
    Y = U;
    for (std::size_t i = 0; i < sN; ++i) W[i] = U[i] * -1.0;
    R.warp_sphere_arcsin(W.data());
    for (int i = 0; i < N; ++i) {
      const std::size_t si = static_cast<std::size_t>(i);
      U[si] = U[si].PT(gridV[si]->point, Solid::point_on_sphere(i, bw), false);
    }
    BrumeRoutines::find_spherical_uv(bw, &warped, &R, true);
    BrumeRoutines::sample_field(U.data(), W.data(), &warped, &R);
    std::vector<bool> located(sN, false);
    bool someUnlocated = false;
    for (int i = 0; i < N; ++i) {
      const std::size_t si = static_cast<std::size_t>(i);
      const vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(warpedV[si]);
      located[si] = t != nullptr && t->m_found;
      if (!located[si]) someUnlocated = true;
      U[si] = W[si];
    }
    if (someUnlocated) {
      // Unlocated grid points take values diffused from their located neighbours.
      for (int round = 0; round < 10; ++round) {
        fieldTransform.Process_FST();
        fieldTransform.convolve_gaussian2(1e-6);
        fieldTransform.inverse_general(bw);
        for (std::size_t i = 0; i < sN; ++i)
          if (located[i]) U[i] = W[i];
      }
    }
    ::reset_pole_vals(U.data(), bw);
    warped.warp_sphere_arcsin(U.data());
    if (settings.outEul) U = Y;
    ::reset_pole_vals(U.data(), bw);
  }
  if (overflow && !eulerian) {
    for (std::size_t i = 0; i < sN; ++i) {
      const Point& u = U[i];
      warpedV[i]->point = gridV[i]->point * std::sqrt(1 - u * u) + u;
    }
  }
  for (std::size_t i = 0; i < sN; ++i) gridV[i]->point = U[i];

  if (settings.arrows) {
    // Small bandwidths would give a spacing of zero: every grid point then.
    const int h = std::max(1, bw / 8);
    for (int i = 0; i < n; ++i) {
      const Point& u = U[static_cast<std::size_t>(i)];
      if (u.norm() > 1e-6 && i % h == 0 && (i / (2 * bw)) % h == 0)
        arrows.add_arrow(u * 10.0, Solid::point_on_sphere(i, bw), 0.1, 0.0, 1.0, 0.0);
    }
  }
}

}  // namespace Tessary
