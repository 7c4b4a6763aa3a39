#ifndef GYRANT_SPHEREMAP_SPHEREDESCENT_H
#define GYRANT_SPHEREMAP_SPHEREDESCENT_H

// A spherical map by plain descent of the per-triangle spherical energy
// (BrumeRoutines::EvalRad, area term plus Dirichlet term weighted by
// w_D / A, A the surface's area as given): from the start map of
// BrumeRoutines::Initialize, or from the positions of a given sphere, every
// vertex moves against its tangential gradient and back onto the unit
// sphere, the step bounded per vertex by a ratio of its shortest edge.

#include "mesh/Solid.h"

namespace Tessary {

struct SphereDescentSettings {
  double dirichletWeight = 5.0;
  // Step bound: ratio * (shortest edge) / |tangential gradient|, the
  // smallest over the vertices.
  double stepRatio = 0.03;
  int maxIters = 10000;
  // After the first round ends, one more from iteration 0 with these values.
  bool secondRound = false;
  double secondDirichletWeight = 5.0, secondStepRatio = 0.03;
  // Handed to BrumeRoutines::Initialize.
  bool starOnly = true;
  // A sphere mesh, read from `initPath` by the caller (who checks that it
  // has the ids of the mesh mapped), whose vertices give the start positions
  // by id, read at radius 1; null: Initialize's map. `inputPath` names the
  // mesh mapped in the message about a vertex the sphere lacks.
  Solid* init = nullptr;
  const char* initPath = "";
  const char* inputPath = "";
};

// Maps `mesh` (a closed genus-0 surface) onto the unit sphere in place.
// Every 100 iterations prints "ratio = %lf\n", "ff = %lf, iter %i\n",
// "area = %lf\n" and "dirichlet = %lf\n"; "%i iterations, starting second
// round\n" when the second round starts and "%i iterations\n" at the end.
// An iteration after the hundredth ends the round when the energy rose, the
// step fell below 1e-5 or it is the last one allowed.
void sphereDescent(Solid& mesh, const SphereDescentSettings& settings);

}  // namespace Tessary

#endif
