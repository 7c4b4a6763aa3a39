#ifndef GYRANT_VOLUME_VOXELOPERATIONS_H
#define GYRANT_VOLUME_VOXELOPERATIONS_H

// Arithmetic over volumes laid out on a grid: gradients, local normalised
// mutual information, the largest connected region of one value, the 3x3x3
// median filter, intensity ranges and scaling. Volumes index from 0; element
// (i, j, k) is grid voxel (i, j, k). Functions taking a grid walk its m, n, p
// and need volumes that cover it.

#include "core/DenseArrays.h"
#include "volume/Grid3D.h"

namespace Tessary {

// Central differences divided by twice the step on the interior; each face
// copies its inner neighbour; edge and corner voxels keep what the outputs
// held. A grid with fewer than 3 voxels along an axis has no interior: the
// outputs are left as they are.
void grad_3D(floatArray3D& f, floatArray3D& gx, floatArray3D& gy, floatArray3D& gz, Grid3D& grid);

// Gradient magnitude with one-sided differences at the ends of each axis
// (an axis of one voxel contributes 0); spacing (dx, dy, dz).
floatArray3D grad_norm(floatArray3D& f, Grid3D& grid);

// Normalised mutual information 2 I(A;B) / (H(A) + H(B)) of a and b over 8x8
// bins in the box of half-width r round voxel (x, y, z), clipped to the grid;
// 0 when both entropies vanish.
double NMI(floatArray3D& a, floatArray3D& b, Grid3D& grid, int x, int y, int z, int r);

// `value` on the largest 6-connected set of voxels equal to it (the first in
// scan order, i fastest, among equal sizes), 0 elsewhere; spacing (dx, dy,
// dz). Prints its progress and each component's size. A grid without voxels
// or of a single voxel ends the run ("Exception, grid iterator", status 1).
floatArray3D Keep_largest_component_mask(floatArray3D& volume, float value, Grid3D& grid);

// 3x3x3 median of the unfiltered values on the interior; every boundary voxel
// becomes 0.
void MedianFilter(floatArray3D& volume);

// Stores the range in the volume's max and min, prints it and maps it
// linearly onto 0..s over the grid's voxels. A constant volume is left as it
// is.
void scale_intensity(floatArray3D& volume, Grid3D& grid, double s);

// "MAX = .., MIN = .., max = .., min = .." (largest and smallest absolute
// value, largest and smallest value); an empty array prints zeros.
void findMaxMin(const floatArray3D& volume);
void findMaxMin(const floatArray2D& array);

// What findMaxMin prints, and the same for the values times s.
struct VolumeExtremes {
  float absMax = 0.0f, absMin = 0.0f, max = 0.0f, min = 0.0f;
  VolumeExtremes scaled(float s) const;
};
VolumeExtremes volumeExtremes(const floatArray3D& volume);
void printExtremes(const VolumeExtremes& e);

// Smallest and largest value in storage order (strictly smaller / greater
// replaces, from the first element); (0, 0) for an empty volume.
void volumeRange(const floatArray3D& volume, float& min, float& max);
// volumeRange stored in the volume's max and min, then "intensity range:
// %f %f\n" (min, max).
void storeIntensityRange(floatArray3D& volume);

}  // namespace Tessary

#endif
