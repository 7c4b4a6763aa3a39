// Crossing of two medial curves and the re-timing of GOF maps by it.
#include <cstdio>

#include "curves/MedialCurve.h"

namespace Tessary {

// Takes each pair of segments, one from each curve, as infinite lines and solves for their closest
// points. A later hit overwrites an earlier one, so the last in loop order stands; with no hit, or
// a curve of fewer than two points, both results stay 0.5.
void MedialCurve::find_decussation(const MedialCurve& other, double& tStar, double& sStar) const {
  tStar = 0.5;
  sStar = 0.5;
  const int N = curvePointCount(), M = other.curvePointCount();
  for (int i = 0; i + 1 < N; ++i) {
    const Point Pi = curvePoint(i);
    const Point u = curvePoint(i + 1) - Pi;
    const double a = u * u;
    for (int j = 0; j + 1 < M; ++j) {
      const Point Qj = other.curvePoint(j);
      const Point v = other.curvePoint(j + 1) - Qj;
      const double c = v * v;
      const Point w = Pi - Qj;
      const double b = u * v, d = u * w, e = v * w;
      const double D = a * c - b * b;
      // Parallel (or degenerate) segments have no single closest pair.
      if (!(D > 0.0)) continue;
      // Here s runs along the other curve's segment and t along this one's, each 0 to 1 between
      // its end points.
      const double s = (a * e - b * d) / D;
      // The slack of a twentieth keeps a crossing at a joint from slipping between neighbouring
      // segments.
      if (!(s > -0.05 && s <= 1.05)) continue;
      const double t = (b * e - c * d) / D;
      if (!(t > -0.05 && t <= 1.05)) continue;
      // Segment index plus local position over the segment count: i = 3, t = 0.5, N = 11 gives
      // 0.35.
      tStar = (i + t) / (N - 1);
      sStar = (j + s) / (M - 1);
      std::printf("hit, global decussation parameters (t,s): %f %f\n", tStar, sStar);
      std::printf("(local t,s = %f, %f)\n", t, s);
    }
  }
}

void MedialCurve::retime_gof(float* gof, int count, double tau) {
  // 0/0 (a vertex at tau when tau is an end) counts as 0: the vertex goes
  // to 0.5 with the crossing.
  auto ratio = [](double num, double den) { return den != 0.0 ? num / den : 0.0; };
  for (int i = 0; i < count; ++i) {
    const double g = gof[i];
    const double r = g >= tau ? ratio(g - tau, 1.0 - tau) : ratio(g - tau, tau);
    gof[i] = static_cast<float>(0.5 + 0.5 * r);
  }
}

// Needs gof already filled, one value per surface vertex; the other curve's parameter is dropped.
void MedialCurve::reparam_gof_by_decussation(float* gof, MedialCurve* other) {
  double t = 0.5, s = 0.5;
  find_decussation(*other, t, s);
  retime_gof(gof, m_surface->numVertices(), t);
}

void MedialCurve::find_decussation_gof(float* gof, float* thickness, float* other_gof,
                                       float* other_thickness, MedialCurve* other) {
  double t = 0.5, s = 0.5;
  find_decussation(*other, t, s);
  surf_function2(gof, thickness);
  other->surf_function2(other_gof, other_thickness);
  std::printf("GOF's done\n");
  // Each map is re-timed by its own curve's parameter, so the crossing sits at 0.5 in both.
  retime_gof(gof, m_surface->numVertices(), t);
  retime_gof(other_gof, other->m_surface->numVertices(), s);
}

}  // namespace Tessary
