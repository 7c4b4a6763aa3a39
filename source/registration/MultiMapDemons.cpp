/*
 * Runs one demons registration over several map channels at once and turns its result into two
 * grid spheres. Sizes are checked first, then channels with negative weight are rewritten inside
 * the caller's input, and pointers into those same vectors go to the solver. Each point the solver
 * returns is used twice: as an arcsin displacement that moves warped, and as the raw vertex
 * position in field.
 */
#include "registration/MultiMapDemons.h"

#include <cstdio>
#include <stdexcept>

#include "core/AVL.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/spdemons.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

DemonsSteps multiMapDemons(const MultiMapDemonsSettings& settings, MultiMapDemonsInput& input,
                           Solid& warped, Solid& field) {
  const int bw = settings.bw;
  if (!supportedBandwidth(bw)) throw std::invalid_argument("multiMapDemons: unsupported bandwidth");
  const int n = 4 * bw * bw;
  // The grid has 4 bw^2 samples plus two poles: bw = 64 gives 16384 + 2 = 16386 values.
  const std::size_t N = static_cast<std::size_t>(n + 2);
  for (const DemonsChannel& c : input.channels)
    if (c.target.size() < N || c.templ.size() < N)
      throw std::invalid_argument("multiMapDemons: a map holds fewer than 4 bw^2 + 2 values");
  const bool tarMask = !input.targetMask.empty(), tmpMask = !input.templMask.empty();
  if ((tarMask && input.targetMask.size() < N) || (tmpMask && input.templMask.size() < N))
    throw std::invalid_argument("multiMapDemons: a mask holds fewer than 4 bw^2 + 2 values");

  std::vector<float*> tarPtrs, tmpPtrs;
  std::vector<double> weights;
  for (DemonsChannel& c : input.channels) {
    // A weight of -2 becomes a negated template with weight 2, so the solver gets no negative
    // weight. The change stays in input after the call. Only the grid samples are negated; the
    // poles are then reset from them.
    if (c.weight < 0) {
      for (int i = 0; i < n; ++i) c.templ[static_cast<std::size_t>(i)] *= -1.0f;
      ::reset_pole_vals(c.templ.data(), bw);
      c.weight = -c.weight;
    }
    tarPtrs.push_back(c.target.data());
    tmpPtrs.push_back(c.templ.data());
    weights.push_back(c.weight);
  }
  spdemons demons(tarPtrs.data(), tmpPtrs.data(), bw, static_cast<int>(input.channels.size()),
                  weights.data());
  std::printf("SPD initialized\n");
  demons.diffeo = settings.diffeo;
  demons.step = settings.stepsize;
  demons.smooth_iters = settings.demonIters;
  demons.spatial = settings.spatial;
  demons.symm = settings.symm;
  demons.transverse_only = settings.transverseOnly;
  demons.norm_step = settings.normStep;
  if (input.prevWarp != nullptr) demons.set_existing_warp(input.prevWarp);
  // Without the flag the solver keeps its own lap_wt; the same holds for sigma_x below.
  if (settings.useLapWt) {
    demons.use_lap_wt = true;
    demons.lap_wt = settings.lapWt;
  }
  if (settings.useSigmaX) demons.sigma_x = settings.sigmaX;
  demons.sigma_u = settings.sigmaU;
  demons.smooth_update = settings.sigmaU > 0;
  demons.sigma_v = settings.sigmaV;
  demons.smooth_field = settings.sigmaV > 0;
  if (settings.smoothGrad > 0) demons.smooth_grad(settings.smoothGrad);
  if (tmpMask) demons.set_src_wt(input.templMask.data());
  if (tarMask) demons.set_tar_wt(input.targetMask.data());

  std::vector<Point> result = demons.iterate_demons(settings.iters, settings.toler);
  // Guarantees N entries, so the id lookups below stay in range.
  result.resize(N);
  for (Solid* s : {&warped, &field}) {
    s->generate_regular_sphere(bw, 0, 0);
    s->close_std_shape(bw, 0, 0);
    s->reset_id2s();
  }
  warped.warp_sphere_arcsin(result.data());
  for (AVL::TreeIterator<Vertex> it(field.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    // Ids start at 1: vertex 1 takes result[0], vertex N takes result[N - 1].
    if (v->id >= 1 && static_cast<std::size_t>(v->id) <= N)
      v->point = result[static_cast<std::size_t>(v->id - 1)];
  }
  return demons.steps;
}

}  // namespace Tessary
