#ifndef GYRANT_REGISTRATION_SINGLEMAPDEMONS_H
#define GYRANT_REGISTRATION_SINGLEMAPDEMONS_H

// Spherical demons for one scalar map, the iteration written out: the template
// map S is registered to the target map T, both regular attributes of
// bandwidth bw (N = 4 bw^2 + 2 floats in vertex-id order, the two poles last).
// The warp field U holds one tangent vector per grid vertex in the arcsin
// convention (the grid point p moves to sqrt(1 - |u|^2) p + u). In vsh mode U
// lives in its vector-spherical-harmonic coefficients, which the smoothed
// force updates directly; in spatial mode U is a tangent field updated by the
// force after local averaging passes. Options add an Eulerian formulation, a
// symmetric force, a start from a previous warp, a metric-tensor mismatch
// term and a step limit.
//
// Prints, in this order: with the metric term "MSM2 about to declare",
// "MSM2 declared", "MSM set", "MSM normalization set"; then "fst field norm
// pre-iters: %lf"; per iteration "in loop %i\t", "field mag exceeds 1 at index
// %i" when a field vector outgrows the unit ball (the previous field is
// restored and the iteration ends there), "metric cost: %lf\t", (vsh) "deriv
// norm = %lf\t" and "iter \t%i\t fid \t %lf\t lap \t %lf"; the same for the
// pass after the last iteration, which measures where its step led and takes
// none of its own (a run of n iterations takes n steps, so runs chained
// through a previous warp add up); when the last such line is not the kept
// pass's (below), that pass's line once more, so that the last energy told is
// the written warp's. A non-finite vsh update
// ends the run with a message and status 1.

#include <functional>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "registration/DemonsSteps.h"

namespace Tessary {

struct SingleMapDemonsSettings {
  double sigma = 0.0;       // smoothing of the force (0: none)
  double stepsize = 0.0;    // step length of the update
  int iters = 0;            // the most iterations; none below 1
  double toler = 0.0;       // stop once the relative fidelity decrease is at most this
  bool vsh = true;          // false: the spatial variant
  bool spatialLap = false;  // spatial: report the field's regulariser too (it costs a transform)
  bool arrows = false;      // draw the field as arrows
  int demonIters = 1;       // spatial averaging passes per smoothing
  double sigmaV = 0.0;      // smoothing of the field (0: none)
  double maxDp = 1e20;      // vsh: the largest step of a field vector
  double wt = 1.0;          // weight of the map mismatch against the metric mismatch
  bool symm = false;        // add the template's gradient to the force
  bool eulerian = false;    // Eulerian formulation
  bool inEul = false;       // the previous warp is already Eulerian
  bool outEul = false;      // give the Eulerian field instead of the converted one
  bool metricCost = false;  // add the metric-tensor mismatch of two surfaces
  bool metricNormalize = false;  // weigh the map mismatch by the local area ratio

  // Adds the metric-tensor mismatch, the map mismatch weighted by `weight`
  // against it. The metric force is defined on the Eulerian, symmetric
  // formulation, so the term turns that on, a previous warp read as Eulerian
  // and the Eulerian field given.
  void useMetricCost(double weight) {
    wt = weight;
    symm = eulerian = inEul = outEul = metricCost = true;
  }
};

// The inputs of the metric-tensor mismatch term: two surfaces over their
// spherical maps. The surfaces are scaled to area 4 pi by the registration.
struct MetricCostMeshes {
  Solid target, templ, targetSphere, templSphere;
};

struct SingleMapDemonsInput {
  std::vector<float> target;  // T, N values
  std::vector<float> templ;   // S, N values
  // The starting field: the vertex with id i + 1 holds U[i] for i < 4 bw^2,
  // or the point grid point i goes to (PreviousWarp.h; every one of those
  // ids must be present). None: U starts at zero.
  const Solid* prevWarp = nullptr;
  MetricCostMeshes* metric = nullptr;  // needed with settings.metricCost
};

// Whether `warp` can start a registration of bandwidth bw: at most 4 bw^2 + 2
// vertices, among them every id from 1 to 4 bw^2 (a field of another
// bandwidth would be read in part or past its end).
bool warpFitsGrid(const Solid& warp, int bw);

class SingleMapDemons {
 public:
  // Builds the grid sphere, the sphere to be warped and a spare grid sphere
  // of bandwidth bw (closed by close_boundaries, which reports each on
  // standard output, so a caller builds this first to keep those reports
  // ahead of its own reading); bw must be one the transforms take.
  explicit SingleMapDemons(int bw);
  SingleMapDemons(const SingleMapDemons&) = delete;
  SingleMapDemons& operator=(const SingleMapDemons&) = delete;

  // Registers the template to the target. Afterwards warped() is the closed
  // regular sphere moved by the warp and field() the same sphere with every
  // vertex at its field vector; with settings.arrows `arrows` receives ten
  // times each field vector longer than 1e-6 at every (bw/8)-th grid point of
  // every (bw/8)-th ring. `afterSetup` runs after the metric term's lines,
  // before the first transform (a caller may redirect the progress lines
  // there). Both results are the kept state: the field of the force pass with
  // the lowest energy (the start when no pass ran) and the grid moved by that
  // field (in the Eulerian formulation, by the field carried back); a pass
  // whose energy rose, or one cut short, is iterated from but not given.
  // A previous warp is the start as given: the field is smoothed (sigmaV)
  // after each step, not before the first. Runs once.
  void run(const SingleMapDemonsSettings& settings, SingleMapDemonsInput& input, Solid& arrows,
           const std::function<void()>& afterSetup = {});

  Solid& warped() { return warped_; }
  Solid& field() { return grid_; }
  // The field the iteration reached after its last update (N vectors, in
  // the formulation it iterates in), whether or not that state was kept.
  const std::vector<Point>& reached() const { return reached_; }
  // How the steps of the run fared (an overflow counts as a refused step),
  // how many passes ran and why the run ended.
  const DemonsSteps& steps() const { return steps_; }
  // After run(): empty when the warp is a registration to hand on, else the
  // one-line reason there is none (demonsFailure on steps() and warped()).
  std::string failure() { return demonsFailure(steps_, warped_); }

 private:
  int bw_;
  Solid grid_;     // the grid sphere R, which ends as the field
  Solid warped_;   // the sphere moved by the warp
  Solid located_;  // grid points located in a warped sphere (previous Lagrangian warps)
  DemonsSteps steps_;
  std::vector<Point> reached_;
};

}  // namespace Tessary

#endif
