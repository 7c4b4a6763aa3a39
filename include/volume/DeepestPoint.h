#ifndef GYRANT_VOLUME_DEEPESTPOINT_H
#define GYRANT_VOLUME_DEEPESTPOINT_H

// The deepest point inside a closed triangle mesh (the centre of a largest
// ball inside it), refined from a start inside, such as the best voxel of a
// distance volume. D(x), the distance from x to the nearest face, is raised
// step by step: each step, of length s, is the one that raises most the
// linear model min_f (d_f + u_f . step) over the faces that can be nearest
// within s (d_f the face's distance, u_f the unit direction from it to x).
// A move is kept when D grows (s then doubles), else s halves; moves stay
// shorter than D(x), so the point stays inside, and the search ends when s
// falls below 1e-6 of the mesh's size. The model sees the faces ahead lie
// farther, so the steps follow a ridge of D (an elongated shape's axis).

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

// `start` must lie inside `mesh`; `step` is the first step tried (a voxel
// side). Returns a point at least as deep as `start`.
Point refineDeepestPoint(Solid& mesh, Point start, double step);

}  // namespace Tessary

#endif
