#ifndef GYRANT_VOLUME_WEIGHTEDMESHAVERAGE_H
#define GYRANT_VOLUME_WEIGHTEDMESHAVERAGE_H

// The steps the image-weighted averages of corresponding meshes share (the
// NMI-weighted family in spheremap/NmiWeightedAverage.h, the edge-weighted
// one in curves/EdgeWeightedAverage.h): subject meshes read with a check of
// their vertex count, per-vertex weights of N subjects turned into soft
// weights or a vote, and the weighted mean formed in the result mesh.
// Weights are held as w[subject][vertex rank], ranks in ascending id order.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Point.h"
#include "mesh/SharedIds.h"
#include "mesh/Solid.h"

namespace Tessary {

// The mesh at `path`; the reader's message and status 1 when it cannot be
// read, "%s has %d vertices, not %d\n" and status 1 when it does not number
// `count` vertices. Given `numbering` (the ids of the mesh it pairs with),
// a mesh of the same faces numbered otherwise takes that numbering
// (mesh/SharedIds.h numberLike).
std::unique_ptr<Solid> readCorrespondingMesh(const char* path, int count,
                                             const MeshIds* numbering = nullptr);

// Soft weights: each subject's weight at a vertex divided by the vertex's
// total; a vertex with no weight is named once ("total_weight[%i] = 0\n")
// and left at 0.
void divideByTotals(std::vector<std::vector<float>>& w, const std::vector<double>& totals);

// The vote: at each vertex the subject of largest weight (the first of equal
// ones) gets 1 and the others 0; all 0 where no weight is positive.
void voteForLargest(std::vector<std::vector<float>>& w, std::size_t count);

// The positions of the result mesh's vertices in id order, each vertex then
// moved to the origin so that a weighted mean can be summed into it.
std::vector<Point> takePositions(Solid& result, std::size_t count);

// The summed positions divided by the summed weights; a vertex whose
// weights sum to 0 has no mean and takes back its position from `start`.
void divideSums(Solid& result, const std::vector<double>& totals, const std::vector<Point>& start);

}  // namespace Tessary

#endif
