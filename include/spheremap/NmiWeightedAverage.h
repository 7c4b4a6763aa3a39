#ifndef GYRANT_SPHEREMAP_NMIWEIGHTEDAVERAGE_H
#define GYRANT_SPHEREMAP_NMIWEIGHTEDAVERAGE_H

// The NMI-weighted average of corresponding meshes: each subject is weighted
// at each vertex by the local normalised mutual information (radius 4)
// between its deformed target image and its template image around the
// vertex of its original mesh; the weights become a vote or soft weights
// (volume/WeightedMeshAverage.h), optionally thresholded by the distance
// from the best subject's point, are smoothed (over each deformed mesh, or
// with the heat kernel on a regular grid of bandwidth 128 located in a
// sphere), and give the weighted mean of the deformed meshes' positions.

#include <string>
#include <vector>

#include "mesh/SharedIds.h"
#include "mesh/Solid.h"

namespace Tessary {

struct NmiWeightedAverageSettings {
  // Per subject, the same count each: deformed target image, template
  // image, original mesh, deformed mesh. Meshes are read as needed, each
  // must number the result's vertices.
  std::vector<std::string> targetImages, templateImages, originalMeshes, deformedMeshes;
  // The mesh that receives the mean, read here.
  const char* resultPath = "";
  // The sphere of the spherical smoothing, read here; null: smoothing over
  // the deformed meshes.
  const char* spherePath = nullptr;
  // Soft weights instead of the vote.
  bool soft = false;
  // Heat-kernel sigma of the spherical smoothing (none unless > 0).
  double sigma = 0.03;
  // Scalar passes of the smoothing over the meshes.
  int steps = 300;
  // Weights of points farther than `threshold` from the best subject's are 0.
  bool thresholdFromBest = false;
  double threshold = 1e20;
  // The best points come from the one subject best at the most vertices.
  bool singleBest = false;
  // The numbering every mesh read here takes where its faces are numbered
  // otherwise (mesh/SharedIds.h): the first input's.
  const MeshIds* numbering = nullptr;
};

// Reads the sphere (into `sphere`, with the grid located in it in `grid`)
// and the result mesh (into `result`), then forms the mean in `result`; a
// vertex whose weights sum to 0 keeps its position. Prints the progress
// lines of the computation and writes each subject's final weights to
// "NMI<k>.raw" (k = subject number) in the current folder as the mean is
// formed.
void nmiWeightedAverage(Solid& result, Solid& sphere, Solid& grid,
                        const NmiWeightedAverageSettings& settings);

}  // namespace Tessary

#endif
