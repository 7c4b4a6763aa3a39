#ifndef GYRANT_VOLUME_TRANSFORMFILES_H
#define GYRANT_VOLUME_TRANSFORMFILES_H

// Text files of affine transforms between volume images, the conversions
// between them and AIR records, the grids and the field files of displacement
// fields, and the sampling of an image at mesh vertices. Every failure prints
// one line naming the file and ends the run with status 1.

#include <string>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Matrix4x4.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// A 4x4 matrix text file: four rows of four numbers (any white space), row 0
// first; each row is printed with Vector4::output. `bufferLine` is the number
// printed when the stream buffer cannot be set. A file that cannot be opened
// ("ERROR: Can't open file <path>: <reason>\n"), is empty ("<path> is
// empty"), holds fewer than 16 numbers, a field that is not a number or a
// number that is not finite ends the run.
Matrix4x4 readMatrixFile(const char* path, int bufferLine);
// Four lines, each value written "%lf " and each line ended by a newline.
void writeMatrixFile(const char* path, const Matrix4x4& M);

// The inverse of M; a singular M ends the run with a message naming `source`
// (the file the matrix came from).
Matrix4x4 invertTransform(const Matrix4x4& M, const char* source);

// A landmark-warp file (.lmw): three lines ignored, the type on line 4
// ("EuclideanTransform..." rigid, "GeneralizedProcrustesWarp..." similarity),
// then the numbers: the scale (similarity only), the translation t, the
// rotation R row by row.
struct LandmarkWarp {
  bool similarity = false;
  double scale = 1.0;
  double t[3] = {0.0, 0.0, 0.0};
  double R[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

  // [[R^T, k t], [0 0 0, k]] in float, k = 1 / scale (1 for a rigid warp):
  // x -> scale R^T x + t after division by the homogeneous coordinate.
  Matrix4x4 matrix() const;
};
// Another type prints "<path>: only Rigid or Gen Procrustes transforms are
// supported"; a file that cannot be opened (as readMatrixFile's), is empty,
// holds too few numbers, a number that is not finite or a scale of zero also
// ends the run.
LandmarkWarp readLandmarkWarp(const char* path);

// det(upper-left 3x3 block of M) times M[3][3], in double: the scale a
// landmark warp's matrix carries.
double transformScale(const Matrix4x4& M);

// The factor by which x -> (A x + b) / w changes volumes, det(A) / w^3, with
// A the upper-left 3x3 block of M and w = M[3][3]: det(A) itself for the
// usual last entry 1. A last entry 0 (no affine map) gives 0.
double volumeScale(const Matrix4x4& M);

// "%lf\n" with the value.
void writeScaleFile(const char* path, double scale);

// The geometric mean of the scales of the warps (each printed as
// "scale %i = %lf\n"); a scale that is not positive ends the run.
double landmarkMeanScale(const std::vector<std::string>& paths);
// "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 %lf\n" with 1 / meanScale.
void writeScalingMatrix(const char* path, double meanScale);

// The grid that stands for both images of a record made from a landmark
// warp: 100 voxels of size 1 on each axis, extents 0 to 99.
Grid3D unitLandmarkGrid();

// The field grid of an AIR record: the standard image's extent in cubic
// voxels of its smallest voxel size s, from its first voxel to at or past its
// last: counts ceil((count - 1) step / s) + 1, a ratio within its float
// rounding of a whole number taken as that number (a side of cubic voxels
// keeps its count; sizes (1, 1, 2) over m x n x p give m x n x (2p - 1));
// origin 0. An axis without voxels gives 0; a count no long holds is given
// as 2^40, which any memory check refuses.
Grid3D airFieldGrid(const Grid3D& standard);
// The same grid where the standard image's first voxel lies at `start`,
// started on whole cubic voxels from the world origin so that its headers
// can record it (at or below the image's first voxel, as
// Grid3D::startOnWholeVoxels lowers a start) and reaching at or past the
// image's last voxel on every axis, with no voxel more than that takes.
Grid3D airFieldGrid(const Grid3D& standard, const Point& start);

// Where the standard image of an AIR record lies, which the record does not
// keep: the image it names (as written there, else beside the record when
// that name is relative) is read for the first voxel its header records
// (gridFromHeader). True with *start set when that image is found, is an
// Analyze or NIfTI-1 header and has the record's counts and voxel sizes;
// else false with *why saying what stood in the way ("std.hdr: No such
// file or directory", "std.hdr has 4 x 4 x 4 voxels of 1 x 1 x 1, not ...").
bool airStandardStart(const Grid3D& standard, const std::string& recordedName,
                      const std::string& airPath, Point* start, std::string* why);

// The three components as signed 16-bit Analyze pairs, each value in 1/256 of
// the grid's smallest voxel size, rounded to the nearest unit; each name
// gives its pair as
// imageOutputFilesOf does (a name that gives none ends the run first).
void writeDisplacementField(floatArray3D& ux, floatArray3D& uy, floatArray3D& uz, const char* xName,
                            const char* yName, const char* zName, Grid3D& grid);

// The trilinear value of the volume at each vertex, in ascending id order.
// Vertices outside the grid get 0 and are counted into *outside when given;
// a vertex inside whose cell has a voxel that is not finite (NaN or
// infinite, as statistical maps mark what lies outside their mask) gets 0
// too, counted into *notFinite when given.
std::vector<float> sampleAtVertices(const Solid& mesh, const floatArray3D& volume,
                                    const Grid3D& grid, long* outside = nullptr,
                                    long* notFinite = nullptr);

}  // namespace Tessary

#endif
