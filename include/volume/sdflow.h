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
  // Seconds a step takes per template vertex (measured 1 to 2 us on
  // templates of 258 and 9,602 vertices; core/TimeBudget.h).
  static constexpr double kStepSecondsPerVertex = 1e-6;
};

}  // namespace Tessary

#endif
