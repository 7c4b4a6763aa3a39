#ifndef GYRANT_CURVES_EDGEWEIGHTEDAVERAGE_H
#define GYRANT_CURVES_EDGEWEIGHTEDAVERAGE_H

// The edge-weighted average of corresponding meshes: each input mesh is
// weighted at each vertex by the strength of one target image's intensity
// gradient along the vertex normal, just inside and just outside the surface
// (two line integrals of 40 samples over 5 voxels); the weights become a
// vote or soft weights (volume/WeightedMeshAverage.h), are smoothed over
// each input mesh (300 scalar passes) and give the weighted mean of the
// inputs' positions.

#include <string>
#include <vector>

#include "core/DenseArrays.h"
#include "mesh/SharedIds.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

struct EdgeWeightedAverageSettings {
  // The input meshes, each read twice (weights, then the mean); each must
  // number the result's vertices.
  std::vector<std::string> inputs;
  // Soft weights instead of the vote.
  bool soft = false;
  // The mesh that receives the mean, read here.
  const char* resultPath = "";
  // The numbering every mesh read here takes where its faces are numbered
  // otherwise (mesh/SharedIds.h): the first input's.
  const MeshIds* numbering = nullptr;
};

// Scales `image` to [0, 255] ("intensity range: %f %f\n"), prints
// "N = %i\n" with the input count, reads the result mesh into `result` and
// forms the mean there; a vertex whose weights sum to 0 keeps its position.
// Writes each input's smoothed
// weights to "Edge_wt<k>.raw" (k = input number + 1) in the current folder
// as the mean is formed, and prints "vertex %i, subj %i, Edge_wt = %lf\n"
// for every hundredth vertex.
void edgeWeightedAverage(floatArray3D& image, Grid3D& grid, Solid& result,
                         const EdgeWeightedAverageSettings& settings);

}  // namespace Tessary

#endif
