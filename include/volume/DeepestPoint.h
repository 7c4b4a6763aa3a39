#ifndef GYRANT_VOLUME_DEEPESTPOINT_H
#define GYRANT_VOLUME_DEEPESTPOINT_H

// The deepest point inside a closed triangle mesh (the centre of a largest
// ball inside it), refined from a start inside, such as the best voxel of a
// distance volume: D(x), the distance from x to the nearest face, is raised
// step by step along the direction that raises every nearly nearest face's
// distance most (the least-norm point of the hull of their unit directions
// to x, a steepest ascent of the max-min), with moves shorter than D(x) so
// the point stays inside, until the step falls below 1e-6 of the mesh's
// size. Where a ridge of D runs (the axis of an elongated shape) the
// direction follows it.

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

// `start` must lie inside `mesh`; `step` is the first step tried (a voxel
// side). Returns a point at least as deep as `start`.
Point refineDeepestPoint(Solid& mesh, Point start, double step);

}  // namespace Tessary

#endif
