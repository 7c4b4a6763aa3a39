#ifndef GYRANT_REGISTRATION_GRIDSPHERE_H
#define GYRANT_REGISTRATION_GRIDSPHERE_H

#include "mesh/Solid.h"

namespace Tessary {

// The closed regular sphere of bandwidth bw, its vertices numbered for
// id2 - 1 indexing: the grid every demons word samples its maps and fields
// on.
inline void buildGridSphere(Solid& mesh, int bw) {
  mesh.generate_regular_sphere(bw, 0, 0);
  mesh.close_boundaries(false);
  mesh.reset_id2s();
}

}  // namespace Tessary

#endif
