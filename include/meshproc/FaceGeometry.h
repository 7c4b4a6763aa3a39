#ifndef GYRANT_MESHPROC_FACEGEOMETRY_H
#define GYRANT_MESHPROC_FACEGEOMETRY_H

// Triangle geometry the mesh-processing classes need: face area and unit
// normal, the segment-crossing test of the fold-over check, the total area
// and the vertex normals. They follow the mesh library's own definitions
// (corners c0, c1, c2 = source, target and next target of the face's
// halfedge) and can give way to its members once those exist.

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

// 0.5 |(c1 - c0) x (c2 - c1)|.
double triangleArea(const Face* f);
// ((c1 - c0) x (c2 - c1)) / its length; NaN components for a zero-area face.
Point triangleNormal(const Face* f);
// Sum of the face areas, faces in id order.
double meshSurfaceArea(const Solid& mesh);

// Whether the segment p-q crosses the face, a segment lying in the face's
// plane counting when the middle of the face's chord along it lies between
// p and q. The segment is turned onto the x axis and the axis-parallel line
// is met with the turned triangle; the face's crossing record is updated.
bool triangleSegmentCross(Face* f, const Point& p, const Point& q);

// Adds to every vertex normal the normal of each face around it, weighted by
// the inverse product of the squared lengths of the two face edges at that
// corner, then makes every vertex normal of length above 1e-10 unit length.
// The sums start from the normals the vertices already hold.
void updateVertexNormals(Solid& mesh);

}  // namespace Tessary

#endif
