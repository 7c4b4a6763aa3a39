/*
 * Finds, for each landmark patch on the template, the place on the target that the correlation
 * search picks, and returns both as unit vectors in the order of the patches. Maps are reordered
 * for the transform and clipped, then all patches are searched in one call. On request, a landmark
 * warp is built that moves the matched places onto the landmarks.
 */
#include "registration/PatchMatching.h"

#include <cmath>

#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SphereGridOrder.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A value beyond +-0.5 keeps its sign at magnitude 0.5.
double clipHalf(double x) { return std::fabs(x) > 0.5 ? 0.5 * x / std::fabs(x) : x; }

}  // namespace

PatchMatches matchPatches(const std::vector<float>& target, const std::vector<float>& templ,
                          const std::vector<PatchLandmark>& patches,
                          const PatchMatchSettings& settings) {
  const int bw = settings.bw;
  const int n = gridSamples(bw);
  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);

  std::vector<double> dTarget(n), dTemplate(n), dSquare(n);
  for (int i = 0; i < n; ++i) {
    dTarget[i] = clipHalf(target[transformIndex(i, bw)]);
    dTemplate[i] = clipHalf(templ[transformIndex(i, bw)]);
    // The square is taken after clipping: a template value of 0.8 enters as 0.5 and its square as
    // 0.25.
    dSquare[i] = dTemplate[i] * dTemplate[i];
  }
  std::vector<double> theta, phi, radius;
  for (const PatchLandmark& patch : patches) {
    // Every patch id must be a vertex id of this bandwidth's grid sphere, since the lookup is
    // dereferenced directly.
    const Point p = sphere.idVertex(patch.id)->point;
    theta.push_back(p.theta());
    phi.push_back(p.phi());
    // The fraction is of a half turn: 0.1 gives a radius of 18 degrees.
    radius.push_back(M_PI * patch.radiusFraction);
  }
  const int count = static_cast<int>(theta.size());

  FST templateFst(dTemplate.data(), bw, true);
  FST squareFst(dSquare.data(), bw, true);
  std::vector<Point> angles(static_cast<std::size_t>(count));
  CrossCor cc(bw, 2 * bw);
  // Landmarks are grid vertices: their colatitudes must be betas of the
  // correlation grid, or each match lands half a ring off its place.
  cc.beta_offset = M_PI / (4.0 * bw);
  cc.PatchMatch_N(&templateFst, &squareFst, dTarget.data(), theta.data(), phi.data(), radius.data(),
                  0.0003, count, angles.data());

  PatchMatches out;
  out.matched.resize(angles.size());
  out.landmarks.resize(angles.size());
  for (int k = 0; k < count; ++k) {
    const double b = angles[k].y, c = angles[k].x;
    // The minus signs turn the azimuth by half a turn: b = pi/2, c = 0 gives (-1, 0, 0). Landmarks
    // below use the plain formula.
    out.matched[k] = Point(-std::sin(b) * std::cos(c), -std::sin(b) * std::sin(c), std::cos(b));
    out.landmarks[k] = Point(std::sin(theta[k]) * std::cos(phi[k]),
                             std::sin(theta[k]) * std::sin(phi[k]), std::cos(theta[k]));
  }
  if (settings.warpSphere) {
    out.warp = std::make_unique<SP_LM_warp>(bw);
    // Matched places are the source and landmarks the target; the last argument applies the field
    // to the sphere at once.
    out.warp->warp_sphere(out.matched.data(), out.landmarks.data(), count, true);
    std::vector<float> colours(templ);
    out.warp->sphere.color_solid(colours.data(), -0.1, 0.1, false);
  }
  return out;
}

}  // namespace Tessary
