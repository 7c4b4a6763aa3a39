#ifndef GYRANT_MESH_IO_NONMANIFOLDFILTER_H
#define GYRANT_MESH_IO_NONMANIFOLDFILTER_H

// Helpers of the non-manifold face filter (Solid::label_non_manifold_faces).

#include "core/Matrix4x4.h"
#include "core/Point.h"

namespace Tessary {

// Sum over the triangle's corners of |u.w| / (|u x w| + 1e-6), u and w the two
// sides leaving the corner: the absolute cotangents, finite for a flat
// triangle. sqrt(3) for an equilateral triangle; grows as it gets thinner.
double cotsum(Point& a, Point& b, Point& c);

// True when q holds p's three values in some order (exact comparison): two
// face triples on the same three vertices.
bool point_match(Point& p, Point& q);

// out[i] := M M for the cross-product matrix M of points[i] (upper 3x3 block,
// 1 in the corner).
void G2_compute(Matrix4x4* out, Point* points, int n);

}  // namespace Tessary

#endif
