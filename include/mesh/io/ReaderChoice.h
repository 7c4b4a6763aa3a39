#ifndef GYRANT_MESH_IO_READERCHOICE_H
#define GYRANT_MESH_IO_READERCHOICE_H

// The choice of mesh reader by the end of a path.

#include <optional>

namespace Tessary {

class Solid;

// A path whose last three characters are "ply", "off" or "obj" read into
// `mesh` by that format's reader, with the reader's result; nothing for any
// other path (the caller reads it as .m).
std::optional<bool> readForeignMesh(Solid& mesh, const char* path);

}  // namespace Tessary

#endif
