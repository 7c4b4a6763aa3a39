#include "registration/SingleMapDemons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/Constants.h"
#include "core/Matrix4x4.h"
#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/FlatMesh.h"
#include "meshproc/PMRecords.h"
#include "registration/GridSphere.h"
#include "registration/MetricTensorMismatch.h"
#include "registration/PreviousWarp.h"
#include "registration/spdemons.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

namespace {

// The vertices of a grid sphere by id - 1, looked up once so the iterations
// need no tree search.
std::vector<Vertex*> gridVertices(Solid& mesh, int count) {
  std::vector<Vertex*> out = FlatMesh(mesh, 0u).vertex;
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

// The previous warp's field on the grid (given as a field or as the warped
// sphere), poles from their first and last rings.
void startingField(const Solid& prev, std::vector<Point>& U, int bw) {
  const std::string why = previousWarpProblem(prev, bw);
  if (!why.empty()) throw std::invalid_argument("SingleMapDemons: the previous warp: " + why);
  const std::vector<Point> field = previousWarpField(prev, bw);
  for (int i = 0; i < 4 * bw * bw; ++i)
    U[static_cast<std::size_t>(i)] = field[static_cast<std::size_t>(i)];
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

// The per-grid-point arrays of one run, N entries each. The transforms keep
// pointers into U and W, so these are never reallocated.
struct GridArrays {
  explicit GridArrays(std::size_t N)
      : U(N),
        V(N),
        W(N),
        Y(N),
        Sw(N, 0.0f),
        Gx(N, 0.0f),
        Gy(N, 0.0f),
        Gz(N, 0.0f),
        Hx(N, 0.0f),
        Hy(N, 0.0f),
        Hz(N, 0.0f) {}
  std::vector<Point> U, V, W, Y;  // field, previous field, force, Eulerian field
  std::vector<float> Sw;          // the template pulled back by the Eulerian field
  std::vector<float> Gx, Gy, Gz;  // the target's gradient
  std::vector<float> Hx, Hy, Hz;  // the template's gradient (symmetric force)
};

// Sw = the template seen through the Eulerian field at every grid point, in
// ascending id order; false (after the message, `at` the vertex's id) at the
// first vector outside the unit ball.
bool pullTemplateBack(GridArrays& a, float* S, const std::vector<Vertex*>& gridV, int bw, int& at) {
  const int N = static_cast<int>(gridV.size());
  for (int i = 0; i < N; ++i) {
    const Point& p = gridV[static_cast<std::size_t>(i)]->point;
    const Point& u = a.U[static_cast<std::size_t>(i)];
    const double u2 = u * u;
    if (u2 > 1) {
      std::printf("field mag exceeds 1 at index %i\n", i + 1);
      at = i + 1;
      return false;
    }
    const Point q = p * std::sqrt(1 - u2) - u;
    a.Sw[static_cast<std::size_t>(i)] =
        BrumeRoutines::sphere_interpolate(S, q.phi(), q.theta(), bw, true);
  }
  return true;
}

// The force pass: W per grid point in ascending id order, and the fidelity
// returned. A Lagrangian vector outside the unit ball prints its message,
// sets `overflow` (`at` its vertex's id) and ends the pass; a pass entered
// with `overflow` set does nothing.
double forcePass(const SingleMapDemonsSettings& settings, GridArrays& a, float* T, const float* S,
                 const std::vector<Vertex*>& gridV, const std::vector<Vertex*>& warpedV,
                 const MetricTensorMismatch* mismatch, int bw, bool& overflow, int& at) {
  const bool symm = settings.symm, metricCost = settings.metricCost;
  const int N = static_cast<int>(gridV.size());
  double E = 0.0;
  for (int i = 0; i < N && !overflow; ++i) {
    const std::size_t si = static_cast<std::size_t>(i);
    const Point p = gridV[si]->point;
    const double sinTheta = std::sin(p.theta());
    const Point u = a.U[si];
    if (!settings.eulerian) {
      const double u2 = u * u;
      if (u2 > 1) {
        std::printf("field mag exceeds 1 at index %i\n", i + 1);
        overflow = true;
        at = i + 1;
        break;
      }
      const double s = std::sqrt(1 - u2);
      const Point w = p * s + u;
      if (!symm) warpedV[si]->point = w;
      const double phi = w.phi(), theta = w.theta();
      Point g(BrumeRoutines::sphere_interpolate(a.Gx.data(), phi, theta, bw, true),
              BrumeRoutines::sphere_interpolate(a.Gy.data(), phi, theta, bw, true),
              BrumeRoutines::sphere_interpolate(a.Gz.data(), phi, theta, bw, true));
      if (symm) g = g + Point(a.Hx[si], a.Hy[si], a.Hz[si]);
      const float D = BrumeRoutines::sphere_interpolate(T, phi, theta, bw, true) - S[si];
      E += static_cast<double>(D) * D * sinTheta;
      a.W[si] = (g - u * ((p * g) / s)) * (2.0 * D * sinTheta);
      continue;
    }
    Point g(a.Gx[si], a.Gy[si], a.Gz[si]);
    if (symm) {
      if (metricCost)
        g = Point(a.Hx[si], a.Hy[si], a.Hz[si]);
      else
        g = g + Point(a.Hx[si], a.Hy[si], a.Hz[si]);
    }
    const double D = static_cast<double>(T[si] - a.Sw[si]);
    if (!metricCost) {
      E += D * D * sinTheta;
      a.W[si] = g * (2.0 * D * sinTheta);
    } else {
      Point F;
      if (!settings.metricNormalize) {
        F = g * (2.0 * D);
      } else {
        const Point gamma(a.Gx[si], a.Gy[si], a.Gz[si]);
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
      a.W[si] = F * settings.wt - mismatch->force[si];
    }
    const double len = u.norm();
    if (len > 0) a.W[si] = a.W[si] * (len / std::asin(std::min(len, 1.0)));
  }
  return E;
}

// Moves the field against the smoothed force: in vsh mode through its
// coefficients, with the step limited by maxDp; returns the regulariser of the
// field before the move (spatial mode: only with spatialLap, else 0). A
// non-finite vsh force ends the run.
double updateField(const SingleMapDemonsSettings& settings, GridArrays& a, FST& fieldTransform,
                   FST& forceTransform, const std::vector<Vertex*>& gridV, int bw) {
  const std::size_t sn = static_cast<std::size_t>(4 * bw * bw);
  std::vector<Point>& W = a.W;
  const double stepsize = settings.stepsize;
  if (settings.vsh) {
    if (settings.sigma > 0) forceTransform.convolve_gaussian2(settings.sigma);
    forceTransform.inverse_general(bw);
    double M = 0.0;
    for (std::size_t i = 0; i < sn; ++i) M = std::max(M, W[i].norm());
    for (std::size_t i = 0; i < sn; ++i)
      if (!std::isfinite(W[i].norm())) M = W[i].norm();
    // A non-finite force would turn every coefficient into NaN.
    if (!std::isfinite(M)) refuseInput("spherical demons: the update is not finite\n");
    double step = stepsize;
    if (stepsize * M > settings.maxDp) step = stepsize * settings.maxDp / M;
    return vshRegulariser(fieldTransform, &forceTransform, step, bw);
  }
  double L = 0.0;
  if (settings.spatialLap) {
    fieldTransform.Process_FST();
    L = vshRegulariser(fieldTransform, nullptr, 0.0, bw);
  }
  for (int p = 0; p < settings.demonIters; ++p)
    BrumeRoutines::Demons_smooth_iter_reg(W.data(), bw, settings.sigma);
  // The force is not tangent at the grid point (the gradient is taken along
  // chords and, in the Lagrangian force, at the moved point): only its
  // tangent part moves the field, or sqrt(1 - |u|^2) p + u leaves the sphere.
  for (std::size_t i = 0; i < sn; ++i) {
    const Point& p = gridV[i]->point;
    a.U[i] = a.U[i] - (W[i] - p * (p * W[i])) * stepsize;
  }
  return L;
}

// The regulariser of the field as it stands, the sum updateField returns
// before it moves anything (spatial mode: only with spatialLap, else 0).
double fieldRegulariser(const SingleMapDemonsSettings& settings, FST& fieldTransform, int bw) {
  if (!settings.vsh) {
    if (!settings.spatialLap) return 0.0;
    fieldTransform.Process_FST();
  }
  return vshRegulariser(fieldTransform, nullptr, 0.0, bw);
}

// The Eulerian field U is carried back to a Lagrangian one on the grid, and
// `warped` moved by it; with outEul U is the Eulerian field again afterwards.
void carryBackToLagrangian(GridArrays& a, FST& fieldTransform, Solid& R, Solid& warped,
                           const std::vector<Vertex*>& gridV, const std::vector<Vertex*>& warpedV,
                           int bw, bool outEul) {
  std::vector<Point>& U = a.U;
  std::vector<Point>& W = a.W;
  const std::size_t sN = U.size();
  a.Y = U;
  for (std::size_t i = 0; i < sN; ++i) W[i] = U[i] * -1.0;
  R.warp_sphere_arcsin(W.data());
  for (std::size_t i = 0; i < sN; ++i)
    U[i] = U[i].PT(gridV[i]->point, Solid::point_on_sphere(static_cast<int>(i), bw), false);
  BrumeRoutines::find_spherical_uv(bw, &warped, &R, true);
  BrumeRoutines::sample_field(U.data(), W.data(), &warped, &R);
  std::vector<bool> located(sN, false);
  bool someUnlocated = false;
  for (std::size_t i = 0; i < sN; ++i) {
    const vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(warpedV[i]);
    located[i] = t != nullptr && t->m_found;
    if (!located[i]) someUnlocated = true;
    U[i] = W[i];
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
  if (outEul) U = a.Y;
  ::reset_pole_vals(U.data(), bw);
}

// Ten times each field vector longer than 1e-6 at every (bw/8)-th grid point
// of every (bw/8)-th ring.
void drawArrows(const std::vector<Point>& U, int bw, Solid& arrows) {
  // Small bandwidths would give a spacing of zero: every grid point then.
  const int h = std::max(1, bw / 8);
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Point& u = U[static_cast<std::size_t>(i)];
    if (u.norm() > 1e-6 && i % h == 0 && (i / (2 * bw)) % h == 0)
      arrows.add_arrow(u * 10.0, Solid::point_on_sphere(i, bw), 0.1, 0.0, 1.0, 0.0);
  }
}

}  // namespace

bool warpFitsGrid(const Solid& warp, int bw) {
  const int n = 4 * bw * bw;
  if (warp.numVertices() > n + 2 || warp.numVertices() < n) return false;
  for (int i = 0; i < n; ++i)
    if (warp.idVertex(i + 1) == nullptr) return false;
  return true;
}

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
  const std::size_t sN = static_cast<std::size_t>(N);
  if (input.target.size() < sN || input.templ.size() < sN)
    throw std::invalid_argument("SingleMapDemons: a map holds fewer than 4 bw^2 + 2 values");
  if (settings.metricCost && input.metric == nullptr)
    throw std::invalid_argument("SingleMapDemons: the metric term needs its meshes");
  const bool vsh = settings.vsh, eulerian = settings.eulerian;
  const double toler = settings.toler, sigmaV = settings.sigmaV;
  const int iters = settings.iters, demonIters = settings.demonIters;

  if (settings.metricCost) {
    input.metric->target.resize_by_area(4.0 * kPi);
    input.metric->templ.resize_by_area(4.0 * kPi);
  }
  GridArrays a(sN);
  std::vector<Point>& U = a.U;
  std::vector<Point>& W = a.W;
  float* const T = input.target.data();
  float* const S = input.templ.data();

  if (input.prevWarp != nullptr) {
    startingField(*input.prevWarp, U, bw);
    if (eulerian && !settings.inEul) lagrangianToEulerian(U, grid_, located_, bw);
  }

  std::unique_ptr<MetricTensorMismatch> mismatch;
  if (settings.metricCost) {
    std::printf("MSM2 about to declare\n");
    std::printf("MSM2 declared\n");
    MetricCostMeshes& m = *input.metric;
    mismatch = std::make_unique<MetricTensorMismatch>(&m.target, &m.templ, &m.targetSphere,
                                                      &m.templSphere, U.data(), bw);
    std::printf("MSM set\n");
    mismatch->normalize = settings.metricNormalize;
    std::printf("MSM normalization set\n");
  }
  if (afterSetup) afterSetup();

  FST fieldTransform(U.data(), bw, true);
  FST forceTransform(W.data(), bw, true);
  if (vsh) fieldTransform.Process_FST();
  std::printf("fst field norm pre-iters: %lf\n", fieldTransform.norm2());
  BrumeRoutines::compute_sphere_grad(T, a.Gx.data(), a.Gy.data(), a.Gz.data(), bw);

  const std::vector<Vertex*> gridV = gridVertices(grid_, N);
  const std::vector<Vertex*> warpedV = gridVertices(warped_, N);
  bool overflow = false;
  steps_.matched = matchedEnergy(T, S, bw, 1.0);
  steps_.planned = std::max(0, iters);
  // The kept state: the field of the force pass with the lowest energy so
  // far (the start first), which both outputs give. A pass with a higher
  // energy, or one cut short, is iterated from but never written.
  std::vector<Point> keptU = U;
  int keptK = -1, lastPrinted = -1;
  double keptE = 0.0, keptL = 0.0;

  if (iters >= 1) {
    double r = 1e20 + toler;
    double E = 0.0, E0 = 0.0, Eprev = 0.0, L = 0.0;
    for (int k = 0;;) {
      // The pass after the last iteration measures where its step led and
      // takes no step of its own: a run of n iterations takes n steps, so
      // that runs chained through -prev_warp add up.
      const bool last = k == iters;
      std::printf("in loop %i\t", k);
      if (k >= 1) Eprev = E;
      // The field is smoothed after each step, never before the first: a
      // previous warp is the start as given, as it was when written.
      if (vsh) {
        if (sigmaV > 0 && k >= 1) fieldTransform.convolve_gaussian2(sigmaV);
        fieldTransform.inverse_general(bw);
      } else if (sigmaV > 0 && k >= 1) {
        for (int p = 0; p < demonIters; ++p)
          BrumeRoutines::Demons_smooth_iter_reg(U.data(), bw, sigmaV);
      }
      ::reset_pole_vals(U.data(), bw);
      // Only an Eulerian pass cut short leaves an overflow behind.
      overflow = eulerian && !pullTemplateBack(a, S, gridV, bw, steps_.at);

      if (settings.symm) {
        if (eulerian) {
          BrumeRoutines::compute_sphere_grad(a.Sw.data(), a.Hx.data(), a.Hy.data(), a.Hz.data(),
                                             bw);
        } else {
          // The template's gradient over the grid moved by the field as it
          // stands, not by the sum of every pass's field.
          for (std::size_t i = 0; i < sN; ++i) warpedV[i]->point = gridV[i]->point;
          warped_.warp_sphere_arcsin(U.data());
          BrumeRoutines::compute_sphere_grad(S, a.Hx.data(), a.Hy.data(), a.Hz.data(), bw,
                                             &warped_);
        }
      }
      if (mismatch) mismatch->Process();

      E = forcePass(settings, a, T, S, gridV, warpedV, mismatch.get(), bw, overflow, steps_.at);
      if (mismatch) {
        E = settings.wt * E + mismatch->cost;
        std::printf("metric cost: %lf\t", mismatch->cost);
      }
      // Each force pass after the first judges the step before it.
      if (overflow)
        ++steps_.refused;
      else if (k >= 1)
        steps_.judge(Eprev, E, E0);
      if (overflow) {
        U = a.V;
        ::reset_pole_vals(U.data(), bw);
        steps_.stop = DemonsSteps::Stop::FieldLeftBall;
        break;
      }
      // An energy that is not a number never counts as lower.
      const bool kept = k == 0 || E < keptE;
      if (kept) keptU = U;
      if (vsh) {
        forceTransform.Process_FST();
        std::printf("deriv norm = %lf\t", forceTransform.norm2());
      }
      a.V = U;
      L = last ? fieldRegulariser(settings, fieldTransform, bw)
               : updateField(settings, a, fieldTransform, forceTransform, gridV, bw);
      if (kept) {
        keptK = k;
        keptE = E;
        keptL = L;
      }
      if (k == 0) {
        E0 = E;
        r = 1e20 + toler;
      } else {
        r = (Eprev - E) / E0;
      }
      std::printf("iter \t%i\t fid \t %lf\t lap \t %lf\n", k, E, L);
      lastPrinted = k;
      if (last) break;
      ++k;
      steps_.passes = k;
      if (k < iters && r <= toler) {
        steps_.stoppedOnDecrease(r, Eprev, E);
        break;
      }
    }
    // The last energy told is the written warp's: the kept pass's line again
    // when a later one was printed.
    if (keptK >= 0 && keptK != lastPrinted)
      std::printf("iter \t%i\t fid \t %lf\t lap \t %lf\n", keptK, keptE, keptL);
  }

  // Both outputs are the kept state: its field, and the grid moved by it. A
  // first pass cut short keeps the field it restored.
  reached_ = U;
  if (keptK >= 0 || iters < 1) U = keptU;
  if (eulerian) {
    carryBackToLagrangian(a, fieldTransform, grid_, warped_, gridV, warpedV, bw, settings.outEul);
  } else {
    // A vector longer than 1 (a starting warp not iterated) has no arcsin
    // turn; it is applied as a quarter turn.
    for (std::size_t i = 0; i < sN; ++i) {
      const Point& u = U[i];
      warpedV[i]->point = gridV[i]->point * std::sqrt(std::max(0.0, 1 - u * u)) + u;
    }
  }
  for (std::size_t i = 0; i < sN; ++i) gridV[i]->point = U[i];
  if (settings.arrows) drawArrows(U, bw, arrows);
}

}  // namespace Tessary
