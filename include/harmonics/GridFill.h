#ifndef GYRANT_HARMONICS_GRIDFILL_H
#define GYRANT_HARMONICS_GRIDFILL_H

// Filling the samples of a shape on the regular sphere's transform grid that
// were not measured (the "fill" samples of a sampled hole) from the ones that
// were: the shape is the three coordinate signals x, y, z over the grid
// (grid order, 4bw^2 samples each), `held` is 1 at a measured sample and 0 at
// a fill sample.
//
// The fill starts from the first-degree fit to the measured samples (the
// least-squares a + B u over the grid directions u, weighted by the samples'
// areas: exact on a sphere or an ellipsoid), then 99 rounds smooth the three
// signals and put the measured samples back. The smoothing leaves degrees 0
// and 1 alone: damping them would shrink the shape itself, and the fill
// would settle on a membrane spanning the hole inside a convex surface.

namespace Tessary {

enum class GridFillKernel {
  // Degree l times exp(-l/100) every round.
  Exponential,
  // Degree l times exp(-l(l+1) sigma / s_k), s_k = 1 + 9k/100 in round k.
  ShrinkingHeat,
};

// Prints "on iter %i\n" at rounds 10, 20, .., 90. With no measured sample the
// fill keeps its positions as the start.
void fill_grid_samples(double* x, double* y, double* z, const double* held, int bw,
                       GridFillKernel kernel, double sigma);

}  // namespace Tessary

#endif
