#ifndef GYRANT_CLI_ORIENTATIONSUPPORT_H
#define GYRANT_CLI_ORIENTATIONSUPPORT_H

#include "mesh/Solid.h"

namespace gyrant {

// A volume is the sum of what each face spans with a centre, by the side the
// face looks to; faces turned against their neighbours subtract what they
// should add. Refuses such a mesh on standard error, status 1, counting the
// edges where the orientation breaks:
//   "mixed.m: 57 edges join faces of opposite orientation: the volume is not
//    defined (-fix_normals makes them agree)"
void requireAgreeingFaces(const Tessary::Solid& mesh, const char* path);

}  // namespace gyrant

#endif
