#include "cli/SingleMapDemonsCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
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

namespace gyrant {

using Tessary::BrumeRoutines;
using Tessary::failRun;
using Tessary::FastSampling;
using Tessary::FST;
using Tessary::Matrix4x4;
using Tessary::MetricTensorMismatch;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vector4;
using Tessary::Vertex;

namespace {

constexpr double kFourPi = 4.0 * M_PI;

// The closed regular sphere of bandwidth bw, numbered for id2 - 1 indexing.
void buildGridSphere(Solid& mesh, int bw) {
  mesh.generate_regular_sphere(bw, 0, 0);
  mesh.close_boundaries(false);
  mesh.reset_id2s();
}

// Vertices by id - 1, looked up once so the iterations need no tree search.
std::vector<Vertex*> verticesById(const Solid& mesh, int count) {
  std::vector<Vertex*> out(static_cast<std::size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = mesh.idVertex(i + 1);
  return out;
}

// Sum over degrees 1 .. bw-2 of (l(l+1))^2 |coefficients|^2 of both field
// components; with `step` non-zero the coefficients then move against `force`.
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

struct MetricInputs {
  Solid target, templ, targetSphere, templSphere;
};

int runDemonsVsh(CommandContext& context) {
  Args& args = context.args;
  const bool verbose =
      commandIs(context, "-Demons_VSH_verb") || commandIs(context, "-Demons_spatial_verb");
  const bool vsh = commandIs(context, "-Demons_VSH") || commandIs(context, "-Demons_VSH_verb");
  const bool spatialVerbose = commandIs(context, "-Demons_spatial_verb");
  const int bw = args.integer(2);
  const double sigma = args.real(3);
  const double stepsize = args.real(6);
  const int iters = args.integer(7);
  const double toler = args.real(8);
  // The transforms work on a few bandwidths only; refuse others before any allocation.
  if (!Tessary::supportedBandwidth(bw))
    failRun(1, stdout,
            "unsupported bandwidth %i: the spherical-harmonic transform takes 4, 8, 16, 32, 64, "
            "128, 256, 512 or 1024\n",
            bw);
  const int n = 4 * bw * bw;
  const int N = n + 2;
  const std::size_t sn = static_cast<std::size_t>(n), sN = static_cast<std::size_t>(N);

  Solid& R = context.mesh(8);
  Solid& warped = context.mesh(1);
  Solid& grid2 = context.mesh(3);
  for (Solid* s : {&R, &warped, &grid2}) buildGridSphere(*s, bw);

  int demonIters = 1;
  double sigmaV = 0.0, maxDp = 1e20, wt = 1.0;
  bool symm = false, eulerian = false, inEul = false, outEul = false, metricCost = false,
       metricNormalize = false, prevWarp = false;
  const char* prevWarpPath = "";
  std::unique_ptr<MetricInputs> metric;
  for (int i = 11; i < args.count(); ++i) {
    if (std::string(args.str(i)) == "-demon_iters") {
      demonIters = std::max(1, args.integer(i + 1));
      ++i;
    }
    if (i < args.count() && std::string(args.str(i)) == "-prev_warp") {
      context.mesh(4).read(args.str(i + 1), false, 0, 0);
      prevWarp = true;
      prevWarpPath = args.str(i + 1);
      ++i;
    }
    if (i < args.count() && std::string(args.str(i)) == "-sigma_v") {
      sigmaV = args.real(i + 1);
      ++i;
    }
    if (i < args.count() && std::string(args.str(i)) == "-symm") symm = true;
    if (i < args.count() && std::string(args.str(i)) == "-eulerian") eulerian = true;
    if (i < args.count() && std::string(args.str(i)) == "-in_eul") inEul = true;
    if (i < args.count() && std::string(args.str(i)) == "-out_eul") outEul = true;
    if (i < args.count() && std::string(args.str(i)) == "-max_dp") {
      maxDp = args.real(i + 1);
      ++i;
    }
    if (i < args.count() && std::string(args.str(i)) == "-metric_cost") {
      wt = args.real(i + 5);
      metric = std::make_unique<MetricInputs>();
      metric->target.read(args.str(i + 1), false, 0, 0);
      metric->templ.read(args.str(i + 2), false, 0, 0);
      metric->targetSphere.read(args.str(i + 3), false, 0, 0);
      metric->templSphere.read(args.str(i + 4), false, 0, 0);
      metric->target.resize_by_area(kFourPi);
      metric->templ.resize_by_area(kFourPi);
      symm = eulerian = inEul = outEul = metricCost = true;
      i += 5;
    }
    if (i < args.count() && std::string(args.str(i)) == "-metric_normalize") metricNormalize = true;
  }

  std::vector<Point> U(sN), V(sN), W(sN), Y(sN);
  std::vector<float> T = readRawFile(args.str(4), sN);
  std::vector<float> S = readRawFile(args.str(5), sN);
  std::vector<float> Sw(sN, 0.0f), Gx(sN, 0.0f), Gy(sN, 0.0f), Gz(sN, 0.0f), Hx(sN, 0.0f),
      Hy(sN, 0.0f), Hz(sN, 0.0f);

  if (prevWarp) {
    Solid& prev = context.mesh(4);
    // The field is checked against the grid before it is copied in.
    if (prev.numVertices() > N || prev.numVertices() < n)
      failRun(1, stdout, "warp %s doesn't match bandwidth %i\n", prevWarpPath, bw);
    for (int i = 0; i < n; ++i) {
      Vertex* v = prev.idVertex(i + 1);
      if (v == nullptr)
        failRun(1, stdout, "warp %s doesn't match bandwidth %i\n", prevWarpPath, bw);
      U[static_cast<std::size_t>(i)] = v->point;
    }
    ::reset_pole_vals(U.data(), bw);
    if (eulerian && !inEul) {
      // The Lagrangian warp becomes an Eulerian one: each grid point is
      // located in the warped sphere and its tangent offset there kept.
      Solid& aux = context.mesh(5);
      buildGridSphere(aux, bw);
      aux.warp_sphere_arcsin(U.data());
      {
        FastSampling sampler(&aux, &grid2, &R);
        sampler.quiet = true;
        sampler.Process_regular(bw, Point(0, 0, 0), true, false);
      }
      Tessary::spdemons projectors(bw);
      for (int i = 0; i < N; ++i) {
        Vertex* v = grid2.idVertex(i + 1);
        if (v == nullptr) continue;
        const Vector4 h(v->point, 1.0f);
        const Matrix4x4& P = projectors.G2[static_cast<std::size_t>(i)];
        U[static_cast<std::size_t>(i)] = Point(P[0] * h, P[1] * h, P[2] * h);
      }
    }
  }

  std::unique_ptr<MetricTensorMismatch> mismatch;
  if (metricCost) {
    std::printf("MSM2 about to declare\n");
    std::printf("MSM2 declared\n");
    mismatch = std::make_unique<MetricTensorMismatch>(
        &metric->target, &metric->templ, &metric->targetSphere, &metric->templSphere, U.data(), bw);
    std::printf("MSM set\n");
    mismatch->normalize = metricNormalize;
    std::printf("MSM normalization set\n");
  }

  if (verbose) {
    std::fflush(stdout);
    if (std::freopen("vsh_test.txt", "w", stdout) == nullptr)
      failRun(1, stderr, "can't open vsh_test.txt\n");
  }

  FST fieldTransform(U.data(), bw, true);
  FST forceTransform(W.data(), bw, true);
  if (vsh) fieldTransform.Process_FST();
  std::printf("fst field norm pre-iters: %lf\n", fieldTransform.norm2());
  BrumeRoutines::compute_sphere_grad(T.data(), Gx.data(), Gy.data(), Gz.data(), bw);

  const std::vector<Vertex*> gridV = verticesById(R, N);
  const std::vector<Vertex*> warpedV = verticesById(warped, N);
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
              BrumeRoutines::sphere_interpolate(S.data(), q.phi(), q.theta(), bw, true);
        }
      }
      // A completed pass (or no Eulerian pass at all) leaves no overflow behind.
      if (!eulerian || !overflow) overflow = false;

      if (symm) {
        if (eulerian) {
          BrumeRoutines::compute_sphere_grad(Sw.data(), Hx.data(), Hy.data(), Hz.data(), bw);
        } else {
          warped.warp_sphere_arcsin(U.data());
          BrumeRoutines::compute_sphere_grad(S.data(), Hx.data(), Hy.data(), Hz.data(), bw,
                                             &warped);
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
          const float D = BrumeRoutines::sphere_interpolate(T.data(), phi, theta, bw, true) - S[si];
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
        if (spatialVerbose) {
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
      const Tessary::vertexPlaneTrait* t =
          Tessary::findTrait<Tessary::vertexPlaneTrait>(warpedV[si]);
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
    if (outEul) U = Y;
    ::reset_pole_vals(U.data(), bw);
  }
  if (overflow && !eulerian) {
    for (std::size_t i = 0; i < sN; ++i) {
      const Point& u = U[i];
      warpedV[i]->point = gridV[i]->point * std::sqrt(1 - u * u) + u;
    }
  }
  for (std::size_t i = 0; i < sN; ++i) gridV[i]->point = U[i];

  if (verbose) {
    Solid& arrows = context.mesh(2);
    // Small bandwidths would give a spacing of zero: every grid point then.
    const int h = std::max(1, bw / 8);
    for (int i = 0; i < n; ++i) {
      const Point& u = U[static_cast<std::size_t>(i)];
      if (u.norm() > 1e-6 && i % h == 0 && (i / (2 * bw)) % h == 0)
        arrows.add_arrow(u * 10.0, Solid::point_on_sphere(i, bw), 0.1, 0.0, 1.0, 0.0);
    }
    writeMesh(arrows, "output_svf.m");
  }
  writeMesh(warped, args.str(9));
  writeMesh(R, args.str(10));
  return 0;
}

}  // namespace

GroupWords singleMapDemonsWords() {
  // Usage texts shared by the words of a family.
  const UsageText demonsVshUsage = {
      fmt("usage: %s %s [bw] [sigma] [target].raw [template].raw [stepsize] [iters] "),
      line("[toler] [warped sphere].m [warp field].m (options)"),
      line("\t\t\t options: -demon_iters (int)\n -prev_warp (mesh.m)\n -sigma_v (double)\n -symm\n "
           "-eulerian"),
      line(" -in_eul\n -out_eul"),
      line(" -metric_cost [tar].m [tmp].m [tar_sphere].m [tmp_sphere].m [scalar_mismatch_wt]"),
      line(" -metric_normalize"),
      line(" -max_dp [float]")};

  // What the words of the family read.
  const std::vector<Param> demonsVshArgs = {
      integer("bw"),         real("sigma"),           input("target map"),
      input("template map"), real("stepsize"),        integer("iters"),
      real("toler"),         output("warped sphere"), output("warp field")};
  const std::vector<OptionDecl> demonsVshOptions = {
      option("-demon_iters", {integer("demon smoothing passes")}),
      option("-prev_warp", {input("previous warp")}),
      option("-sigma_v", {real("sigma_v")}),
      flag("-symm"),
      flag("-eulerian"),
      flag("-in_eul"),
      flag("-out_eul"),
      option("-max_dp", {real("max_dp")}),
      option("-metric_cost",
             {input("target surface"), input("template surface"), input("target sphere"),
              input("template sphere"), real("scalar mismatch weight")}),
      flag("-metric_normalize")};

  GroupWords w(CommandGroup::SingleMapDemons);
  w.checked(209, "-Demons_VSH", 10, demonsVshUsage, runDemonsVsh)
      .args(demonsVshArgs)
      .options(11, demonsVshOptions);
  w.checked(210, "-Demons_spatial", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions);
  w.checked(211, "-Demons_VSH_verb", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions);
  w.checked(212, "-Demons_spatial_verb", 10, demonsVshUsage, runDemonsVsh)
      .family("-Demons_VSH")
      .args(demonsVshArgs)
      .options(11, demonsVshOptions);
  return w;
}

}  // namespace gyrant
