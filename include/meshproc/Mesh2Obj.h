#ifndef GYRANT_MESHPROC_MESH2OBJ_H
#define GYRANT_MESHPROC_MESH2OBJ_H

// Conversion between .m meshes and polygon object files (a whitespace-
// separated triangle-surface format with per-vertex normals and colours):
// "-mesh2obj" writes `mesh` to `out`; "-obj2mesh" reads `in` and writes `out`
// as .m. Failures end the run with a message and status 1.

#include "mesh/Solid.h"

namespace Tessary {

class Mesh2Obj {
 public:
  void Convert(const char* key, const char* in, const char* out, Solid* mesh);

  // The mesh being written (not owned).
  Solid* mesh = nullptr;

 private:
  void writeObject(const char* out);
  void readObject(const char* in, const char* out);
};

}  // namespace Tessary

#endif
