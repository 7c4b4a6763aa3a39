// Readers of the OFF, PLY and OBJ formats, chosen by Solid::read from the
// path's last three characters. They are not part of this build yet: each
// reports that and fails, leaving the mesh unchanged. The real readers
// replace this file.

#include <cstdio>

#include "mesh/Solid.h"

namespace Tessary {

namespace {
bool formatNotAvailable(const char* path, const char* format) {
  std::fprintf(stderr, "%s: the %s mesh format is not available in this build\n", path, format);
  return false;
}
}  // namespace

bool Solid::readOFF(const char* path) { return formatNotAvailable(path, "OFF"); }
bool Solid::readPLY_NM(const char* path) { return formatNotAvailable(path, "PLY"); }
bool Solid::readOBJ(const char* path) { return formatNotAvailable(path, "OBJ"); }

}  // namespace Tessary
