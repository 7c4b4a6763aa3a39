#ifndef GYRANT_CURVES_SKULLCURVEMATCH_H
#define GYRANT_CURVES_SKULLCURVEMATCH_H

// Fitting a curve (contour 0 of level 0 of a curve set) to a surface by
// translation alone, towards the surface's parts of high mean curvature
// (max(H, 0) of DiscreteCurvature::Compute_Mean).
//
// Both fits start from where the curve lies, so that a curve drawn on or
// near the surface ends on it, at the strongly curved parts nearby. Both
// print their progress lines on standard output; the curve routines they
// call print theirs.

#include "core/Point.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

struct SkullCurveMatchSettings {
  // The resampled curve is written here before the first step.
  const char* startCurvePath = "initial.ucf";
  // Points per input point after resampling.
  float resampleFactor = 3.0f;
  // A face is a candidate for a point when one of its corners lies nearer
  // than the radius; each point keeps at most mostNeighbours, chosen once
  // where the curve starts.
  double neighbourRadius = 4.0;
  int mostNeighbours = 100;
  int steps = 100;
  // Longest move of one step.
  double longestMove = 0.3;
  // Half length of the normal segment through a point that a face must cross.
  double halfProbe = 20.0;
};

// Moves `curve` (resampled first) in `steps` translations, each the mean of
// the pulls (crossing - point) of the candidate faces its points' normal
// segments cross, weighted by sine(tangent, normal) * (curvature + the
// surface's mean curvature), at most `longestMove` long: a curve near the
// surface that a translation can lay on it ends there, drawn towards its
// curved parts. Prints "neighbors %i = %i\n" per point, then per step
// "cost = %lf\t" and the mean pull.
void skullCurveMatch(Solid& mesh, ucfmesh& curve, const SkullCurveMatchSettings& settings);

struct SkullCurveCorrelationSettings {
  // Standard deviation, in voxels, of the Gaussian both rasters are smoothed by.
  float smoothingSigma = 2.0f;
  // Search box of the shift: up to searchReach units either way in x and in
  // z, up to sideReach units either way in y (whole voxels of the x step),
  // and never so far that the curve's raster would leave the grid.
  double searchReach = 15.0;
  double sideReach = 1.0;
  // A point lies on the surface within this part of the x step; a shift that
  // takes such a point off the surface is passed over.
  double surfaceTolerance = 0.25;
  // The fit that lays the curve on the surface, before the shift and after
  // it, as skullCurveMatch's: candidate faces, steps and their longest move.
  double neighbourRadius = 4.0;
  int mostNeighbours = 100;
  int layingSteps = 100;
  double longestMove = 0.3;
};

struct SkullCurveShift {
  // The curve at its input sampling, moved by the shift found.
  ucfmesh curve;
  // The shift found: the whole translation of the input curve.
  Point total;
};

// The translation, within the search box, that maximises the
// cross-correlation of the smoothed mean-curvature volume with the smoothed
// raster of the curve (resampled to about two points per step), computed
// with 3-D Fourier transforms on `grid` lengthened so that nothing wraps
// round it. Shifts are visited by ascending x, then y, then z shift; the
// first maximum wins among the shifts that keep on the surface (within
// surfaceTolerance) every point of the curve that lies on it, and no
// positive value keeps the shift at 0. `curve` is left resampled, where it
// lay. Prints "working grid:" with the grid, "cross-cor done",
// "max_c = %lf, at %i %i %i\n" and "real translation: %lf %lf %lf\n".
SkullCurveShift skullCurveCorrelation(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                                      const SkullCurveCorrelationSettings& settings);

}  // namespace Tessary

#endif
