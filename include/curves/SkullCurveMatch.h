#ifndef GYRANT_CURVES_SKULLCURVEMATCH_H
#define GYRANT_CURVES_SKULLCURVEMATCH_H

// Fitting a curve (contour 0 of level 0 of a curve set) to a surface by
// translation alone, towards the surface's parts of high mean curvature
// (max(H, 0) of DiscreteCurvature::Compute_Mean).
//
// Both fits start from the same placement on the voxel grid that
// Volume(mesh, ratio) lays over the surface: the curve's largest x on the
// grid's upper x bound, its smallest z on the grid's lower z bound. Both
// print their progress lines on standard output; the curve routines they
// call print theirs.

#include "core/Point.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

struct SkullCurveMatchSettings {
  // The placed curve is written here before the first step.
  const char* placedCurvePath = "initial.ucf";
  // Points per input point after resampling.
  float resampleFactor = 3.0f;
  // A face is a candidate for a point when one of its corners lies nearer
  // than the radius; each point keeps at most mostNeighbours, chosen once at
  // the placed position.
  double neighbourRadius = 4.0;
  int mostNeighbours = 100;
  int steps = 100;
  // Longest move of one step.
  double longestMove = 0.3;
  // Half length of the normal segment through a point that a face must cross.
  double halfProbe = 20.0;
};

// Moves `curve` (resampled first) in `steps` translations, each the mean
// over its points of the pulls (crossing - point) * sine(tangent, normal) *
// curvature of the candidate faces its normal segments cross, at most
// `longestMove` long. Prints "neighbors %i = %i\n" per point, then per step
// "cost = %lf\t" and the mean pull.
void skullCurveMatch(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                     const SkullCurveMatchSettings& settings);

struct SkullCurveCorrelationSettings {
  // Standard deviation, in voxels, of the Gaussian both rasters are smoothed by.
  float smoothingSigma = 2.0f;
  // Search box of the shift: up to searchReach units towards lower x and
  // towards higher z, within sideReach units in y (in steps of the x step,
  // never more than an axis's voxels).
  double searchReach = 15.0;
  double sideReach = 1.0;
};

struct SkullCurveShift {
  // The placed curve at its input sampling, moved by the shift found.
  ucfmesh curve;
  // Placement plus shift: the whole translation of the input curve.
  Point total;
};

// The translation, within the search box, that maximises the circular
// cross-correlation of the smoothed mean-curvature volume with the smoothed
// raster of the placed curve (resampled to about two points per step),
// computed with 3-D Fourier transforms on `grid`; the first maximum in
// visiting order wins, and no positive value keeps the shift at 0. `curve`
// is left placed and resampled. Prints "working grid:" with the grid,
// "cross-cor done", "max_c = %lf, at %i %i %i\n" and
// "real translation: %lf %lf %lf\n".
SkullCurveShift skullCurveCorrelation(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                                      const SkullCurveCorrelationSettings& settings);

}  // namespace Tessary

#endif
