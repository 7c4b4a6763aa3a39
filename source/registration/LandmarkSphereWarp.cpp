#include "registration/LandmarkSphereWarp.h"

#include "curves/ucfmesh.h"

namespace Tessary {

std::unique_ptr<SP_LM_warp> landmarkSphereWarp(const LandmarkSphereWarpSettings& settings,
                                               Solid& source, Solid& target) {
  ucfmesh sourceCurves, targetCurves;
  sourceCurves.Read_contours(settings.sourceCurves.at(0).c_str(), false);
  targetCurves.Read_contours(settings.targetCurves.at(0).c_str(), false);
  for (std::size_t k = 1; k < settings.sourceCurves.size(); ++k) {
    ucfmesh A, B;
    A.Read_contours(settings.sourceCurves[k].c_str(), false);
    B.Read_contours(settings.targetCurves.at(k).c_str(), false);
    if (settings.resampleCurves) {
      A.smoothing_iters(50, 0.1, CurveEnds::Fixed);
      B.smoothing_iters(50, 0.1, CurveEnds::Fixed);
      A.resample(static_cast<float>(settings.resampleRatio));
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

  auto warp =
      std::make_unique<SP_LM_warp>(settings.bw, &source, &target, &sourceCurves, &targetCurves);
  warp->smooth_apply = !settings.fieldHere;
  warp->pre_align = settings.preAlign;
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
