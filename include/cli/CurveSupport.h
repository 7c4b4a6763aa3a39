#ifndef GYRANT_CLI_CURVESUPPORT_H
#define GYRANT_CLI_CURVESUPPORT_H

// Checks the curve commands share before they index one curve set by another
// or by a fixed contour. Each failure prints one line on standard error
// naming the file and ends the run with status 1.

#include <string>
#include <vector>

#include "curves/ucfmesh.h"

namespace gyrant {

// Contour `contour` of level `level` exists in the set read from `path`.
void requireContour(const Tessary::ucfmesh& set, int level, int contour, const char* path);

// The first level at which `other` and `shape` (read from `shapePath`)
// differ in contours or points per contour, with both counts: "at level %i:
// %lld points in %i contours where <shapePath> has %lld in %i"; empty when
// they have the same shape.
std::string firstLevelDifference(const Tessary::ucfmesh& other, const Tessary::ucfmesh& shape,
                                 const char* shapePath);

// `other` has exactly the levels, contours per level and points per contour
// of `shape`, or the first level that differs is named with both counts.
void requireSameShape(const Tessary::ucfmesh& other, const char* otherPath,
                      const Tessary::ucfmesh& shape, const char* shapePath);

// A GOF map read from `path` (each vertex's place along a curve, 0 at one
// end and 1 at the other): every value a number in [0, 1], and not one value
// at every vertex, which would put the whole surface at one place.
void requireGofMap(const std::vector<float>& gof, const char* path);

// A word that makes its points anew without their attributes says so on
// standard error when the set it read has them.
void noteAttributesNotCarried(const Tessary::ucfmesh& set, const char* input, const char* output);

}  // namespace gyrant

#endif
