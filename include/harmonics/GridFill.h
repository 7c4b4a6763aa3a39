#ifndef GYRANT_HARMONICS_GRIDFILL_H
#define GYRANT_HARMONICS_GRIDFILL_H

// Filling the samples of a shape on the regular sphere's transform grid that
// were not measured (the "fill" samples of a sampled hole) from the ones that
// were: the shape is the three coordinate signals x, y, z over the grid
// (grid order, 4bw^2 samples each), `held` is 1 at a measured sample and 0 at
// a fill sample.
//
// The fill is the first-degree fit to the measured samples (the
// least-squares a + B u over the grid directions u, weighted by the
// samples' areas: exact on a sphere or an ellipsoid mapped linearly) plus
// the smoothest continuation across the fill of what the measured samples
// hold beyond it: the fill values that make the sum over the grid's cells
// of |gradient of the Laplacian|^2 least (finite volumes on the sphere; a
// spline of the third order). Measured samples that lie along the grid's
// rays from one centre (as a star map samples a surface) are filled along
// the rays instead: to the quadric surface that best fits them, plus the
// same smoothest continuation of their offsets from it, so that an ellipsoid
// in any pose, sampled from any point inside it, is filled on itself. Of
// another surface the fill follows only what the measured samples around it
// tell. The shrinking heat kernel then smooths it: rounds that damp every
// degree but 0 and 1 (damping those would shrink the shape itself) and put
// the measured samples back.

namespace Tessary {

enum class GridFillKernel {
  // The smoothest fill itself, no rounds.
  Smoothest,
  // 99 rounds from it: degree l times exp(-l(l+1) sigma / s_k),
  // s_k = 1 + 9k/100 in round k; prints "on iter %i\n" at rounds 10, .., 90.
  ShrinkingHeat,
};

// With no measured sample the fill keeps its positions.
void fill_grid_samples(double* x, double* y, double* z, const double* held, int bw,
                       GridFillKernel kernel, double sigma);

}  // namespace Tessary

#endif
