#ifndef GYRANT_SPHEREMAP_QUERYSAMPLING_H
#define GYRANT_SPHEREMAP_QUERYSAMPLING_H

// A surface and per-vertex arrays sampled at the vertices of a query mesh
// lying on the sphere, through a spherical map of the surface: each query
// vertex is located in a face of the map (FastSampling) and takes the point
// of the surface, its texture coordinates and the arrays' values there.

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

struct QuerySamplingSettings {
  // A vertex located in a face marked "fill" gets the item fill=( ).
  bool fill = false;
  // Arrays take the value of the nearest corner instead of the barycentric mean.
  bool nearest = false;
};

// `inputs` hold one value per surface vertex (in id order, the map's corner
// ranks); the result holds one array per input with one value per query
// vertex in id order. The query's trait strings are cleared first; a located
// vertex moves onto the surface and, where the surface's texture
// coordinates are not both 0, gets "u_text" and "v_text". A vertex that no
// face holds keeps its position and values 0. Prints "total found = %i\n"
// and the count line of unlocated vertices (spheremap/GridLocation.h).
std::vector<std::vector<float>> sampleAtQuery(Solid& map, Solid& query, Solid& surface,
                                              const std::vector<std::vector<float>>& inputs,
                                              const QuerySamplingSettings& settings);

}  // namespace Tessary

#endif
