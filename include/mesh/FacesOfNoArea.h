#ifndef GYRANT_MESH_FACESOFNOAREA_H
#define GYRANT_MESH_FACESOFNOAREA_H

// Faces whose corners span no area: two corners at one point, or all three
// on one line as the coordinates are held. Angles at such a face, and ratios
// of its area, are not defined, so what divides by them finds them first.

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Ids of the faces, ascending, whose two sides from the face's first corner
// point nowhere together: the sine between them is below what rounding
// leaves (crossIsFlat, the rule by which such a face has no normal). Relative
// to the sides' own lengths, so the answer is the same in any unit; a face of
// a small but nonzero area is not one.
std::vector<int> facesOfNoArea(const Solid& mesh);

}  // namespace Tessary

#endif
