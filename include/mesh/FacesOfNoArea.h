#ifndef GYRANT_MESH_FACESOFNOAREA_H
#define GYRANT_MESH_FACESOFNOAREA_H

// Faces whose corners span no area: two corners at one point, or all three
// on one line as the coordinates are held. Angles at such a face, and ratios
// of its area, are not defined, so what divides by them finds them first.

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Ids of the faces, ascending, whose two sides from the face's first corner
// have a cross product of exactly zero. Exact, so the answer is the same in
// any unit (down to sides near 1e-154, whose products underflow); a face of
// a small but nonzero area is not one.
std::vector<int> facesOfNoArea(const Solid& mesh);

}  // namespace Tessary

#endif
