#ifndef GYRANT_SPHEREMAP_RANDOMSHAPEWARP_H
#define GYRANT_SPHEREMAP_RANDOMSHAPEWARP_H

// A random, smooth variant of a shape: a random displacement field on a
// voxel grid around the mesh (voxel = largest extent / 300), smoothed by a
// 3-D Gaussian, moves every vertex; then a random displacement along each
// vertex normal, smoothed by a heat kernel on the sphere or on the surface
// itself, roughens the surface.
//
// The draws come from one generator seeded with `seed` and are taken in a
// fixed order (surface noise per vertex in id order, then the field per
// voxel, x outermost, ux, uy, uz), so that one seed gives one shape.

#include <cstdint>
#include <string>

#include "mesh/Solid.h"

namespace Tessary {

struct RandomShapeWarpSettings {
  // Largest field component, in voxels (0: no field).
  double spatialMagnitude = 0.0;
  // Gaussian width of the field, in voxels (0 or less: unsmoothed).
  double spatialSigma = 0.0;
  // Largest normal displacement.
  double surfaceMagnitude = 0.0;
  // Heat-kernel time of the normal displacement on the unit sphere; without
  // a sphere, on the surface itself, scaled by its area over 4 pi (0 or
  // less: unsmoothed).
  double surfaceSigma = 0.0;
  std::uint32_t seed = 0;
  // The mesh's largest extent and mean edge length (both positive), as the
  // caller measured them: the voxel is extent / 300.
  double extent = 0.0;
  double meanEdge = 0.0;
  // A spherical map of the mesh (same vertex count): the normal
  // displacement is smoothed on a regular grid of `noiseBandwidth` located in
  // it and read back at each moved vertex's own direction about the origin.
  Solid* sphere = nullptr;
  // The file the sphere was read from, named when a grid point lies in no
  // face of it.
  std::string spherePath;
  int noiseBandwidth = 128;
};

// Warps `mesh` in place. Prints its progress lines from "surf noise generated" to the
// normal displacement's.
void randomShapeWarp(Solid& mesh, const RandomShapeWarpSettings& settings);

}  // namespace Tessary

#endif
