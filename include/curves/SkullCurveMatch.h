#ifndef GYRANT_CURVES_SKULLCURVEMATCH_H
#define GYRANT_CURVES_SKULLCURVEMATCH_H

// Fitting a curve (contour 0 of level 0 of a curve set) to a surface by
// translation alone, towards the surface's parts of high mean curvature
// (max(H, 0) of DiscreteCurvature::Compute_Mean, read with the normals
// pointing out of a closed surface, whichever way its faces are wound; an
// open surface keeps its faces' way).
//
// Both fits start from where the curve lies and lay it on the surface: each
// point's foot is the nearest point of the faces nearest it, and the curve
// moves by the translation that best puts its points on the planes of their
// feet, weighted towards the curved parts, the least one where the surface
// leaves a direction free. A curve near the surface that a translation can
// lay on it so ends on it, by that translation wherever the surface fixes
// it. Both print their progress lines on standard output; the curve
// routines they call print theirs.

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
  // than the radius; each point keeps the mostNeighbours nearest (by their
  // nearest corner), chosen once where the curve starts.
  double neighbourRadius = 4.0;
  int mostNeighbours = 100;
  int steps = 100;
  // Longest move of one step.
  double longestMove = 0.3;
};

// Moves `curve` (resampled first) in `steps` translations, each at most
// `longestMove` long: each point's foot on its candidate faces pulls along
// that face's normal, weighted by sine(tangent, normal) * (positive
// curvature at the foot + the surface's mean positive curvature), and the
// step is the translation that best lays the points on the planes of their
// feet (directions the surface hardly constrains damped, those it leaves
// free not moved). Prints "neighbors %i = %i\n" per point, then per step
// "cost = %lf\t" (the weighted squared distances to the feet) and the step.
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
  // The curve at its input sampling, laid and moved by the shift found.
  ucfmesh curve;
  // The whole translation of the input curve: the layings and the shift.
  Point total;
};

// The curve laid on the surface (by skullCurveMatch's fit, kept only when
// it leaves every point within surfaceTolerance of the surface), then moved
// by the translation, within the search box, that maximises the
// cross-correlation of the smoothed mean-curvature volume with the smoothed
// raster of the curve (resampled to about two points per step), computed
// with 3-D Fourier transforms on `grid` lengthened so that nothing wraps
// round it, then laid again. Shifts are visited by ascending x, then y, then
// z shift; the first maximum wins among the shifts that keep on the surface
// (within surfaceTolerance) every point of the curve that lies on it, and no
// positive value keeps the shift at 0. `curve` is left laid as the raster
// saw it, resampled. Prints "working grid:" with the grid, "cross-cor done",
// "max_c = %lf, at %i %i %i\n" and "real translation: %lf %lf %lf\n".
SkullCurveShift skullCurveCorrelation(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                                      const SkullCurveCorrelationSettings& settings);

}  // namespace Tessary

#endif
