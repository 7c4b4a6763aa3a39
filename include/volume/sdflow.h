#ifndef GYRANT_VOLUME_SDFLOW_H
#define GYRANT_VOLUME_SDFLOW_H

#include "mesh/Solid.h"

namespace Tessary {

// Moves a template surface onto a target surface along the gradient of the
// target's signed distance, each pull averaged with the neighbours' pulls and
// a tangential Laplacian term keeping the vertices spread. Both meshes are
// changed in place: the template is moved, the target is left turned into its
// principal-axes frame.
class SDflow {
 public:
  Solid* m_target = nullptr;
  Solid* m_template = nullptr;

  // Prints the five arguments, one "energy = %g at step %i\n" line per step.
  // A vertex whose sample falls outside the distance grid gets no pull.
  void process(double grid_ratio, int iters, double step_size, double reg_weight,
               double lap_weight);
  // Seconds a step takes per template vertex: a third of the least
  // measured, 490 ns on a template of 16,386 vertices (710 ns on 1,026;
  // bench/estimates.cpp; core/TimeBudget.h).
  static constexpr double kStepSecondsPerVertex = 1.5e-7;
};

}  // namespace Tessary

#endif
