#ifndef GYRANT_CURVES_MEDIALCURVERUNS_H
#define GYRANT_CURVES_MEDIALCURVERUNS_H

// Whole medial-curve computations as the medial-curve commands run them:
// one call from a surface (and what was read beside it) to the curve or the
// per-vertex values they write. Each prints the progress lines of its
// computation, in the order the commands print them; the callers read and
// check the inputs before and write the results after (a curve that must sit
// in a MedialCurve is read by the routine, from its path, with the set's own
// reader).
//
// Every mesh handed in has been renumbered (reset_id2s) by the caller, as
// MedialCurve requires.

#include <functional>
#include <memory>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

class MedialCurve;

// Reads the curve file `path` into the medial curve and resamples it by
// `factor`; a file without at least `fewest` points ends the run with
// status 1 naming it.
void readMedialCurve(MedialCurve& curve, const char* path, float factor, int fewest);

struct OneStageMedialSettings {
  // The mesh's file, named when the shape gives no medial curve.
  const char* meshName = nullptr;
  int orientFlag = 0;
  // Points of the start curve (at least 4).
  int pointCount = 0;
  // Limited resolution: boundary points of the evolution held, no search past
  // them.
  bool limitedResolution = false;
};

// The medial curve of `mesh` in one stage (signed-distance grid of 30 voxels
// along the longest extent, width 12, smoothing weight 1e-4, 400 steps);
// prints "initialized" before the evolution.
ucfmesh oneStageMedialCurve(Solid& mesh, const OneStageMedialSettings& settings);

// Bytes the one-stage medial curve takes per point of its start curve
// (measured about 4,900 at 100,000 and 1,000,000 points), rounded down so
// that an estimate never refuses a run that fits (core/MemoryBudget.h).
constexpr double kMedialBytesPerStartPoint = 4000.0;

struct TwoStageMedialSettings {
  // The mesh's file, named when the shape gives no medial curve.
  const char* meshName = nullptr;
  int orientFlag = 0;
  // Points of the start curve (at least 4).
  int pointCount = 0;
  // Faces of the simplified mesh of the first stage (an odd count is raised
  // by one); no simplification at or above the mesh's count.
  int faceCount = 0;
  double alpha1 = 0.001, alpha2 = 0.0001;
  double delta1 = 0.25, delta2 = 0.25;
  // Evolution steps per stage; steps2 <= 0 gives the first stage's curve.
  // Each is the most a stage runs, not an estimate of its time: a stage
  // ends on its own once its curve outgrows 119 points (its points grow by
  // a third at least every 50 steps, so within some 850 steps of a start
  // of 4), and a curve of fewer than 4 points, which never grows, takes
  // about a microsecond a step (measured 0.5 to 1.6 us on 18,432 and
  // 131,072 faces), so that 2^31 steps run for an hour or so.
  int steps1 = 400, steps2 = 50;
  bool sep1 = false, sep2 = false;
  // m_best per stage; `best` sets it in both.
  bool best1 = false, best2 = false, best = false;
  // Limited resolution in both stages, with this many boundary points.
  bool limitedResolution = false;
  int maxBoundaryPoints = 25;
  // Both curve ends fixed at these points in both stages.
  bool fixedEnds = false;
  Point end1, end2;
  // End priors at each stage's start-curve ends, or adaptive priors (the
  // plain ones win when both are set), with this weight.
  bool endPrior = false, adaptiveEndPrior = false;
  double endWeight = 1.0;
  // Per-vertex map of `mesh` whose level loops give the first stage's start
  // curve (rescaled and nudged in place); none when null.
  std::vector<float>* initMap = nullptr;
};

// The medial curve of `mesh` in two stages: first on a progressive-mesh
// simplification of it, then on the mesh itself from the first stage's
// curve. Prints "PM inited ", "PM done ", "initialized" and, last,
// "in main before print".
ucfmesh twoStageMedialCurve(Solid& mesh, const TwoStageMedialSettings& settings);

// For every vertex of `mesh` (in id order), the largest value of `volume`
// along the segment from the point of the curve read from `curvePath`
// (resampled at uniform arc length) nearest to it to the vertex, sampled
// about twice per smallest voxel step. A curve file without points, or a
// grid without a positive voxel size, ends the run naming the file
// (`volumeName` for the grid). Prints "thru main loop" at the end.
std::vector<float> projectVolumeFromCurve(Solid& mesh, const char* curvePath,
                                          const floatArray3D& volume, const Grid3D& grid,
                                          const char* volumeName);

// The polynomial of `terms` coefficients per coordinate (at least 2) fitted
// to each contour of `curve` (every contour at least two points; the set is
// replaced by its resampling to ten times the points), as 1000 points at
// uniform parameters, in the contour's level and place. The header is the
// one a single fit gives.
ucfmesh fitPolyCurve(ucfmesh& curve, int terms);

// The direction weights of the medial-curve evolution about one curve point.
struct MedialWeightMap {
  // One per vertex of the mesh, in id order.
  std::vector<float> weights;
  // The point (of the smoothed curve) and its unit tangent.
  Point at, tangent;
  // The curve as read, with the attribute 1 at the point and 0 elsewhere.
  ucfmesh marked;
};

// The weight delta_weight (width 12) gives every vertex of `mesh` with
// respect to point k of the curve read from `curvePath` smoothed by 100
// steps of 0.1 with its ends fixed, the tangent taken from the chord of its
// two neighbours. The signed-distance grid is that of initialize(15, 100).
// Prints "total points = %i\n" and "norm = %lf\n" (the chord's length); an
// index outside 1..points - 2 ends the run.
MedialWeightMap medialWeightMap(Solid& mesh, const char* curvePath, int k);

struct CurveReparamSettings {
  // The curve (at least two points), resampled to twice its points.
  const char* curvePath = nullptr;
  // Bandwidth of the regular sphere the tube is resampled onto.
  int bandwidth = 0;
  // Scalar smoothing passes of the pinned map; none without `smooth`.
  bool smooth = true;
  int smoothingSteps = 100;
  // Rotational alignment of the angle coordinate, and its iterations.
  bool optimizePhi = true;
  int phiIterations = 100;
  // Seconds an angle iteration takes per grid sample: a third of the least
  // measured, 42 ns at bandwidth 16 (61 ns at 64; bench/estimates.cpp;
  // core/TimeBudget.h).
  static constexpr double kPhiIterationSecondsPerSample = 1.4e-8;
  // A crossing curve whose crossing re-times the computed map to 0.5.
  const char* crossCurvePath = nullptr;
  // Where the run reaches them: a map that replaces the computed one (after
  // any re-timing), and the writers of the 1-D profile (cross-section areas
  // with `crossArea`, else mean thickness; made on copies of the curve and
  // the map, so that it changes nothing else) and of the final map. Each is
  // skipped when empty.
  std::function<std::vector<float>()> readGof;
  bool crossArea = false;
  std::function<void(const std::vector<float>&)> writeProfile;
  std::function<void(const std::vector<float>&)> writeGof;
};

struct CurveReparamResult {
  // The regular sphere mesh whose rings follow the GOF map.
  std::unique_ptr<Solid> resampled;
  // Its vertices' distances to the curve, in id order.
  std::vector<float> thickness;
};

// Resamples the tube `mesh` along its GOF map: the map of the nearest curve
// parameter, pinned to 0 and 1 at the vertices nearest the curve's ends,
// smoothed over a subdivided copy, rescaled to [0, 1], and handed to
// MedialCurve::reparameterize. `mesh2` is the medial curve's second surface.
// Prints its progress lines from "about to declare medial curve" to the
// reparameterisation's own.
CurveReparamResult reparameterizeAlongCurve(Solid& mesh, Solid& mesh2,
                                            const CurveReparamSettings& settings);

}  // namespace Tessary

#endif
