#ifndef GYRANT_SPHEREMAP_CONFORMALPOSITIONS_H
#define GYRANT_SPHEREMAP_CONFORMALPOSITIONS_H

// A spherical map kept in each vertex's "conformal" item (what the conformal
// mappers and the copy of a sphere's positions into a surface leave) put
// into the positions, the form in which the sampling onto the regular sphere
// reads a map.
//
//   const int missing = conformalToPositions(mesh);
//   if (missing != 0) ...   // refuse, naming vertex `missing`; mesh unchanged

#include "mesh/Solid.h"

namespace Tessary {

// Moves every vertex to the point its "conformal" item holds: three whole,
// finite numbers. Returns 0 when every vertex has moved; otherwise the id of
// the first vertex, in ascending id order, without such an item, and no
// vertex has moved. The trait strings stay as they are.
int conformalToPositions(Solid& mesh);

}  // namespace Tessary

#endif
