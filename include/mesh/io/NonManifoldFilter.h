#ifndef GYRANT_MESH_IO_NONMANIFOLDFILTER_H
#define GYRANT_MESH_IO_NONMANIFOLDFILTER_H

// Helpers of the non-manifold face filter (Solid::label_non_manifold_faces).

#include <array>
#include <cstddef>

#include "core/Matrix4x4.h"
#include "core/Point.h"

namespace Tessary {

// Why the filter left a face out, in the order of its steps.
enum class FaceDrop : unsigned char {
  Kept,
  Unusable,     // a corner outside the vertices, or a repeated corner
  Repeated,     // a copy of a later face on an over-full edge
  Stray,        // no edge shared with another kept face
  Folded,       // on the same three vertices as another face
  Overfull,     // one of more than two faces on an edge, not chosen to stay
  Fan,          // joined to the faces of a vertex through that vertex alone
  Orientation,  // an orientation no turning makes agree with a neighbour's
};
constexpr std::size_t kFaceDropKinds = 8;

// The faces label_non_manifold_faces left out, counted by cause. A reader
// reports them, as it reports the vertices no face uses:
//   "three.ply: 1 of 3 faces dropped: it shares no edge with another face"
struct FilteredFaces {
  int faces = 0;  // faces given to the filter
  std::array<int, kFaceDropKinds> count{};
  int kept() const;
  // One line on standard error per cause that occurred, naming the file.
  void report(const char* source) const;
};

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
