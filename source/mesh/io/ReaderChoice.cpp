#include "mesh/io/ReaderChoice.h"

#include <cstring>

#include "mesh/Solid.h"

namespace Tessary {

std::optional<bool> readForeignMesh(Solid& mesh, const char* path) {
  const size_t length = std::strlen(path);
  if (length < 3) return std::nullopt;
  const char* last3 = path + length - 3;
  if (std::strcmp(last3, "ply") == 0) return mesh.readPLY_NM(path);
  if (std::strcmp(last3, "off") == 0) return mesh.readOFF(path);
  if (std::strcmp(last3, "obj") == 0) return mesh.readOBJ(path);
  return std::nullopt;
}

}  // namespace Tessary
