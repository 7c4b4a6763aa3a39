// A count whose run is estimated past a day is refused before any work
// (core/TimeBudget.h); the estimate is the count times the elements each
// pass visits times a per-element cost. The costs err short: on runs timed
// on one core (users' runs of about half a day, and bench/estimates.cpp at
// two sizes a word), each word's estimate is at most half the time taken,
// so that no run of less than a day is refused even on a machine twice as
// fast; and at least a tenth of it, so that a count mistyped by orders of
// magnitude is still refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TimeBudget.h"
#include "curves/CurveReg.h"
#include "curves/MedialCurveRuns.h"
#include "curves/ucfmesh.h"
#include "meshproc/Subdivision.h"
#include "spheremap/BrumeRoutines.h"
#include "volume/sdflow.h"

namespace runTimeEstimatesTest {

namespace {

struct TimedRun {
  const char* what;
  double count;
  double elements;  // what each count visits, as the word counts them
  double secondsPerElement;
  double measuredSeconds;
};

// A run of count c that took `secondsEach` a count.
double took(double count, double secondsEach) { return count * secondsEach; }

TEST(RunTimeEstimates, EachWordsEstimateErrsShortOfItsTimedRuns) {
  using Tessary::kPositionPassSecondsPerVertex;
  using Tessary::kScalarPassSecondsPerVertex;
  const double smoothing = Tessary::ucfmesh::kSmoothingStepSecondsPerPoint;
  // Subdivided meshes count the vertices and edges of the input: the closed
  // grids of bandwidths 8, 32, 64 and 128, the brain's hull of
  // bench/atlas/make_surfaces.py (131,444 vertices, 394,326 edges).
  const double grid8 = 258 + 768, grid32 = 4098 + 12288, grid64 = 16386 + 49152,
               grid128 = 65538 + 196608, hull = 131444 + 394326;
  const std::vector<TimedRun> runs = {
      // Users' runs of half a day and more.
      {"-laplacian_smooth_attribute, grid 64, 99,308,252 passes at 0.435 ms", 99308252, grid64,
       kScalarPassSecondsPerVertex, took(99308252, 0.435e-3)},
      {"-laplacian_smooth_attribute, the brain's hull, 8,700,000 passes in 8 h", 8.7e6, hull,
       kScalarPassSecondsPerVertex, 8 * 3600.0},
      {"-smooth_ucf2, 40,000 points, 1.2e9 steps at 0.036 ms", 1.2e9, 40000, smoothing,
       took(1.2e9, 0.036e-3)},
      {"-subdivision, grid 8, 1e9 passes in 13.5 h", 1e9, grid8, kPositionPassSecondsPerVertex,
       13.5 * 3600.0},
      // The least a count took in bench/estimates.cpp, over counts of half
      // a day.
      {"-laplacian_smooth_attribute_anchors, grid 32", 4e8, grid32, kScalarPassSecondsPerVertex,
       took(4e8, 1.02e-4)},
      {"-laplacian_smooth_attribute, grid 128", 2.2e7, grid128, kScalarPassSecondsPerVertex,
       took(2.2e7, 1.94e-3)},
      {"-average_NMIweight2, 2 subjects, grid 16 (-steps)", 8e8, 2 * (1026 + 3072),
       kScalarPassSecondsPerVertex, took(8e8, 5.45e-5)},
      {"-curve_reparam, grid 64 (-smoothing_steps)", 7e7, grid64, kScalarPassSecondsPerVertex,
       took(7e7, 5.19e-4)},
      {"-subdivision, grid 32", 2e7, grid32, kPositionPassSecondsPerVertex, took(2e7, 1.75e-3)},
      {"-signed_distance_flow, template of 16,386 vertices", 5e6, 16386,
       Tessary::SDflow::kStepSecondsPerVertex, took(5e6, 8e-3)},
      {"-curve_reparam, grid 16 (-optimize_phi_iterations)", 9e8, 4.0 * 16 * 16,
       Tessary::CurveReparamSettings::kPhiIterationSecondsPerSample, took(9e8, 4.29e-5)},
      {"-smooth_ucf, 40,000 points", 1e9, 40000, smoothing, took(1e9, 4.21e-5)},
      {"-ucf_interp_levels, ratio 10 between rings of 2,000 points", 8e8, 9 * 3 * 2000.0, smoothing,
       took(8e8, 5.09e-5)},
      {"-curve_reg, 4 functions of 2,000 samples", 9e7, 4 * 2000.0,
       Tessary::CurveReg::kStepSecondsPerSample, took(9e7, 4.5e-4)},
      {"-Demons_spatial_verb, grid 16 (-demon_iters)", 2e8, 4.0 * 16 * 16 + 2,
       Tessary::BrumeRoutines::kSmoothPassSecondsPerSample, took(2e8, 1.87e-4)},
      {"-Demons_spatial2, grid 64 (-demon_iters)", 1.4e7, 4.0 * 64 * 64 + 2,
       Tessary::BrumeRoutines::kSmoothPassSecondsPerSample, took(1.4e7, 3.15e-3)},
  };
  for (const TimedRun& r : runs) {
    SCOPED_TRACE(r.what);
    const double estimate = r.count * r.elements * r.secondsPerElement;
    EXPECT_LE(estimate, 0.5 * r.measuredSeconds);
    EXPECT_GE(estimate, 0.1 * r.measuredSeconds);
    // Every one of these runs ended within a day, and starts.
    ASSERT_LT(r.measuredSeconds, Tessary::kLongestRunSeconds);
    EXPECT_EQ(Tessary::runTimeShortfall(estimate, "count"), "");
  }
}

}  // namespace

}  // namespace runTimeEstimatesTest
