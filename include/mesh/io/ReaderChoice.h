#ifndef GYRANT_MESH_IO_READERCHOICE_H
#define GYRANT_MESH_IO_READERCHOICE_H

// The choice of mesh reader by the end of a path.

#include <optional>

namespace Tessary {

class Solid;

// A path whose last three characters are "ply", "off" or "obj", in either
// case, read into `mesh` by that format's reader, with the reader's result;
// a "byu" path holding a BYU file (it starts with a number) likewise. A
// compressed file (by its name's last extension or its first bytes) and a
// surface format that is not read (by the extension: .stl, .vtk, .gii, .msh,
// .mesh, .xdmf, ...; or by the file's start: Gmsh's "$MeshFormat", Medit's
// "MeshVersionFormatted", an XDMF document) are refused on standard error,
// false:
//   "x.ply.gz is compressed (gzip): decompress it first"
//   "x.stl: STL is not read: meshes are .m, .ply, .off, .obj, .byu"
// Nothing for any other path (the caller reads it as .m).
std::optional<bool> readForeignMesh(Solid& mesh, const char* path);

}  // namespace Tessary

#endif
