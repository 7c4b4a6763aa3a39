#include "registration/LandmarkSphereWarp.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/RunEnd.h"
#include "curves/ucfmesh.h"

namespace Tessary {

namespace {

// A resampled curve keeps its two ends: one left with fewer points than
// that (and than it had) would no longer be the landmark it was. `before`:
// the counts as read; only the first curve of the set when `firstOnly`.
void requireEnds(const ucfmesh& resampled, const std::vector<std::vector<int>>& before,
                 bool firstOnly, const std::string& path, double ratio) {
  for (int l = 0; l < resampled.levels; ++l)
    for (int c = 0; c < resampled.contour_num[l]; ++c) {
      if (firstOnly && (l > 0 || c > 0)) return;
      const int had = before[l][c], kept = resampled.point_num[l][c];
      if (kept < std::min(had, 2))
        refuseInput(
            "curve file %s: a curve of %d points resampled by the ratio %g keeps %d, "
            "fewer than its two ends (-res_ratio)\n",
            path.c_str(), had, ratio, kept);
    }
}

// Both sides of a pair with the same levels and contours: smoothed (ends
// fixed), the source resampled by the ratio and the target to the source's
// counts, so that the two correspond point by point. A pair of other
// shapes is left for the warp to refuse.
void smoothAndResample(ucfmesh& source, ucfmesh& target, const std::string& sourcePath,
                       double ratio) {
  if (source.levels != target.levels || source.contour_num != target.contour_num) return;
  const std::vector<std::vector<int>> counts = source.point_num;
  source.smooth_all_contours(50, 0.1, CurveEnds::Fixed);
  target.smooth_all_contours(50, 0.1, CurveEnds::Fixed);
  source.resample(static_cast<float>(ratio));
  requireEnds(source, counts, false, sourcePath, ratio);
  target.resample(source);
}

// The files of one side, as a user typed them: "a.ucf" or "a.ucf + b.ucf".
std::string sideFiles(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) joined += (joined.empty() ? "" : " + ") + path;
  return joined;
}

// The warp pairs the two sides' points by their place. Its own refusals
// know no files; these say the same and name them.
void requireCorrespondingCurves(const ucfmesh& source, const ucfmesh& target,
                                const LandmarkSphereWarpSettings& settings) {
  const std::string src = sideFiles(settings.sourceCurves), tar = sideFiles(settings.targetCurves);
  if (target.levels != source.levels)
    refuseInput(
        "Error in SP_LM_warp: target and source curve sets have different numbers of "
        "curves\ntar: %i (%s), src: %i (%s)\n",
        target.levels, tar.c_str(), source.levels, src.c_str());
  if (target.total_points != source.total_points)
    refuseInput(
        "Error in SP_LM_warp: target and source curve sets have different numbers of "
        "points\ntar: %i (%s), src: %i (%s)\n",
        target.total_points, tar.c_str(), source.total_points, src.c_str());
}

}  // namespace

std::unique_ptr<SP_LM_warp> landmarkSphereWarp(const LandmarkSphereWarpSettings& settings,
                                               Solid& source, Solid& target) {
  ucfmesh sourceCurves, targetCurves;
  sourceCurves.Read_contours(settings.sourceCurves.at(0).c_str(), false);
  targetCurves.Read_contours(settings.targetCurves.at(0).c_str(), false);
  if (settings.resampleCurves)
    smoothAndResample(sourceCurves, targetCurves, settings.sourceCurves[0], settings.resampleRatio);
  for (std::size_t k = 1; k < settings.sourceCurves.size(); ++k) {
    ucfmesh A, B;
    A.Read_contours(settings.sourceCurves[k].c_str(), false);
    B.Read_contours(settings.targetCurves.at(k).c_str(), false);
    if (settings.resampleCurves) {
      const std::vector<std::vector<int>> counts = A.point_num;
      A.smooth_all_contours(50, 0.1, CurveEnds::Fixed);
      B.smooth_all_contours(50, 0.1, CurveEnds::Fixed);
      A.resample(static_cast<float>(settings.resampleRatio));
      requireEnds(A, counts, true, settings.sourceCurves[k], settings.resampleRatio);
      // 100 * 2^-23 keeps the product from falling just short of A's count.
      const float factor = static_cast<float>(
          (static_cast<double>(A.point_num.at(0).at(0)) + 1.1920928955078125e-05) /
          static_cast<double>(B.point_num.at(0).at(0)));
      B.resample(factor);
    }
    const int contour = static_cast<int>(k);
    sourceCurves.add_contour(contour, A.point_num.at(0).at(0), A.x_data[0][0].data(),
                             A.y_data[0][0].data(), A.z_data[0][0].data());
    targetCurves.add_contour(contour, B.point_num.at(0).at(0), B.x_data[0][0].data(),
                             B.y_data[0][0].data(), B.z_data[0][0].data());
  }

  requireCorrespondingCurves(sourceCurves, targetCurves, settings);
  auto warp =
      std::make_unique<SP_LM_warp>(settings.bw, &source, &target, &sourceCurves, &targetCurves);
  warp->smooth_apply = !settings.fieldHere;
  warp->pre_align = settings.preAlign;
  warp->angles_given = settings.preAlign;
  warp->alpha = settings.preAlignAngles.x;
  warp->beta = settings.preAlignAngles.y;
  warp->gamma = settings.preAlignAngles.z;
  warp->compute_spherical_projections();
  if (settings.fieldHere) {
    if (settings.sigma > 0.0) warp->smooth_field(settings.sigma);
    warp->apply_warp();
  }
  // The curves end here; the warp must not point at them.
  warp->src_curves = nullptr;
  warp->tar_curves = nullptr;
  return warp;
}

}  // namespace Tessary
