/*
 * Refuses a mesh in which some edges join faces of opposite orientation, naming the file and the
 * count, so that commands can call it before they use a signed volume; a count of zero returns
 * silently.
 */
#include "cli/OrientationSupport.h"

#include <cstdio>
#include <string>

#include "core/FileMessages.h"
#include "core/RunEnd.h"
#include "mesh/FaceOrientation.h"

namespace gyrant {

void requireAgreeingFaces(const Tessary::Solid& mesh, const char* path) {
  const long opposite = Tessary::oppositeOrientationEdges(mesh);
  if (opposite == 0) return;
  const std::string cause =
      std::to_string(opposite) + (opposite == 1 ? " edge joins" : " edges join") +
      " faces of opposite orientation: the volume is not defined (-fix_normals makes them agree)";
  Tessary::refuseInput("%s\n", Tessary::fileCause(path, cause).c_str());
}

}  // namespace gyrant
