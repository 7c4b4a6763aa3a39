#ifndef GYRANT_MESHPROC_TRACKING_H
#define GYRANT_MESHPROC_TRACKING_H

// File-based landmark steps, each on a mesh it reads itself (.m text through
// the stream reader) and discards again; `mesh` is not used. File failures
// end the run with a message naming the file and status 1; a vertex id that
// names no vertex throws std::out_of_range.

#include "mesh/Solid.h"

namespace Tessary {

class Tracking {
 public:
  explicit Tracking(Solid* m) : mesh(m) {}

  // Reads records "k a b t" (k not used) from `list` up to the end of the
  // file, then inserts the vertex at fraction t of edge (a, b) of the mesh
  // of meshIn for each record in order (AnchorLocating::AddVertexTracking),
  // and writes the mesh to meshOut. A record cut short ends the run.
  void AddVertexList(const char* list, const char* meshIn, const char* meshOut);
  // face := the first face around v, in fan order, that the line through v
  // along d enters (on either side of v): the edges from v to the face's
  // other two corners lie strictly on opposite sides. Unchanged when none does.
  void locatetridirection(const char* meshFile, int v, const double* d, int& face);
  // In the mesh's last face (by id): when v is its corner k, i1 = k + 1 and
  // i2 = k + 2 (mod 3), positions among the face's corners, and r = the
  // planar side value (P.y - Q.y) d.x - (P.x - Q.x) d.y of v's position P
  // against the line through corner i1's position Q along d. When v is not
  // a corner of that face (or the mesh has no face), i1, i2 and r are left
  // as they are.
  void directiontoratio(const char* meshFile, int v, const double* d, int n, int& i1, int& i2,
                        double& r);

  Solid* mesh;
};

}  // namespace Tessary

#endif
