#ifndef GYRANT_SPHEREMAP_SAMPLING_SPHERE_H
#define GYRANT_SPHEREMAP_SAMPLING_SPHERE_H

// Resamples a mapped mesh onto the vertices of a target mesh through the
// mapped mesh's spherical map (its vertices' "conformal" values): every
// target vertex, a direction on the unit sphere, is located in the face of
// the mapped mesh whose spherical triangle holds it, and the mapped mesh's
// positions are interpolated there. The result, with the target's faces, is
// written as the body of a .m mesh.
//
// To keep each search short, the mapped mesh is split into four overlapping
// portions by the x and z of its spherical positions, written as .m files
// into a scratch directory, read back for the search and removed again.
// Call dividingmesh(), then findtriangle_cross(path). Files that cannot be
// written or read throw std::runtime_error naming them.

#include <string>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

class SamplingSphereVertexTrait : public Trait {
 public:
  // The vertex's spherical position.
  Point conformal;
};

class Sampling_sphere {
 public:
  // Attaches a SamplingSphereVertexTrait to every vertex of `mapped` holding
  // its "conformal" value ("%f %f %f"; components it lacks stay 0). `dir`
  // gets a trailing "/" unless it has one.
  Sampling_sphere(Solid* mapped, Solid* target, const char* dir);
  // Removes the first SamplingSphereVertexTrait of every vertex of `mapped`.
  ~Sampling_sphere();
  Sampling_sphere(const Sampling_sphere&) = delete;
  Sampling_sphere& operator=(const Sampling_sphere&) = delete;

  // Creates the directory (no shell) and writes the four portion files.
  void dividingmesh();
  // Reads the portions back, locates every target vertex, writes the result
  // to `path`, then removes the portion files and the directory.
  void findtriangle_cross(const char* path);

  Solid* mapped;
  Solid* target;
  std::string directory;
  std::string portion1_path, portion2_path, portion3_path, portion4_path;
};

}  // namespace Tessary

#endif
