#ifndef GYRANT_SPHEREMAP_SAMPLINGMETRIC_H
#define GYRANT_SPHEREMAP_SAMPLINGMETRIC_H

// How much room on the sphere each face of a surface needs for a regular
// grid of points on the sphere to hold the surface: the grid spans a
// curved part by chords, which lose a share of its area that grows as
// (curvature x spacing)^2, while a flat part loses nothing whatever the
// spacing. For a given number of points the loss is least when a part's
// room grows with its curvature, so the map that ends -spheremap measures
// each face of the surface with its metric scaled by
//
//   1 + kCurvatureRoom |H| R
//
// (its squared lengths times this factor, its area too), H the surface's
// mean curvature averaged over a few rings of neighbours (the wrinkles of
// a voxel staircase, convex and concave in turn, cancel; the rim of a fold
// stays), R the radius of the sphere of the surface's area: so the factor
// is the same for a copy in any pose or unit, and 1 + kCurvatureRoom
// everywhere on a sphere. The mean curvature over a patch is read from
// the gradient of the surface's area, which is the mean curvature times
// the normal, times twice the area: summed over the patch and set along
// its normal, it takes its faces' normals once each, so a vertex's noise
// enters divided by the edge length, not its square. The curvature is
// read on the surface smoothed first by a filter that keeps its size
// (kCurvatureSmoothing passes of a step halfway to the neighbours' mean
// and one of 0.53 back), which takes away each vertex's own noise and
// leaves the bends over a few edges and more: read from a quadric fitted
// to each vertex's ring on the surface as given, noise of a fifteenth of
// an edge moved the maps of noisy copies of a structure apart by up to
// half a radian. A sliver face or a short edge weighs next to nothing, so
// a small change of the surface changes the factors a little.

#include <vector>

#include "core/Point.h"

namespace Tessary {

constexpr double kCurvatureRoom = 2.5;
constexpr int kCurvatureRings = 3;
constexpr int kCurvatureSmoothing = 10;

// One factor per face (three ranks each, by rank into the positions; a face
// with a rank out of range gets 1), as above.
std::vector<double> curvatureRoom(const std::vector<Point>& positions,
                                  const std::vector<int>& corners);

}  // namespace Tessary

#endif
