// The room a sphere map gives each face of a surface: more where the
// surface curves, for the regular grid to hold its area.

#include "spheremap/SamplingMetric.h"

#include <algorithm>
#include <cmath>

#include "core/Constants.h"

namespace Tessary {

namespace {

bool inRange(const int* c, int n) {
  return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && c[0] < n && c[1] < n && c[2] < n;
}

// The positions after kCurvatureSmoothing passes of a low-pass filter that
// does not shrink the surface (each pass a step of 1/2 towards the mean of
// the neighbours, then one of 0.53 away from it): a vertex's own noise,
// which a curvature reads divided by the squared edge length, is gone,
// while the bends over a few edges and more stay.
std::vector<Point> smoothedForCurvature(const std::vector<Point>& positions,
                                        const std::vector<int>& corners) {
  const int n = static_cast<int>(positions.size());
  std::vector<Point> p = positions, sum(static_cast<std::size_t>(n));
  std::vector<int> count(static_cast<std::size_t>(n), 0);
  for (std::size_t f = 0; f + 2 < corners.size(); f += 3)
    if (inRange(&corners[f], n))
      for (int k = 0; k < 3; ++k) count[corners[f + k]] += 2;
  for (int pass = 0; pass < kCurvatureSmoothing; ++pass) {
    for (const double step : {0.5, -0.53}) {
      std::fill(sum.begin(), sum.end(), Point());
      for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
        const int* c = &corners[f];
        if (!inRange(c, n)) continue;
        for (int k = 0; k < 3; ++k) {
          const int i = c[k], j = c[(k + 1) % 3];
          sum[i] += p[j];
          sum[j] += p[i];
        }
      }
      for (int i = 0; i < n; ++i)
        if (count[i] > 0) p[i] = p[i] + (sum[i] / count[i] - p[i]) * step;
    }
  }
  return p;
}

}  // namespace

std::vector<double> curvatureRoom(const std::vector<Point>& surface,
                                  const std::vector<int>& corners) {
  const int n = static_cast<int>(surface.size());
  const std::size_t faces = corners.size() / 3;
  std::vector<double> room(faces, 1.0);
  for (const Point& q : surface)
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return room;
  const std::vector<Point> positions = smoothedForCurvature(surface, corners);

  // Each vertex's share of the gradient of the area (the mean curvature
  // times the normal, times twice its area), its faces' area vectors and its
  // third of their areas, all read on the smoothed surface; the surface's
  // own area for R.
  std::vector<Point> gradient(static_cast<std::size_t>(n)), normal(gradient.size());
  std::vector<double> area(gradient.size(), 0.0);
  double total = 0.0;
  for (std::size_t f = 0; f < faces; ++f) {
    const int* c = &corners[3 * f];
    if (!inRange(c, n)) continue;
    total += 0.5 * ((surface[c[1]] - surface[c[0]]) ^ (surface[c[2]] - surface[c[0]])).norm();
    const Point cross = (positions[c[1]] - positions[c[0]]) ^ (positions[c[2]] - positions[c[0]]);
    const double twice = cross.norm();
    if (!std::isfinite(twice)) return room;
    if (!(twice > 0.0)) continue;
    const Point unit = cross / twice;
    for (int k = 0; k < 3; ++k) {
      const Point opposite = positions[c[(k + 2) % 3]] - positions[c[(k + 1) % 3]];
      gradient[c[k]] += (unit ^ opposite) * 0.5;
      normal[c[k]] += cross;
      area[c[k]] += twice / 6.0;
    }
  }
  if (!(total > 0.0) || !std::isfinite(total)) return room;

  // Summed over rings of neighbours (each edge met once per face beside
  // it, as both its ends): over a patch, the faces inside add up to what
  // crosses its rim, so the sum reads the normals' turn across the patch,
  // a first derivative of the positions, and not each vertex's bend.
  std::vector<Point> nextGradient(gradient.size()), nextNormal(gradient.size());
  std::vector<double> nextArea(area.size());
  for (int ring = 0; ring < kCurvatureRings; ++ring) {
    nextGradient = gradient;
    nextNormal = normal;
    nextArea = area;
    for (std::size_t f = 0; f < faces; ++f) {
      const int* c = &corners[3 * f];
      if (!inRange(c, n)) continue;
      for (int k = 0; k < 3; ++k) {
        const int i = c[k], j = c[(k + 1) % 3];
        nextGradient[i] += gradient[j];
        nextGradient[j] += gradient[i];
        nextNormal[i] += normal[j];
        nextNormal[j] += normal[i];
        nextArea[i] += area[j];
        nextArea[j] += area[i];
      }
    }
    gradient.swap(nextGradient);
    normal.swap(nextNormal);
    area.swap(nextArea);
  }
  std::vector<double> H(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double length = normal[i].norm();
    if (length > 0.0 && area[i] > 0.0) H[i] = (gradient[i] * normal[i]) / (length * 2.0 * area[i]);
  }

  const double radius = std::sqrt(total / (4.0 * kPi));
  for (std::size_t f = 0; f < faces; ++f) {
    const int* c = &corners[3 * f];
    if (!inRange(c, n)) continue;
    const double bent = (std::fabs(H[c[0]]) + std::fabs(H[c[1]]) + std::fabs(H[c[2]])) / 3.0;
    if (std::isfinite(bent)) room[f] = 1.0 + kCurvatureRoom * bent * radius;
  }
  return room;
}

}  // namespace Tessary
