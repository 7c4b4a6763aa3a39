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
// everywhere on a sphere. The mean curvature at a vertex is that of the
// quadric, over the plane across the normal its faces' area vectors sum
// to, that fits its neighbours' heights best by least squares (a tilt of
// the plane fitted with it where six neighbours or more allow); a ring too
// small or too flat to fit takes the normal curvature along its edges
// weighted by their squared lengths. A sliver face or a short edge weighs
// next to nothing, so a small change of the surface changes the factors a
// little.

#include <vector>

#include "core/Point.h"

namespace Tessary {

constexpr double kCurvatureRoom = 2.5;
constexpr int kCurvatureRings = 3;

// One factor per face (three ranks each, by rank into the positions; a face
// with a rank out of range gets 1), as above.
std::vector<double> curvatureRoom(const std::vector<Point>& positions,
                                  const std::vector<int>& corners);

}  // namespace Tessary

#endif
